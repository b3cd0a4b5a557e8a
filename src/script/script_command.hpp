#pragma once
// The parsed form of a script: one ScriptCommand per statement line, LOOP, IF and TRY
// holding statement lists of their own. The variant order is the keyword order and is
// part of the contract (the index is the statement's kind number).

#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>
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
    std::uint64_t ms = 0;
    bool operator==(const Wait&) const = default;
};
struct Key {
    InputKey key = InputKey::Unidentified;
    bool operator==(const Key&) const = default;
};
struct KeyDown {
    InputKey key = InputKey::Unidentified;
    bool operator==(const KeyDown&) const = default;
};
struct KeyUp {
    InputKey key = InputKey::Unidentified;
    bool operator==(const KeyUp&) const = default;
};
struct Type {
    std::string text;
    bool operator==(const Type&) const = default;
};
struct MouseMove {
    double x = 0;
    double y = 0;
    bool operator==(const MouseMove&) const = default;
};
struct Click {
    MouseButton button = MouseButton::Left;
    bool double_click = false;
    bool operator==(const Click&) const = default;
};
struct MouseDown {
    MouseButton button = MouseButton::Left;
    bool operator==(const MouseDown&) const = default;
};
struct MouseUp {
    MouseButton button = MouseButton::Left;
    bool operator==(const MouseUp&) const = default;
};
// Wheel amounts, right and up positive.
struct Scroll {
    std::int64_t dx = 0;
    std::int64_t dy = 0;
    bool operator==(const Scroll&) const = default;
};
// count 0 repeats until BREAK or stop.
struct Loop {
    std::uint32_t count = 0;
    StatementList body;
    bool operator==(const Loop&) const = default;
};
struct Set {
    std::string var;
    double value = 0;
    bool operator==(const Set&) const = default;
};
struct Add {
    std::string var;
    double value = 0;
    bool operator==(const Add&) const = default;
};
struct Sub {
    std::string var;
    double value = 0;
    bool operator==(const Sub&) const = default;
};
struct Mul {
    std::string var;
    double value = 0;
    bool operator==(const Mul&) const = default;
};
struct Div {
    std::string var;
    double value = 0;
    bool operator==(const Div&) const = default;
};
struct If {
    std::string var;
    CompareOp op = CompareOp::Equal;
    double value = 0;
    StatementList then_body;
    StatementList else_body;
    bool operator==(const If&) const = default;
};
struct ClipSet {
    std::string text;
    bool operator==(const ClipSet&) const = default;
};
struct ClipGet {
    std::string var;
    bool operator==(const ClipGet&) const = default;
};
struct TypeVar {
    std::string var;
    bool operator==(const TypeVar&) const = default;
};
struct WinFocus {
    std::string title;
    bool operator==(const WinFocus&) const = default;
};
struct WinMinimize {
    std::string title;
    bool operator==(const WinMinimize&) const = default;
};
struct WinMaximize {
    std::string title;
    bool operator==(const WinMaximize&) const = default;
};
struct WinRestore {
    std::string title;
    bool operator==(const WinRestore&) const = default;
};
struct WinClose {
    std::string title;
    bool operator==(const WinClose&) const = default;
};
struct Call {
    std::string name;
    bool operator==(const Call&) const = default;
};
struct Play {
    std::string name;
    bool operator==(const Play&) const = default;
};
// The threshold stays text: it is read as a number or as a numeric variable's name.
struct FindImage {
    std::string image;
    std::string x_var;
    std::string y_var;
    std::optional<std::string> threshold;
    bool operator==(const FindImage&) const = default;
};
struct WaitImage {
    std::string image;
    std::string x_var;
    std::string y_var;
    std::uint64_t timeout_ms = 5000;
    std::optional<std::string> threshold;
    bool operator==(const WaitImage&) const = default;
};
struct MouseMoveVar {
    std::string x_var;
    std::string y_var;
    bool operator==(const MouseMoveVar&) const = default;
};
struct HttpGet {
    std::string url;
    std::string result_var;
    bool operator==(const HttpGet&) const = default;
};
struct HttpPost {
    std::string url;
    std::string body_var;
    std::string result_var;
    bool operator==(const HttpPost&) const = default;
};
struct Print {
    std::string text;
    bool operator==(const Print&) const = default;
};
struct Break {
    bool operator==(const Break&) const = default;
};
struct Random {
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
    std::string var;
    std::optional<OcrRegion> region;
    bool operator==(const Ocr&) const = default;
};
struct Notify {
    std::string text;
    bool operator==(const Notify&) const = default;
};
struct ReadFile {
    std::string path;
    std::string var;
    bool operator==(const ReadFile&) const = default;
};
struct WriteFile {
    std::string path;
    std::string content_var;
    bool operator==(const WriteFile&) const = default;
};
struct Prompt {
    std::string text;
    std::string var;
    bool operator==(const Prompt&) const = default;
};
struct WinWait {
    std::string title;
    std::uint64_t timeout_ms = 10000;
    bool operator==(const WinWait&) const = default;
};
struct StrLen {
    std::string var;
    std::string result_var;
    bool operator==(const StrLen&) const = default;
};
struct StrContains {
    std::string var;
    std::string search;
    std::string result_var;
    bool operator==(const StrContains&) const = default;
};
struct StrReplace {
    std::string var;
    std::string search;
    std::string replacement;
    bool operator==(const StrReplace&) const = default;
};
struct WaitColor {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::uint8_t r = 0;
    std::uint8_t g = 0;
    std::uint8_t b = 0;
    std::uint64_t timeout_ms = 5000;
    bool operator==(const WaitColor&) const = default;
};
struct GetColor {
    std::string r_var;
    std::string g_var;
    std::string b_var;
    std::int32_t x = 0;
    std::int32_t y = 0;
    bool operator==(const GetColor&) const = default;
};
struct Try {
    StatementList body;
    std::optional<std::string> catch_var;
    StatementList catch_body;
    bool operator==(const Try&) const = default;
};
struct Error {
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

// A statement is its variant; std::visit, std::get_if and holds_alternative work on it
// directly.
struct ScriptCommand : ScriptCommandVariant {
    using ScriptCommandVariant::ScriptCommandVariant;
    using ScriptCommandVariant::operator=;

    const ScriptCommandVariant& as_variant() const { return *this; }
    bool operator==(const ScriptCommand& other) const { return as_variant() == other.as_variant(); }
};

}  // namespace dovrenik
