// The official MCP TypeScript SDK client against this server (no driver needed). Its
// packages are installed by scripts/install-deps (npm ci in tests/mcp/sdk-client).

#include <spawn.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include "mcp_test_support.hpp"

// Runs a Node script as a child process against a live server and passes when that script exits
// with 0. The server's address and token reach the script through one environment variable,
// MCP_URL. The test waits for the child before it returns, so the harness outlives the client's
// whole session.
extern char** environ;

namespace dovrenik::mcp::testing {
namespace {

TEST(SdkClient, ConnectsNegotiatesListsAndCalls) {
    std::filesystem::path folder =
        std::filesystem::path(DOVRENIK_SOURCE_DIR) / "tests/mcp/sdk-client";
    ASSERT_TRUE(std::filesystem::exists(folder / "node_modules/@modelcontextprotocol/sdk"))
        << "run npm ci in " << folder << " (scripts/install-deps does)";
    ServerHarness harness;
    std::string url = fmt::format("MCP_URL=http://127.0.0.1:{}/mcp?token={}", harness.port(),
                                  harness.the_token());
    std::vector<std::string> environment = {url};
    for (char** entry = environ; *entry; ++entry) {
        // An MCP_URL already set in the caller's environment is left out, as two entries of one
        // name would make it unclear which one the script reads.
        if (std::string_view(*entry).rfind("MCP_URL=", 0) != 0) environment.emplace_back(*entry);
    }
    std::vector<char*> environment_pointers;
    // Pointers are taken only once the list is complete: a growing vector moves its strings, and
    // earlier pointers would dangle.
    for (auto& entry : environment) environment_pointers.push_back(entry.data());
    environment_pointers.push_back(nullptr);

    std::string script = (folder / "client.test.mjs").string();
    std::string node = "node";
    std::vector<char*> arguments = {node.data(), script.data(), nullptr};
    pid_t child = 0;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    int spawned = posix_spawnp(&child, "node", &actions, nullptr, arguments.data(),
                               environment_pointers.data());
    posix_spawn_file_actions_destroy(&actions);
    ASSERT_EQ(spawned, 0) << "node could not be started";
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // A child killed by a signal has no exit code, so WIFEXITED is asked first.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "client status " << status;
}

}  // namespace
}  // namespace dovrenik::mcp::testing
