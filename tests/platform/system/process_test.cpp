#include "platform/system/process.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

namespace dovrenik {
namespace {

using namespace std::chrono_literals;

ProcessOutcome run_ok(ProcessRequest request) {
    auto result = run_process(request);
    EXPECT_TRUE(result.ok()) << (result.ok() ? "" : result.error().message);
    return result.ok() ? std::move(result).value() : ProcessOutcome{};
}

TEST(RunProcess, CapturesOutputAndExitStatus) {
    auto outcome = run_ok({.program = "printf", .arguments = {"%s|%s", "a b", "c"}});
    EXPECT_EQ(outcome.ending, ProcessEnding::Exited);
    EXPECT_EQ(outcome.exit_code, 0);
    EXPECT_TRUE(outcome.succeeded());
    // Arguments reach the program as they are: no shell splits or expands them.
    EXPECT_EQ(outcome.standard_output, "a b|c");

    auto failed = run_ok({.program = "sh", .arguments = {"-c", "exit 3"}});
    EXPECT_EQ(failed.ending, ProcessEnding::Exited);
    EXPECT_EQ(failed.exit_code, 3);
    EXPECT_FALSE(failed.succeeded());
}

TEST(RunProcess, ShellCharactersInArgumentsAreNotInterpreted) {
    auto outcome = run_ok({.program = "echo", .arguments = {"$HOME;", "`id`", "*"}});
    EXPECT_EQ(outcome.standard_output, "$HOME; `id` *\n");
}

TEST(RunProcess, StandardErrorCapturedSeparatelyOrDiscarded) {
    const std::string script = "echo out; echo err >&2";
    auto both = run_ok(
        {.program = "sh", .arguments = {"-c", script}, .standard_error = OutputMode::Capture});
    EXPECT_EQ(both.standard_output, "out\n");
    EXPECT_EQ(both.standard_error, "err\n");

    auto discarded = run_ok(
        {.program = "sh", .arguments = {"-c", script}, .standard_output = OutputMode::Discard});
    EXPECT_EQ(discarded.standard_output, "");
    EXPECT_EQ(discarded.standard_error, "");
}

TEST(RunProcess, FeedsStandardInputAndGivesDevNullOtherwise) {
    auto fed = run_ok({.program = "cat", .standard_input = std::string("line one\nline two")});
    EXPECT_EQ(fed.standard_output, "line one\nline two");

    // Without input text the child must not wait on our terminal.
    auto empty = run_ok({.program = "cat", .timeout = 2000ms});
    EXPECT_EQ(empty.ending, ProcessEnding::Exited);
    EXPECT_EQ(empty.standard_output, "");
}

TEST(RunProcess, LargeInputAndOutputDoNotDeadlock) {
    // More than a pipe buffer each way: the child writes while we still write.
    std::string big(1 << 20, 'x');
    auto outcome = run_ok({.program = "cat", .standard_input = big, .timeout = 10000ms});
    EXPECT_EQ(outcome.ending, ProcessEnding::Exited);
    EXPECT_EQ(outcome.standard_output.size(), big.size());
}

TEST(RunProcess, ChildThatClosesItsInputEarlyDoesNotKillUs) {
    std::string big(1 << 20, 'y');
    auto outcome = run_ok({.program = "true", .standard_input = big, .timeout = 5000ms});
    EXPECT_EQ(outcome.ending, ProcessEnding::Exited);
    EXPECT_EQ(outcome.exit_code, 0);
}

TEST(RunProcess, MissingProgramIsAnError) {
    auto result = run_process({.program = "dovrenik-no-such-program-here"});
    ASSERT_FALSE(result.ok());
    EXPECT_FALSE(result.error().message.empty());
    auto by_path = run_process({.program = "/nonexistent/dir/tool"});
    EXPECT_FALSE(by_path.ok());
}

TEST(RunProcess, TimeOutKillsTheChildAndWhatItStarted) {
    auto marker = std::filesystem::temp_directory_path() /
                  ("dovrenik_process_test_" + std::to_string(::getpid()));
    std::filesystem::remove(marker);
    auto begin = std::chrono::steady_clock::now();
    // The grandchild would write the marker after 1 s unless its group is killed.
    auto outcome = run_ok(
        {.program = "sh",
         .arguments = {"-c", "(sleep 1; touch '" + marker.string() + "') & echo started; sleep 30"},
         .timeout = 300ms});
    auto elapsed = std::chrono::steady_clock::now() - begin;
    EXPECT_EQ(outcome.ending, ProcessEnding::TimedOut);
    EXPECT_EQ(outcome.standard_output, "started\n");
    EXPECT_LT(elapsed, 5s);
    std::this_thread::sleep_for(1500ms);
    EXPECT_FALSE(std::filesystem::exists(marker));
    std::filesystem::remove(marker);
}

TEST(RunProcess, GrandchildHoldingTheOutputOpenDoesNotBlockTheAnswer) {
    auto begin = std::chrono::steady_clock::now();
    auto outcome = run_ok({.program = "sh", .arguments = {"-c", "echo hi; sleep 3 &"}});
    EXPECT_EQ(outcome.ending, ProcessEnding::Exited);
    EXPECT_EQ(outcome.standard_output, "hi\n");
    EXPECT_LT(std::chrono::steady_clock::now() - begin, 2s);
}

TEST(RunProcess, SignalledChildIsReported) {
    auto outcome = run_ok({.program = "sh", .arguments = {"-c", "kill -TERM $$"}});
    EXPECT_EQ(outcome.ending, ProcessEnding::Signalled);
    EXPECT_EQ(outcome.signal_number, SIGTERM);
    EXPECT_FALSE(outcome.succeeded());
}

TEST(FindOnPath, FindsExecutablesAndRefusesOthers) {
    auto folder = std::filesystem::temp_directory_path() /
                  ("dovrenik_path_test_" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder / "subdir");
    {
        std::ofstream(folder / "tool") << "#!/bin/sh\n";
        std::ofstream(folder / "plain") << "data\n";
    }
    std::filesystem::permissions(folder / "tool", std::filesystem::perms::owner_all);
    std::string saved = std::getenv("PATH") ? std::getenv("PATH") : "";
    ::setenv("PATH", ("/nonexistent:" + folder.string()).c_str(), 1);
    EXPECT_EQ(find_on_path("tool"), (folder / "tool").string());
    EXPECT_EQ(find_on_path("plain"), std::nullopt);
    EXPECT_EQ(find_on_path("subdir"), std::nullopt);
    EXPECT_EQ(find_on_path("sh"), std::nullopt);
    EXPECT_EQ(find_on_path(""), std::nullopt);
    EXPECT_EQ(find_on_path((folder / "tool").string()), (folder / "tool").string());
    ::setenv("PATH", saved.c_str(), 1);
    std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace dovrenik
