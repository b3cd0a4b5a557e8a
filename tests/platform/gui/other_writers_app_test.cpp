// What the open window shows of the library that other writers change, in the real
// application under Xvfb: scripts an agent stores with the official MCP client, and one
// another process stores, show in the sidebar at the page's own next listing (no event
// tells the page of them); the open script keeps the text it took, and Run runs what is
// stored.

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

// Beside the shared kit: the store, a script's row in the sidebar by its name, the
// editor's text and the console's lines.
const std::string library_kit = R"JS(
  const app = () => window.__dovrenikInspect.appState();
  const rowNamed = (name) => [...document.querySelectorAll('[data-item-id]')].find(
    (row) => row.querySelector('span.truncate')?.textContent === name) ?? null;
  const editorText = () => {
    const lines = [...document.querySelectorAll('.cm-content .cm-line')];
    return lines.length ? lines.map((line) => line.textContent).join('\n') : null;
  };
  const printed = () => [...(document.querySelector('[data-testid="print-console"]')
    ?.querySelectorAll('.whitespace-pre-wrap') ?? [])].map((line) => line.textContent);
)JS";

class OtherWritersAppTest : public ::testing::Test {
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

    // Real key presses into the focused window, after `keys` (an xdotool key name or none).
    void type_for_real(const std::string& keys, const std::string& text) {
        if (!keys.empty()) output_of({"xdotool", "key", "--clearmodifiers", keys});
        if (!text.empty()) output_of({"xdotool", "type", "--delay", "30", text});
    }

    AppUnderTest app_;
    std::string window_;
    std::string url_;
};

TEST_F(OtherWritersAppTest, ScriptsStoredElsewhereShowAtThePagesOwnNextListing) {
    EXPECT_EQ(agent("create_script", {{"name", "made by the agent"}, {"content", "PRINT one"}})
                  .rfind("スクリプト \"made by the agent\" を作成しました", 0),
              0u);
    const json stored =
        driver_call("save_script", {{"name", "made by the driver"}, {"content", ""}});
    ASSERT_TRUE(stored.contains("id")) << stored.dump();
    // The page has not listed since: neither shows (a command's round trip first, so that
    // anything sent before it would have arrived).
    EXPECT_EQ(run("await window.__dovrenik.invoke('get_settings');"
                  "done([!!rowNamed('made by the agent'), !!rowNamed('made by the driver'), "
                  "app().scripts.length]);"),
              json::array({false, false, 0}));

    // A script made here, typed for real: the page lists again, and all three show.
    ASSERT_TRUE(focus_window(window_)) << "the main window did not take the focus";
    ASSERT_EQ(
        run("[...document.querySelectorAll('button')].find((b) => "
            "b.textContent.includes('New Script')).click();"
            "await waitFor(() => document.activeElement?.placeholder === 'Script name (optional)');"
            "done(1);"),
        json(1));
    type_for_real("", "made here");
    type_for_real("Return", "");
    EXPECT_EQ(run("await waitFor(() => rowNamed('made here'));"
                  "done([!!rowNamed('made by the agent'), !!rowNamed('made by the driver'), "
                  "app().scripts.length]);"),
              json::array({true, true, 3}));
}

TEST_F(OtherWritersAppTest, TheOpenScriptKeepsItsTextAndRunRunsWhatAnAgentStored) {
    const json created = driver_call("save_script", {{"name", "shared"}, {"content", "PRINT one"}});
    ASSERT_TRUE(created.contains("id")) << created.dump();
    const json id = created["id"];
    const auto stored = [&id] { return driver_call("load_script", {{"id", id}})["content"]; };
    ASSERT_EQ(run("await app().loadScriptList(); await app().selectScript(" + id.dump() +
                  "); await waitFor(() => editorText() === 'PRINT one'); done(true);"),
              json(true));

    // Stored anew by an agent: the editor, and the store, keep what they took.
    agent("update_script", {{"name_or_id", "shared"}, {"content", "PRINT two"}});
    EXPECT_EQ(run("await window.__dovrenik.invoke('get_settings');"
                  "done([editorText(), app().selectedScript.content, app().scriptContentDirty]);"),
              json::array({"PRINT one", "PRINT one", false}));

    // Unsaved text typed for real, then the play key: the agent's text runs, the typed
    // text stays unsaved in the editor.
    ASSERT_TRUE(focus_window(window_)) << "the main window did not take the focus";
    ASSERT_EQ(run("document.querySelector('.cm-content').focus();"
                  "done(document.activeElement.classList.contains('cm-content'));"),
              json(true));
    type_for_real("ctrl+End", "");
    type_for_real("Return", "WAIT 5");
    ASSERT_EQ(run("await waitFor(() => app().scriptContentDirty && editorText() === 'PRINT "
                  "one\\nWAIT 5'); done(true);"),
              json(true));
    type_for_real("F5", "");
    EXPECT_EQ(run("await waitFor(() => printed().length === 1 && !app().isScriptRunning && "
                  "editorText() !== null);"
                  "done([printed(), editorText(), app().scriptContentDirty]);"),
              json::array({json::array({"two"}), "PRINT one\nWAIT 5", true}));
    EXPECT_EQ(stored(), "PRINT two");

    // Saving writes the editor's text over the agent's.
    type_for_real("ctrl+s", "");
    EXPECT_EQ(run("await waitFor(() => !app().scriptContentDirty); done(editorText());"),
              json("PRINT one\nWAIT 5"));
    EXPECT_EQ(stored(), "PRINT one\nWAIT 5");
}

}  // namespace
}  // namespace dovrenik
