#pragma once
// The parsed form of a script: one ScriptCommand per statement line, LOOP, IF and TRY
// holding statement lists of their own. Each statement type carries its keyword: the
// parser's rules and the executor's names are derived from it, and the build checks it
// against the language description (contract/scr_keywords.json), which the page's lists
// come from. The variant order is part of the contract (the index is the statement's kind
// number).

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
#include "storage/schema.hpp"

namespace dovrenik {

struct ScriptCommand;
using StatementList = std::vector<ScriptCommand>;

enum class CompareOp { Greater, Less, GreaterEqual, LessEqual, Equal, NotEqual };

namespace statement {

struct Wait {
    static constexpr std::string_view keyword = "WAIT";
    std::uint64_t ms = 0;
    bool operator==(const Wait&) const = default;
};
struct Key {
    static constexpr std::string_view keyword = "KEY";
    InputKey key = InputKey::Unidentified;
    bool operator==(const Key&) const = default;
};
struct KeyDown {
    static constexpr std::string_view keyword = "KEY_DOWN";
    InputKey key = InputKey::Unidentified;
    bool operator==(const KeyDown&) const = default;
};
struct KeyUp {
    static constexpr std::string_view keyword = "KEY_UP";
    InputKey key = InputKey::Unidentified;
    bool operator==(const KeyUp&) const = default;
};
struct Type {
    static constexpr std::string_view keyword = "TYPE";
    std::string text;
    bool operator==(const Type&) const = default;
};
struct MouseMove {
    static constexpr std::string_view keyword = "MOUSE_MOVE";
    double x = 0;
    double y = 0;
    bool operator==(const MouseMove&) const = default;
};
struct Click {
    static constexpr std::string_view keyword = "CLICK";
    MouseButton button = MouseButton::Left;
    bool double_click = false;
    bool operator==(const Click&) const = default;
};
struct MouseDown {
    static constexpr std::string_view keyword = "MOUSE_DOWN";
    MouseButton button = MouseButton::Left;
    bool operator==(const MouseDown&) const = default;
};
struct MouseUp {
    static constexpr std::string_view keyword = "MOUSE_UP";
    MouseButton button = MouseButton::Left;
    bool operator==(const MouseUp&) const = default;
};
// Wheel amounts, right and up positive.
struct Scroll {
    static constexpr std::string_view keyword = "SCROLL";
    std::int64_t dx = 0;
    std::int64_t dy = 0;
    bool operator==(const Scroll&) const = default;
};
// count 0 repeats until BREAK or stop.
struct Loop {
    static constexpr std::string_view keyword = "LOOP";
    std::uint32_t count = 0;
    StatementList body;
    bool operator==(const Loop&) const = default;
};
struct Set {
    static constexpr std::string_view keyword = "SET";
    std::string var;
    double value = 0;
    bool operator==(const Set&) const = default;
};
struct Add {
    static constexpr std::string_view keyword = "ADD";
    std::string var;
    double value = 0;
    bool operator==(const Add&) const = default;
};
struct Sub {
    static constexpr std::string_view keyword = "SUB";
    std::string var;
    double value = 0;
    bool operator==(const Sub&) const = default;
};
struct Mul {
    static constexpr std::string_view keyword = "MUL";
    std::string var;
    double value = 0;
    bool operator==(const Mul&) const = default;
};
struct Div {
    static constexpr std::string_view keyword = "DIV";
    std::string var;
    double value = 0;
    bool operator==(const Div&) const = default;
};
struct If {
    static constexpr std::string_view keyword = "IF";
    std::string var;
    CompareOp op = CompareOp::Equal;
    double value = 0;
    StatementList then_body;
    StatementList else_body;
    bool operator==(const If&) const = default;
};
struct ClipSet {
    static constexpr std::string_view keyword = "CLIP_SET";
    std::string text;
    bool operator==(const ClipSet&) const = default;
};
struct ClipGet {
    static constexpr std::string_view keyword = "CLIP_GET";
    std::string var;
    bool operator==(const ClipGet&) const = default;
};
struct TypeVar {
    static constexpr std::string_view keyword = "TYPE_VAR";
    std::string var;
    bool operator==(const TypeVar&) const = default;
};
struct WinFocus {
    static constexpr std::string_view keyword = "WIN_FOCUS";
    std::string title;
    bool operator==(const WinFocus&) const = default;
};
struct WinMinimize {
    static constexpr std::string_view keyword = "WIN_MINIMIZE";
    std::string title;
    bool operator==(const WinMinimize&) const = default;
};
struct WinMaximize {
    static constexpr std::string_view keyword = "WIN_MAXIMIZE";
    std::string title;
    bool operator==(const WinMaximize&) const = default;
};
struct WinRestore {
    static constexpr std::string_view keyword = "WIN_RESTORE";
    std::string title;
    bool operator==(const WinRestore&) const = default;
};
struct WinClose {
    static constexpr std::string_view keyword = "WIN_CLOSE";
    std::string title;
    bool operator==(const WinClose&) const = default;
};
struct Call {
    static constexpr std::string_view keyword = "CALL";
    std::string name;
    bool operator==(const Call&) const = default;
};
struct Play {
    static constexpr std::string_view keyword = "PLAY";
    std::string name;
    bool operator==(const Play&) const = default;
};
// The threshold stays text: it is read as a number or as a numeric variable's name.
struct FindImage {
    static constexpr std::string_view keyword = "FIND_IMAGE";
    std::string image;
    std::string x_var;
    std::string y_var;
    std::optional<std::string> threshold;
    bool operator==(const FindImage&) const = default;
};
struct WaitImage {
    static constexpr std::string_view keyword = "WAIT_IMAGE";
    std::string image;
    std::string x_var;
    std::string y_var;
    std::uint64_t timeout_ms = 5000;
    std::optional<std::string> threshold;
    bool operator==(const WaitImage&) const = default;
};
struct MouseMoveVar {
    static constexpr std::string_view keyword = "MOUSE_MOVE_VAR";
    std::string x_var;
    std::string y_var;
    bool operator==(const MouseMoveVar&) const = default;
};
struct HttpGet {
    static constexpr std::string_view keyword = "HTTP_GET";
    std::string url;
    std::string result_var;
    bool operator==(const HttpGet&) const = default;
};
struct HttpPost {
    static constexpr std::string_view keyword = "HTTP_POST";
    std::string url;
    std::string body_var;
    std::string result_var;
    bool operator==(const HttpPost&) const = default;
};
struct Print {
    static constexpr std::string_view keyword = "PRINT";
    std::string text;
    bool operator==(const Print&) const = default;
};
struct Break {
    static constexpr std::string_view keyword = "BREAK";
    bool operator==(const Break&) const = default;
};
struct Random {
    static constexpr std::string_view keyword = "RANDOM";
    std::string var;
    double min = 0;
    double max = 0;
    bool operator==(const Random&) const = default;
};
struct OcrRegion {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    bool operator==(const OcrRegion&) const = default;
};
struct Ocr {
    static constexpr std::string_view keyword = "OCR";
    std::string var;
    std::optional<OcrRegion> region;
    bool operator==(const Ocr&) const = default;
};
struct Notify {
    static constexpr std::string_view keyword = "NOTIFY";
    std::string text;
    bool operator==(const Notify&) const = default;
};
struct ReadFile {
    static constexpr std::string_view keyword = "READ_FILE";
    std::string path;
    std::string var;
    bool operator==(const ReadFile&) const = default;
};
struct WriteFile {
    static constexpr std::string_view keyword = "WRITE_FILE";
    std::string path;
    std::string content_var;
    bool operator==(const WriteFile&) const = default;
};
struct Prompt {
    static constexpr std::string_view keyword = "PROMPT";
    std::string text;
    std::string var;
    bool operator==(const Prompt&) const = default;
};
struct WinWait {
    static constexpr std::string_view keyword = "WIN_WAIT";
    std::string title;
    std::uint64_t timeout_ms = 10000;
    bool operator==(const WinWait&) const = default;
};
struct StrLen {
    static constexpr std::string_view keyword = "STR_LEN";
    std::string var;
    std::string result_var;
    bool operator==(const StrLen&) const = default;
};
struct StrContains {
    static constexpr std::string_view keyword = "STR_CONTAINS";
    std::string var;
    std::string search;
    std::string result_var;
    bool operator==(const StrContains&) const = default;
};
struct StrReplace {
    static constexpr std::string_view keyword = "STR_REPLACE";
    std::string var;
    std::string search;
    std::string replacement;
    bool operator==(const StrReplace&) const = default;
};
struct WaitColor {
    static constexpr std::string_view keyword = "WAIT_COLOR";
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::uint8_t r = 0;
    std::uint8_t g = 0;
    std::uint8_t b = 0;
    std::uint64_t timeout_ms = 5000;
    bool operator==(const WaitColor&) const = default;
};
struct GetColor {
    static constexpr std::string_view keyword = "GET_COLOR";
    std::string r_var;
    std::string g_var;
    std::string b_var;
    std::int32_t x = 0;
    std::int32_t y = 0;
    bool operator==(const GetColor&) const = default;
};
struct Try {
    static constexpr std::string_view keyword = "TRY";
    StatementList body;
    std::optional<std::string> catch_var;
    StatementList catch_body;
    bool operator==(const Try&) const = default;
};
struct Error {
    static constexpr std::string_view keyword = "ERROR";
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

static_assert(std::variant_size_v<ScriptCommandVariant> == 48);
// The kind numbers are fixed: a few anchors keep the order from drifting.
static_assert(std::is_same_v<std::variant_alternative_t<0, ScriptCommandVariant>, statement::Wait>);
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
    return std::array<std::string_view, sizeof...(Kind)>{
        std::variant_alternative_t<Kind, ScriptCommandVariant>::keyword...};
}
(std::make_index_sequence<std::variant_size_v<ScriptCommandVariant>>{});

constexpr bool keywords_are_distinct() {
    for (std::size_t first = 0; first < statement_keywords.size(); ++first) {
        for (std::size_t second = first + 1; second < statement_keywords.size(); ++second) {
            if (statement_keywords[first] == statement_keywords[second]) return false;
        }
    }
    return true;
}
static_assert(keywords_are_distinct());

// A statement is its variant; std::visit, std::get_if and holds_alternative work on it
// directly.
struct ScriptCommand : ScriptCommandVariant {
    using ScriptCommandVariant::ScriptCommandVariant;
    using ScriptCommandVariant::operator=;

    const ScriptCommandVariant& as_variant() const { return *this; }
    bool operator==(const ScriptCommand& other) const { return as_variant() == other.as_variant(); }
};

}  // namespace dovrenik
