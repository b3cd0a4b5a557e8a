/*
 * Tests the way from a command name and its JSON text to an answer: the table of commands, the
 * reading of arguments by declared kind, and the router that runs a body on the main thread or the
 * pool. Some tests use the real table, others pass the router or the reader small rows of their
 * own so that a body's behaviour is known. Failures reach the caller as text that starts with "ERR
 * ", and the exact wording is part of what is checked.
 */
#include "app/router.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <set>
#include <stdexcept>
#include <thread>

#include <nlohmann/json.hpp>

#include "../commands/command_test_support.hpp"

namespace dovrenik {
namespace {

using testing_support::call;
using testing_support::FakeAppHandle;
using testing_support::RouterFixture;

TEST(CommandTable, HoldsTheSixtyNineCommandsOnce) {
    const auto& table = command_table();
    ASSERT_EQ(table.size(), 69u);
    std::set<std::string_view> names;
    // The start value of 100 only has to exceed the shortest name, so that the first row replaces
    // it.
    std::size_t shortest = 100, longest = 0;
    for (const auto& row : table) {
        // insert() reports false for a name already in the set, which makes a duplicate row fail
        // with its name.
        EXPECT_TRUE(names.insert(row.name).second) << "twice: " << row.name;
        shortest = std::min(shortest, row.name.size());
        longest = std::max(longest, row.name.size());
    }
    // The refusal test below relies on these two lengths: its 9-byte and 28-byte names lie just
    // outside them.
    EXPECT_EQ(shortest, 10u);
    EXPECT_EQ(longest, 27u);
    EXPECT_EQ(table.front().name, "list_macros");
    EXPECT_EQ(table.back().name, "open_accessibility_settings");
}

// The six that must block the main thread, and the hold of the hot keys, whose hold and
// release must be made in the order the page sent them.
TEST(CommandTable, OnlyTheBlockingAndTheOrderedCommandsRunOnTheMainThread) {
    // Collected in a set, so the rows may stand in any order in the table; only which commands are
    // marked Main matters.
    std::set<std::string_view> main_rows;
    for (const auto& row : command_table()) {
        if (row.thread == CommandThread::Main) main_rows.insert(row.name);
    }
    EXPECT_EQ(main_rows,
              (std::set<std::string_view>{"get_mcp_token", "check_platform_setup", "get_cursor_pos",
                                          "capture_screen_base64", "get_image_base64",
                                          "open_accessibility_settings", "suspend_hotkeys"}));
}

TEST(Router, RefusesNamesThatAreNotInTheTable) {
    RouterFixture route;
    const std::vector<std::string> names = {
        "List_macros",                   // one letter's case
        "list_macros ",                  // a trailing blank
        " list_macros",                  // a leading blank
        "",                              // empty
        "is_playin",                     // 9 bytes: shorter than every name
        "abcdefghij",                    // 10 bytes, matching no 10-byte name
        "open_accessibility_settingsx",  // 28 bytes: longer than every name
        "LIST_MACROS",
        "list_macros\n",
    };
    for (const auto& name : names) {
        // The answer repeats the name exactly as it was sent, blanks and line break included.
        EXPECT_EQ(route(name), "ERR Command " + name + " not found") << name;
    }
}

// Atomic because the counting body runs on a pool thread while the test reads the count from its
// own.
std::atomic<int> counted_calls{0};
Result<std::string> count_call(CommandContext&, const CommandArguments& arguments) {
    ++counted_calls;
    return std::to_string(arguments.u32("count"));
}

TEST(Router, ABodyRunsOnlyAfterItsArgumentsHaveBeenRead) {
    // These rows take the place of the real table, so "counted" exists only for this router.
    const std::vector<CommandRow> rows = {
        {"counted", {{"count", ArgumentKind::U32}}, CommandThread::Pool, count_call},
    };
    auto created = AppState::create({});
    TaskPool pool(2);
    FakeAppHandle app;
    Router router(*created.state, pool, rows);
    router.attach(app);
    EXPECT_EQ(call(router, "counted", R"({"count":2.5})"),
              "ERR invalid args `count` for command `counted`: invalid type: "
              "floating point `2.5`, expected u32");
    // Still zero: the refused argument was answered without the body being entered.
    EXPECT_EQ(counted_calls.load(), 0);
    EXPECT_EQ(call(router, "counted", R"({"count":1})"), "1");
    EXPECT_EQ(counted_calls.load(), 1);
}

TEST(Router, ArgumentErrorsOfTheRealTable) {
    RouterFixture route;
    struct Case {
        std::string name, args, expected;
    };
    // The third case has two bad values, a text for `speed` and a negative `loopCount`, and only
    // `speed` is named because reading stops at the first failure. The fourth corrects `speed`,
    // and the complaint moves on to `loopCount`. Text that is not JSON is answered like an empty
    // object, with a missing key and not a syntax error.
    const std::vector<Case> cases = {
        {"load_macro", "{}",
         "invalid args `id` for command `load_macro`: command load_macro missing required key id"},
        {"start_playback", R"({"speed":1,"loopCount":1})",
         "invalid args `id` for command `start_playback`: command start_playback missing required "
         "key id"},
        {"start_playback", R"({"id":"m","speed":"fast","loopCount":-1})",
         "invalid args `speed` for command `start_playback`: invalid type: string \"fast\", "
         "expected f64"},
        {"start_playback", R"({"id":"m","speed":1,"loopCount":-1})",
         "invalid args `loopCount` for command `start_playback`: invalid value: integer `-1`, "
         "expected u32"},
        {"set_mcp_port", R"({"port":70000})",
         "invalid args `port` for command `set_mcp_port`: invalid value: integer `70000`, "
         "expected u16"},
        {"set_schedule_enabled", R"({"id":"s","enabled":"yes"})",
         "invalid args `enabled` for command `set_schedule_enabled`: invalid type: string "
         "\"yes\", expected a boolean"},
        {"list_log_entries", R"({"limit":-5})",
         "invalid args `limit` for command `list_log_entries`: invalid value: integer `-5`, "
         "expected usize"},
        {"set_macro_folder", R"({"id":"m","folder":7})",
         "invalid args `folder` for command `set_macro_folder`: invalid type: integer `7`, "
         "expected a string"},
        // A payload that is not an object has no keys.
        {"load_macro", R"(["id"])",
         "invalid args `id` for command `load_macro`: command load_macro missing required key id"},
        {"load_macro", "not json",
         "invalid args `id` for command `load_macro`: command load_macro missing required key id"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(route(c.name, c.args), "ERR " + c.expected) << c.name << " " << c.args;
    }
}

TEST(Router, OpenAccessibilitySettingsAnswersNullWhateverItIsSent) {
    RouterFixture route;
    EXPECT_EQ(route("open_accessibility_settings"), "null");
    EXPECT_EQ(route("open_accessibility_settings", R"({"anything":[1,2]})"), "null");
    // Text that does not parse is no error here, in contrast to load_macro above, which misses its
    // required key.
    EXPECT_EQ(route("open_accessibility_settings", "garbage"), "null");
}

// A row for every kind, read with the generic reader.
CommandRow every_kind_row() {
    using enum ArgumentKind;
    // The order of this list matters to the tests below, since arguments are read in declared
    // order. The body is null because these tests call only read_arguments() and do not run the
    // row.
    return {"every_kind_command",
            {{"text", String},
             {"flag", Boolean},
             {"ratio", Float},
             {"small", U16},
             {"medium", U32},
             {"large", U64},
             {"position", Index},
             {"maybe", OptionalString},
             {"step", Event}},
            CommandThread::Pool,
            nullptr};
}

// `small`, `medium` and `large` hold the largest value of their kind, 2^16 - 1, 2^32 - 1 and 2^64
// - 1, so the limits themselves are shown to be accepted. A fresh object is returned each time,
// which lets a test spoil one key without affecting another.
nlohmann::json good_arguments() {
    return nlohmann::json::parse(R"({
        "text": "hello", "flag": true, "ratio": 2, "small": 65535, "medium": 4294967295,
        "large": 18446744073709551615, "position": 0, "maybe": null,
        "step": {"type": "wait", "delay": 5}, "unknown_extra": {"ignored": true}
    })");
}

TEST(ArgumentReader, ReadsEveryKindAndIgnoresExtraKeys) {
    auto read = read_arguments(every_kind_row(), good_arguments());
    ASSERT_TRUE(read.ok()) << read.error().message;
    const auto& arguments = read.value();
    EXPECT_EQ(arguments.string("text"), "hello");
    EXPECT_TRUE(arguments.boolean("flag"));
    EXPECT_EQ(arguments.number("ratio"), 2.0);  // an integer is accepted as a float
    EXPECT_EQ(arguments.u16("small"), 65535);
    EXPECT_EQ(arguments.u32("medium"), 4294967295u);
    EXPECT_EQ(arguments.unsigned_integer("large"), 18446744073709551615u);
    EXPECT_EQ(arguments.unsigned_integer("position"), 0u);
    EXPECT_EQ(arguments.optional_string("maybe"), std::nullopt);
    EXPECT_EQ(arguments.event("step"), MacroEvent(macro_event::Wait{5}));
    // An undeclared key is ignored while reading but not kept, so asking for it by name throws.
    EXPECT_THROW(arguments.string("unknown_extra"), std::out_of_range);
}

TEST(ArgumentReader, OptionalStringIsNoneWhenAbsentOrNull) {
    CommandRow row{"update_script",
                   {{"id", ArgumentKind::String},
                    {"name", ArgumentKind::OptionalString},
                    {"description", ArgumentKind::OptionalString}},
                   CommandThread::Pool,
                   nullptr};
    auto only_id = read_arguments(row, nlohmann::json::parse(R"({"id":"s"})"));
    ASSERT_TRUE(only_id.ok());
    EXPECT_EQ(only_id->optional_string("name"), std::nullopt);
    EXPECT_EQ(only_id->optional_string("description"), std::nullopt);
    // A null counts as no value, but an empty string is a value of its own and must not be turned
    // into none; a caller can tell "leave it" from "make it empty".
    auto with_values =
        read_arguments(row, nlohmann::json::parse(R"({"id":"s","name":null,"description":""})"));
    ASSERT_TRUE(with_values.ok());
    EXPECT_EQ(with_values->optional_string("name"), std::nullopt);
    EXPECT_EQ(with_values->optional_string("description"), std::string());
}

TEST(ArgumentReader, RefusesValuesThatDoNotFitTheirKind) {
    struct Case {
        std::string key;
        std::string value;  // JSON text put in place of the good value
        std::string reason;
    };
    // An integer outside the range of its kind is an "invalid value", while a value of another
    // JSON type is an "invalid type". A number written with a point or an exponent is a
    // floating-point number to the JSON parser, so 2.0 and 1e3 are refused even though they are
    // whole. 18446744073709551616 is one more than 64 bits hold; the parser falls back to floating
    // point, which is why it is reported as a type and not as a value.
    const std::vector<Case> cases = {
        {"text", "5", "invalid type: integer `5`, expected a string"},
        {"text", "null", "invalid type: null, expected a string"},
        {"text", "[1]", "invalid type: sequence, expected a string"},
        {"text", "{}", "invalid type: map, expected a string"},
        {"flag", "1", "invalid type: integer `1`, expected a boolean"},
        {"flag", R"("true")", "invalid type: string \"true\", expected a boolean"},
        {"ratio", "null", "invalid type: null, expected f64"},
        {"ratio", "false", "invalid type: boolean `false`, expected f64"},
        {"small", "65536", "invalid value: integer `65536`, expected u16"},
        {"small", "-1", "invalid value: integer `-1`, expected u16"},
        {"medium", "4294967296", "invalid value: integer `4294967296`, expected u32"},
        {"medium", "2.5", "invalid type: floating point `2.5`, expected u32"},
        {"medium", "1e3", "invalid type: floating point `1000.0`, expected u32"},
        {"medium", "2.0", "invalid type: floating point `2.0`, expected u32"},
        {"medium", R"("7")", "invalid type: string \"7\", expected u32"},
        {"large", "-1", "invalid value: integer `-1`, expected u64"},
        {"large", "18446744073709551616",
         "invalid type: floating point `1.8446744073709552e19`, expected u64"},
        {"position", "-3", "invalid value: integer `-3`, expected usize"},
        {"position", "null", "invalid type: null, expected usize"},
        {"maybe", "12", "invalid type: integer `12`, expected a string"},
    };
    for (const auto& c : cases) {
        // Starting from good arguments each time leaves exactly one bad key, so the message can
        // only be about that one.
        auto payload = good_arguments();
        payload[c.key] = nlohmann::json::parse(c.value);
        auto read = read_arguments(every_kind_row(), payload);
        ASSERT_FALSE(read.ok()) << c.key << " = " << c.value;
        EXPECT_EQ(read.error().message,
                  "invalid args `" + c.key + "` for command `every_kind_command`: " + c.reason)
            << c.key << " = " << c.value;
    }
}

TEST(ArgumentReader, EventAndRecordReasonsComeFromTheirReaders) {
    auto payload = good_arguments();
    payload["step"] = nlohmann::json::parse(R"({"type":"teleport","delay":1})");
    auto bad_event = read_arguments(every_kind_row(), payload);
    ASSERT_FALSE(bad_event.ok());
    EXPECT_THAT(bad_event.error().message,
                testing::StartsWith("invalid args `step` for command `every_kind_command`: "));
    // The prefix alone would satisfy the check above; the greater length shows that a reason
    // follows it.
    EXPECT_GT(bad_event.error().message.size(),
              std::string("invalid args `step` for command `every_kind_command`: ").size());

    // A Record argument brings its own check, and the text that check returns is placed after the
    // usual prefix unchanged. This one accepts any object and refuses everything else.
    CommandRow record_row{"record_command",
                          {{"input", ArgumentKind::Record,
                            [](const nlohmann::json& value) -> Status {
                                if (value.is_object()) return {};
                                return make_error("invalid type: sequence, expected struct Thing");
                            }}},
                          CommandThread::Pool,
                          nullptr};
    auto refused = read_arguments(record_row, nlohmann::json::parse(R"({"input":[1]})"));
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().message,
              "invalid args `input` for command `record_command`: invalid type: sequence, "
              "expected struct Thing");
    auto accepted = read_arguments(record_row, nlohmann::json::parse(R"({"input":{"a":1}})"));
    ASSERT_TRUE(accepted.ok());
    // An accepted record is handed on as JSON, with its fields still readable by key.
    EXPECT_EQ(accepted->record("input")["a"], 1);
}

TEST(ArgumentReader, TheFirstFailingKeyInDeclaredOrderIsNamed) {
    auto payload = good_arguments();
    payload.erase("text");
    // In the JSON object, whose keys are kept sorted, `medium` comes before `text`. Naming `text`
    // shows that the row's order decides and not the payload's.
    payload["medium"] = -1;  // also bad, but read later
    auto read = read_arguments(every_kind_row(), payload);
    ASSERT_FALSE(read.ok());
    EXPECT_EQ(read.error().message,
              "invalid args `text` for command `every_kind_command`: command every_kind_command "
              "missing required key text");

    payload = good_arguments();
    // The same the other way round with two present but bad values: `large` sorts before `small`,
    // yet `small` is declared first and is the one named.
    payload["large"] = "x";
    payload["small"] = 1.5;
    read = read_arguments(every_kind_row(), payload);
    ASSERT_FALSE(read.ok());
    EXPECT_THAT(read.error().message, testing::HasSubstr("`small`"));
}

// Rows of the router's own behaviour, with bodies that tell what happened.
struct ProbeBodies {
    // Static because the bodies are plain functions and cannot capture a test's variables. It must
    // point to a living promise before `blocks` is called.
    static inline std::promise<void>* release = nullptr;
    // Holds its thread until the test fulfils the promise. A promise gives out its future only
    // once, so each run of this body needs a promise of its own.
    static Result<std::string> blocks(CommandContext&, const CommandArguments&) {
        release->get_future().wait();
        return std::string("\"released\"");
    }
    static Result<std::string> throws(CommandContext&, const CommandArguments&) {
        throw std::runtime_error("boom");
    }
    // Throws from the argument lookup, since its row declares no arguments at all.
    static Result<std::string> reads_undeclared(CommandContext&, const CommandArguments& args) {
        return args.string("not_declared");
    }
    // The nested error lets the test see which of the two texts is sent.
    static Result<std::string> fails(CommandContext&, const CommandArguments&) {
        return Error("outer text", Error("inner cause"));
    }
    static Result<std::string> thread_id(CommandContext&, const CommandArguments&) {
        std::ostringstream id;
        id << std::this_thread::get_id();
        return id.str();
    }
};

TEST(Router, PoolRowsReturnAtOnceAndMainRowsRunBeforeReturning) {
    const std::vector<CommandRow> rows = {
        {"blocking_command", {}, CommandThread::Pool, &ProbeBodies::blocks},
        {"main_thread_id", {}, CommandThread::Main, &ProbeBodies::thread_id},
        {"pool_thread_id", {}, CommandThread::Pool, &ProbeBodies::thread_id},
    };
    auto created = AppState::create({});
    // Two threads are needed: one is held by the blocking body while the other serves
    // "pool_thread_id". With a single thread that second call would wait behind the first.
    TaskPool pool(2);
    FakeAppHandle app;
    Router router(*created.state, pool, rows);
    router.attach(app);

    std::promise<void> release;
    // Set before the call, because the pool thread may read the pointer as soon as the row is
    // handed over.
    ProbeBodies::release = &release;
    std::promise<std::string> blocked_answer;
    // The answer arrives through the callback on another thread, so it is carried back in a
    // promise instead of a plain string.
    router.handle("blocking_command", "{}", [&](Result<std::string> result) {
        blocked_answer.set_value(result.ok() ? result.value() : result.error().message);
    });
    // handle() came back while the body still waits: the next call is served meanwhile.
    std::ostringstream this_thread;
    this_thread << std::this_thread::get_id();
    // A Main row runs on the thread that called the router, which in this test is the test's own
    // thread.
    EXPECT_EQ(call(router, "main_thread_id"), this_thread.str());
    EXPECT_NE(call(router, "pool_thread_id"), this_thread.str());
    // Must come before the wait on the next line, or the body and the test would wait for each
    // other.
    release.set_value();
    EXPECT_EQ(blocked_answer.get_future().get(), "\"released\"");
}

TEST(Router, BodiesThatThrowOrFailAreAnsweredWithTheirOuterText) {
    const std::vector<CommandRow> rows = {
        {"throwing_command", {}, CommandThread::Pool, &ProbeBodies::throws},
        {"undeclared_command", {}, CommandThread::Main, &ProbeBodies::reads_undeclared},
        {"failing_command", {}, CommandThread::Pool, &ProbeBodies::fails},
    };
    auto created = AppState::create({});
    TaskPool pool(2);
    FakeAppHandle app;
    Router router(*created.state, pool, rows);
    router.attach(app);
    // An exception does not escape the router; it becomes an error answer made of a fixed prefix
    // and the exception's own text.
    EXPECT_EQ(call(router, "throwing_command"), "ERR 内部エラー: boom");
    // Only the prefix is compared, because the rest is the wording of the out_of_range exception.
    // The row is marked Main, so exceptions are shown to be caught on that path as well as in the
    // pool.
    EXPECT_THAT(call(router, "undeclared_command"), testing::StartsWith("ERR 内部エラー: "));
    // An error that the body returns itself gets no such prefix, and its inner cause is left out
    // of the answer.
    EXPECT_EQ(call(router, "failing_command"), "ERR outer text");
}

}  // namespace
}  // namespace dovrenik
