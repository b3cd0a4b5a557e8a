// The command bridge and the events between the real embedded page and the native side,
// with the web views in this process and a scripted command handler.

#include <gtest/gtest.h>

#include <glib/gstdio.h>

#include <atomic>
#include <filesystem>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "bridge/app_origin.hpp"
#include "gui_test_support.hpp"

namespace dovrenik {
namespace {

using gui_test::pump_until;
using gui_test::run_page_script;
using nlohmann::json;

// Answers by command name, the way the router's rows do: at once on the main thread, later
// from another thread, with an error, never, or twice.
class ScriptedHandler : public CommandHandler {
  public:
    // The call is recorded before any reply is made, so a test that has its answer will find the
    // call in calls(). A name that matches no branch gets an error with the name spelled as it
    // came: 'List_macros ' keeps its trailing blank, which leaves two blanks before "not found".
    void handle(std::string name, std::string args_json, CommandReply reply) override {
        {
            // The lock covers the push alone and is released before reply runs. std::mutex is not
            // recursive, so a reply that led back to calls() under the lock would deadlock.
            std::lock_guard lock(mutex_);
            calls_.push_back({name, args_json});
        }
        if (name == "echo") {
            reply(args_json);
        } else if (name == "echo_from_pool") {
            // handle returns long before the sleep ends, so the detached thread owns what it uses:
            // the reply by move and the arguments by copy. The delay also lets calls made later be
            // answered first.
            std::thread([reply = std::move(reply), args_json] {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
                reply(args_json);
            }).detach();
        } else if (name == "answer_null") {
            // This is a successful answer whose value is JSON null, which the page must see as a
            // resolved promise and not as a missing reply.
            reply(std::string("null"));
        } else if (name == "fail") {
            reply(make_error("読み込みに失敗しました: \"x\""));
        } else if (name == "drop_from_pool") {
            // The closure holds the reply and is destroyed when the thread ends, with nothing
            // sent. The page's promise must still settle, with an error that names the command.
            std::thread([reply = std::move(reply)] { (void)reply; }).detach();
        } else if (name == "answer_twice") {
            // The first reply settles the call. The second must change nothing, so the page is
            // expected to see 1.
            reply(std::string("1"));
            reply(std::string("2"));
        } else {
            reply(make_error(fmt::format("Command {} not found", name)));
        }
    }

    // Returns a copy made under the lock, so a test can walk the list while the page goes on
    // sending commands.
    std::vector<std::pair<std::string, std::string>> calls() {
        std::lock_guard lock(mutex_);
        return calls_;
    }

  private:
    std::mutex mutex_;
    std::vector<std::pair<std::string, std::string>> calls_;
};

// Gives each test an application of its own with the real page loaded. Tests run on the main
// thread, so the page and the native side advance only while a helper such as pump_until or
// run_page_script is running the main loop.
class BridgeTest : public ::testing::Test {
  protected:
    // The page scripts spell these two event names out as literals, so a change here must be made
    // there too.
    static constexpr std::string_view replayed_event = "early_news";
    static constexpr std::string_view other_replayed_event = "early_notice";

    // The command handler and the plugins are installed before start, because the page sends
    // commands of its own as soon as it loads. If an assertion here fails, the test body is
    // skipped but TearDown still runs, possibly with app_ empty.
    void SetUp() override {
        gui_test::initialize_gtk_once();
        // The random suffix keeps runs on the same machine from sharing a folder, and with it the
        // page's stored state.
        data_directory_ = std::filesystem::temp_directory_path() /
                          fmt::format("dovrenik-gui-test-{}", g_random_int());
        auto created = GuiApplication::create(
            gui_test::test_context(),
            {false,
             data_directory_.string(),
             {{std::string(replayed_event), {}}, {std::string(other_replayed_event), {}}}});
        ASSERT_TRUE(created.ok()) << created.error().message;
        app_ = std::move(created).value();
        // The application gets a plain pointer, so handler_ has to outlive app_.
        app_->set_command_handler(&handler_);
        register_test_plugins();
        auto started = app_->start({});
        ASSERT_TRUE(started.ok()) << started.error().message;
        ASSERT_NE(app_->web_view("main"), nullptr);
        ASSERT_TRUE(gui_test::wait_for_page(app_->web_view("main")));
    }

    void TearDown() override {
        app_.reset();
        // A condition that stays false turns pump_until into a wait of fixed length. Those 50 ms
        // let work queued by the application's destruction run before its folder is removed.
        pump_until([] { return false; }, std::chrono::milliseconds(50));
        std::error_code ignored;
        // The overload with an error code does not throw, so a file that cannot be removed does
        // not fail the test.
        std::filesystem::remove_all(data_directory_, ignored);
    }

    // The label matters beyond naming the window: the page picks its compact view by it, and the
    // tests look the window up by it. The URL is left to the caller because one test opens a path
    // that does not exist.
    static WindowOptions mini_player_options(const std::string& url) {
        WindowOptions mini;
        mini.label = "mini_player";
        mini.title = "dovrenik";
        mini.url = url;
        mini.width = 300;
        mini.height = 56;
        mini.resizable = false;
        mini.decorated = false;
        mini.always_on_top = true;
        return mini;
    }

    // download_and_install sends three progress messages and answers; check waits until
    // the test lets it go and keeps the arguments it was called with.
    void register_test_plugins() {
        register_plugin_handler(app_->plugins(), "plugin:updater|download_and_install",
                                [](const PluginRequest& request) -> Result<json> {
                                    // "onEvent" is the argument in which the page passed its
                                    // callback. The three messages are sent before the return, so
                                    // they precede the answer.
                                    const ChannelSend progress = request.channel("onEvent");
                                    progress(json({{"event", "Started"}}));
                                    progress(json({{"event", "Progress"}, {"chunkLength", 1000}}));
                                    progress(json({{"event", "Finished"}}));
                                    return json("installed");
                                });
        register_plugin_handler(app_->plugins(), "plugin:updater|check",
                                [this](const PluginRequest& request) -> Result<json> {
                                    // The page's own silent check passes no callback.
                                    if (!request.args.contains("onEvent")) return json(nullptr);
                                    // A promise can be set once, so a test may make one check call
                                    // with a callback. The page's silent check has returned above
                                    // and does not use it up.
                                    held_args_.set_value(request.args);
                                    // The test keeps running scripts on the main thread during
                                    // this wait. The limit of ten seconds frees the handler even
                                    // when a test fails before it sets release_.
                                    release_.get_future().wait_for(std::chrono::seconds(10));
                                    return json(nullptr);
                                });
    }

    // Runs one JavaScript expression and reports how its promise settled: {"ok": value} when it
    // resolved, {"err": reason, "type": ...} when it was rejected. The call is passed to fmt as an
    // argument, so its braces stay single, while those of the template are doubled. A script that
    // does not finish gives a plain string instead of an object.
    json invoke(const std::string& call, const char* label = "main") {
        auto result = run_page_script(
            app_->web_view(label),
            fmt::format("try {{ return {{ ok: await {} }}; }} catch (e) {{ return {{ err: e, "
                        "type: typeof e }}; }}",
                        call));
        return result.value_or(json("script did not finish"));
    }

    std::filesystem::path data_directory_;
    // These two promises form a handshake with the check plugin: held_args_ tells the test that
    // the call has arrived and with what, and release_ lets the handler return. Each serves once
    // per test.
    std::promise<json> held_args_;
    std::promise<void> release_;
    ScriptedHandler handler_;
    // Being declared last, it is destroyed before the handler it points to and before the promises
    // that the plugin lambda reaches through this.
    std::unique_ptr<GuiApplication> app_;
};

TEST_F(BridgeTest, EveryCallIsAnsweredOnceWithItsValueOrItsErrorText) {
    struct Case {
        const char* call;
        json expected;
    };
    // In these nested lists nlohmann::json makes an object when every element is a pair that
    // starts with a string, and an array otherwise. So {{"ok", 1}} is an object, while {1,
    // nullptr, "ü"} is an array of three.
    const Case cases[] = {
        {"__dovrenik.invoke('echo', { id: 'a', speed: 2.5, loopCount: 0 })",
         {{"ok", {{"id", "a"}, {"speed", 2.5}, {"loopCount", 0}}}}},
        {"__dovrenik.invoke('echo_from_pool', { list: [1, null, 'ü'] })",
         {{"ok", {{"list", {1, nullptr, "ü"}}}}}},
        {"__dovrenik.invoke('answer_null')", {{"ok", nullptr}}},
        {"__dovrenik.invoke('fail', {})",
         {{"err", "読み込みに失敗しました: \"x\""}, {"type", "string"}}},
        {"__dovrenik.invoke('drop_from_pool')",
         {{"err", "コマンド drop_from_pool が応答せずに終了しました"}, {"type", "string"}}},
        {"__dovrenik.invoke('answer_twice')", {{"ok", 1}}},
        {"__dovrenik.invoke('List_macros ')",
         {{"err", "Command List_macros  not found"}, {"type", "string"}}},
        // Arguments the page cannot serialise are refused in the page, not left pending.
        {"__dovrenik.invoke('echo', { big: 1n })", {{"type", "string"}}},
    };
    for (const auto& test_case : cases) {
        const json answer = invoke(test_case.call);
        // The expected keys alone are compared, so a case can leave out what it does not pin down.
        // The 1n case checks just that the rejection is a string, since the wording comes from the
        // JavaScript engine.
        for (const auto& [key, value] : test_case.expected.items()) {
            EXPECT_EQ(answer.value(key, json()), value) << test_case.call << " → " << answer;
        }
    }
}

// The handler receives the text as the page serialised it, with the keys in the order written and
// no blanks, so the comparison can be exact. The quote in 'a"b' arrives escaped as a\"b.
TEST_F(BridgeTest, ArgumentsReachTheHandlerAsTheirJsonTextAndNoArgumentsAsAnEmptyObject) {
    invoke("__dovrenik.invoke('echo', { name: 'a\"b', n: 10 })");
    invoke("__dovrenik.invoke('echo')");
    std::vector<std::pair<std::string, std::string>> calls;
    for (auto& call : handler_.calls()) {
        if (call.first == "echo") calls.push_back(call);  // the page also lists macros
    }
    // Fatal because the two lines after it index into the list.
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0],
              std::make_pair(std::string("echo"), std::string(R"({"name":"a\"b","n":10})")));
    EXPECT_EQ(calls[1], std::make_pair(std::string("echo"), std::string("{}")));
}

// Even numbers are answered inside handle and odd ones about 5 ms later from 50/2 = 25 threads, so
// answers come back in another order than the calls. Promise.all keeps the order of the requests,
// so a mixed-up answer shows: position 7 must hold {i: 7}.
TEST_F(BridgeTest, OverlappingCallsAreEachAnsweredWithTheirOwnValue) {
    const json answer = invoke(
        "Promise.all(Array.from({ length: 50 }, (_, i) => "
        "__dovrenik.invoke(i % 2 ? 'echo_from_pool' : 'echo', { i })))");
    ASSERT_TRUE(answer.contains("ok")) << answer;
    ASSERT_EQ(answer["ok"].size(), 50u);
    for (int index = 0; index < 50; ++index) EXPECT_EQ(answer["ok"][index]["i"], index);
}

TEST_F(BridgeTest, EventsFromAnyThreadReachTheListenersAndTheirTextIsNeverRunAsCode) {
    // 'second' and 'first' are mere tags: the listener tagged 'second' is registered first and is
    // expected to be called first. listen resolves to a function that removes the listener, kept
    // here for the later part of the test.
    auto registered = run_page_script(app_->web_view("main"), R"JS(
        window.received = [];
        window.removeSecond = await __dovrenik.listen('playback_progress',
            (e) => window.received.push(['second', e.event, e.payload]));
        await __dovrenik.listen('playback_progress', (e) => window.received.push(['first', e.payload]));
        return true;)JS");
    ASSERT_EQ(registered, json(true));

    // The third payload is not JSON. Pasted into a script unescaped, it would close the call and
    // set window.injected. Two entries are expected in all, one per listener from the first emit,
    // because the unheard event and the broken payload add none.
    std::thread([this] {
        app_->emit("playback_progress", R"({"step_index":1,"total":3})");
        app_->emit("unheard_event", "null");
        app_->emit("playback_progress", "1);window.injected=true;//");
    }).join();
    ASSERT_TRUE(pump_until([&] {
        return run_page_script(app_->web_view("main"), "return window.received.length;") == json(2);
    }));
    auto received = run_page_script(app_->web_view("main"),
                                    "return [window.received, window.injected === undefined];");
    EXPECT_EQ(received, json::parse(R"([[["second","playback_progress",{"step_index":1,"total":3}],
                                         ["first",{"step_index":1,"total":3}]], true])"));

    run_page_script(app_->web_view("main"),
                    "window.removeSecond(); window.received = []; return 0;");
    // With the list emptied and one listener removed, a single entry shows that the removal worked
    // and that the other listener is still attached.
    app_->emit("playback_progress", "7");
    ASSERT_TRUE(pump_until([&] {
        return run_page_script(app_->web_view("main"), "return window.received.length;") == json(1);
    }));
    EXPECT_EQ(run_page_script(app_->web_view("main"), "return window.received;"),
              json::parse(R"([["first",7]])"));
}

// A fast run's thread sends a step's progress far faster than the page can take it, then its
// end: the page gets fewer steps, in order, the last one before the end, and the end last.
TEST_F(BridgeTest, ARunsBurstOfProgressReachesThePageAsItsLatestStepsBeforeItsEnd) {
    // Pacing is set when the application is created, so the fixture's one is replaced. It is
    // destroyed first because the new one uses the same data folder.
    app_.reset();
    GuiOptions options;
    options.data_directory = data_directory_.string();
    // The end event is left out of the list: it must be delivered as it is, after the last step.
    options.paced_events = {"playback_progress"};
    auto created = GuiApplication::create(gui_test::test_context(), options);
    ASSERT_TRUE(created.ok()) << created.error().message;
    app_ = std::move(created).value();
    app_->set_command_handler(&handler_);
    ASSERT_TRUE(app_->start({}).ok());
    ASSERT_TRUE(gui_test::wait_for_page(app_->web_view("main")));
    ASSERT_EQ(run_page_script(app_->web_view("main"), R"JS(
        window.heard = [];
        await __dovrenik.listen('playback_progress', (e) => window.heard.push(e.payload.step_index));
        await __dovrenik.listen('playback_stopped', (e) => window.heard.push(e.payload));
        return true;)JS"),
              json(true));

    // Static, so that the lambda can pass it to fmt::format by reference without capturing it.
    static constexpr int steps = 20000;
    std::thread run([this] {
        for (int step = 0; step < steps; ++step) {
            app_->emit("playback_progress",
                       fmt::format(R"({{"step_index":{},"total":{}}})", step, steps));
        }
        app_->emit("playback_stopped", R"("burst")");
    });
    // The result is kept in a variable and asserted after the join. An assertion that returned
    // from here would destroy a thread still joinable, which ends the whole process. The loop must
    // also be pumped while the thread emits, or the page would take in nothing during the burst.
    const bool ended = pump_until([&] {
        return run_page_script(app_->web_view("main"), "return window.heard.at(-1);") ==
               json("burst");
    });
    run.join();
    ASSERT_TRUE(ended);
    const json heard = run_page_script(app_->web_view("main"), "return window.heard;").value();
    ASSERT_GE(heard.size(), 2u);
    EXPECT_LT(heard.size(), static_cast<std::size_t>(steps) / 2) << "the steps were not thinned";
    // The list has to end with 19999 and then "burst": thinning may drop steps in between but not
    // the final one.
    EXPECT_EQ(heard[heard.size() - 2], json(steps - 1));
    // The bound stops before the last element, which is the string "burst" and would make get<int>
    // throw. The strict comparison rules out repeated steps as well as reordered ones.
    for (std::size_t index = 1; index + 1 < heard.size(); ++index) {
        ASSERT_LT(heard[index - 1].get<int>(), heard[index].get<int>()) << "at " << index;
    }
}

TEST_F(BridgeTest, AnEarlyEventIsHandedOnceToTheFirstMainWindowListenerRegisteredLater) {
    // No page script of this test is listening yet. The second payload must replace the first, and
    // playback_progress, which is not set up for replay, must be lost.
    app_->emit(std::string(replayed_event), R"("port taken")");
    app_->emit(std::string(replayed_event), R"("port taken again")");
    app_->emit(std::string(other_replayed_event), "null");
    app_->emit("playback_progress", "1");
    // The emits are handled on the main loop in order: after them, a task queued behind.
    bool handled = false;
    app_->run_on_main([&handled] { handled = true; });
    ASSERT_TRUE(pump_until([&handled] { return handled; }));

    ASSERT_TRUE(app_->create_window(mini_player_options("/")).ok());
    ASSERT_TRUE(gui_test::wait_for_page(app_->web_view("mini_player")));
    const char* listen_to_each = R"JS(
        window.heard = [];
        for (const name of ['early_news', 'early_notice', 'playback_progress']) {
          await __dovrenik.listen(name, (e) => window.heard.push([e.event, e.payload]));
        }
        return true;)JS";
    // The mini player listens before the main window does, to show that it neither receives the
    // kept events nor uses them up.
    ASSERT_EQ(run_page_script(app_->web_view("mini_player"), listen_to_each), json(true));
    ASSERT_EQ(run_page_script(app_->web_view("main"), listen_to_each), json(true));
    // Two of the three names are replayed, so a length of 3 would mean that playback_progress had
    // been kept as well.
    ASSERT_TRUE(pump_until([&] {
        return run_page_script(app_->web_view("main"), "return window.heard.length;") == json(2);
    }));
    // Each replayed event keeps its own last payload.
    EXPECT_EQ(run_page_script(app_->web_view("main"), "return window.heard;"),
              json::parse(R"([["early_news", "port taken again"], ["early_notice", null]])"));

    // Handed over once: a later listener of the main window and the mini player get nothing.
    // A handing-over reaches the page before the listen's answer and is run in a task queued
    // then, so before a task queued after it.
    ASSERT_EQ(run_page_script(app_->web_view("main"), listen_to_each), json(true));
    EXPECT_EQ(run_page_script(app_->web_view("main"),
                              "await new Promise((resolve) => setTimeout(resolve, 0));"
                              "return window.heard;"),
              json::array());
    EXPECT_EQ(run_page_script(app_->web_view("mini_player"), "return window.heard;"),
              json::array());
}

TEST_F(BridgeTest, TheViewNeverLeavesTheApplicationsOrigin) {
    WebKitWebView* view = app_->web_view("main");
    // A new window and a navigation are tried together. window.open has to return null, which the
    // page keeps in window.opened to be read afterwards.
    run_page_script(view,
                    "window.opened = window.open('https://example.com/'); "
                    "location.href = 'https://example.com/'; return 0;");
    // A refused navigation gives no signal to wait for, so the loop runs for a fixed time in which
    // a permitted one would have had the chance to begin.
    pump_until([] { return false; }, std::chrono::milliseconds(500));
    EXPECT_TRUE(std::string(webkit_web_view_get_uri(view)).starts_with(app_start_url));
    // The expression gives false if a window was opened. Otherwise it gives the type of the bridge
    // object, so "object" confirms both that nothing opened and that the page is still the
    // application's.
    EXPECT_EQ(run_page_script(view, "return window.opened === null && typeof __dovrenik;"),
              json("object"));

    run_page_script(view, "location.href = 'file:///etc/passwd'; return 0;");
    pump_until([] { return false; }, std::chrono::milliseconds(300));
    EXPECT_TRUE(std::string(webkit_web_view_get_uri(view)).starts_with(app_start_url));
}

TEST_F(BridgeTest, EveryPathOfTheOriginShowsThePageAndBothWindowsShareLocalStorage) {
    const WindowOptions mini = mini_player_options("/no/such/page");
    ASSERT_TRUE(app_->create_window(mini).ok());
    EXPECT_FALSE(app_->create_window(mini).ok()) << "a second window with the same label";
    ASSERT_TRUE(gui_test::wait_for_page(app_->web_view("mini_player")));

    // The page shows its compact view by the label of its window, not the main layout.
    EXPECT_TRUE(pump_until([&] {
        return run_page_script(
                   app_->web_view("mini_player"),
                   "return [__dovrenik.label, document.getElementById('root').childElementCount,"
                   " !!document.querySelector('[data-layout=main]')];") ==
               json::parse(R"(["mini_player", 1, false])");
    }));
    // The value is written in one web view and read in another. The read is repeated because the
    // change need not be visible there at once.
    run_page_script(app_->web_view("main"),
                    "localStorage.setItem('dovrenik_lang', 'en'); return 0;");
    EXPECT_TRUE(pump_until(
        [&] {
            return run_page_script(app_->web_view("mini_player"),
                                   "return localStorage.getItem('dovrenik_lang');") == json("en");
        },
        std::chrono::seconds(5)));

    ASSERT_TRUE(app_->close_window("mini_player").ok());
    // The window goes away as the main loop runs, so its absence is awaited before the second
    // close, which must then fail for want of a window.
    EXPECT_TRUE(pump_until([&] { return !app_->has_window("mini_player"); }));
    EXPECT_FALSE(app_->close_window("mini_player").ok());
}

TEST_F(BridgeTest, PluginNamesPassThePermissionTableInBothWindows) {
    ASSERT_TRUE(app_->create_window(mini_player_options("/")).ok());
    ASSERT_TRUE(gui_test::wait_for_page(app_->web_view("mini_player")));
    // Three plugin names show three outcomes: one refused by permission, one reported as
    // unsupported, and one answered. The expected version comes from the library at run time, so
    // it matches the WebKit actually loaded and not the headers.
    for (const char* label : {"main", "mini_player"}) {
        EXPECT_EQ(invoke("__dovrenik.invoke('plugin:window|set_size', {})", label).value("err", ""),
                  "Command plugin:window|set_size not allowed by ACL")
            << label;
        EXPECT_EQ(invoke("__dovrenik.invoke('plugin:image|new')", label).value("err", ""),
                  "plugin:image|new is not supported")
            << label;
        EXPECT_EQ(invoke("__dovrenik.invoke('plugin:app|toolkit_version')", label)["ok"],
                  json(fmt::format("{}.{}.{}", webkit_get_major_version(),
                                   webkit_get_minor_version(), webkit_get_micro_version())));
        // Not a plugin name: the command handler answers it.
        EXPECT_EQ(invoke("__dovrenik.invoke('echo', { n: 1 })", label)["ok"], json({{"n", 1}}));
    }
}

TEST_F(BridgeTest, ACallWithoutTheInjectedBridgesTokenIsRefused) {
    // This posts straight to the message handler and puts 'forged' where the bridge puts its
    // token, ahead of the command name and the argument text. The raw reply is a resolved string
    // in which a leading "e" marks an error, so the refusal is found under "ok".
    const json answer = invoke(
        "window.webkit.messageHandlers.dovrenik.postMessage("
        "JSON.stringify(['forged', 'echo', '{}']))");
    EXPECT_EQ(answer["ok"], json("eこのページからはコマンドを呼び出せません")) << answer;
    // The refusal has to come before dispatch: the handler must not have seen the command at all.
    for (auto& call : handler_.calls()) EXPECT_NE(call.first, "echo");
}

TEST_F(BridgeTest, ChannelMessagesReachTheCallbackInOrderAndTheChannelEndsWithTheCall) {
    // The messages are collected for another 50 ms after the answer, so one that came late or
    // twice would show in the list.
    const json answer = invoke(R"JS((async () => {
        const got = [];
        const result = await __dovrenik.invoke('plugin:updater|download_and_install',
            { onEvent: (message) => got.push(message), update: { version: '1.0.0' } });
        await new Promise((resolve) => setTimeout(resolve, 50));
        return [result, got];
      })())JS");
    EXPECT_EQ(answer["ok"], json::parse(R"(["installed", [{"event": "Started"},
        {"event": "Progress", "chunkLength": 1000}, {"event": "Finished"}]])"))
        << answer;
}

TEST_F(BridgeTest, ChannelMessagesThatArriveOutOfOrderAreHandedOverInOrder) {
    WebKitWebView* view = app_->web_view("main");
    // The promise is parked in window.pending and not awaited, because the plugin does not answer
    // until the test sets release_.
    run_page_script(view, R"JS(
        window.got = [];
        window.pending = __dovrenik.invoke('plugin:updater|check',
            { onEvent: (message) => window.got.push(message), other: 1 });
        return 0;)JS");
    auto args_future = held_args_.get_future();
    // A wait of zero seconds just polls the future. Blocking on it would stop the main loop, and
    // the page's call would not get through.
    ASSERT_TRUE(pump_until([&] {
        return args_future.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
    }));
    const json args = args_future.get();
    EXPECT_EQ(args["other"], 1);
    // On the native side the callback has become an object that carries a numeric channel id,
    // while the other arguments pass unchanged.
    const long long id = args["onEvent"]["__dovrenikChannel"].get<long long>();
    // The script plays the native side, giving channel id, sequence number and JSON text. Message
    // 1 is held back because 0 is missing, so before is empty. Message 0 then releases "a" and
    // "b", and a second 0 is dropped. The spread copies the list at that moment, since window.got
    // grows afterwards.
    const json seen =
        run_page_script(view, fmt::format("window.__dovrenik_channel({0}, 1, '\"b\"');"
                                          "const before = [...window.got];"
                                          "window.__dovrenik_channel({0}, 0, '\"a\"');"
                                          "window.__dovrenik_channel({0}, 0, '\"again\"');"
                                          "return [before, window.got];",
                                          id))
            .value_or(json());
    EXPECT_EQ(seen, json::parse(R"([[], ["a", "b"]])"));
    // Has to come before window.pending is awaited, or the script would wait for a handler that is
    // itself still waiting.
    release_.set_value();
    EXPECT_EQ(run_page_script(view, "return [await window.pending, window.got.length];"),
              json::parse("[null, 2]"));
}

TEST_F(BridgeTest, NoContentPolicyIsServedAndDeveloperToolsNeedTheAutomationSwitch) {
    EXPECT_FALSE(gui_test::test_context().configuration.security.content_security_policy);
    // eval and inline handlers run only on a page served without a policy.
    EXPECT_EQ(run_page_script(app_->web_view("main"),
                              "return [eval('6 * 7'), document.querySelectorAll("
                              "'meta[http-equiv=\"Content-Security-Policy\"]').length];"),
              json::parse("[42, 0]"));
    ASSERT_TRUE(app_->create_window(mini_player_options("/")).ok());
    for (const char* label : {"main", "mini_player"}) {
        EXPECT_FALSE(webkit_settings_get_enable_developer_extras(
            webkit_web_view_get_settings(app_->web_view(label))))
            << label;
    }
}

TEST_F(BridgeTest, AnIconMustHaveFourBytesPerPixel) {
    EXPECT_TRUE(app_->set_icon("main", std::vector<std::uint8_t>(16 * 16 * 4, 255), 16, 16).ok());
    // A 16×16 icon needs 16 × 16 × 4 = 1024 bytes, so 10 are refused. The next call has the right
    // size, 4 bytes for one pixel, so it can fail only because of its label.
    EXPECT_FALSE(app_->set_icon("main", std::vector<std::uint8_t>(10, 255), 16, 16).ok());
    EXPECT_FALSE(app_->set_icon("nowhere", std::vector<std::uint8_t>(4, 255), 1, 1).ok());
}

}  // namespace
}  // namespace dovrenik
