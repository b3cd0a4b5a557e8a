/*
 * Changes real files in a temporary folder and checks which indexes FileWatch::wait() answers, an
 * index being the place of a file in the list given to the constructor. The main test keeps one
 * watch alive through a table of changes, so each row starts from the files the rows before it
 * left and the order of the rows matters. Each change is complete before wait() is called on the
 * same thread, so the watch has to notice what happened between two waits, not only during one.
 */
#include "platform/system/file_watch.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace dovrenik {
namespace {

namespace fs = std::filesystem;

// Owns a fresh folder for one test. Each test declares it before its FileWatch, so the watch is
// destroyed first and the files go afterwards.
class ScratchFolder {
  public:
    ScratchFolder() {
        // mkdtemp writes the chosen name over the X's, so this has to be a writable array and not
        // a pointer to a literal.
        char pattern[] = "/tmp/file-watch-XXXXXX";
        path_ = ::mkdtemp(pattern);
    }
    ~ScratchFolder() { fs::remove_all(path_); }
    const fs::path& path() const { return path_; }

  private:
    fs::path path_;
};

// Appends, so an existing file stays the same file and only grows.
void write_in_place(const fs::path& file, const std::string& text) {
    std::ofstream(file, std::ios::binary | std::ios::app) << text;
}

void write_by_rename(const fs::path& file, const std::string& text) {
    const fs::path temporary = file.string() + ".tmp";
    // The stream is a temporary that closes at the end of this statement, so the text is written
    // out before the rename puts the finished file over the old one.
    std::ofstream(temporary, std::ios::binary) << text;
    fs::rename(temporary, file);
}

// Each change made between two waits is answered by the second, with exactly the files it
// touched; a file of the folder that is not watched is never named.
TEST(FileWatchTest, AnswersTheFilesThatChanged) {
    struct Row {
        const char* what;
        std::function<void(const fs::path& base)> change;
        std::vector<std::size_t> answer;
    };
    const std::vector<Row> rows = {
        {"replaced by a rename",
         [](const fs::path& base) { write_by_rename(base / "a/index.json", "2"); },
         {0}},
        {"written in place",
         [](const fs::path& base) { write_in_place(base / "b/index.json", "more"); },
         {1}},
        {"a burst over two folders",
         [](const fs::path& base) {
             // other.json shares a folder with a watched file but is not in the list, so the
             // answer names only 0 (a/index.json) and 2 (top.json).
             write_in_place(base / "a/other.json", "x");
             write_by_rename(base / "a/index.json", "3");
             write_by_rename(base / "top.json", "3");
         },
         {0, 2}},
        {"removed", [](const fs::path& base) { fs::remove(base / "top.json"); }, {2}},
        {"made again", [](const fs::path& base) { write_by_rename(base / "top.json", "4"); }, {2}},
        {"its folder removed", [](const fs::path& base) { fs::remove_all(base / "b"); }, {1}},
        {"its folder made again",
         [](const fs::path& base) {
             // This is a new folder under an old name; the row after it checks that later writes
             // inside it are still noticed.
             fs::create_directory(base / "b");
             write_by_rename(base / "b/index.json", "5");
         },
         {1}},
        {"written again in the new folder",
         [](const fs::path& base) { write_in_place(base / "b/index.json", "6"); },
         {1}},
    };
    ScratchFolder scratch;
    const auto& base = scratch.path();
    fs::create_directory(base / "a");
    fs::create_directory(base / "b");
    write_by_rename(base / "a/index.json", "1");
    write_by_rename(base / "b/index.json", "1");
    write_by_rename(base / "top.json", "1");
    FileWatch watch({base / "a/index.json", base / "b/index.json", base / "top.json"});
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        row.change(base);
        EXPECT_EQ(watch.wait(), row.answer);
    }
}

// A folder that is not there when the watch starts is looked at until it comes.
TEST(FileWatchTest, FolderMadeAfterTheStart) {
    ScratchFolder scratch;
    const auto file = scratch.path() / "later/index.json";
    FileWatch watch({file});
    fs::create_directory(scratch.path() / "later");
    write_by_rename(file, "1");
    EXPECT_EQ(watch.wait(), std::vector<std::size_t>{0});
    // Checks that the file stays watched once its folder has come and a first change was answered.
    write_in_place(file, "2");
    EXPECT_EQ(watch.wait(), std::vector<std::size_t>{0});
}

}  // namespace
}  // namespace dovrenik
