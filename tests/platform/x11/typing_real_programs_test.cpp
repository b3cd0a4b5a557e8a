// TYPE into real programs, the result read where it lands: dialogs opened one after
// another, a long text right after a dialog has opened, a window that stops reading, a
// stop and a pause in the middle of a long text, a person typing beside it, and more
// distinct characters than the keyboard map has keys to lend.

#include <gtest/gtest.h>

#include <signal.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <fmt/format.h>

#include "common/text.hpp"
#include "platform/system/process.hpp"
#include "script_x11_fixture.hpp"
#include "x11_test_support.hpp"

// Last: Xlib's event-type macros would otherwise rename the input events above.
#include "platform/x11/x11_headers.hpp"
#undef KeyPress

namespace dovrenik {
namespace {

using namespace x11_testing;

const bool xlib_threads = init_xlib_threads();

struct TypingIntoPrograms : ScriptX11Fixture {
    void SetUp() override {
        ASSERT_TRUE(xlib_threads);
        ScriptX11Fixture::SetUp();
        ASSERT_TRUE(std::filesystem::exists(home()));
    }

    static std::filesystem::path home() { return std::getenv("HOME"); }

    // A file of the test's folder holding `text`, for READ_FILE.
    static std::string file_with(const std::string& name, const std::string& text) {
        const auto path = home() / name;
        std::ofstream(path, std::ios::binary) << text;
        return path.string();
    }

    // Key presses the observer has seen from this process's own connections.
    static std::size_t own_presses(Observer& observer) {
        std::size_t count = 0;
        for (const Observed& item : observer.so_far()) {
            count += std::holds_alternative<input_event::KeyPress>(item.event) &&
                     item.source == InputSource::Application;
        }
        return count;
    }

    // Until the observer has seen `count` of them; false after a bound for a hang.
    static bool wait_for_own_presses(Observer& observer, std::size_t count) {
        for (int i = 0; i < 6000; ++i) {
            if (own_presses(observer) >= count) return true;
            std::this_thread::sleep_for(10ms);
        }
        return false;
    }

    static bool xdotool(std::vector<std::string> arguments) {
        ProcessRequest request;
        request.program = "xdotool";
        request.arguments = std::move(arguments);
        request.timeout = std::chrono::seconds(120);
        auto done = run_process(request);
        return done.ok() && done->succeeded();
    }
};

// The keys the map gives symbols to, as `xmodmap -pke` has them, are unchanged.
void expect_every_key_with_symbols_unchanged(const std::map<unsigned, std::string>& before) {
    const std::map<unsigned, std::string> now = keys_with_symbols();
    for (const auto& [keycode, symbols] : before) {
        EXPECT_EQ(now.contains(keycode) ? now.at(keycode) : "", symbols) << "keycode " << keycode;
    }
}

// Every dialog of several opened one after another gets the whole text, whatever window
// the keys were lent for before and whether it is still there: the first text goes to a
// terminal, which cannot say when it has read its keys and has ended since.
TEST_F(TypingIntoPrograms, DialogsOneAfterAnotherEachGetTheWholeText) {
    const std::string greek = "αβγδεζηθικλμνξοπρστυφχψω ΑΒΓΔΕΖΗΘΙΚΛΜΝΞΟΠΡΣΤΥΦΧΨΩ";
    {
        TypingTarget terminal = TypingTarget::terminal(1);
        ASSERT_TRUE(terminal.focused()) << "the terminal never took the focus";
        EXPECT_TRUE(run("TYPE " + greek + "\nKEY ENTER").empty());
        EXPECT_EQ(terminal.text(), greek + "\n");
    }
    const std::string text = "ÄÖÜäöü ABC é É ß 日本語";
    for (int dialog = 1; dialog <= 3; ++dialog) {
        TypingTarget entry = TypingTarget::entry_dialog();
        ASSERT_TRUE(entry.focused()) << "dialog " << dialog << " never took the focus";
        EXPECT_TRUE(run("TYPE " + text + "\nKEY ENTER").empty()) << "dialog " << dialog;
        EXPECT_EQ(entry.text(), text + "\n") << "dialog " << dialog;
    }
    EXPECT_TRUE(keys_down().empty());
}

// Two thousand characters on one line, a fifth of them outside the keymap, in fewer than
// the 4,096 bytes beyond which the entry dialog does not print its entry faithfully.
std::string mixed_line() {
    const std::u32string pool =
        U"The quick brown fox jumps over 13 lazy dogs, (twice?) \"yes\"; 42% & ok! "
        U"äöüßéàçñ жзийкл αβγδ 日本語€";
    std::string line;
    for (std::size_t i = 0; i < 2000; ++i)
        text::append_utf8(line, pool[(i * 7 + i / 97) % pool.size()]);
    return line;
}

// A long text right after WIN_FOCUS of a dialog that has only just opened arrives whole,
// time after time, and leaves nothing held.
TEST_F(TypingIntoPrograms, ALongTextRightAfterFocusingAJustOpenedDialogArrivesEveryTime) {
    const std::string text = mixed_line();
    ASSERT_EQ(text::count_code_points(text), 2000u);
    ASSERT_LT(text.size(), 4096u);
    ASSERT_NE(text.front(), ' ');
    ASSERT_NE(text.back(), ' ');
    for (int attempt = 1; attempt <= 12; ++attempt) {
        TypingTarget entry = TypingTarget::entry_dialog();
        ASSERT_TRUE(window_manager_lists(entry.title(), true)) << "attempt " << attempt;
        EXPECT_TRUE(
            run("WIN_FOCUS " + entry.title() + "\nWAIT 300\nTYPE " + text + "\nKEY ENTER").empty())
            << "attempt " << attempt;
        EXPECT_EQ(entry.text(), text + "\n") << "attempt " << attempt;
        EXPECT_TRUE(keys_down().empty()) << "attempt " << attempt;
    }
}

// A window that stops reading its keys in the middle of a long text ends TYPE with an
// error, rather than a success while its keys pile up unread; what it had read is the
// text's beginning.
TEST_F(TypingIntoPrograms, AWindowThatStopsReadingEndsTheTextWithAnError) {
    std::string lines;
    for (int line = 0; line < 400; ++line) lines += fmt::format("{:03} Grüße, 日本語\n", line);
    TypingTarget view = TypingTarget::gtk_text_view(400);
    ASSERT_TRUE(view.focused()) << "the view never took the focus";
    const std::optional<int> pid = view.process_id();
    ASSERT_TRUE(pid.has_value());
    Observer observer(registry);
    Started started =
        start("READ_FILE " + file_with("lines.txt", lines) + " lines\nTYPE_VAR lines\nPRINT after");
    ASSERT_TRUE(wait_for_own_presses(observer, 100));
    ASSERT_EQ(::kill(*pid, SIGSTOP), 0);
    const std::vector<std::string> printed = started.wait();
    ASSERT_EQ(::kill(*pid, SIGCONT), 0);
    ASSERT_EQ(printed.size(), 1u) << "the run went on";
    EXPECT_TRUE(printed[0].starts_with(
        "[ERROR] TYPE_VAR: フォーカスのあるウィンドウが 10 秒以内にキー入力を処理しませんでした"))
        << printed[0];
    EXPECT_TRUE(keys_down().empty());
    // Read on, the window has a beginning of the text; then it is ended by its process.
    const std::string read = view.text_so_far();
    EXPECT_TRUE(lines.starts_with(read)) << read.substr(0, 200);
    EXPECT_LT(read.size(), lines.size());
    ::kill(*pid, SIGTERM);
}

// A long text, several lines of it, with a character the map lacks on every line.
std::string long_text() {
    std::string text;
    for (int line = 0; line < 500; ++line) text += fmt::format("{:03} Grüße, 日本語 — ok\n", line);
    return text;
}

// A stop in the middle of a long TYPE_VAR ends it there: the rest of the text never
// arrives, the statement after it does not run, and nothing is left held, the run's own
// KEY_DOWN included.
TEST_F(TypingIntoPrograms, AStopEndsALongTextWhereItWasAndLeavesNoKeyHeld) {
    const std::string text = long_text();
    TypingTarget terminal = TypingTarget::terminal(100000);
    ASSERT_TRUE(terminal.focused()) << "the terminal never took the focus";
    const auto before = keys_with_symbols();
    Observer observer(registry);
    Started started = start("KEY_DOWN SHIFT\nREAD_FILE " + file_with("long.txt", text) +
                            " text\nTYPE_VAR text\nKEY ENTER");
    ASSERT_TRUE(wait_for_own_presses(observer, 100));
    runner.flags().request_stop();
    EXPECT_TRUE(started.wait().empty());
    EXPECT_TRUE(keys_down().empty());
    expect_every_key_with_symbols_unchanged(before);
    // The line the stop cut ends here, and the terminal reads the end of its input.
    ASSERT_TRUE(xdotool({"key", "Return", "ctrl+d"}));
    const std::string typed = terminal.text();
    ASSERT_FALSE(typed.empty());
    const std::string cut = typed.substr(0, typed.size() - 1);
    EXPECT_TRUE(text.starts_with(cut)) << "not the text's beginning: " << cut.substr(0, 200);
    EXPECT_LT(cut.size(), text.size());
}

// A pause holds the text before its next character, with the run's held keys let go of,
// and the text goes on where it was when the run does.
TEST_F(TypingIntoPrograms, APauseHoldsTheTextAndItGoesOnWhereItWas) {
    const std::string text = long_text();
    TypingTarget terminal = TypingTarget::terminal(500);
    ASSERT_TRUE(terminal.focused()) << "the terminal never took the focus";
    // The pause's slices tell when the run holds; each one is counted.
    struct CountingSleeper : Sleeper {
        std::atomic<int> slices{0};
        void sleep_ms(std::uint64_t milliseconds) override {
            ++slices;
            real_sleeper().sleep_ms(milliseconds);
        }
    };
    auto sleeper = std::make_shared<CountingSleeper>();
    runner.set_sleeper(sleeper);
    Observer observer(registry);
    TestInjector pointer;
    // The observer has everything before a pointer move of the test's own once it has
    // that move: the presses of this process's up to then.
    auto presses_up_to_a_mark = [&](int x) -> std::optional<std::size_t> {
        pointer.move(x, 7);
        for (int i = 0; i < 6000; ++i) {
            const auto seen = observer.so_far();
            for (const Observed& item : seen) {
                if (item.event == InputEvent{input_event::Motion{static_cast<double>(x), 7}}) {
                    return own_presses(observer);
                }
            }
            std::this_thread::sleep_for(10ms);
        }
        return std::nullopt;
    };
    Started started = start("KEY_DOWN CTRL\nREAD_FILE " + file_with("long.txt", text) +
                            " text\nTYPE_VAR text\nKEY_UP CTRL");
    ASSERT_TRUE(wait_for_own_presses(observer, 100));
    runner.flags().paused.store(true);
    while (sleeper->slices.load() == 0) std::this_thread::sleep_for(1ms);
    EXPECT_TRUE(keys_down().empty()) << "the run's Ctrl is let go of while it holds";
    const auto held_at = presses_up_to_a_mark(3);
    ASSERT_TRUE(held_at.has_value());
    EXPECT_LT(*held_at, text::count_code_points(text)) << "the text was done before the hold";
    const int slices = sleeper->slices.load();
    while (sleeper->slices.load() < slices + 4) std::this_thread::sleep_for(1ms);
    EXPECT_EQ(presses_up_to_a_mark(5), held_at) << "keys typed while the run held";
    runner.flags().paused.store(false);
    EXPECT_TRUE(started.wait().empty());
    EXPECT_EQ(terminal.text(), text);
    EXPECT_TRUE(keys_down().empty());
}

// A person typing on the same display while a TYPE runs keeps every character of theirs
// as they typed it: TYPE lifts no Shift they press and presses none back that they let go.
TEST_F(TypingIntoPrograms, SomeoneTypingBesideATextKeepsTheirOwnCharacters) {
    std::string lines;
    for (int line = 0; line < 5000; ++line) lines += "日本語テキスト\n";
    TypingTarget terminal = TypingTarget::terminal(100000);
    ASSERT_TRUE(terminal.focused()) << "the terminal never took the focus";
    Observer observer(registry);
    Started started =
        start("READ_FILE " + file_with("lines.txt", lines) + " lines\nTYPE_VAR lines");
    ASSERT_TRUE(wait_for_own_presses(observer, 50));
    const std::string person =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    ASSERT_TRUE(xdotool({"type", "--delay", "3", person}));
    runner.flags().request_stop();
    EXPECT_TRUE(started.wait().empty());
    EXPECT_TRUE(keys_down().empty());
    ASSERT_TRUE(xdotool({"key", "Return", "ctrl+d"}));
    const std::string typed = terminal.text();
    std::string theirs;
    std::string ours;
    for (const char byte : typed)
        (static_cast<unsigned char>(byte) < 0x80 && byte != '\n' ? theirs : ours) += byte;
    EXPECT_EQ(theirs, person);
    ASSERT_FALSE(ours.empty());
    ours.pop_back();  // the line feed after the stop
    EXPECT_TRUE(lines.starts_with(ours)) << "not the text's beginning: " << ours.substr(0, 200);
    EXPECT_LT(ours.size(), lines.size()) << "the text ended before the person did";
}

// Three hundred distinct characters, more than there are keys without symbols, arrive
// exactly in a terminal (which cannot say when it has read a key), a GTK view and a slow
// GTK view; every key that had symbols before has them still, while the app runs on.
class ManyDistinctCharacters : public TypingIntoPrograms,
                               public ::testing::WithParamInterface<const char*> {};

TEST_P(ManyDistinctCharacters, ArriveExactlyAndLeaveTheUsersKeysAlone) {
    std::string text;
    for (char32_t point = 0x4e00; point < 0x4e00 + 300; ++point) text::append_utf8(text, point);
    const std::string kind = GetParam();
    TypingTarget target = kind == "terminal" ? TypingTarget::terminal(1)
                          : kind == "gtk"    ? TypingTarget::gtk_text_view(1)
                                             : TypingTarget::gtk_text_view(1, 3);
    ASSERT_TRUE(target.focused()) << kind << " never took the focus";
    const auto before = keys_with_symbols();
    EXPECT_TRUE(run("TYPE " + text + "\nKEY ENTER").empty());
    expect_every_key_with_symbols_unchanged(before);
    EXPECT_EQ(target.text(), text + "\n");
}

INSTANTIATE_TEST_SUITE_P(Targets, ManyDistinctCharacters,
                         ::testing::Values("terminal", "gtk", "slow_gtk"));

}  // namespace
}  // namespace dovrenik
