// The page permission table as the build resolved it from config/permissions, and the
// gate that every page call passes: refusals, unsupported operations, handlers with their
// channels, and application commands handed to the router unchecked.

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "bridge/page_gate.hpp"
#include "bridge/page_permissions.hpp"

namespace dovrenik {
namespace {

using nlohmann::json;

// Walks the table row by row and keeps a row's name only if page_permission_allows grants it to
// this label. The names stay in table order, so a sorted result says that the table itself is
// sorted.
std::vector<std::string> allowed_for(std::string_view label, bool own_page = true) {
    std::vector<std::string> names;
    for (const auto& row : page_permissions()) {
        if (page_permission_allows(row.name, label, own_page)) names.emplace_back(row.name);
    }
    return names;
}

TEST(PagePermissionsTest, BothWindowsGetTheSame97OperationsSortedByName) {
    const auto main = allowed_for("main");
    EXPECT_EQ(main.size(), 97u);
    EXPECT_EQ(allowed_for("mini_player"), main);
    EXPECT_TRUE(std::is_sorted(main.begin(), main.end()));
    // One name is kept for each allowed row, so 97 names out of 97 rows means that none was
    // filtered out for main. A row granted only to some other label would raise this number and
    // leave main.size() as it was.
    EXPECT_EQ(page_permissions().size(), 97u) << "no row for any other window";

    std::map<std::string, int> by_plugin;
    // The key is the text before the bar: "plugin:menu|x" counts under "plugin:menu". A name
    // without a bar would become a key of its own and fail the comparison.
    for (const auto& name : main) by_plugin[name.substr(0, name.find('|'))] += 1;
    // These counts add up to the 97 checked above, so a change to the grants has to be made in
    // both places.
    const std::map<std::string, int> expected = {
        {"plugin:app", 8},   {"plugin:event", 4},   {"plugin:image", 5},     {"plugin:menu", 22},
        {"plugin:path", 8},  {"plugin:process", 1}, {"plugin:resources", 1}, {"plugin:shell", 1},
        {"plugin:tray", 12}, {"plugin:updater", 2}, {"plugin:webview", 4},   {"plugin:window", 29},
    };
    EXPECT_EQ(by_plugin, expected);
}

TEST(PagePermissionsTest, GrantsAndRefusalsByNameWindowAndOrigin) {
    // Each row is one question to page_permission_allows. A refusal row differs from a granted one
    // in its name, its window label or its origin, which shows that all three have to match.
    struct Case {
        const char* name;
        const char* label;
        bool own_page;
        bool allowed;
    };
    const Case cases[] = {
        {"plugin:window|start_dragging", "main", true, true},
        {"plugin:window|start_dragging", "mini_player", true, true},
        {"plugin:event|listen", "mini_player", true, true},
        {"plugin:event|unlisten", "main", true, true},
        {"plugin:event|emit", "main", true, true},
        {"plugin:shell|open", "main", true, true},
        {"plugin:updater|check", "main", true, true},
        {"plugin:updater|download_and_install", "mini_player", true, true},
        {"plugin:process|restart", "main", true, true},
        {"plugin:app|name", "main", true, true},
        {"plugin:app|toolkit_version", "main", true, true},
        // Not granted: the separate update steps, exit, and window changes.
        {"plugin:window|set_size", "main", true, false},
        {"plugin:window|close", "main", true, false},
        {"plugin:updater|download", "main", true, false},
        {"plugin:updater|install", "main", true, false},
        {"plugin:process|exit", "main", true, false},
        {"plugin:shell|execute", "main", true, false},
        // Names are compared whole and exactly.
        {"plugin:window|start_dragging ", "main", true, false},
        {"plugin:Window|start_dragging", "main", true, false},
        {"plugin:window", "main", true, false},
        {"list_macros", "main", true, false},
        // Another window, another origin.
        {"plugin:event|listen", "automation_1", true, false},
        {"plugin:event|listen", "Main", true, false},
        {"plugin:event|listen", "", true, false},
        {"plugin:event|listen", "main", false, false},
        {"plugin:window|start_dragging", "mini_player", false, false},
    };
    for (const auto& test_case : cases) {
        EXPECT_EQ(page_permission_allows(test_case.name, test_case.label, test_case.own_page),
                  test_case.allowed)
            << test_case.name << " from " << test_case.label
            << (test_case.own_page ? "" : " (other origin)");
    }
}

// A router stand-in that answers every command with its own name.
class NameRouter : public CommandHandler {
  public:
    // Answers on the calling thread, before handle returns. The JSON library keeps object keys
    // sorted, so "args" comes before "routed" in the text, whatever order they are written in
    // here.
    void handle(std::string name, std::string args_json, CommandReply reply) override {
        reply(json({{"routed", name}, {"args", json::parse(args_json)}}).dump());
    }
};

struct Answer {
    // What wait() returns when no answer came in time: error_of then gives "none", and the
    // comparison fails with that text.
    Result<std::string> result = make_error("none");
    std::vector<ChannelCount> counts;
};

// Calls the gate and waits (handlers run on threads of their own).
class GateCall {
  public:
    GateCall(PageGate& gate, PageCaller caller, std::string name, std::string args = "{}") {
        // Both callbacks capture this and may run on another thread before the constructor
        // returns. That works because the members are already built when the body starts, but the
        // object has to stay in place until the answer is in.
        gate.handle_page_call(
            std::move(caller), std::move(name), std::move(args),
            [this](std::int64_t id, std::uint64_t index, std::string payload) {
                std::lock_guard lock(mutex_);
                messages_.push_back({id, index, std::move(payload)});
            },
            [this](Result<std::string> result, std::vector<ChannelCount> counts) {
                std::lock_guard lock(mutex_);
                answer_ = Answer{std::move(result), std::move(counts)};
                // Notified with the lock still held: the waiter needs the same lock to leave
                // wait(), so it cannot go on to destroy this object while notify_all is still
                // using done_.
                done_.notify_all();
            });
    }
    Answer wait() {
        std::unique_lock lock(mutex_);
        // The predicate also covers an answer that arrived before this call, whose notification
        // nobody was waiting for. After ten seconds the wait gives up, so a lost answer fails the
        // test and does not hang it.
        done_.wait_for(lock, std::chrono::seconds(10), [this] { return answer_.has_value(); });
        return answer_.value_or(Answer{});
    }
    struct Message {
        std::int64_t id;
        std::uint64_t index;
        std::string payload;
        bool operator==(const Message&) const = default;
    };
    // Returns a copy made under the lock, since a handler's thread may still be appending.
    std::vector<Message> messages() {
        std::lock_guard lock(mutex_);
        return messages_;
    }

  private:
    std::mutex mutex_;
    std::condition_variable done_;
    std::optional<Answer> answer_;
    std::vector<Message> messages_;
};

// A success gets the prefix "answered ", so an unexpected one shows its value in the failure text
// and cannot pass for an error message with the same words.
std::string error_of(const Answer& answer) {
    return answer.result.ok() ? "answered " + answer.result.value() : answer.result.error().message;
}

TEST(PageGateTest, PluginNamesAreCheckedAndEverythingElseGoesToTheRouter) {
    NameRouter router;
    // Two names get a handler here: one that the table grants and one that it does not. The names
    // in the loop further down are granted but have none, which keeps the two error texts apart.
    PluginRegistry plugins;
    register_plugin_handler(plugins, "plugin:app|name",
                            [](const PluginRequest& request) -> Result<json> {
                                return json({{"from", request.label}});
                            });
    register_plugin_handler(plugins, "plugin:window|set_size",
                            [](const PluginRequest&) -> Result<json> { return json(1); });
    PageGate gate(router, plugins);
    const PageCaller main{"main", true};

    // The temporary GateCall lives until the end of the whole expression, so its callbacks still
    // have an object to write to while wait() blocks.
    EXPECT_EQ(GateCall(gate, main, "plugin:app|name").wait().result.value(), R"({"from":"main"})");
    EXPECT_EQ(GateCall(gate, {"mini_player", true}, "plugin:app|name").wait().result.value(),
              R"({"from":"mini_player"})");
    // A handler does not make an operation allowed.
    EXPECT_EQ(error_of(GateCall(gate, main, "plugin:window|set_size").wait()),
              "Command plugin:window|set_size not allowed by ACL");
    EXPECT_EQ(error_of(GateCall(gate, {"automation_1", true}, "plugin:app|name").wait()),
              "Command plugin:app|name not allowed by ACL");
    EXPECT_EQ(error_of(GateCall(gate, {"main", false}, "plugin:app|name").wait()),
              "Command plugin:app|name not allowed by ACL");
    // Allowed without a handler: not supported, never the refusal.
    for (const char* name : {"plugin:event|emit", "plugin:event|emit_to", "plugin:updater|check",
                             "plugin:updater|download_and_install"}) {
        EXPECT_EQ(error_of(GateCall(gate, main, name).wait()),
                  std::string(name) + " is not supported");
    }
    // Application commands are not in the table and pass unchecked, from any window.
    EXPECT_EQ(
        GateCall(gate, {"automation_1", false}, "list_macros", R"({"a":1})").wait().result.value(),
        R"({"args":{"a":1},"routed":"list_macros"})");
}

TEST(PageGateTest, ChannelMessagesArriveInOrderAndTheAnswerCarriesTheirFinalCounts) {
    NameRouter router;
    PluginRegistry plugins;
    register_plugin_handler(
        plugins, "plugin:updater|download_and_install",
        [](const PluginRequest& request) -> Result<json> {
            // The argument is an object holding "__dovrenikChannel": 7, which makes it a channel
            // with id 7. "missing" is the plain number 5, so it names no channel.
            const ChannelSend progress = request.channel("onEvent");
            const ChannelSend absent = request.channel("missing");
            // Sending to an absent channel has to do nothing: it adds no message and no entry to
            // the counts, which is why exactly one entry is expected below.
            absent(json("nowhere"));
            std::vector<std::thread> senders;
            // Sent before any thread starts, so it is certain to get index 0. The order of the
            // four chunks is left to the scheduler, and the test does not check it.
            progress(json({{"event", "Started"}}));
            for (int chunk = 0; chunk < 4; ++chunk) {
                // chunk is captured by value because the loop goes on changing it. progress is
                // captured by reference and has to outlive the threads.
                senders.emplace_back([&, chunk] { progress(json({{"chunk", chunk}})); });
            }
            // Joined before returning, because the threads use the local progress and because the
            // count in the answer is final only when all sends are done: 1 start and 4 chunks make
            // 5.
            for (auto& sender : senders) sender.join();
            // The handler ends in an error on purpose: a failed call must still report its channel
            // counts.
            return make_error("署名が一致しません");
        });
    PageGate gate(router, plugins);
    GateCall call(gate, {"main", true}, "plugin:updater|download_and_install",
                  R"({"onEvent":{"__dovrenikChannel":7},"missing":5})");
    const Answer answer = call.wait();
    EXPECT_EQ(error_of(answer), "署名が一致しません");
    ASSERT_EQ(answer.counts.size(), 1u);
    EXPECT_EQ(answer.counts[0].id, 7);
    EXPECT_EQ(answer.counts[0].sent, 5u);
    const auto messages = call.messages();
    // Stops the test here if a message is missing, since the next line reads the first element.
    ASSERT_EQ(messages.size(), 5u);
    EXPECT_EQ(messages[0].payload, R"({"event":"Started"})");
    for (std::uint64_t index = 0; index < messages.size(); ++index) {
        EXPECT_EQ(messages[index].id, 7);
        // messages_ is in order of arrival, so the position equals the index only if the gate
        // hands messages on one at a time, even with four threads sending.
        EXPECT_EQ(messages[index].index, index) << "handed on in index order";
    }
}

TEST(PageGateTest, ASenderKeptPastTheAnswerSendsNothingMore) {
    NameRouter router;
    PluginRegistry plugins;
    ChannelSend kept;
    register_plugin_handler(plugins, "plugin:shell|open",
                            [&kept](const PluginRequest& request) -> Result<json> {
                                kept = request.channel("onEvent");
                                kept(json(1));
                                return json(nullptr);
                            });
    PageGate gate(router, plugins);
    GateCall call(gate, {"main", true}, "plugin:shell|open",
                  R"({"onEvent":{"__dovrenikChannel":2}})");
    // Waiting comes first: it ensures that the handler has filled kept on its own thread, and that
    // the answer has gone out before the next send.
    EXPECT_EQ(call.wait().counts.at(0).sent, 1u);
    // The channel ended with the answer, which already reported a count of 1. A second message
    // would contradict that count, so it has to be dropped.
    kept(json(2));
    EXPECT_EQ(call.messages().size(), 1u);
}

// A page call's handler runs on a thread of its own, which may outlive the application
// that registered it (a window closed, the application ended): the call keeps what it runs.
TEST(PageGateTest, ARunningCallKeepsItsHandlerWhenTheGateAndItsRegistryAreGone) {
    NameRouter router;
    auto plugins = std::make_unique<PluginRegistry>();
    auto gate = std::make_unique<PageGate>(router, *plugins);
    auto captured = std::make_shared<std::string>("still here");
    // Watches the string without owning it. The shared pointer is moved into the handler, so the
    // string lives exactly as long as some copy of the handler does.
    const std::weak_ptr<std::string> handler_state = captured;
    std::promise<void> entered;
    std::future<void> handler_entered = entered.get_future();
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    // Registered after the gate was built on this registry, so the gate has to find handlers at
    // the time of the call.
    register_plugin_handler(
        *plugins, "plugin:app|name",
        [captured = std::move(captured), &entered, released](const PluginRequest&) -> Result<json> {
            // Tells the test that the handler is running, then blocks until released. A promise
            // takes a value once, so this handler can serve a single call.
            entered.set_value();
            released.wait();
            return json(*captured);
        });
    GateCall call(*gate, {"main", true}, "plugin:app|name");
    // Without this wait the gate could be gone before the handler had started, and the test would
    // not cover a running call.
    ASSERT_EQ(handler_entered.wait_for(std::chrono::seconds(10)), std::future_status::ready);

    gate.reset();
    plugins.reset();
    // The handler is still blocked at this point, so the check cannot be met by a call that has
    // already finished. If the registry had held the only copy, the string would be gone.
    EXPECT_FALSE(handler_state.expired()) << "the running handler was destroyed under the call";
    release.set_value();
    EXPECT_EQ(error_of(call.wait()), R"(answered "still here")");
}

}  // namespace
}  // namespace dovrenik
