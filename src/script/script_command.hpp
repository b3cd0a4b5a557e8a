/*
 * Gives script statements plain value types and joins them in one variant, ScriptCommand, that can
 * be compared and visited. A statement type holds just its operands; which operation it stands for
 * follows from the type, and so from its index in the variant. Block statements hold vectors of
 * ScriptCommand, which makes a script a tree that owns its nested parts. The checks after the
 * variant run at compile time: they hold the number of types and a few fixed positions, and refuse
 * two types with the same keyword.
 */
#pragma once
// The parsed form of a script: one ScriptCommand per statement line, LOOP, IF and TRY
// holding statement lists of their own. Each statement type carries its keyword, a
// constant generated from the language description (contract/scr_keywords.json), which
// the page's lists come from too: the parser's rules and the executor's names are derived
// from it, and the build checks that each type names the keyword at its kind's position.
// The variant order is part of the contract (the index is the statement's kind number).

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "engine/input/input_key.hpp"
#include "script/scr_keywords.hpp"
#include "storage/schema.hpp"

namespace dovrenik {

// Declared ahead because the block statements below contain lists of the type that is built from
// them. std::vector accepts an incomplete element type as long as it is completed before the
// vector's members are used, so the bodies must stay vectors: a std::array or a direct member
// would not compile.
struct ScriptCommand;
using StatementList = std::vector<ScriptCommand>;

// How an If compares its variable with its number.
enum class CompareOp { Greater, Less, GreaterEqual, LessEqual, Equal, NotEqual };

namespace statement {

struct Wait {
    // Static, so it takes no room in a statement and no part in comparisons. statement_keywords
    // reads it by this exact name from each alternative, so a type added to the variant without it
    // does not compile.
    static constexpr std::string_view keyword = scr_keywords::wait_keyword;
    std::uint64_t ms = 0;
    // Compares member by member. The comparison of whole scripts ends up here through the variant,
    // so each alternative needs its own operator==.
    bool operator==(const Wait&) const = default;
};
// Key, KeyDown and KeyUp have the same single field and are told apart by type alone: for the same
// key, a Key and a KeyDown are unequal, because the variant compares the index before the value.
struct Key {
    static constexpr std::string_view keyword = scr_keywords::key_keyword;
    // Unidentified marks a key that has not been filled in yet.
    InputKey key = InputKey::Unidentified;
    bool operator==(const Key&) const = default;
};
struct KeyDown {
    static constexpr std::string_view keyword = scr_keywords::key_down_keyword;
    InputKey key = InputKey::Unidentified;
    bool operator==(const KeyDown&) const = default;
};
struct KeyUp {
    static constexpr std::string_view keyword = scr_keywords::key_up_keyword;
    InputKey key = InputKey::Unidentified;
    bool operator==(const KeyUp&) const = default;
};
struct Type {
    static constexpr std::string_view keyword = scr_keywords::type_keyword;
    std::string text;
    bool operator==(const Type&) const = default;
};
// Holds the coordinates themselves, with fractions allowed; MouseMoveVar holds the names of
// variables instead.
struct MouseMove {
    static constexpr std::string_view keyword = scr_keywords::mouse_move_keyword;
    double x = 0;
    double y = 0;
    bool operator==(const MouseMove&) const = default;
};
struct Click {
    static constexpr std::string_view keyword = scr_keywords::click_keyword;
    MouseButton button = MouseButton::Left;
    // A double click is a flag on the same statement, not a kind of its own.
    bool double_click = false;
    bool operator==(const Click&) const = default;
};
struct MouseDown {
    static constexpr std::string_view keyword = scr_keywords::mouse_down_keyword;
    MouseButton button = MouseButton::Left;
    bool operator==(const MouseDown&) const = default;
};
struct MouseUp {
    static constexpr std::string_view keyword = scr_keywords::mouse_up_keyword;
    MouseButton button = MouseButton::Left;
    bool operator==(const MouseUp&) const = default;
};
// Wheel amounts, right and up positive.
struct Scroll {
    static constexpr std::string_view keyword = scr_keywords::scroll_keyword;
    // Signed, as the sign gives the direction: dx = -3 with dy = 2 is three to the left and two
    // up.
    std::int64_t dx = 0;
    std::int64_t dy = 0;
    bool operator==(const Scroll&) const = default;
};
// count 0 repeats until BREAK or stop.
struct Loop {
    static constexpr std::string_view keyword = scr_keywords::loop_keyword;
    // The default is the endless case, so a Loop built without setting its count does not run zero
    // times.
    std::uint32_t count = 0;
    // Held by value, so copying a Loop copies everything nested in it, and comparing two compares
    // their bodies in depth.
    StatementList body;
    bool operator==(const Loop&) const = default;
};
// Set, Add, Sub, Mul and Div share this layout: the name of a variable and a number. The number is
// already parsed, so these statements cannot refer to a second variable.
struct Set {
    static constexpr std::string_view keyword = scr_keywords::set_keyword;
    std::string var;
    double value = 0;
    bool operator==(const Set&) const = default;
};
struct Add {
    static constexpr std::string_view keyword = scr_keywords::add_keyword;
    std::string var;
    double value = 0;
    bool operator==(const Add&) const = default;
};
struct Sub {
    static constexpr std::string_view keyword = scr_keywords::sub_keyword;
    std::string var;
    double value = 0;
    bool operator==(const Sub&) const = default;
};
struct Mul {
    static constexpr std::string_view keyword = scr_keywords::mul_keyword;
    std::string var;
    double value = 0;
    bool operator==(const Mul&) const = default;
};
struct Div {
    static constexpr std::string_view keyword = scr_keywords::div_keyword;
    std::string var;
    // Unset, the divisor is 0, and the type itself does not rule that value out.
    double value = 0;
    bool operator==(const Div&) const = default;
};
// Compares one variable with a number fixed in the script; the two bodies are the two branches.
struct If {
    static constexpr std::string_view keyword = scr_keywords::if_keyword;
    std::string var;
    CompareOp op = CompareOp::Equal;
    double value = 0;
    StatementList then_body;
    // Empty when there is nothing to run. No flag tells a missing else part from an empty one, so
    // the two compare equal.
    StatementList else_body;
    bool operator==(const If&) const = default;
};
struct ClipSet {
    static constexpr std::string_view keyword = scr_keywords::clip_set_keyword;
    std::string text;
    bool operator==(const ClipSet&) const = default;
};
struct ClipGet {
    static constexpr std::string_view keyword = scr_keywords::clip_get_keyword;
    std::string var;
    bool operator==(const ClipGet&) const = default;
};
// Carries the name of a variable, where Type carries the text itself.
struct TypeVar {
    static constexpr std::string_view keyword = scr_keywords::type_var_keyword;
    std::string var;
    bool operator==(const TypeVar&) const = default;
};
// The window statements from here to WinClose all hold just a title. They stay separate types
// because the kind number is what tells the actions apart.
struct WinFocus {
    static constexpr std::string_view keyword = scr_keywords::win_focus_keyword;
    std::string title;
    bool operator==(const WinFocus&) const = default;
};
struct WinMinimize {
    static constexpr std::string_view keyword = scr_keywords::win_minimize_keyword;
    std::string title;
    bool operator==(const WinMinimize&) const = default;
};
struct WinMaximize {
    static constexpr std::string_view keyword = scr_keywords::win_maximize_keyword;
    std::string title;
    bool operator==(const WinMaximize&) const = default;
};
struct WinRestore {
    static constexpr std::string_view keyword = scr_keywords::win_restore_keyword;
    std::string title;
    bool operator==(const WinRestore&) const = default;
};
struct WinClose {
    static constexpr std::string_view keyword = scr_keywords::win_close_keyword;
    std::string title;
    bool operator==(const WinClose&) const = default;
};
// Refers to its target by name only; the target's statements are not stored in the tree.
struct Call {
    static constexpr std::string_view keyword = scr_keywords::call_keyword;
    std::string name;
    bool operator==(const Call&) const = default;
};
struct Play {
    static constexpr std::string_view keyword = scr_keywords::play_keyword;
    std::string name;
    bool operator==(const Play&) const = default;
};
// The threshold stays text: it is read as a number or as a numeric variable's name.
struct FindImage {
    static constexpr std::string_view keyword = scr_keywords::find_image_keyword;
    std::string image;
    std::string x_var;
    std::string y_var;
    // An absent threshold is not the same as an empty text: resolve_threshold returns the default
    // at once for the first, but looks the second up as a variable and then tries it as a number.
    // With "0.9" it gives 0.9 unless a variable has that name.
    std::optional<std::string> threshold;
    bool operator==(const FindImage&) const = default;
};
struct WaitImage {
    static constexpr std::string_view keyword = scr_keywords::wait_image_keyword;
    std::string image;
    std::string x_var;
    std::string y_var;
    // Five seconds unless the statement sets its own.
    std::uint64_t timeout_ms = 5000;
    std::optional<std::string> threshold;
    bool operator==(const WaitImage&) const = default;
};
// Takes variable names, so the coordinates can be ones that the script worked out while running.
struct MouseMoveVar {
    static constexpr std::string_view keyword = scr_keywords::mouse_move_var_keyword;
    std::string x_var;
    std::string y_var;
    bool operator==(const MouseMoveVar&) const = default;
};
struct HttpGet {
    static constexpr std::string_view keyword = scr_keywords::http_get_keyword;
    std::string url;
    std::string result_var;
    bool operator==(const HttpGet&) const = default;
};
// The URL is stored as text, while the body is given through a variable's name.
struct HttpPost {
    static constexpr std::string_view keyword = scr_keywords::http_post_keyword;
    std::string url;
    std::string body_var;
    std::string result_var;
    bool operator==(const HttpPost&) const = default;
};
struct Print {
    static constexpr std::string_view keyword = scr_keywords::print_keyword;
    std::string text;
    bool operator==(const Print&) const = default;
};
// Has no operands, so two Breaks are always equal. Outside any Loop it has no effect, as
// run_passes carries on after it.
struct Break {
    static constexpr std::string_view keyword = scr_keywords::break_keyword;
    bool operator==(const Break&) const = default;
};
struct Random {
    static constexpr std::string_view keyword = scr_keywords::random_keyword;
    std::string var;
    // The bounds are kept as given; the type does not put them in order.
    double min = 0;
    double max = 0;
    bool operator==(const Random&) const = default;
};
// An operand of Ocr and not a statement: it has no keyword and no place in the variant. The
// position is signed and the size unsigned, so a region can start at negative coordinates but
// cannot have a negative extent.
struct OcrRegion {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    bool operator==(const OcrRegion&) const = default;
};
struct Ocr {
    static constexpr std::string_view keyword = scr_keywords::ocr_keyword;
    std::string var;
    // None means that no region was given, which differs from a region of size 0 by 0.
    std::optional<OcrRegion> region;
    bool operator==(const Ocr&) const = default;
};
struct Notify {
    static constexpr std::string_view keyword = scr_keywords::notify_keyword;
    std::string text;
    bool operator==(const Notify&) const = default;
};
struct ReadFile {
    static constexpr std::string_view keyword = scr_keywords::read_file_keyword;
    std::string path;
    std::string var;
    bool operator==(const ReadFile&) const = default;
};
struct WriteFile {
    static constexpr std::string_view keyword = scr_keywords::write_file_keyword;
    std::string path;
    std::string content_var;
    bool operator==(const WriteFile&) const = default;
};
struct Prompt {
    static constexpr std::string_view keyword = scr_keywords::prompt_keyword;
    std::string text;
    std::string var;
    bool operator==(const Prompt&) const = default;
};
struct WinWait {
    static constexpr std::string_view keyword = scr_keywords::win_wait_keyword;
    std::string title;
    // Ten seconds, twice the default of WaitImage and WaitColor.
    std::uint64_t timeout_ms = 10000;
    bool operator==(const WinWait&) const = default;
};
struct StrLen {
    static constexpr std::string_view keyword = scr_keywords::str_len_keyword;
    std::string var;
    std::string result_var;
    bool operator==(const StrLen&) const = default;
};
struct StrContains {
    static constexpr std::string_view keyword = scr_keywords::str_contains_keyword;
    std::string var;
    std::string search;
    std::string result_var;
    bool operator==(const StrContains&) const = default;
};
// Has no result_var, unlike StrLen and StrContains: var is the one variable it names.
struct StrReplace {
    static constexpr std::string_view keyword = scr_keywords::str_replace_keyword;
    std::string var;
    std::string search;
    std::string replacement;
    bool operator==(const StrReplace&) const = default;
};
struct WaitColor {
    static constexpr std::string_view keyword = scr_keywords::wait_color_keyword;
    std::int32_t x = 0;
    std::int32_t y = 0;
    // One byte per channel, 0 to 255, the same form in which pixel_colour returns a pixel.
    std::uint8_t r = 0;
    std::uint8_t g = 0;
    std::uint8_t b = 0;
    std::uint64_t timeout_ms = 5000;
    bool operator==(const WaitColor&) const = default;
};
// The three names come before the position here, while WaitColor starts with x and y; this matters
// when either is built from a braced list.
struct GetColor {
    static constexpr std::string_view keyword = scr_keywords::get_color_keyword;
    std::string r_var;
    std::string g_var;
    std::string b_var;
    std::int32_t x = 0;
    std::int32_t y = 0;
    bool operator==(const GetColor&) const = default;
};
struct Try {
    static constexpr std::string_view keyword = scr_keywords::try_keyword;
    StatementList body;
    // None when the error text is not to be kept in a variable; catch_body is separate from this
    // and may be filled either way.
    std::optional<std::string> catch_var;
    StatementList catch_body;
    bool operator==(const Try&) const = default;
};
struct Error {
    static constexpr std::string_view keyword = scr_keywords::error_keyword;
    std::string text;
    bool operator==(const Error&) const = default;
};

}  // namespace statement

using ScriptCommandVariant = std::variant<
    statement::Wait, statement::Key, statement::KeyDown, statement::KeyUp, statement::Type,
    statement::MouseMove, statement::Click, statement::MouseDown, statement::MouseUp,
    statement::Scroll, statement::Loop, statement::Set, statement::Add, statement::Sub,
    statement::Mul, statement::Div, statement::If, statement::ClipSet, statement::ClipGet,
    statement::TypeVar, statement::WinFocus, statement::WinMinimize, statement::WinMaximize,
    statement::WinRestore, statement::WinClose, statement::Call, statement::Play,
    statement::FindImage, statement::WaitImage, statement::MouseMoveVar, statement::HttpGet,
    statement::HttpPost, statement::Print, statement::Break, statement::Random, statement::Ocr,
    statement::Notify, statement::ReadFile, statement::WriteFile, statement::Prompt,
    statement::WinWait, statement::StrLen, statement::StrContains, statement::StrReplace,
    statement::WaitColor, statement::GetColor, statement::Try, statement::Error>;

// Kinds run from 0 to 47. A new type needs this count raised, and belongs after Error so that the
// existing numbers stay as they are.
static_assert(std::variant_size_v<ScriptCommandVariant> == 48);
// The kind numbers are fixed: a few anchors keep the order from drifting.
static_assert(std::is_same_v<std::variant_alternative_t<0, ScriptCommandVariant>, statement::Wait>);
// A type inserted anywhere before Loop would move it to 11 and stop the build here.
static_assert(
    std::is_same_v<std::variant_alternative_t<10, ScriptCommandVariant>, statement::Loop>);
static_assert(std::is_same_v<std::variant_alternative_t<16, ScriptCommandVariant>, statement::If>);
static_assert(
    std::is_same_v<std::variant_alternative_t<33, ScriptCommandVariant>, statement::Break>);
static_assert(std::is_same_v<std::variant_alternative_t<46, ScriptCommandVariant>, statement::Try>);
static_assert(
    std::is_same_v<std::variant_alternative_t<47, ScriptCommandVariant>, statement::Error>);

// The keywords in kind order, as each statement type states its own.
inline constexpr auto statement_keywords = []<std::size_t... Kind>(std::index_sequence<Kind...>) {
    // Expands to one element for each index, so the array grows with the variant and element 10 is
    // Loop's keyword.
    return std::array<std::string_view, sizeof...(Kind)>{
        std::variant_alternative_t<Kind, ScriptCommandVariant>::keyword...};
}
(std::make_index_sequence<std::variant_size_v<ScriptCommandVariant>>{});

constexpr bool keywords_are_distinct() {
    for (std::size_t first = 0; first < statement_keywords.size(); ++first) {
        // Starting after first compares each pair once and no keyword with itself: 1128 pairs for
        // 48 keywords, all at compile time.
        for (std::size_t second = first + 1; second < statement_keywords.size(); ++second) {
            if (statement_keywords[first] == statement_keywords[second]) return false;
        }
    }
    return true;
}
// A keyword shared by two types would no longer tell which statement is meant, so it stops the
// build.
static_assert(keywords_are_distinct());

// A statement is its variant; std::visit, std::get_if and holds_alternative work on it
// directly.
struct ScriptCommand : ScriptCommandVariant {
    using ScriptCommandVariant::ScriptCommandVariant;
    using ScriptCommandVariant::operator=;

    // Gives the base type to the comparison below, which then uses std::variant's own operator==
    // and not this struct's again. That one compares the index first and then the values, going
    // down into nested bodies.
    const ScriptCommandVariant& as_variant() const { return *this; }
    bool operator==(const ScriptCommand& other) const { return as_variant() == other.as_variant(); }
};

}  // namespace dovrenik
