#pragma once
// A private configuration directory per test: XDG_CONFIG_HOME points into a fresh folder
// under /tmp, removed afterwards, so every store works on files of its own.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "test_files.hpp"

namespace dovrenik::testing_support {

class ScopedVariable {
  public:
    explicit ScopedVariable(const char* name) : name_(name) {
        if (const char* value = std::getenv(name)) saved_ = value;
    }
    ~ScopedVariable() {
        if (saved_) {
            ::setenv(name_, saved_->c_str(), 1);
        } else {
            ::unsetenv(name_);
        }
    }
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

  private:
    const char* name_;
    std::optional<std::string> saved_;
};

class StoreTest : public ::testing::Test {
  protected:
    void SetUp() override {
        char pattern[] = "/tmp/dovrenik-store-test-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        root_ = pattern;
        config_ = root_ / "config";
        ::setenv("XDG_CONFIG_HOME", config_.c_str(), 1);
    }
    void TearDown() override {
        std::error_code ignored;
        std::filesystem::remove_all(root_, ignored);
    }

    std::filesystem::path base() const { return config_ / "dovrenik"; }

    static std::string read_file(const std::filesystem::path& path) {
        return test_files::read_file(path);
    }
    static void write_file(const std::filesystem::path& path, std::string_view text) {
        test_files::write_file(path, text);
    }
    // A folder where a file should be: the way to make a file step fail even as root.
    static void block_with_folder(const std::filesystem::path& path) {
        std::filesystem::create_directories(path / "blocker");
    }
    // Names in `folder` (not recursive), sorted.
    static std::vector<std::string> names_in(const std::filesystem::path& folder) {
        std::vector<std::string> names;
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
            names.push_back(entry.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }
    static bool any_temporary_in(const std::filesystem::path& folder) {
        for (const auto& name : names_in(folder)) {
            if (name.ends_with(".tmp")) return true;
        }
        return false;
    }

    std::filesystem::path root_;
    std::filesystem::path config_;

  private:
    ScopedVariable xdg_{"XDG_CONFIG_HOME"};
    ScopedVariable home_{"HOME"};
};

}  // namespace dovrenik::testing_support
