// A session without an X display: the statements that send input, drive windows or use
// the clipboard end the run with an error that names them, before doing anything; the
// others run as anywhere, and with a display nothing changes.

#include "desktop_fakes.hpp"
#include "script_run_support.hpp"

namespace dovrenik::script_testing {
namespace {

class XDisplayStatements : public ::testing::Test {
  protected:
    // The variables exist so that TYPE_VAR and MOUSE_MOVE_VAR have something to send. With them
    // missing, the lines could do nothing or fail for another reason than the display.
    void SetUp() override {
        run.context->desktop = &fakes.desktop;
        fakes.screen->image = filled_image(40, 30, {10, 20, 30});
        run.context->text_vars["t"] = "typed";
        run.context->num_vars["x"] = 5;
        run.context->num_vars["y"] = 6;
    }

    DirectRun run;
    FakeDesktop fakes;
};

// Each statement that needs the display, as a line with its keyword.
const std::vector<std::pair<std::string, std::string>> statements_needing_a_display = {
    {"KEY", "KEY A"},
    {"KEY_DOWN", "KEY_DOWN A"},
    {"KEY_UP", "KEY_UP A"},
    {"TYPE", "TYPE hello"},
    {"TYPE_VAR", "TYPE_VAR t"},
    {"MOUSE_MOVE", "MOUSE_MOVE 1 2"},
    {"MOUSE_MOVE_VAR", "MOUSE_MOVE_VAR x y"},
    {"CLICK", "CLICK right double"},
    {"MOUSE_DOWN", "MOUSE_DOWN left"},
    {"MOUSE_UP", "MOUSE_UP left"},
    {"SCROLL", "SCROLL UP 3"},
    {"PLAY", "PLAY some macro"},
    {"WIN_FOCUS", "WIN_FOCUS Editor"},
    {"WIN_MINIMIZE", "WIN_MINIMIZE Editor"},
    {"WIN_MAXIMIZE", "WIN_MAXIMIZE Editor"},
    {"WIN_RESTORE", "WIN_RESTORE Editor"},
    {"WIN_CLOSE", "WIN_CLOSE Editor"},
    {"WIN_WAIT", "WIN_WAIT Editor 1000"},
    {"CLIP_SET", "CLIP_SET copied"},
    {"CLIP_GET", "CLIP_GET pasted"},
};

TEST_F(XDisplayStatements, WithoutADisplayEachOneFailsNamingItselfAndDoesNothing) {
    fakes.input_display->present = false;
    // Puts a known text in place, so that a CLIP_SET that got through would show in the check
    // after the loop.
    fakes.clipboard->set_text("before");
    // Each line is a run of its own on the shared context, so one failure does not keep the next
    // line from being tried.
    for (const auto& [keyword, line] : statements_needing_a_display) {
        ExecResult result = run.run(line);
        ASSERT_FALSE(result.ok()) << line;
        EXPECT_EQ(
            result.error().message,
            keyword +
                ": X ディスプレイを開けません。この文には X11 セッション (XWayland) が必要です")
            << line;
    }
    EXPECT_TRUE(run.sent().empty());
    EXPECT_TRUE(run.typer.typed().empty());
    EXPECT_TRUE(fakes.programs->calls().empty());
    EXPECT_TRUE(fakes.windows->searches().empty());
    EXPECT_EQ(fakes.clipboard->text(), "before");
    EXPECT_FALSE(run.context->text_vars.contains("pasted"));
    // No pause of KEY or CLICK and no polling of WIN_WAIT took place, so the error comes before
    // any waiting.
    EXPECT_TRUE(run.sleeper.sleeps().empty());
    // The display is asked once a run.
    EXPECT_EQ(fakes.input_display->checks.load(), 1);
}

TEST_F(XDisplayStatements, WithoutADisplayTheOtherStatementsRunAsAnywhere) {
    fakes.input_display->present = false;
    ASSERT_TRUE(run.run("SET n 2\n"
                        "ADD n 3\n"
                        "WAIT 10\n"
                        "GET_COLOR r g b 3 4\n"
                        "PRINT done\n")
                    .ok());
    EXPECT_EQ(run.number("n"), 5);
    // The screen is read through its own fake, filled with 10, 20, 30, so GET_COLOR needs no input
    // display.
    EXPECT_EQ(run.number("g"), 20);
    EXPECT_EQ(run.prints, std::vector<std::string>{"done"});
    // The question is put when a statement needs the display, and this script has none that does.
    EXPECT_EQ(fakes.input_display->checks.load(), 0);
}

TEST_F(XDisplayStatements, WithADisplayInputGoesOut) {
    ASSERT_TRUE(run.run("KEY_DOWN A\nKEY_UP A\nCLIP_SET copied\nTYPE hi").ok());
    EXPECT_FALSE(run.sent().empty());
    EXPECT_EQ(fakes.clipboard->text(), "copied");
    EXPECT_EQ(run.typer.typed(), std::vector<std::string>{"hi"});
}

TEST(XDisplayScriptRun, AnInputStatementEndsTheRunWithItsErrorLine) {
    RunnerFixture fixture;
    auto fakes = std::make_shared<FakeDesktop>();
    fakes->input_display->present = false;
    // The pointer leads to the desktop member but shares ownership of the whole fake, so the fake
    // lives as long as the runner holds it.
    fixture.runner.set_desktop(std::shared_ptr<const ScriptDesktop>(fakes, &fakes->desktop));
    const RunRecord record = fixture.run("PRINT before\nMOUSE_MOVE 10 10\nPRINT after");
    // The error reaches the user as a printed line with the prefix [ERROR], in order after the
    // earlier output, and the statement behind it is not run.
    EXPECT_EQ(record.prints(),
              (std::vector<std::string>{
                  "before",
                  "[ERROR] MOUSE_MOVE: X ディスプレイを開けません。この文には X11 セッション "
                  "(XWayland) が必要です"}));
    // A run that fails still closes its log with "stopped".
    EXPECT_EQ(record.log.back(), "stopped");
    EXPECT_TRUE(fixture.injectors->sent().empty());
}

}  // namespace
}  // namespace dovrenik::script_testing
