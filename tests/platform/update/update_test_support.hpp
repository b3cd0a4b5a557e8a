#pragma once
// What the updater's tests share: a throw-away folder, shell steps, and minisign keys and
// signatures made at test time by the `minisign` program.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "common/base64.hpp"
#include "test_files.hpp"

namespace dovrenik::update::testing {

inline std::string shell_quote(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// Runs a shell line and answers whether it succeeded; its output is discarded.
inline bool run_shell(const std::string& line) {
    return std::system((line + " >/dev/null 2>&1").c_str()) == 0;
}

using test_files::read_file;
using test_files::write_file;

inline std::string encode(const std::string& text) {
    return base64_encode({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
}

class TempFolder {
  public:
    TempFolder() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "dovrenik-update-XXXXXX").string();
        if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
    }
    ~TempFolder() {
        std::error_code ignored;
        if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

  private:
    std::filesystem::path path_;
};

// A key pair made by `minisign -G` without a password, in a folder of its own.
class MinisignKey {
  public:
    explicit MinisignKey(const std::filesystem::path& folder) : folder_(folder) {
        std::filesystem::create_directories(folder_);
        created_ = run_shell("minisign -G -W -f -p " + shell_quote(public_path()) + " -s " +
                             shell_quote(secret_path()));
    }
    bool created() const { return created_; }
    std::filesystem::path public_path() const { return folder_ / "minisign.pub"; }
    std::filesystem::path secret_path() const { return folder_ / "minisign.key"; }
    // The whole public-key file, Base64-encoded: the form a build is configured with.
    std::string encoded_public_key() const { return encode(read_file(public_path())); }

    // The text of the ".minisig" file for `file`, prehashed or in the legacy form.
    std::string sign(const std::filesystem::path& file, bool legacy = false,
                     const std::string& trusted_comment = "release build") const {
        const std::filesystem::path signature = folder_ / "out.minisig";
        std::filesystem::remove(signature);
        const bool signed_ok =
            run_shell("minisign -S " + std::string(legacy ? "-l " : "") + "-s " +
                      shell_quote(secret_path()) + " -x " + shell_quote(signature.string()) +
                      " -t " + shell_quote(trusted_comment) + " -m " + shell_quote(file.string()));
        EXPECT_TRUE(signed_ok) << "minisign -S failed for " << file;
        return read_file(signature);
    }

  private:
    std::filesystem::path folder_;
    bool created_ = false;
};

inline bool minisign_available() { return run_shell("command -v minisign"); }

}  // namespace dovrenik::update::testing
