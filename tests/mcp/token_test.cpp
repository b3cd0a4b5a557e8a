// The token file rules and the token comparison.

#include <sys/stat.h>

#include <fstream>
#include <regex>

#include <gtest/gtest.h>

#include "mcp_test_support.hpp"
#include "service/mcp_token.hpp"
#include "test_files.hpp"

namespace dovrenik::mcp::testing {
namespace {

using test_files::read_file;
using test_files::write_file;

// Checks where McpToken keeps its token file, when it keeps, replaces or refuses what lies there,
// and how tokens_match compares. The file tests share one path: prepare the file, folder or link
// under PrivateFolders, call get() on a new McpToken, then compare the returned text with the
// bytes and permission bits on disk. Modes are read with lstat, which reports on a link itself and
// not on its target.
mode_t mode_of(const std::filesystem::path& path) {
    struct stat status {};
    ::lstat(path.c_str(), &status);
    return status.st_mode & 0777;
}

// regex_match must cover the whole text, so a stray line end fails too. The fixed 4 and the [89ab]
// are the version and variant digits of a random UUID; capital letters are refused.
bool is_uuid(const std::string& text) {
    return std::regex_match(
        text, std::regex("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}"));
}

TEST(McpToken, PathFollowsTheDataDirectory) {
    PrivateFolders folders;
    EXPECT_EQ(McpToken::token_file_path(), folders.token_file());
    ::setenv("XDG_DATA_HOME", "relative/path", 1);
    // A relative XDG_DATA_HOME is passed over, and the path is built from HOME instead.
    EXPECT_EQ(McpToken::token_file_path(),
              folders.root() / "home" / ".local" / "share" / "dovrenik" / "mcp-token.txt");
    ::unsetenv("XDG_DATA_HOME");
    ::unsetenv("HOME");
    // With neither variable set there is no path at all, yet get() must still hand out a token.
    EXPECT_FALSE(McpToken::token_file_path());
    McpToken memory_only;
    EXPECT_TRUE(is_uuid(memory_only.get()));
}

TEST(McpToken, NewTokenIsStoredPrivately) {
    PrivateFolders folders;
    McpToken token;
    const std::string& text = token.get();
    EXPECT_TRUE(is_uuid(text)) << text;
    EXPECT_EQ(read_file(folders.token_file()), text);  // no line end
    EXPECT_EQ(mode_of(folders.token_file()), 0600u);
    EXPECT_EQ(mode_of(folders.token_file().parent_path()), 0700u);
    // Equal addresses show that a second call returns the same held string, not a fresh copy.
    EXPECT_EQ(&token.get(), &text);
    // The next process reads the same token back.
    McpToken next;
    EXPECT_EQ(next.get(), text);
}

TEST(McpToken, StoredTextIsTrimmedAndKept) {
    PrivateFolders folders;
    // The last character, U+3000, is the ideographic space, so trimming has to reach beyond ASCII
    // blanks.
    write_file(folders.token_file(), " \t my-token \r\n\u3000");
    ::chmod(folders.token_file().c_str(), 0600);
    auto before = std::filesystem::last_write_time(folders.token_file());
    McpToken token;
    EXPECT_EQ(token.get(), "my-token");
    EXPECT_EQ(read_file(folders.token_file()), " \t my-token \r\n\u3000");
    // An unchanged time shows that the file was not even rewritten with equal bytes.
    EXPECT_EQ(std::filesystem::last_write_time(folders.token_file()), before);
}

TEST(McpToken, UnusableFilesAreReplaced) {
    const std::vector<std::pair<const char*, std::string>> rows = {
        {"white space only", " \n\t "}, {"empty", ""}, {"not UTF-8", "abc\xFF"}};
    for (const auto& [what, content] : rows) {
        SCOPED_TRACE(what);
        // New folders for each row keep the token stored by one row from being read by the next.
        PrivateFolders folders;
        write_file(folders.token_file(), content);
        McpToken token;
        EXPECT_TRUE(is_uuid(token.get()));
        EXPECT_EQ(read_file(folders.token_file()), token.get());
    }
}

TEST(McpToken, WideModesAreNarrowed) {
    PrivateFolders folders;
    write_file(folders.token_file(), "secret-token");
    ::chmod(folders.token_file().c_str(), 0644);
    ::chmod(folders.token_file().parent_path().c_str(), 0755);
    McpToken token;
    // Narrowing the mode must not cost the user the token: the stored text is still the one in
    // use.
    EXPECT_EQ(token.get(), "secret-token");
    EXPECT_EQ(mode_of(folders.token_file()), 0600u);

    // A new token also narrows the folder it is written into.
    PrivateFolders other;
    std::filesystem::create_directories(other.token_file().parent_path());
    ::chmod(other.token_file().parent_path().c_str(), 0755);
    McpToken fresh;
    EXPECT_TRUE(is_uuid(fresh.get()));
    EXPECT_EQ(mode_of(other.token_file().parent_path()), 0700u);
}

TEST(McpToken, LinksAreNeitherReadNorWrittenThrough) {
    PrivateFolders folders;
    auto target = folders.root() / "elsewhere.txt";
    write_file(target, "planted-token");
    std::filesystem::create_directories(folders.token_file().parent_path());
    std::filesystem::create_symlink(target, folders.token_file());
    McpToken token;
    EXPECT_TRUE(is_uuid(token.get()));
    EXPECT_EQ(read_file(target), "planted-token");
    // The link is still there and its target unchanged, so the new token was not written over
    // either of them.
    EXPECT_TRUE(std::filesystem::is_symlink(folders.token_file()));
}

TEST(McpToken, ConcurrentFirstCallsShareOneToken) {
    PrivateFolders folders;
    McpToken token;
    std::vector<std::string> seen(16);
    std::vector<std::thread> threads;
    // Each thread writes only its own slot of a vector sized beforehand, so the slots need no
    // lock.
    for (auto& slot : seen) threads.emplace_back([&token, &slot] { slot = token.get(); });
    for (auto& thread : threads) thread.join();
    for (const auto& text : seen) EXPECT_EQ(text, seen.front());
    // The file is compared as well: a thread that lost the race could otherwise have stored a
    // different token from the one handed out.
    EXPECT_EQ(read_file(folders.token_file()), seen.front());
}

TEST(TokensMatch, ComparesWholeTexts) {
    EXPECT_TRUE(tokens_match("abc", "abc"));
    EXPECT_FALSE(tokens_match("abc", "ab"));
    EXPECT_FALSE(tokens_match("abc", "abcd"));
    EXPECT_FALSE(tokens_match("abc", "abd"));
    EXPECT_FALSE(tokens_match("abc", ""));
    // The explicit length 3 keeps the null byte in the string. A comparison that stops at the
    // first null would take both for "ab".
    EXPECT_FALSE(tokens_match("ab", std::string("ab\0", 3)));
}

}  // namespace
}  // namespace dovrenik::mcp::testing
