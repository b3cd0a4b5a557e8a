// Script statements against a real X server: pointer, buttons, wheel and keys seen by a
// RECORD client of the test's own, TYPE arriving in a focused window byte for byte, and
// PLAY of a stored macro.

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "script_x11_fixture.hpp"
#include "slow_round_trips.hpp"
#include "storage/macro_store.hpp"
#include "x11_test_support.hpp"

// Last: Xlib's event-type macros would otherwise rename the input events above.
#include "platform/x11/x11_display.hpp"
#include "platform/x11/x11_headers.hpp"
#undef KeyPress
#undef KeyRelease
#undef ButtonPress
#undef ButtonRelease

namespace dovrenik {
namespace {

using namespace x11_testing;

const bool xlib_threads = init_xlib_threads();

struct ScriptX11 : ScriptX11Fixture {
    void SetUp() override {
        ASSERT_TRUE(xlib_threads);
        ScriptX11Fixture::SetUp();
    }
};

std::vector<InputEvent> pointer_and_keys(const std::vector<Observed>& observed) {
    std::vector<InputEvent> events;
    for (const auto& item : observed) events.push_back(item.event);
    return events;
}

TEST_F(ScriptX11, StatementsMoveClickScrollAndReleaseWhatIsHeld) {
    FocusWindow focus;
    ASSERT_TRUE(focus.ok());
    Observer observer(registry);
    ASSERT_TRUE(observer.listening());
    EXPECT_TRUE(run("MOUSE_MOVE 300 200\nCLICK RIGHT\nSCROLL DOWN 2\nSCROLL LEFT 1\nKEY_DOWN A\n"
                    "MOUSE_DOWN")
                    .empty());
    const auto observed = observer.finish();
    using namespace input_event;
    EXPECT_EQ(pointer_and_keys(observed),
              (std::vector<InputEvent>{
                  Motion{300, 200}, ButtonPress{InputButton::right()},
                  ButtonRelease{InputButton::right()}, Wheel{0, -1}, Wheel{0, -1}, Wheel{-1, 0},
                  KeyPress{{InputKey::KeyA, 0}}, ButtonPress{InputButton::left()},
                  KeyRelease{{InputKey::KeyA, 0}}, ButtonRelease{InputButton::left()}}));
    for (const auto& item : observed) {
        // The listener tells key presses apart, which is what the hot keys look at.
        if (std::holds_alternative<KeyPress>(item.event)) {
            EXPECT_EQ(item.source, InputSource::Application);
        }
    }
}

TEST_F(ScriptX11, TypeArrivesInTheFocusedWindowByteForByte) {
    TypingTarget terminal = TypingTarget::terminal(1);
    ASSERT_TRUE(terminal.focused()) << "the terminal never took the focus";
    Observer observer(registry);
    const std::string text = "Hello, wörld! 日本語 #1 ~ é";
    EXPECT_TRUE(run("TYPE " + text + "\nKEY ENTER").empty());
    EXPECT_EQ(terminal.text(), text + "\n");
    const auto observed = observer.finish();
    ASSERT_FALSE(only<input_event::KeyPress>(observed).empty());
    int index = 0;
    for (const auto& item : observed) {
        if (const auto* press = std::get_if<input_event::KeyPress>(&item.event)) {
            EXPECT_EQ(item.source, InputSource::Application)
                << "typed keys never fire hot keys; press " << index << " keycode "
                << int(x11_keycode_of(press->key).value_or(0));
        }
        ++index;
    }
}

// Modifiers held by the user (another client's XTEST presses) change none of the
// characters, and are still held when the text is done.
TEST_F(ScriptX11, TypeGivesItsTextWhateverModifiersTheUserHolds) {
    struct Case {
        const char* held;
        std::vector<unsigned> keycodes;  // Xvfb's evdev map: 37 Ctrl, 64 Alt, 50 Shift
    };
    const Case cases[] = {
        {"Ctrl", {37}}, {"Alt", {64}}, {"Ctrl+Alt", {37, 64}}, {"Ctrl+Shift", {37, 50}}};
    const std::string text = "abc XYZ 1;/[ é 日本 q";
    TypingTarget terminal = TypingTarget::terminal(static_cast<int>(std::size(cases)));
    ASSERT_TRUE(terminal.focused()) << "the terminal never took the focus";
    TestInjector user;
    std::string expected;
    for (const Case& held : cases) {
        for (unsigned keycode : held.keycodes) user.key(keycode, true);
        EXPECT_TRUE(run("TYPE " + text).empty()) << held.held;
        EXPECT_TRUE(all_down(held.keycodes)) << held.held << " is no longer held";
        for (unsigned keycode : held.keycodes) user.key(keycode, false);
        EXPECT_TRUE(run("KEY ENTER").empty());
        expected += text + "\n";
    }
    EXPECT_EQ(terminal.text(), expected);
}

// Upper- and lower-case European letters, Greek, Japanese and emoji.
const std::string round_trip_text =
    "TYPE ÄÖÜäöü ABC é É ß Ελληνικά 日本語テキスト 😀🎉 Ünïcödé x=1; ~`'\"\\";

class TypingRoundTrip : public ScriptX11, public ::testing::WithParamInterface<const char*> {};

TEST_P(TypingRoundTrip, EveryCharacterArrivesInOrderFiftyTimesOver) {
    const std::string text = round_trip_text.substr(5);
    const std::string shifted = "abc, Ä and ü";
    // Five lines typed one TYPE at a time, then 45 in one text: keys are lent while the
    // strokes of the text before are still on their way, and the window manager's work on
    // each keyboard map change stays within bounds.
    const std::filesystem::path lines = std::filesystem::path(std::getenv("HOME")) / "lines.txt";
    {
        std::ofstream file(lines, std::ios::binary);
        for (int i = 0; i < 45; ++i) file << text << "\n";
    }
    TypingTarget target = std::string(GetParam()) == "terminal" ? TypingTarget::terminal(51)
                                                                : TypingTarget::gtk_text_view(51);
    ASSERT_TRUE(target.focused()) << GetParam() << " never took the focus";
    const std::map<unsigned, std::string> before = keys_with_symbols();
    // A held Shift changes none of the characters typed meanwhile.
    EXPECT_TRUE(run("LOOP 5\n" + round_trip_text + "\nKEY ENTER\nEND\nREAD_FILE " + lines.string() +
                    " lines\nTYPE_VAR lines\nKEY_DOWN SHIFT\nTYPE " + shifted +
                    "\nKEY_UP SHIFT\nKEY ENTER")
                    .empty());
    std::string expected;
    for (int i = 0; i < 50; ++i) expected += text + "\n";
    expected += shifted + "\n";
    EXPECT_EQ(target.text(), expected);
    // Only keys without symbols may still be lent to characters; when the process ends,
    // those are given back too.
    const std::map<unsigned, std::string> after = keys_with_symbols();
    for (const auto& [keycode, symbols] : before) {
        EXPECT_EQ(after.contains(keycode) ? after.at(keycode) : "", symbols)
            << "keycode " << keycode;
    }
    typer->give_back_lent_keys();
    EXPECT_EQ(keys_with_symbols(), before);
}

INSTANTIATE_TEST_SUITE_P(Targets, TypingRoundTrip, ::testing::Values("terminal", "gtk"));

// The server repeats a key held down past its auto-repeat delay (660 ms here). A typed
// character's key is down only while the server handles its press and its release, however
// long the typing thread waits for the CPU after each answer from the server: with every
// round trip of the program 700 ms longer, each character still arrives once.
TEST_F(ScriptX11, TypedCharactersArriveOnceHoweverLongTheTypingThreadIsKeptWaiting) {
    TypingTarget target = TypingTarget::gtk_text_view(1);
    ASSERT_TRUE(target.focused()) << "the text view never took the focus";
    const std::filesystem::path line = std::filesystem::path(std::getenv("HOME")) / "line.txt";
    {
        std::ofstream file(line, std::ios::binary);
        file << "x=1;\n";
    }
    {
        SlowRoundTrips starved(700ms);
        EXPECT_TRUE(run("READ_FILE " + line.string() + " line\nTYPE_VAR line").empty());
    }
    EXPECT_EQ(target.text(), "x=1;\n");
}

TEST_F(ScriptX11, PlayReplaysAStoredMacro) {
    using namespace macro_event;
    MacroData macro = MacroData::create("Demo Macro");
    macro.events = {MouseMove{0, 120, 80}, MouseDown{20, MouseButton::Left}, MouseMove{10, 160, 90},
                    MouseUp{10, MouseButton::Left}, Scroll{0, 0, 0, 0, 1}};
    macro.coord_origin = CoordOrigin{900, 900};  // not applied by PLAY
    ASSERT_TRUE(MacroStore::save(macro).ok());
    FocusWindow focus;
    Observer observer(registry);
    EXPECT_TRUE(run("PLAY demo macro\nPLAY nothing here", 2.0) ==
                std::vector<std::string>{"[ERROR] PLAY: マクロが見つかりません: \"nothing here\""});
    using namespace input_event;
    EXPECT_EQ(
        pointer_and_keys(observer.finish()),
        (std::vector<InputEvent>{Motion{120, 80}, ButtonPress{InputButton::left()}, Motion{160, 90},
                                 ButtonRelease{InputButton::left()}, Wheel{0, 1}}));
}

}  // namespace
}  // namespace dovrenik
