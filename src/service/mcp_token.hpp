#pragma once
// The access token of the MCP endpoint: one per process, computed at its first use and
// fixed from then on. It lives in an object owned by the application state, so the page's
// command and the server share it and tests can make fresh ones.
//
// The token file `mcp-token.txt` sits in the folder `dovrenik` of the per-user data
// directory. It is opened without following links and only when it is a regular file of
// this user; it is kept at mode 0600 inside a 0700 folder. The token never goes to any
// log or stream.

#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace dovrenik::mcp {

class McpToken {
  public:
    // The token text. The first call reads the file (or makes and stores a new token);
    // concurrent first callers wait for that one computation.
    const std::string& get();

    // The token when one is fixed already or the file holds one (which then becomes the
    // process's token, the file left as it is); none otherwise, without making one. What
    // only needs to know whether a request carries the token asks this, so that requests
    // that need no token never write the file.
    std::optional<std::string> known();

    // `dovrenik/mcp-token.txt` in $XDG_DATA_HOME when that holds an absolute path, else in
    // $HOME/.local/share; none when neither gives a folder.
    static std::optional<std::filesystem::path> token_file_path();

  private:
    std::mutex mutex_;
    bool fixed_ = false;
    std::string token_;
};

// The stored token against a presented one. Every byte of the stored token is visited,
// so the time taken depends on its length alone.
bool tokens_match(std::string_view stored, std::string_view presented);

}  // namespace dovrenik::mcp
