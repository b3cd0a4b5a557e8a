// The open window shows the library as other writers leave it, in the real application
// under Xvfb: scripts an agent creates, updates and deletes with the official MCP client,
// and one another process stores, show in the sidebar and the editor without a restart;
// text typed into the editor with real key presses is never replaced.

#include <gtest/gtest.h>

#include <filesystem>

#include <fmt/format.h>

#include "app_test_support.hpp"
#include "process_support.hpp"

namespace dovrenik {
namespace {

using namespace process_test;
using namespace app_test;
using nlohmann::json;
namespace fs = std::filesystem;

const fs::path sdk_client = fs::path(DOVRENIK_SOURCE_DIR) / "tests/mcp/sdk-client";

// Beside the shared kit: the store, a script's row in the sidebar by its name, and the
// editor's text.
const std::string library_kit = R"JS(
  const app = () => window.__dovrenikInspect.appState();
  const rowNamed = (name) => [...document.querySelectorAll('[data-item-id]')].find(
    (row) => row.querySelector('span.truncate')?.textContent === name) ?? null;
  const editorText = () => {
    const lines = [...document.querySelectorAll('.cm-content .cm-line')];
    return lines.length ? lines.map((line) => line.textContent).join('\n') : null;
  };
  const notice = () => document.querySelector('[data-testid="stored-notice"]')?.textContent ?? null;
)JS";

class LiveLibraryAppTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "run under tests/x11/run-with-x";
        ASSERT_TRUE(fs::exists(sdk_client / "node_modules/@modelcontextprotocol/sdk"))
            << "run npm ci in " << sdk_client << " (scripts/install-deps does)";
        reset_profile({"macros", "scripts", "execution_log.json"});
        ASSERT_TRUE(app_.start());
        ASSERT_TRUE(restart_page_past_first_run(app_.driver(), "en", "true"));
        const auto windows = wait_for_windows(app_.pid(), 1);
        ASSERT_EQ(windows.size(), 1u);
        window_ = windows[0].id;
        const json endpoint = run(R"JS(
            const settings = await window.__dovrenik.invoke('get_settings');
            const token = await window.__dovrenik.invoke('get_mcp_token');
            [...document.querySelectorAll('button')].find((b) => b.textContent.startsWith('SCR')).click();
            done({ port: settings.mcp_port, token });)JS");
        ASSERT_TRUE(endpoint.contains("token")) << endpoint.dump();
        url_ = fmt::format("http://127.0.0.1:{}/mcp?token={}", endpoint["port"].get<int>(),
                           endpoint["token"].get<std::string>());
    }

    json run(const std::string& body) { return run_in_page(app_.driver(), library_kit, body); }

    // One tool call of an agent; its text.
    std::string agent(const std::string& tool, const json& arguments) {
        return output_of({"env", "MCP_URL=" + url_, "node", (sdk_client / "call-tool.mjs").string(),
                          tool, arguments.dump()});
    }

    // Real key presses into the editor of the real window: a new line, then `text`.
    void type_into_editor(const std::string& text) {
        ASSERT_TRUE(focus_window(window_)) << "the main window did not take the focus";
        ASSERT_EQ(run("document.querySelector('.cm-content').focus();"
                      "done(document.activeElement.classList.contains('cm-content'));"),
                  json(true));
        output_of({"xdotool", "key", "--clearmodifiers", "ctrl+End"});
        output_of({"xdotool", "key", "--clearmodifiers", "Return"});
        output_of({"xdotool", "type", "--delay", "30", text});
    }

    AppUnderTest app_;
    std::string window_;
    std::string url_;
};

TEST_F(LiveLibraryAppTest, ScriptsAnAgentCreatesAndDeletesComeAndGoInTheOpenSidebar) {
    EXPECT_EQ(agent("create_script", {{"name", "made by the agent"}, {"content", "PRINT one"}})
                  .rfind("スクリプト \"made by the agent\" を作成しました", 0),
              0u);
    EXPECT_EQ(run("await waitFor(() => rowNamed('made by the agent')); done(true);"), json(true));

    // Another process writes the store: the app sees its list file replaced.
    const json stored =
        driver_call("save_script", {{"name", "made by the driver"}, {"content", ""}});
    ASSERT_TRUE(stored.contains("id")) << stored.dump();
    EXPECT_EQ(run("await waitFor(() => rowNamed('made by the driver')); done(true);"), json(true));

    EXPECT_EQ(agent("delete_script", {{"name_or_id", "made by the agent"}}),
              "スクリプト \"made by the agent\" を削除しました。");
    EXPECT_EQ(run("await waitFor(() => !rowNamed('made by the agent'));"
                  "done([!!rowNamed('made by the driver'), app().scripts.length]);"),
              json::array({true, 1}));
}

TEST_F(LiveLibraryAppTest, TheOpenScriptTakesAnAgentsUpdateUnlessItHoldsUnsavedText) {
    const json created = driver_call("save_script", {{"name", "shared"}, {"content", "PRINT one"}});
    ASSERT_TRUE(created.contains("id")) << created.dump();
    const std::string id = created["id"].dump();
    ASSERT_EQ(run("await waitFor(() => rowNamed('shared')); await app().selectScript(" + id +
                  "); await waitFor(() => editorText() === 'PRINT one'); done(true);"),
              json(true));

    // Nothing unsaved: the editor shows what the agent stored.
    agent("update_script", {{"name_or_id", "shared"}, {"content", "PRINT two"}});
    EXPECT_EQ(run("await waitFor(() => editorText() === 'PRINT two');"
                  "done([app().scriptContentDirty, notice()]);"),
              json::array({false, nullptr}));

    // Unsaved text typed for real: it stays, marked unsaved, and the toolbar says why.
    type_into_editor("WAIT 5");
    ASSERT_EQ(run("await waitFor(() => app().scriptContentDirty && editorText() === 'PRINT "
                  "two\\nWAIT 5'); done(true);"),
              json(true));
    agent("update_script", {{"name_or_id", "shared"}, {"content", "PRINT three"}});
    EXPECT_EQ(run("await waitFor(() => notice());"
                  "done([editorText(), app().scriptContentDirty, app().selectedScript.content, "
                  "notice()]);"),
              json::array({"PRINT two\nWAIT 5", true, "PRINT three",
                           "Changed elsewhere — Save replaces it with this text"}));

    // Deleted by the agent while unsaved: the text stays open, its row goes.
    agent("delete_script", {{"name_or_id", "shared"}});
    EXPECT_EQ(run("await waitFor(() => !rowNamed('shared') && notice()?.startsWith('Deleted'));"
                  "done([editorText(), app().scriptContentDirty, app().selectionType]);"),
              json::array({"PRINT two\nWAIT 5", true, "script"}));
}

}  // namespace
}  // namespace dovrenik
