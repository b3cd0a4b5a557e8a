#pragma once
// Whole files read and written by tests, bytes as they are.

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

namespace dovrenik::test_files {

// Empty when the file cannot be read.
inline std::string read_file(const std::filesystem::path& path) {
    std::ifstream input(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(input), std::istreambuf_iterator<char>()};
}

// Makes the missing folders on the way and replaces what the file held.
inline void write_file(const std::filesystem::path& path, std::string_view bytes) {
    if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

}  // namespace dovrenik::test_files
