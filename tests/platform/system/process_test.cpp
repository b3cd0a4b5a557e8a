/*
 * Runs real programs through run_process() and checks how each ended, what it wrote and what
 * becomes of the processes it started. Most tests go through run_ok(), which records a failure if
 * the process could not be run at all, so a program that ran and ended badly is told by its
 * ProcessOutcome and not by an error. The cases range from plain output through pipes larger than
 * their buffers to time-outs and grandchildren that outlive their parent. The last test checks
 * find_on_path() under a PATH of its own.
 */
#include "platform/system/process.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

namespace dovrenik {
namespace {

using namespace std::chrono_literals;

// On an error it gives back an empty outcome, so the calling test goes on and reports its other
// checks too instead of stopping here.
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

    // A non-zero exit is still an ordinary ending: the result is ok and the ending is Exited, and
    // only succeeded() turns false.
    auto failed = run_ok({.program = "sh", .arguments = {"-c", "exit 3"}});
    EXPECT_EQ(failed.ending, ProcessEnding::Exited);
    EXPECT_EQ(failed.exit_code, 3);
    EXPECT_FALSE(failed.succeeded());
}

TEST(RunProcess, ShellCharactersInArgumentsAreNotInterpreted) {
    auto outcome = run_ok({.program = "echo", .arguments = {"$HOME;", "`id`", "*"}});
    // A shell would have replaced the variable, run the command between the backquotes and listed
    // the folder for the star.
    EXPECT_EQ(outcome.standard_output, "$HOME; `id` *\n");
}

TEST(RunProcess, StandardErrorCapturedSeparatelyOrDiscarded) {
    const std::string script = "echo out; echo err >&2";
    auto both = run_ok(
        {.program = "sh", .arguments = {"-c", script}, .standard_error = OutputMode::Capture});
    EXPECT_EQ(both.standard_output, "out\n");
    EXPECT_EQ(both.standard_error, "err\n");

    // With output discarded and no mode given for standard error, both strings stay empty although
    // the script writes to both.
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
    // 1 MiB each way. cat stops reading once its output pipe is full, so writing all the input
    // before reading any output would leave both sides waiting; the time-out turns such a hang
    // into a failure.
    auto outcome = run_ok({.program = "cat", .standard_input = big, .timeout = 10000ms});
    EXPECT_EQ(outcome.ending, ProcessEnding::Exited);
    EXPECT_EQ(outcome.standard_output.size(), big.size());
}

TEST(RunProcess, ChildThatClosesItsInputEarlyDoesNotKillUs) {
    std::string big(1 << 20, 'y');
    // true ends without reading its input. Writing to a pipe with no reader raises SIGPIPE, whose
    // default action would end the test program itself.
    auto outcome = run_ok({.program = "true", .standard_input = big, .timeout = 5000ms});
    EXPECT_EQ(outcome.ending, ProcessEnding::Exited);
    EXPECT_EQ(outcome.exit_code, 0);
}

TEST(RunProcess, MissingProgramIsAnError) {
    auto result = run_process({.program = "dovrenik-no-such-program-here"});
    ASSERT_FALSE(result.ok());
    EXPECT_FALSE(result.error().message.empty());
    // A program given by its path is not looked up on PATH, so this is a separate way of being
    // missing.
    auto by_path = run_process({.program = "/nonexistent/dir/tool"});
    EXPECT_FALSE(by_path.ok());
}

// True once `pid` has ended; one that has ended but is not reaped yet counts as ended.
bool ended(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    // The entry in /proc disappears once a process has been reaped, so no file means that it has
    // ended.
    if (!stat) return true;
    const std::string text((std::istreambuf_iterator<char>(stat)), {});
    // The state follows the parenthesised command name.
    const auto name_end = text.rfind(')');
    // The search runs from the right because the command name may itself contain a parenthesis. In
    // "123 (sleep) Z 1" the last one is at 10 and the state at 12; Z marks a process that has
    // ended but is not reaped.
    return name_end != std::string::npos && name_end + 2 < text.size() && text[name_end + 2] == 'Z';
}

TEST(RunProcess, TimeOutKillsTheChildAndWhatItStarted) {
    auto begin = std::chrono::steady_clock::now();
    // The child and the grandchild it starts would each run for a minute. The time-out
    // leaves the child ample time to name its grandchild first, even on a loaded machine.
    auto outcome = run_ok(
        {.program = "sh", .arguments = {"-c", "sleep 60 & echo $!; sleep 60"}, .timeout = 5s});
    auto elapsed = std::chrono::steady_clock::now() - begin;
    EXPECT_EQ(outcome.ending, ProcessEnding::TimedOut);
    EXPECT_LT(elapsed, 60s) << "the child ran to its end";
    // The script prints the grandchild's process id with $!, and atoi gives 0 if nothing was
    // captured, which the next check catches before the number is used.
    const pid_t grandchild = std::atoi(outcome.standard_output.c_str());
    ASSERT_GT(grandchild, 0) << outcome.standard_output;
    EXPECT_EQ(outcome.standard_output, std::to_string(grandchild) + "\n");
    // Killed with its group; the limit only bounds a hang.
    bool gone = ended(grandchild);
    // Asks every 20 ms, up to 3000 times, which makes a minute of waiting at most. The grandchild
    // is not our own child, so it cannot be waited for directly.
    for (int poll = 0; poll < 3000 && !gone; ++poll) {
        std::this_thread::sleep_for(20ms);
        gone = ended(grandchild);
    }
    EXPECT_TRUE(gone) << "the grandchild " << grandchild << " still runs";
    // Runs only when the check above has failed, so that a failing test leaves no process behind.
    if (!gone) ::kill(grandchild, SIGKILL);
}

TEST(RunProcess, GrandchildHoldingTheOutputOpenDoesNotBlockTheAnswer) {
    auto begin = std::chrono::steady_clock::now();
    // The grandchild holds the output for a minute; the answer comes when the child ends.
    auto outcome = run_ok({.program = "sh", .arguments = {"-c", "sleep 60 & echo $!"}});
    EXPECT_EQ(outcome.ending, ProcessEnding::Exited);
    const pid_t grandchild = std::atoi(outcome.standard_output.c_str());
    ASSERT_GT(grandchild, 0) << outcome.standard_output;
    EXPECT_EQ(outcome.standard_output, std::to_string(grandchild) + "\n");
    // Half of the grandchild's minute: an answer that waited for the output to be closed would
    // come only after 60 seconds.
    EXPECT_LT(std::chrono::steady_clock::now() - begin, 30s) << "the answer waited for it";
    ::kill(grandchild, SIGKILL);
}

TEST(RunProcess, SignalledChildIsReported) {
    // The shell sends the signal to itself, so the ending must be told apart from an exit with a
    // code.
    auto outcome = run_ok({.program = "sh", .arguments = {"-c", "kill -TERM $$"}});
    EXPECT_EQ(outcome.ending, ProcessEnding::Signalled);
    EXPECT_EQ(outcome.signal_number, SIGTERM);
    EXPECT_FALSE(outcome.succeeded());
}

TEST(FindOnPath, FindsExecutablesAndRefusesOthers) {
    // The process id in the name keeps test runs that happen side by side out of each other's
    // folder.
    auto folder = std::filesystem::temp_directory_path() /
                  ("dovrenik_path_test_" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder / "subdir");
    {
        std::ofstream(folder / "tool") << "#!/bin/sh\n";
        std::ofstream(folder / "plain") << "data\n";
    }
    // Only "tool" becomes executable; "plain" keeps the mode it was created with, which has no
    // execute permission.
    std::filesystem::permissions(folder / "tool", std::filesystem::perms::owner_all);
    // Copied into a string, because the pointer from getenv may no longer be valid once setenv has
    // changed the variable.
    std::string saved = std::getenv("PATH") ? std::getenv("PATH") : "";
    ::setenv("PATH", ("/nonexistent:" + folder.string()).c_str(), 1);
    EXPECT_EQ(find_on_path("tool"), (folder / "tool").string());
    EXPECT_EQ(find_on_path("plain"), std::nullopt);
    // A folder normally carries execute permission too, so that permission alone must not be
    // enough.
    EXPECT_EQ(find_on_path("subdir"), std::nullopt);
    // sh exists on the machine but not in the two folders PATH now names, which shows that the
    // search uses the current PATH.
    EXPECT_EQ(find_on_path("sh"), std::nullopt);
    EXPECT_EQ(find_on_path(""), std::nullopt);
    // A name that is already a path is given back as it is.
    EXPECT_EQ(find_on_path((folder / "tool").string()), (folder / "tool").string());
    ::setenv("PATH", saved.c_str(), 1);
    std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace dovrenik
