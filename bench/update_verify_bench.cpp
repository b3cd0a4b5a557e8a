// The updater's signature check of a 50 MB download against `minisign -V` on the same
// file, side by side: the median of several runs each, for the default (prehashed) and the
// legacy form. The check should take at most 1.5 times as long as minisign's.

#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include <fmt/core.h>

#include "platform/update/minisign.hpp"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Writes a file of random bytes, has minisign make a throwaway key and sign the file in both
// forms, then times the updater's own check and the minisign program on the same input. The
// updater runs inside this process, while each minisign figure includes starting a shell and the
// program. A missing minisign counts as a skip with exit code 0, a failed setup or run gives 1,
// and a ratio over the target is only marked in the table.
constexpr std::size_t file_bytes = 50u * 1000 * 1000;
constexpr int runs = 7;

bool shell(const std::string& line) {
    // The line reaches the shell unquoted, so paths put into it must hold no blanks or shell
    // characters.
    return std::system((line + " >/dev/null 2>&1").c_str()) == 0;
}

std::string read_all(const fs::path& path) {
    // A file that can't be opened yields an empty string and no error.
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

template <typename Step>
double median_ms(Step step) {
    std::vector<double> times;
    for (int run = 0; run < runs; ++run) {
        const auto start = Clock::now();
        if (!step()) {
            std::fprintf(stderr, "update_verify_bench: a run failed\n");
            // One failed run ends the whole benchmark, so the time of a rejected signature never
            // enters a median.
            std::exit(1);
        }
        times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    // With 7 runs this is index 3, the fourth smallest, so one slow run can't shift the figure
    // much.
    return times[times.size() / 2];
}

}  // namespace

int main() {
    if (!shell("command -v minisign")) {
        std::printf("update_verify_bench: minisign is not installed; skipped\n");
        return 0;
    }
    char pattern[] = "/tmp/dovrenik-verify-bench-XXXXXX";
    if (::mkdtemp(pattern) == nullptr) return 1;
    const fs::path folder = pattern;
    const fs::path file = folder / "download";
    {
        std::mt19937_64 random(7);
        // 50,000,000 divides evenly by 8, so 6,250,000 words cover exactly the bytes written
        // below; a size that didn't would make the write read past the vector.
        std::vector<std::uint64_t> words(file_bytes / 8);
        for (auto& word : words) word = random();
        std::ofstream(file, std::ios::binary)
            .write(reinterpret_cast<const char*>(words.data()),
                   static_cast<std::streamsize>(file_bytes));
    }
    const std::string dir = folder.string();
    // The key has to exist before either signing, and || stops at the first failure. -W makes a
    // key without a password, so no prompt holds up the run.
    if (!shell("minisign -G -W -f -p " + dir + "/key.pub -s " + dir + "/key.sec") ||
        !shell("minisign -S -s " + dir + "/key.sec -m " + file.string() + " -x " + dir +
               "/prehashed.sig") ||
        !shell("minisign -S -l -s " + dir + "/key.sec -m " + file.string() + " -x " + dir +
               "/legacy.sig")) {
        std::fprintf(stderr,
                     "update_verify_bench: minisign could not make the key or signatures\n");
        return 1;
    }
    auto key = dovrenik::update::parse_public_key_file(read_all(folder / "key.pub"));
    if (!key.ok()) return 1;

    std::printf("Signature check of a 50 MB file, median of %d runs (ms):\n", runs);
    std::printf("%-10s %10s %14s %8s\n", "form", "dovrenik", "minisign -V", "ratio");
    for (const char* form : {"prehashed", "legacy"}) {
        // The form's name doubles as the file name, so it has to match the .sig names given to
        // minisign above.
        const fs::path signature_file = folder / (std::string(form) + ".sig");
        // Both read the file from the page cache: one untimed pass first.
        shell("cat " + file.string() + " > /dev/null");
        const double ours = median_ms([&] {
            auto signature = dovrenik::update::parse_signature_file(read_all(signature_file));
            // The signature is read and parsed within the timed step, while the public key was
            // parsed once beforehand.
            return signature.ok() && dovrenik::update::verify_file(file, *signature, *key).ok();
        });
        const double theirs = median_ms([&] {
            return shell("minisign -V -q -p " + dir + "/key.pub -x " + signature_file.string() +
                         " -m " + file.string());
        });
        std::printf("%-10s %10.1f %14.1f %7.2fx%s\n", form, ours, theirs, ours / theirs,
                    ours <= 1.5 * theirs ? "" : "  (over the 1.5x target)");
    }
    std::error_code ignored;
    fs::remove_all(folder, ignored);
    return 0;
}
