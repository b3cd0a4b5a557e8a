// Window, clipboard, notification and dialog statements against fake outside programs.

#include <thread>

#include "desktop_fakes.hpp"
#include "script_run_support.hpp"

namespace dovrenik::script_testing {
namespace {

using Arguments = std::vector<std::string>;

// GoogleTest builds a new fixture for each test, so scripted answers, recorded calls and variables
// do not carry over from one test to the next.
class DesktopStatements : public ::testing::Test {
  protected:
    void SetUp() override { run.context->desktop = &fakes.desktop; }
    // at throws for a variable that was never set, so a missing variable cannot pass for an empty
    // one.
    std::string text(const std::string& name) { return run.context->text_vars.at(name); }

    DirectRun run;
    FakeDesktop fakes;
};

TEST_F(DesktopStatements, WindowStatementsRunWmctrlWithTheirArguments) {
    fakes.programs->answers["wmctrl"] = ProgramRun{true, 1, {}};  // a failure is ignored
    ASSERT_TRUE(run.run("WIN_FOCUS My  Editor\n"
                        "WIN_CLOSE -x title\n"
                        "WIN_RESTORE Editor\n"
                        "WIN_MAXIMIZE Editor\n"
                        "WIN_MINIMIZE Editor")
                    .ok());
    const auto calls = fakes.programs->calls();
    // Five statements make six calls, because WIN_RESTORE needs two: it clears the maximized state
    // first and the hidden state second.
    ASSERT_EQ(calls.size(), 6u);
    // A title stays a single argument, with its double space and even with a leading dash.
    const Arguments expected[] = {
        {"-a", "My  Editor"},
        {"-c", "-x title"},
        {"-r", "Editor", "-b", "remove,maximized_vert,maximized_horz"},
        {"-r", "Editor", "-b", "remove,hidden"},
        {"-r", "Editor", "-b", "add,maximized_vert,maximized_horz"},
        {"-r", "Editor", "-b", "add,hidden"},
    };
    for (std::size_t index = 0; index < calls.size(); ++index) {
        EXPECT_EQ(calls[index].program, "wmctrl");
        EXPECT_EQ(calls[index].arguments, expected[index]);
        EXPECT_EQ(calls[index].output, ProgramOutput::Inherit);
    }
    fakes.programs->answers.clear();  // not installed: still no failure
    EXPECT_TRUE(run.run("WIN_FOCUS Editor").ok());
}

TEST_F(DesktopStatements, WinWaitSearchesTheLowerCasedTitleUntilAWindowIsListed) {
    int searches = 0;
    run.sleeper.on_sleep = [&](std::uint64_t) {
        // Listed from the third search on.
        if (++searches == 2) fakes.windows->listed = true;
    };
    ASSERT_TRUE(run.run("WIN_WAIT Ünïcode   -Editor 60000").ok());
    const auto names = fakes.windows->searches();
    ASSERT_EQ(names.size(), 3u);
    // Lower-casing covers letters outside ASCII, and the three spaces shrink to one, whereas
    // WIN_FOCUS passes its title on unchanged.
    EXPECT_EQ(names[0], "ünïcode -editor");
    EXPECT_EQ(run.sleeper.sleeps(), (std::vector<std::uint64_t>{200, 200}));
    EXPECT_TRUE(fakes.programs->calls().empty());
}

TEST_F(DesktopStatements, WinWaitEndsNormallyOnTimeOutAndOnStop) {
    ExecResult timed_out = run.run("WIN_WAIT Nothing 1");
    ASSERT_TRUE(timed_out.ok());
    EXPECT_EQ(*timed_out, ExecFlow::Normal);
    // Stop is raised in the first sleep, long before the 60000 ms are used up. As with the
    // time-out, the result is Normal and not an error.
    run.sleeper.on_sleep = [this](std::uint64_t) { run.stop.store(true); };
    ExecResult stopped = execute_one(parsed("WIN_WAIT Nothing 60000").front(), *run.context);
    ASSERT_TRUE(stopped.ok());
    EXPECT_EQ(*stopped, ExecFlow::Normal);
}

TEST_F(DesktopStatements, ClipboardRoundTripsAndReadsEmptyWithoutOne) {
    // Spaces around the text are dropped, the one inside is kept.
    ASSERT_TRUE(run.run("CLIP_SET  こんにちは world \nCLIP_GET got").ok());
    EXPECT_EQ(fakes.clipboard->content, "こんにちは world");
    EXPECT_EQ(text("got"), "こんにちは world");
    // Without a desktop both statements still succeed, and CLIP_GET sets its variable to an empty
    // string.
    run.context->desktop = nullptr;
    ASSERT_TRUE(run.run("CLIP_SET x\nCLIP_GET none").ok());
    EXPECT_EQ(text("none"), "");
}

TEST_F(DesktopStatements, NotifyShowsTheFirstThousandCharactersWithoutWaiting) {
    // Each of these characters takes three bytes in UTF-8, so a limit counted in bytes would cut
    // at a different place than one counted in characters.
    std::string long_text;
    for (int index = 0; index < 1500; ++index) long_text += "あ";
    fakes.programs->answers["notify-send"] = ProgramRun{true, 0, {}};
    ASSERT_TRUE(run.run("NOTIFY " + long_text).ok());
    ASSERT_TRUE(run.run("NOTIFY -u critical").ok());
    std::vector<FakePrograms::Call> calls;
    // The statement may return before its program call is recorded, so the test polls, for at most
    // 6000 x 10 ms = 60 seconds.
    for (int attempt = 0; attempt < 6000 && calls.size() < 2; ++attempt) {  // bounds a hang
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        calls = fakes.programs->calls();
    }
    ASSERT_EQ(calls.size(), 2u);
    std::string expected_text;
    for (int index = 0; index < 1000; ++index) expected_text += "あ";
    for (const auto& call : calls) {
        EXPECT_EQ(call.program, "notify-send");
        ASSERT_EQ(call.arguments.size(), 3u);
        // The double dash ends the options, so a message such as -u critical is shown as text.
        EXPECT_EQ(call.arguments[0], "--");
        EXPECT_EQ(call.arguments[1], "dovrenik");
    }
    std::vector<std::string> texts{calls[0].arguments[2], calls[1].arguments[2]};
    // The two notifications may be recorded in either order. Sorting puts the dash first, as its
    // byte is smaller than the lead byte of the other text.
    std::sort(texts.begin(), texts.end());
    EXPECT_EQ(texts, (std::vector<std::string>{"-u critical", expected_text}));
}

TEST_F(DesktopStatements, PromptAsksZenityThenKdialog) {
    // The answer is trimmed, and the byte FF, which is not valid UTF-8, becomes the replacement
    // character U+FFFD.
    fakes.programs->answers["zenity"] = ProgramRun{true, 0, "  Taro \xFF\n"};
    // The last word is the variable; everything before it, spaces included, is the question.
    ASSERT_TRUE(run.run("PROMPT あなたの 名前は? name").ok());
    EXPECT_EQ(text("name"), "Taro \xEF\xBF\xBD");
    auto calls = fakes.programs->calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].arguments,
              (Arguments{"--entry", "--title=dovrenik", "--text=あなたの 名前は?"}));

    // Cancelled in zenity: kdialog, whose answer counts whatever its status.
    fakes.programs->answers["zenity"] = ProgramRun{true, 1, "ignored"};
    fakes.programs->answers["kdialog"] = ProgramRun{true, 1, "Hanako\n"};
    ASSERT_TRUE(run.run("PROMPT Name? name").ok());
    EXPECT_EQ(text("name"), "Hanako");
    calls = fakes.programs->calls();
    // One call from the first prompt, then zenity and kdialog from the second, so kdialog is at
    // index 2.
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[2].program, "kdialog");
    EXPECT_EQ(calls[2].arguments, (Arguments{"--inputbox", "Name?", "--title", "dovrenik"}));

    // zenity still reports a cancel and kdialog is gone, so the variable is overwritten with an
    // empty string and does not keep Hanako.
    fakes.programs->answers.erase("kdialog");
    ASSERT_TRUE(run.run("PROMPT Name? name").ok());
    EXPECT_EQ(text("name"), "");
}

TEST(DesktopOfARun, TheRunnerHandsItsDesktopToTheStatements) {
    FakeDesktop fakes;
    RunnerFixture fixture;
    // The runner gets a desktop object of its own built from the fake one, yet what the script
    // copies still arrives in fakes.clipboard.
    fixture.runner.set_desktop(std::make_shared<ScriptDesktop>(fakes.desktop));
    const RunRecord record = fixture.run("CLIP_SET from a run\nOCR t");
    EXPECT_EQ(record.log.back(), "stopped");
    EXPECT_EQ(fakes.clipboard->content, "from a run");
}

}  // namespace
}  // namespace dovrenik::script_testing
