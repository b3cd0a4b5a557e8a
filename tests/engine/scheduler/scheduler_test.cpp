// The scheduler against a private configuration folder, with the clock and the foreground
// title chosen by each test: the due-time and window-focus checks, the list operations
// and their saves, the start-up load and the text rules of the focus trigger.

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "common/text.hpp"
#include "engine/scheduler/scheduler.hpp"
#include "engine/scheduler/scheduler_checks.hpp"
#include "engine/scheduler/scheduler_text.hpp"
#include "storage/atomic_file.hpp"
#include "storage/macro_store.hpp"
#include "storage/schedule_store.hpp"
#include "storage/schema_json.hpp"
#include "storage/script_store.hpp"
#include "test_files.hpp"

namespace dovrenik {
namespace {

using test_files::read_file;

using namespace std::chrono_literals;
using scheduler_checks::check_due;
using scheduler_checks::check_focus;
using scheduler_checks::FocusWatch;

// One call of the sink, kept as plain text so that whole lists compare with == and a payload has
// to match byte for byte.
struct Emitted {
    std::string name;
    std::string payload;
    bool operator==(const Emitted&) const = default;
};

// Keeps what the scheduler emits. Background tasks may emit while the test polls, so the list is
// touched only under the mutex, and events() returns a copy that stays valid once the lock is
// gone.
class RecordingSink : public EventSink {
  public:
    void emit(std::string_view name, std::string payload_json) override {
        std::lock_guard lock(mutex_);
        events_.push_back({std::string(name), std::move(payload_json)});
    }
    std::vector<Emitted> events() {
        std::lock_guard lock(mutex_);
        return events_;
    }
    void clear() {
        std::lock_guard lock(mutex_);
        events_.clear();
    }

  private:
    std::mutex mutex_;
    std::vector<Emitted> events_;
};

Timestamp at(std::string_view text) { return parse_rfc3339(text).value(); }

// Moves an instant by a signed amount and keeps the fraction within 0 to 999,999,999. Division
// cuts toward zero, so a negative total leaves a negative rest, which borrows a second: .5 s moved
// by -5.9 s totals -5.4 s, first -5 and -400,000,000, then -6 and 600,000,000.
Timestamp plus_nanoseconds(Timestamp instant, std::int64_t nanoseconds) {
    const std::int64_t total = static_cast<std::int64_t>(instant.nanoseconds) + nanoseconds;
    std::int64_t seconds = total / 1'000'000'000;
    std::int64_t rest = total % 1'000'000'000;
    if (rest < 0) {
        rest += 1'000'000'000;
        --seconds;
    }
    return {instant.seconds + seconds, static_cast<std::uint32_t>(rest)};
}

// A clock the test sets; shared so that tasks may hold a copy.
struct ManualClock {
    std::shared_ptr<std::mutex> mutex = std::make_shared<std::mutex>();
    std::shared_ptr<Timestamp> time = std::make_shared<Timestamp>(at("2026-06-01T12:00:00Z"));
    // The returned function captures copies of both shared pointers, so it outlives this object
    // and still sees every later set().
    SchedulerClock function() const {
        return [mutex = mutex, time = time] {
            std::lock_guard lock(*mutex);
            return *time;
        };
    }
    void set(Timestamp value) {
        std::lock_guard lock(*mutex);
        *time = value;
    }
    Timestamp now() const {
        std::lock_guard lock(*mutex);
        return *time;
    }
};

// Gives each test its own configuration folder and a list, sink and clock to pass to the checks.
// The stores find their folder through XDG_CONFIG_HOME, which belongs to the whole process, so two
// of these tests must not run at the same time in one process.
class SchedulerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        char pattern[] = "/tmp/dovrenik_scheduler_test_XXXXXX";
        // mkdtemp writes the chosen name over the X characters, so pattern has to be a writable
        // array, not a pointer to a literal.
        root_ = ::mkdtemp(pattern);
        // Copied before setenv, which may invalidate the pointer from getenv. The optional keeps
        // "was not set" apart from "was empty", so TearDown can put back either.
        if (const char* old = std::getenv("XDG_CONFIG_HOME")) saved_config_ = old;
        ::setenv("XDG_CONFIG_HOME", root_.c_str(), 1);
    }
    void TearDown() override {
        if (saved_config_) {
            ::setenv("XDG_CONFIG_HOME", saved_config_->c_str(), 1);
        } else {
            ::unsetenv("XDG_CONFIG_HOME");
        }
        std::filesystem::remove_all(root_);
    }

    std::filesystem::path folder() const { return root_ / "dovrenik"; }
    std::filesystem::path schedules_file() const { return folder() / "schedules.json"; }
    std::vector<Schedule> file_list() const {
        return read_schedule_list(read_file(schedules_file())).value();
    }
    void write_schedules_file(const std::string& text) const {
        std::filesystem::create_directories(folder());
        // The temporary stream closes at the end of this statement, so the text is in the file
        // before the caller goes on. Going past the store allows content that does not parse.
        std::ofstream(schedules_file()) << text;
    }
    // Makes the configuration root a regular file. No folder can be created below a file, not even
    // by root, whom missing permissions would not stop.
    void break_writes() {
        std::ofstream(root_ / "blocker") << "x";
        ::setenv("XDG_CONFIG_HOME", (root_ / "blocker").c_str(), 1);
    }
    // Only the path changes back; anything saved before break_writes() is visible again.
    void restore_writes() { ::setenv("XDG_CONFIG_HOME", root_.c_str(), 1); }

    // check_due switches off a schedule whose target it cannot find, so a test that expects a
    // firing needs a macro that is really stored.
    std::string saved_macro_id() {
        MacroData macro = MacroData::create("target");
        EXPECT_TRUE(MacroStore::save(macro).ok());
        return macro.id;
    }
    std::string saved_script_id() {
        ScriptData script = ScriptData::create("target", "WAIT 1");
        EXPECT_TRUE(ScriptStore::save(script).ok());
        return script.id;
    }

    // Sets the fields directly, so a test can choose the id and a next run in the past or none.
    // The speed 1.5 and loop count 3 are the values payload() expects. The enabled flag keeps its
    // default, which the tests count on being true.
    static Schedule schedule(std::string id, ScheduleTargetType type, std::string target,
                             ScheduleTrigger trigger, std::optional<Timestamp> next_run_at) {
        Schedule made;
        made.id = std::move(id);
        made.name = "n";
        made.target_type = type;
        made.target_id = std::move(target);
        made.trigger = std::move(trigger);
        made.speed = 1.5;
        made.loop_count = 3;
        made.created_at = at("2026-01-01T00:00:00Z");
        made.next_run_at = next_run_at;
        return made;
    }
    // The target "m" is not stored: check_focus fires such a schedule all the same, unlike
    // check_due. Without a next run time, check_due passes it over.
    static Schedule focus_schedule(std::string id, std::string title) {
        return schedule(std::move(id), ScheduleTargetType::Macro, "m",
                        schedule_trigger::WindowFocus{std::move(title)}, std::nullopt);
    }

    // As the service leaves it: the list and schedules.json agree.
    void set_list(std::vector<Schedule> schedules) {
        // The save comes first because the stamp below has to describe the file just written. A
        // failed ASSERT_TRUE leaves only this helper; the calling test goes on.
        ASSERT_TRUE(ScheduleStore::save_all(schedules).ok());
        std::lock_guard lock(list_.mutex);
        list_.schedules = std::move(schedules);
        list_.file_stamp = atomic_file::file_stamp(ScheduleStore::storage_path().value());
    }
    std::vector<Schedule> current() {
        std::lock_guard lock(list_.mutex);
        return list_.schedules;
    }
    // The expected text in full, with the keys in their fixed order, so a renamed, moved or added
    // key fails the comparison. The id and target go in unescaped and must therefore hold no
    // quotes or backslashes.
    static std::string payload(const std::string& id, const char* type, const std::string& target) {
        return "{\"schedule_id\":\"" + id + "\",\"target_type\":\"" + type + "\",\"target_id\":\"" +
               target + "\",\"speed\":1.5,\"loop_count\":3}";
    }

    std::filesystem::path root_;
    std::optional<std::string> saved_config_;
    ScheduleList list_;
    RecordingSink sink_;
    ManualClock clock_;
};

TEST_F(SchedulerTest, OnceInThePastFiresAtTheNextCheckAndIsSwitchedOff) {
    const std::string macro = saved_macro_id();
    const Timestamp now = at("2026-06-01T12:00:00Z");
    // Planned a month before the check: a missed one-time run is made up for, not dropped.
    set_list(
        {schedule("s1", ScheduleTargetType::Macro, macro,
                  schedule_trigger::Once{at("2026-05-01T00:00:00Z")}, at("2026-05-01T00:00:00Z"))});

    check_due(list_, now, sink_);

    EXPECT_EQ(sink_.events(),
              (std::vector<Emitted>{{"schedule_triggered", payload("s1", "macro", macro)}}));
    // The recorded run is the time of the check, not the planned first of May, and clearing the
    // next time marks the single run as used.
    const Schedule after = current().at(0);
    EXPECT_FALSE(after.enabled);
    EXPECT_FALSE(after.next_run_at.has_value());
    EXPECT_EQ(after.last_run_at, now);
    // The file has to agree as soon as the check returns; otherwise a restart would load the
    // schedule as still due and fire it again.
    EXPECT_EQ(file_list(), current());

    // Switched on again it never fires: it has no next time.
    sink_.clear();
    {
        // The braces release the lock before check_due works on the same list.
        std::lock_guard lock(list_.mutex);
        list_.schedules[0].enabled = true;
    }
    check_due(list_, plus_nanoseconds(now, 10'000'000'000), sink_);
    EXPECT_TRUE(sink_.events().empty());
}

TEST_F(SchedulerTest, IntervalFiresOnceFromThisCheckAndScriptTargetsLoadFromTheScriptStore) {
    const std::string script = saved_script_id();
    // The half second shows that fractions survive: 12:00:00.5 plus 3600 s gives 13:00:00.5, so
    // the later check at 13:00:00.4999 comes a tenth of a millisecond too early.
    const Timestamp now = at("2026-06-01T12:00:00.5Z");
    // Days in the past: one firing, no catching up, next time measured from this check.
    set_list({schedule("s1", ScheduleTargetType::Script, script, schedule_trigger::Interval{3600},
                       at("2026-05-28T00:00:00Z"))});

    check_due(list_, now, sink_);

    EXPECT_EQ(sink_.events(),
              (std::vector<Emitted>{{"schedule_triggered", payload("s1", "script", script)}}));
    const Schedule after = current().at(0);
    EXPECT_TRUE(after.enabled);
    EXPECT_EQ(after.last_run_at, now);
    EXPECT_EQ(after.next_run_at, at("2026-06-01T13:00:00.5Z"));
    EXPECT_EQ(file_list(), current());

    sink_.clear();
    check_due(list_, at("2026-06-01T13:00:00.4999Z"), sink_);
    EXPECT_TRUE(sink_.events().empty());
}

TEST_F(SchedulerTest, DueTestTakesEqualTimesAndSkipsDisabledFutureAndUntimedSchedules) {
    const std::string macro = saved_macro_id();
    // With a full nanosecond fraction, "later" can lie a single nanosecond ahead. The comparison
    // must therefore use the whole precision: a next time equal to now is due, now plus 1 ns is
    // not.
    const Timestamp now = at("2026-06-01T12:00:00.123456789Z");
    Schedule disabled = schedule("off", ScheduleTargetType::Macro, macro,
                                 schedule_trigger::Interval{60}, at("2020-01-01T00:00:00Z"));
    disabled.enabled = false;
    set_list(
        {schedule("equal", ScheduleTargetType::Macro, macro, schedule_trigger::Interval{60}, now),
         disabled,
         schedule("later", ScheduleTargetType::Macro, macro, schedule_trigger::Interval{60},
                  plus_nanoseconds(now, 1)),
         focus_schedule("focus", "x")});

    check_due(list_, now, sink_);

    ASSERT_EQ(sink_.events().size(), 1u);
    EXPECT_EQ(sink_.events()[0].payload, payload("equal", "macro", macro));
    // Index 1 is the disabled schedule. Its next run in 2020 is long past, so the flag alone holds
    // it back.
    EXPECT_FALSE(current()[1].last_run_at.has_value());
}

TEST_F(SchedulerTest, NothingDueWritesNothing) {
    set_list({schedule("s1", ScheduleTargetType::Macro, "m", schedule_trigger::Interval{60},
                       at("2030-01-01T00:00:00Z"))});
    // Writing the same text again would leave the content equal, so the modification time is
    // compared as well.
    const auto before = std::filesystem::last_write_time(schedules_file());
    const std::string content = read_file(schedules_file());
    check_due(list_, at("2026-06-01T12:00:00Z"), sink_);
    EXPECT_EQ(std::filesystem::last_write_time(schedules_file()), before);
    EXPECT_EQ(read_file(schedules_file()), content);
    EXPECT_TRUE(sink_.events().empty());
}

TEST_F(SchedulerTest, MissingTargetIsSwitchedOffWithItsLineAndKeepsItsNextTime) {
    const std::string macro = saved_macro_id();
    // Saving and removing leaves a well-formed id with no macro behind it, so the lookup itself
    // has to fail, not the check of the id's form.
    ASSERT_TRUE(MacroStore::remove(macro).ok());
    const Timestamp next = at("2026-05-01T00:00:00Z");
    set_list(
        {schedule("gone", ScheduleTargetType::Macro, macro, schedule_trigger::Interval{60}, next),
         // A refused identifier counts as a missing target too.
         schedule("bad-id", ScheduleTargetType::Script, "../x", schedule_trigger::Once{next},
                  next)});

    ::testing::internal::CaptureStderr();
    check_due(list_, at("2026-06-01T12:00:00Z"), sink_);
    const std::string printed = ::testing::internal::GetCapturedStderr();

    // One line for each schedule, in list order, each ending in the id.
    EXPECT_EQ(printed,
              "[scheduler] ターゲットが見つかりません。スケジュールを無効化: gone\n"
              "[scheduler] ターゲットが見つかりません。スケジュールを無効化: bad-id\n");
    EXPECT_TRUE(sink_.events().empty());
    // Nothing ran, so no run is recorded. The planned time stays, which makes the schedule due at
    // once when it is switched on again.
    for (const Schedule& after : current()) {
        EXPECT_FALSE(after.enabled);
        EXPECT_EQ(after.next_run_at, next);
        EXPECT_FALSE(after.last_run_at.has_value());
    }
    EXPECT_EQ(file_list(), current());

    // Switched on again while the macro is still missing: the same at the next check.
    SchedulerService service(clock_.function());
    // load() reads what check_due has just saved, so the service starts with both schedules
    // switched off.
    ASSERT_TRUE(service.load().ok());
    ASSERT_TRUE(service.set_enabled("gone", true).ok());
    ::testing::internal::CaptureStderr();
    // list_ptr() leads to the service's own list, so the check sees the change made by
    // set_enabled, and list() below shows the check's result.
    check_due(*service.list_ptr(), at("2026-06-01T12:00:05Z"), sink_);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "[scheduler] ターゲットが見つかりません。スケジュールを無効化: gone\n");
    EXPECT_FALSE(service.list()[0].enabled);
}

TEST_F(SchedulerTest, IntervalWhoseNextTimeCannotBeHeldIsSwitchedOffAfterFiring) {
    // Only a hand-edited file holds such an interval; the creating command refuses it.
    const std::string macro = saved_macro_id();
    // The interval is 2^64 - 1 seconds, the largest unsigned 64-bit value. The schedule is due and
    // still fires once; only the time after that is beyond what a timestamp can hold.
    set_list({schedule("huge", ScheduleTargetType::Macro, macro,
                       schedule_trigger::Interval{18446744073709551615ull},
                       at("2026-05-01T00:00:00Z"))});
    ::testing::internal::CaptureStderr();
    check_due(list_, at("2026-06-01T12:00:00Z"), sink_);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "[scheduler] 次回実行時刻が表せないためスケジュールを無効化: huge\n");
    EXPECT_EQ(sink_.events().size(), 1u);
    // Left on without a next time, it would look active and never fire.
    EXPECT_FALSE(current()[0].enabled);
    EXPECT_FALSE(current()[0].next_run_at.has_value());
    // The file stays readable.
    EXPECT_EQ(file_list(), current());
}

// The guard asks for 30 whole seconds since the last run: 29.999999999 s counts as 29 and is
// blocked, 30.0 s passes. A negative gap, as after the clock was set back, is blocked too.
TEST_F(SchedulerTest, FocusGuardCountsWholeSecondsTowardZero) {
    const Timestamp last = at("2026-06-01T12:00:00.5Z");
    struct Case {
        std::int64_t elapsed_nanoseconds;
        bool passes;
    };
    for (const Case& item :
         {Case{29'900'000'000, false}, Case{29'999'999'999, false}, Case{30'000'000'000, true},
          Case{30'000'000'001, true}, Case{31'400'000'000, true}, Case{0, false},
          Case{-5'000'000'000, false}}) {
        EXPECT_EQ(scheduler_checks::focus_guard_passed(
                      plus_nanoseconds(last, item.elapsed_nanoseconds), last),
                  item.passes)
            << item.elapsed_nanoseconds;
    }
    // A schedule that has never run has nothing to wait for.
    EXPECT_TRUE(scheduler_checks::focus_guard_passed(last, std::nullopt));
}

TEST_F(SchedulerTest, FocusFiresOncePerTitleChangeAndAtMostOnceIn30Seconds) {
    set_list({focus_schedule("editor", "text editor")});
    // Carries the last title from one call to the next. The same object has to be used throughout,
    // because a new one takes its first title as a change.
    FocusWatch watch;
    const SchedulerClock clock = clock_.function();
    const Timestamp start = clock_.now();

    check_focus(list_, watch, "Report.txt - Text Editor", clock, sink_);
    ASSERT_EQ(sink_.events().size(), 1u);
    EXPECT_EQ(sink_.events()[0],
              (Emitted{"schedule_triggered",
                       "{\"schedule_id\":\"editor\",\"target_type\":\"macro\",\"target_id\":\"m\","
                       "\"speed\":1.5,\"loop_count\":3}"}));
    EXPECT_EQ(current()[0].last_run_at, start);
    EXPECT_EQ(file_list(), current());

    // Staying in front fires nothing; an unreadable title in between is no change either.
    clock_.set(plus_nanoseconds(start, 60'000'000'000));
    // A minute has gone by, so the 30-second guard would let it fire; only the unchanged title
    // holds it back.
    check_focus(list_, watch, "Report.txt - Text Editor", clock, sink_);
    check_focus(list_, watch, "", clock, sink_);
    check_focus(list_, watch, "Report.txt - Text Editor", clock, sink_);
    EXPECT_EQ(sink_.events().size(), 1u);

    // Away and back after 29.9 s: blocked; after 30.0 s: fires.
    set_list({focus_schedule("editor2", "EDITOR")});
    // The clock goes back to the start. The new schedule has never run, so it fires at once, and
    // that run becomes the point from which 29.9 s and 30.0 s are measured.
    clock_.set(start);
    check_focus(list_, watch, "Terminal", clock, sink_);
    check_focus(list_, watch, "notes - Text Editor", clock, sink_);
    EXPECT_EQ(sink_.events().size(), 2u);
    clock_.set(plus_nanoseconds(start, 29'900'000'000));
    // Going through "Terminal" makes the next title a change. The blocked try must leave the last
    // run alone: if it moved to 29.9 s, the try at 30.0 s would be blocked as well.
    check_focus(list_, watch, "Terminal", clock, sink_);
    check_focus(list_, watch, "notes - Text Editor", clock, sink_);
    EXPECT_EQ(sink_.events().size(), 2u);
    clock_.set(plus_nanoseconds(start, 30'000'000'000));
    check_focus(list_, watch, "Terminal", clock, sink_);
    check_focus(list_, watch, "notes - Text Editor", clock, sink_);
    EXPECT_EQ(sink_.events().size(), 3u);
}

TEST_F(SchedulerTest, FocusFiresEveryMatchInListOrderAndSkipsTheRest) {
    Schedule disabled = focus_schedule("disabled", "report");
    disabled.enabled = false;
    Schedule recent = focus_schedule("recent", "report");
    // Ten seconds ago is inside the 30-second guard, so this one stays silent although its text
    // matches.
    recent.last_run_at = plus_nanoseconds(clock_.now(), -10'000'000'000);
    // Two of the seven fire. "Editors" is not in the title, an empty text matches nothing, and the
    // others are disabled, too recent or not focus triggers. The id "second" stands before "first"
    // to show that the place in the list decides, not the name.
    set_list({focus_schedule("second", "TEXT"), disabled, focus_schedule("editors", "Editors"),
              focus_schedule("empty", ""), recent,
              schedule("timed", ScheduleTargetType::Macro, "m", schedule_trigger::Interval{5},
                       std::nullopt),
              focus_schedule("first", "report")});
    FocusWatch watch;
    check_focus(list_, watch, "Report.txt - Text Editor", clock_.function(), sink_);

    std::vector<std::string> fired;
    for (const Emitted& event : sink_.events()) {
        // The payload opens with {"schedule_id":" which is 16 characters, so the id starts at
        // index 16 and ends before the next quote. For "second" that quote is at 22, giving a
        // length of 6.
        fired.push_back(event.payload.substr(16, event.payload.find('"', 16) - 16));
    }
    EXPECT_EQ(fired, (std::vector<std::string>{"second", "first"}));
}

TEST_F(SchedulerTest, FocusWithoutMatchWritesNothing) {
    set_list({focus_schedule("s", "browser")});
    FocusWatch watch;
    // A new title without a match changes no schedule, so there is no reason to save.
    const auto before = std::filesystem::last_write_time(schedules_file());
    check_focus(list_, watch, "Terminal", clock_.function(), sink_);
    EXPECT_TRUE(sink_.events().empty());
    EXPECT_EQ(std::filesystem::last_write_time(schedules_file()), before);
}

TEST_F(SchedulerTest, TitleTextRules) {
    using scheduler_text::title_contains;
    using text::to_lower;
    // title_contains expects a title that is already in lower case; it lowers only the text it
    // looks for, as the "EDITOR" case shows.
    const std::string title = to_lower("Report.txt - Text Editor");
    EXPECT_TRUE(title_contains(title, "text editor"));
    EXPECT_TRUE(title_contains(title, "EDITOR"));
    EXPECT_FALSE(title_contains(title, "Editors"));
    // Spaces in the text count: the title ends right after "editor", so the trailing space finds
    // no partner.
    EXPECT_FALSE(title_contains(title, " editor "));

    EXPECT_EQ(to_lower("ÄÖÜ ÉCOLE Ǆ"), "äöü école ǆ");
    // One letter becomes two code points, so lowered text can be longer than its source (here 3
    // bytes for 2), and byte positions do not carry over between them.
    EXPECT_EQ(to_lower("İstanbul"), "i\u0307stanbul");
    // Final sigma: at the end of a word only.
    EXPECT_EQ(to_lower("ΟΔΟΣ ΣΑΣ Σ"), "οδος σας σ");
    // The capital sigma ends the search text and so becomes the final form, the same one the title
    // has before its space.
    EXPECT_TRUE(title_contains(to_lower("Οδος - Browser"), "ΟΔΟΣ"));
    EXPECT_EQ(to_lower("ＡＢＣ 漢字"), "ａｂｃ 漢字");
    // A byte that is not UTF-8 passes through unchanged, and the letters around it are still
    // lowered. The literal is split because B is a hex digit and would be read as part of the
    // escape.
    EXPECT_EQ(to_lower("A\xFF"
                       "B"),
              "a\xFF"
              "b");

    using text::to_valid_utf8;
    EXPECT_EQ(to_valid_utf8("a\xFF"
                            "b"),
              "a\uFFFDb");
    EXPECT_EQ(to_valid_utf8("\xE2\x82"), "\uFFFD");  // one maximal subpart
    // The unfinished sequence gets one mark, and the x that breaks it off is kept.
    EXPECT_EQ(to_valid_utf8("\xE2\x82x"), "\uFFFDx");
    // After 0xED only 0x80 to 0x9F may follow, so 0xA0 does not continue it and each of the three
    // bytes gets its own mark.
    EXPECT_EQ(to_valid_utf8("\xED\xA0\x80"), "\uFFFD\uFFFD\uFFFD");  // a surrogate
    EXPECT_EQ(to_valid_utf8("\xF0\x9F\x98\x80 ok"), "\xF0\x9F\x98\x80 ok");

    using text::trim_white_space;
    // The ideographic space and the no-break space count as white space, just as tabs and line
    // ends do.
    EXPECT_EQ(trim_white_space("\u3000 \t Editor \n\u00A0"), "Editor");
    EXPECT_EQ(trim_white_space(" \n "), "");
    // These two bytes are the start of an ideographic space, E3 80 80, cut short. They are not a
    // whole character and must stay.
    EXPECT_EQ(trim_white_space("x\xE3\x80"), "x\xE3\x80");
}

class SchedulerServiceTest : public SchedulerTest {
  protected:
    // Goes through Schedule::create, unlike schedule(), so the test does not choose the id and has
    // to read it from the result.
    Schedule created(std::string name, ScheduleTrigger trigger) {
        return Schedule::create(std::move(name), ScheduleTargetType::Macro, "m", std::move(trigger),
                                1.0, 1)
            .value();
    }
};

TEST_F(SchedulerServiceTest, LoadKeepsFileOrderAndAMissingFileIsAnEmptyList) {
    SchedulerService service(clock_.function());
    ::testing::internal::CaptureStderr();
    // A missing file is the normal state on a first start: success, and nothing printed.
    EXPECT_TRUE(service.load().ok());
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_TRUE(service.list().empty());

    // "b" stands before "a", so a load that sorted by name would fail the comparison.
    const std::vector<Schedule> stored = {created("b", schedule_trigger::Interval{5}),
                                          created("a", schedule_trigger::WindowFocus{"x"})};
    write_schedules_file(write_json(stored, JsonStyle::Pretty));
    ASSERT_TRUE(service.load().ok());
    EXPECT_EQ(service.list(), stored);
}

TEST_F(SchedulerServiceTest, UnloadableFileIsMovedAsideBeforeAnyChangeIsWritten) {
    // Text cut off in the middle and a file with nothing in it. An empty file is an error, unlike
    // a missing one.
    for (const std::string& content : {std::string("[{\"id\": \"hand-edited\""), std::string()}) {
        // Removes the file that the round before moved aside, so the count of exactly one below
        // holds in both rounds.
        std::filesystem::remove_all(folder());
        write_schedules_file(content);
        SchedulerService service(clock_.function());
        ::testing::internal::CaptureStderr();
        auto loaded = service.load();
        const std::string printed = ::testing::internal::GetCapturedStderr();
        ASSERT_FALSE(loaded.ok());
        EXPECT_EQ(loaded.error().message, "スケジュールファイルの解析に失敗しました");
        EXPECT_NE(printed.find("[scheduler] 解析できないファイルを退避しました: "),
                  std::string::npos)
            << printed;
        EXPECT_TRUE(service.list().empty());

        // Adding works after the failed load and starts a new file with one schedule. The text
        // that could not be read is still there unchanged under its new name, so a hand-edited
        // list is not lost.
        ASSERT_TRUE(service.add(created("new", schedule_trigger::Interval{60})).ok());
        EXPECT_EQ(file_list().size(), 1u);
        std::vector<std::filesystem::path> aside;
        for (const auto& entry : std::filesystem::directory_iterator(folder())) {
            if (entry.path().filename().string().starts_with("schedules.json.bad-")) {
                aside.push_back(entry.path());
            }
        }
        ASSERT_EQ(aside.size(), 1u);
        EXPECT_EQ(read_file(aside[0]), content);
    }
}

TEST_F(SchedulerServiceTest, SetEnabledFindsTheFirstAndGivesAnIntervalItsNextTime) {
    SchedulerService service(clock_.function());
    Schedule interval = created("i", schedule_trigger::Interval{90});
    // Switched off and without a next time, so set_enabled has to work one out. The twin copies
    // this state together with the id.
    interval.enabled = false;
    interval.next_run_at.reset();
    Schedule twin = interval;
    Schedule past = created("p", schedule_trigger::Interval{90});
    past.enabled = false;
    past.next_run_at = at("2020-01-01T00:00:00Z");
    ASSERT_TRUE(service.add(interval).ok());
    ASSERT_TRUE(service.add(twin).ok());
    ASSERT_TRUE(service.add(past).ok());

    ASSERT_TRUE(service.set_enabled(interval.id, true).ok());
    ASSERT_TRUE(service.set_enabled(past.id, true).ok());
    const auto list = service.list();
    EXPECT_TRUE(list[0].enabled);
    // The clock stands at 12:00:00, so this is 12:01:30.
    EXPECT_EQ(list[0].next_run_at, add_seconds(clock_.now(), 90));
    EXPECT_FALSE(list[1].enabled);                               // only the first with the id
    EXPECT_EQ(list[2].next_run_at, at("2020-01-01T00:00:00Z"));  // kept, due at the next check
    EXPECT_EQ(file_list(), list);

    // Unknown id: nothing changes, the file is written again all the same.
    std::filesystem::remove(schedules_file());
    // With the file gone, the service writes its whole list again; it does not take the missing
    // file for an emptied list.
    ASSERT_TRUE(service.set_enabled("no-such-id", true).ok());
    EXPECT_EQ(file_list(), list);
}

TEST_F(SchedulerServiceTest, EnablingAnIntervalTooLargeForTheTimeTypeIsRefused) {
    SchedulerService service(clock_.function());
    // Created with 60 s and enlarged afterwards. Without a next time, enabling has to add the
    // interval to the clock, which is where the overflow shows.
    Schedule huge = created("h", schedule_trigger::Interval{60});
    huge.trigger = schedule_trigger::Interval{18446744073709551615ull};
    huge.enabled = false;
    huge.next_run_at.reset();
    ASSERT_TRUE(service.add(huge).ok());
    const std::string before = read_file(schedules_file());

    auto refused = service.set_enabled(huge.id, true);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().message, "実行間隔が大きすぎます: 18446744073709551615 秒");
    // The refusal comes before any change: the schedule stays off in memory and the file keeps its
    // text.
    EXPECT_FALSE(service.list()[0].enabled);
    EXPECT_EQ(read_file(schedules_file()), before);
}

TEST_F(SchedulerServiceTest, RemoveTakesEveryScheduleWithTheIdAndKeepsTheOrder) {
    SchedulerService service(clock_.function());
    Schedule a = created("a", schedule_trigger::Interval{1});
    Schedule b = created("b", schedule_trigger::Interval{1});
    Schedule c = created("c", schedule_trigger::Interval{1});
    // The schedule "a" goes in twice, on both sides of "b", so stopping at the first match or
    // disturbing the order would show.
    for (const Schedule& item : {a, b, a, c}) ASSERT_TRUE(service.add(item).ok());
    ASSERT_TRUE(service.remove(a.id).ok());
    EXPECT_EQ(service.list(), (std::vector<Schedule>{b, c}));
    EXPECT_EQ(file_list(), service.list());
    // An unknown id is no error; the list stays as it was.
    ASSERT_TRUE(service.remove("unknown").ok());
    EXPECT_EQ(file_list(), service.list());
}

TEST_F(SchedulerServiceTest, FailedSaveKeepsTheChangeForTheNextSave) {
    SchedulerService service(clock_.function());
    break_writes();
    Schedule first = created("first", schedule_trigger::Interval{1});
    EXPECT_FALSE(service.add(first).ok());
    // add() reports the failed save but keeps the schedule in memory. A save writes the whole
    // list, so the next one that succeeds brings this schedule into the file too.
    EXPECT_EQ(service.list(), (std::vector<Schedule>{first}));
    restore_writes();
    Schedule second = created("second", schedule_trigger::Interval{1});
    ASSERT_TRUE(service.add(second).ok());
    EXPECT_EQ(file_list(), (std::vector<Schedule>{first, second}));
}

TEST_F(SchedulerServiceTest, ConcurrentChangesAllReachTheFile) {
    SchedulerService service(clock_.function());
    std::vector<std::thread> threads;
    // Sized in advance: each thread writes only its own element and none resizes the vector, so no
    // lock is needed.
    std::vector<std::string> ids(100);
    for (int index = 0; index < 100; ++index) {
        threads.emplace_back([&, index] {
            Schedule item = created("s" + std::to_string(index), schedule_trigger::Interval{60});
            ids[static_cast<std::size_t>(index)] = item.id;
            EXPECT_TRUE(service.add(std::move(item)).ok());
        });
    }
    for (auto& thread : threads) thread.join();
    // The order depends on which thread came first, so only the count and the agreement with the
    // service are checked.
    EXPECT_EQ(file_list().size(), 100u);
    EXPECT_EQ(file_list(), service.list());

    // Allowed only because all threads were joined; destroying one that is still joinable ends the
    // program.
    threads.clear();
    // Only even indexes get a thread, 50 in all. The 25 multiples of 4 are removed and the other
    // 25 switched off, so 100 - 25 = 75 remain.
    for (int index = 0; index < 100; index += 2) {
        threads.emplace_back([&, index] {
            if (index % 4 == 0) {
                EXPECT_TRUE(service.remove(ids[static_cast<std::size_t>(index)]).ok());
            } else {
                EXPECT_TRUE(service.set_enabled(ids[static_cast<std::size_t>(index)], false).ok());
            }
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(file_list().size(), 75u);
    EXPECT_EQ(file_list(), service.list());
}

TEST_F(SchedulerServiceTest, BackgroundTasksFireThroughTheirLoopsAndStopWhenAsked) {
    const std::string macro = saved_macro_id();
    // The due task reads the clock once a pass; the focus task, with its title unchanged,
    // only reads the title.
    auto due_passes = std::make_shared<std::atomic<int>>(0);
    // Both counters are captured by value as shared pointers, so the tasks own them together with
    // the test and do not refer to its stack.
    auto focus_passes = std::make_shared<std::atomic<int>>(0);
    SchedulerService service([clock = clock_.function(), due_passes] {
        ++*due_passes;
        return clock();
    });
    ASSERT_TRUE(service
                    .add(schedule("once", ScheduleTargetType::Macro, macro,
                                  schedule_trigger::Once{at("2020-01-01T00:00:00Z")},
                                  at("2020-01-01T00:00:00Z")))
                    .ok());
    ASSERT_TRUE(service.add(focus_schedule("focus", "editor")).ok());

    auto stop = std::make_shared<std::atomic<bool>>(false);
    SchedulerTaskOptions options;
    options.due_check_period = 50ms;
    options.focus_check_period = 20ms;
    options.stop_requested = stop;
    // Taken after options received its copy and before the tasks start, so a return to this count
    // means that no task holds the flag any more.
    const long held_here = stop.use_count();
    service.start_background_task(
        sink_,
        [focus_passes] {
            ++*focus_passes;
            return std::string("Text Editor");
        },
        options);

    // The limits only bound a hang.
    const auto eventually = [](const std::function<bool()>& done) {
        // The steady clock keeps the limit right even if the system time is changed during the
        // wait.
        const auto deadline = std::chrono::steady_clock::now() + 60s;
        while (!done() && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(10ms);
        }
        // Asked once more, so a condition met right at the deadline still counts.
        return done();
    };
    ASSERT_TRUE(eventually([this] { return sink_.events().size() >= 2; }));
    // Three more passes of each task: neither fires again.
    const int due_before = due_passes->load();
    // Both baselines are read before the wait, so the passes counted below come after the two
    // firings.
    const int focus_before = focus_passes->load();
    ASSERT_TRUE(eventually([&] {
        return due_passes->load() >= due_before + 3 && focus_passes->load() >= focus_before + 3;
    }));
    stop->store(true);
    // Each task holds the stop flag until it has ended.
    ASSERT_TRUE(eventually([&] { return stop.use_count() == held_here; }));
    // Checked again after the tasks have ended, so a late third event would show.
    EXPECT_EQ(sink_.events().size(), 2u);
    EXPECT_FALSE(service.list()[0].enabled);
    EXPECT_TRUE(service.list()[1].last_run_at.has_value());
    EXPECT_EQ(file_list(), service.list());
}

// Two services on one folder stand for two processes: each change is made on the file as
// the other left it, and a pass takes up what the other saved.
TEST_F(SchedulerServiceTest, ServicesSharingTheFileKeepEachOthersChanges) {
    const std::string macro = saved_macro_id();
    SchedulerService app(clock_.function());
    SchedulerService other(clock_.function());
    ASSERT_TRUE(app.load().ok());
    // Both load before any file exists, so neither learns of the other's schedule by loading.
    ASSERT_TRUE(other.load().ok());

    const Schedule mine = created("mine", schedule_trigger::Interval{60});
    const Schedule theirs =
        schedule("theirs", ScheduleTargetType::Macro, macro,
                 schedule_trigger::Once{at("2020-01-01T00:00:00Z")}, at("2020-01-01T00:00:00Z"));
    ASSERT_TRUE(app.add(mine).ok());
    // This service loaded before "mine" was added. Saving only its own memory would drop that
    // schedule from the file.
    ASSERT_TRUE(other.add(theirs).ok());
    EXPECT_EQ(file_list(), (std::vector<Schedule>{mine, theirs}));
    // The first service made no call since its own add, yet its list shows the schedule the other
    // one saved.
    EXPECT_EQ(app.list(), file_list());

    ASSERT_TRUE(app.set_enabled(mine.id, false).ok());
    // Removing an unknown id still saves. The other service last saw "mine" switched on, so
    // without taking up the file first it would undo the change just made.
    ASSERT_TRUE(other.remove("nothing").ok());
    EXPECT_FALSE(file_list().at(0).enabled);

    // The due pass of the first fires the schedule that only the other created.
    check_due(*app.list_ptr(), clock_.now(), sink_);
    // "mine" is switched off, so the one event has to come from "theirs".
    ASSERT_EQ(sink_.events().size(), 1u);
    EXPECT_NE(sink_.events()[0].payload.find("\"schedule_id\":\"theirs\""), std::string::npos);
    EXPECT_FALSE(file_list().at(1).enabled);
    // The switch-off made by the first service's check reaches the other one through the file.
    EXPECT_EQ(other.list(), file_list());

    ASSERT_TRUE(other.remove("theirs").ok());
    EXPECT_EQ(app.list(), (std::vector<Schedule>{file_list().at(0)}));
}

}  // namespace
}  // namespace dovrenik
