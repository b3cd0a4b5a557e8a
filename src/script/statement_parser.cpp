/*
 * Turns one non-block statement, already split into keyword and rest, into a typed
 * `ScriptCommand`. `parse_single` looks the keyword up in a table that is sorted at compile time
 * and calls the rule found there, which is a `parse` overload chosen by the statement type. Rules
 * read their arguments from the `Line` they are given, and a rejected line yields an empty
 * optional while its message goes into the caller's error list. The table is built from the
 * alternatives of the command variant, so a new statement needs a `keyword` and a `parse` overload
 * but no manual registration. Static assertions stop the build when the variant, the keyword list
 * and the rules drift apart.
 */
#include "script/statement_parser.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include <fmt/format.h>

#include "common/ascii.hpp"
#include "common/text.hpp"
#include "script/key_names.hpp"
#include "script/number_reader.hpp"
#include "script/scr_keywords.hpp"
#include "script/script_text.hpp"

namespace dovrenik {
namespace {

using number_reader::read_decimal;
using number_reader::read_i32;
using number_reader::read_i64;
using number_reader::read_u32;
using number_reader::read_u64;
using number_reader::read_u8;
using script_text::tokens;
using Tokens = std::vector<std::string_view>;

// What one statement rule sees. `fail` records the line's single error.
struct Line {
    // The table's own spelling of the keyword, used in messages that several statements share.
    std::string_view keyword;
    std::string_view rest;
    std::uint64_t number;
    // A reference, so the const `fail` can still append to the caller's list.
    ParseErrors& errors;

    // Returns `nullopt` so that a rule or helper can write `return line.fail(...)` whatever its
    // optional holds. Call it once per rejected line and return at once, or the line reports
    // twice.
    std::nullopt_t fail(std::string message) const {
        errors.push_back({number, std::move(message)});
        return std::nullopt;
    }
};

using Parsed = std::optional<ScriptCommand>;
using Rule = Parsed (*)(const Line&);
// Selects the rule of one statement type among the overloads of `parse`.
template <typename Statement>
struct For {};

// The bound itself is allowed: 32768 and -32768 pass, 32768.5 does not.
constexpr double screen_limit = 32768.0;
constexpr std::uint64_t default_image_timeout_ms = 5000;
constexpr std::uint64_t default_color_timeout_ms = 5000;
constexpr std::uint64_t default_window_timeout_ms = 10000;

// --- requirement messages -------------------------------------------------------------

constexpr const char* type_required = "TYPE にはテキストが必要です (例: TYPE Hello)";
constexpr const char* type_var_required = "TYPE_VAR には変数名が必要です (例: TYPE_VAR text)";
constexpr const char* mouse_move_required =
    "MOUSE_MOVE には x y が必要です (例: MOUSE_MOVE 300 400)";
constexpr const char* scroll_required = "SCROLL には方向と量が必要です (例: SCROLL UP 3)";
constexpr const char* play_required = "PLAY にはマクロ名が必要です (例: PLAY マイマクロ)";
constexpr const char* find_image_required =
    "FIND_IMAGE には「画像名 x変数 y変数 [閾値]」が必要です (例: FIND_IMAGE ok_btn bx by)";
constexpr const char* wait_image_required =
    "WAIT_IMAGE には「画像名 x変数 y変数 [タイムアウトms] [閾値]」が必要です (例: WAIT_IMAGE "
    "ok_btn bx by 5000)";
constexpr const char* mouse_move_var_required =
    "MOUSE_MOVE_VAR には「x変数 y変数」が必要です (例: MOUSE_MOVE_VAR bx by)";
constexpr const char* wait_color_required =
    "WAIT_COLOR には「x y r g b [タイムアウトms]」が必要です (例: WAIT_COLOR 100 200 255 0 0 "
    "5000)";
constexpr const char* get_color_required =
    "GET_COLOR には「r変数 g変数 b変数 x y」が必要です (例: GET_COLOR cr cg cb 100 200)";
constexpr const char* ocr_required =
    "OCR には結果変数が必要です (例: OCR text, OCR text 0 0 800 600)";
constexpr const char* win_wait_required =
    "WIN_WAIT にはウィンドウタイトルが必要です (例: WIN_WAIT Notepad, WIN_WAIT Chrome 5000)";
constexpr const char* clip_set_required = "CLIP_SET にはテキストが必要です (例: CLIP_SET Hello)";
constexpr const char* clip_get_required = "CLIP_GET には変数名が必要です (例: CLIP_GET text)";
constexpr const char* notify_required = "NOTIFY にはテキストが必要です (例: NOTIFY 処理完了)";
constexpr const char* prompt_required =
    "PROMPT には「プロンプトテキスト 結果変数」が必要です (例: PROMPT 名前を入力してください "
    "name)";
constexpr const char* http_get_required =
    "HTTP_GET には「URL 結果変数」が必要です (例: HTTP_GET https://example.com/api result)";
constexpr const char* http_post_required =
    "HTTP_POST には「URL ボディ変数 結果変数」が必要です (例: HTTP_POST "
    "https://example.com/api body result)";
constexpr const char* read_file_required =
    "READ_FILE には「パス 結果変数」が必要です (例: READ_FILE data.txt result)";
constexpr const char* write_file_required =
    "WRITE_FILE には「パス 内容変数」が必要です (例: WRITE_FILE out.txt content)";
constexpr const char* random_required =
    "RANDOM には「変数 最小値 最大値」が必要です (例: RANDOM x 1 10)";
constexpr const char* str_len_required =
    "STR_LEN には「文字列変数 数値結果変数」が必要です (例: STR_LEN text len)";
constexpr const char* str_contains_required =
    "STR_CONTAINS には「文字列変数 検索文字列 数値結果変数」が必要です (例: STR_CONTAINS text "
    "hello found)";
constexpr const char* str_replace_required =
    "STR_REPLACE には「文字列変数 検索文字列 置換文字列」が必要です (例: STR_REPLACE text hello "
    "world)";
constexpr const char* call_required = "CALL にはスクリプト名が必要です (例: CALL サブスクリプト)";
constexpr const char* error_required =
    "ERROR にはメッセージが必要です (例: ERROR 画像が見つかりません)";

// --- shared readers -------------------------------------------------------------------

std::string owned(std::string_view text) { return std::string(text); }

std::optional<std::string> optional_token(const Tokens& found, std::size_t index) {
    if (index < found.size()) return owned(found[index]);
    return std::nullopt;
}

// A missing or unreadable token gives the fallback instead of an error. The token still holds its
// position: in "WAIT_IMAGE ok bx by abc 0.9" the timeout becomes 5000 and "0.9" is still taken as
// the threshold.
std::uint64_t timeout_or(const Tokens& found, std::size_t index, std::uint64_t fallback) {
    if (index < found.size()) {
        if (auto value = read_u64(found[index])) return *value;
    }
    return fallback;
}

// Empty or LEFT, RIGHT, MIDDLE after upper-casing; `message` names the choices.
std::optional<MouseButton> button_from(std::string_view upper) {
    if (upper.empty() || upper == "LEFT") return MouseButton::Left;
    if (upper == "RIGHT") return MouseButton::Right;
    if (upper == "MIDDLE") return MouseButton::Middle;
    return std::nullopt;
}

// Matches the whole rest, not its first token, so "LEFT DOUBLE" is an unknown button here although
// CLICK accepts it. An empty rest means the left button.
std::optional<MouseButton> parse_button(const Line& line) {
    const std::string upper = text::to_upper(line.rest);
    const auto button = button_from(upper);
    if (!button) return line.fail(fmt::format("不明なボタン: '{}' (LEFT/RIGHT/MIDDLE)", upper));
    return button;
}

struct VarAssign {
    std::string var;
    double value;
};

// Demands exactly two tokens, so "SET x 1 2" is refused, not cut short. The error is recorded
// here, and callers must not add another.
std::optional<VarAssign> parse_var_assign(const Line& line) {
    const Tokens found = tokens(line.rest);
    if (found.size() != 2) {
        return line.fail(
            fmt::format("{0} には「変数名 数値」が必要です (例: {0} x 1)", line.keyword));
    }
    const auto value = read_decimal(found[1]);
    if (!value) {
        return line.fail(fmt::format("{} の値が数値ではありません: '{}'", line.keyword, found[1]));
    }
    return VarAssign{owned(found[0]), *value};
}

// Lets one `parse` template serve a closed set of statement types. The constraint also matters to
// `HasRule`: an unconstrained template would match every type and make the block statements look
// as if they had a rule.
template <typename Statement, typename... Kinds>
concept OneOf = (std::is_same_v<Statement, Kinds> || ...);

template <
    OneOf<statement::Set, statement::Add, statement::Sub, statement::Mul, statement::Div> Statement>
Parsed parse(const Line& line, For<Statement>) {
    auto assign = parse_var_assign(line);
    // `parse_var_assign` has already recorded the error, so this returns empty without calling
    // `fail`.
    if (!assign) return std::nullopt;
    return Statement{std::move(assign->var), assign->value};
}

// A statement whose only field is the whole rest, required to be non-empty.
template <typename Statement>
Parsed required_rest(const Line& line, const char* requirement) {
    // The rest is stored as written, not rebuilt from tokens, so "TYPE a  b" keeps both blanks.
    if (line.rest.empty()) return line.fail(requirement);
    return Statement{owned(line.rest)};
}

template <OneOf<statement::WinFocus, statement::WinMinimize, statement::WinMaximize,
                statement::WinRestore, statement::WinClose>
              Statement>
Parsed parse(const Line& line, For<Statement>) {
    // Kept apart from `required_rest` because the message is formatted with the keyword, which
    // differs among the five window statements. The title is the whole rest and may contain
    // blanks.
    if (line.rest.empty()) {
        return line.fail(
            fmt::format("{0} にはウィンドウタイトルが必要です (例: {0} Notepad)", line.keyword));
    }
    return Statement{owned(line.rest)};
}

template <OneOf<statement::Key, statement::KeyDown, statement::KeyUp> Statement>
Parsed parse(const Line& line, For<Statement>) {
    // `parse_key_name` receives the line number and the error list itself, so this rule adds no
    // message of its own.
    const auto key = parse_key_name(line.rest, line.number, line.errors);
    if (!key) return std::nullopt;
    return Statement{*key};
}

// --- input and timing -----------------------------------------------------------------

Parsed parse(const Line& line, For<statement::Wait>) {
    // Reads the whole rest as one number, so anything after the digits is part of what `read_u64`
    // must accept.
    const auto ms = read_u64(line.rest);
    if (!ms) {
        return line.fail(
            fmt::format("引数が無効です: '{}' (正しい形式: {})", line.rest, "WAIT <ミリ秒>"));
    }
    return statement::Wait{*ms};
}

Parsed parse(const Line& line, For<statement::Type>) {
    return required_rest<statement::Type>(line, type_required);
}

Parsed parse(const Line& line, For<statement::TypeVar>) {
    const Tokens found = tokens(line.rest);
    // Further tokens after the variable name are ignored.
    if (found.empty()) return line.fail(type_var_required);
    return statement::TypeVar{owned(found[0])};
}

Parsed parse(const Line& line, For<statement::MouseMove>) {
    const Tokens found = tokens(line.rest);
    // Stricter than most rules: a third token is an error, not ignored.
    if (found.size() != 2) return line.fail(mouse_move_required);
    const auto x = read_decimal(found[0]);
    if (!x) return line.fail(fmt::format("MOUSE_MOVE の x 座標が無効です: '{}'", found[0]));
    const auto y = read_decimal(found[1]);
    if (!y) return line.fail(fmt::format("MOUSE_MOVE の y 座標が無効です: '{}'", found[1]));
    // Written as comparisons that a NaN passes.
    if (std::fabs(*x) > screen_limit || std::fabs(*y) > screen_limit) {
        // One coordinate beyond the limit is enough: "300 40000" is refused, and the message shows
        // both values.
        return line.fail(
            fmt::format("MOUSE_MOVE の座標が実用範囲外です: ({}, {})。範囲: -32768 〜 32768",
                        number_reader::format_decimal(*x), number_reader::format_decimal(*y)));
    }
    return statement::MouseMove{*x, *y};
}

bool is_double_word(std::string_view token) { return ascii::equals_ignoring_case(token, "double"); }

// A bare CLICK is a single left click, "double" alone a double left click and "right double" a
// double right click. A second word other than "double" is ignored, so "right x" is a single right
// click.
Parsed parse(const Line& line, For<statement::Click>) {
    const Tokens found = tokens(line.rest);
    // Has to come before the button lookup, which does not know DOUBLE and would reject it.
    if (!found.empty() && is_double_word(found[0])) {
        return statement::Click{MouseButton::Left, true};
    }
    // With no token the empty string goes on to `button_from`, which maps it to the left button.
    const std::string upper = found.empty() ? std::string() : text::to_upper(found[0]);
    const auto button = button_from(upper);
    if (!button) {
        return line.fail(fmt::format("不明なボタン: '{}' (LEFT/RIGHT/MIDDLE/DOUBLE)", upper));
    }
    const bool double_click = found.size() >= 2 && is_double_word(found[1]);
    return statement::Click{*button, double_click};
}

Parsed parse(const Line& line, For<statement::MouseDown>) {
    const auto button = parse_button(line);
    if (!button) return std::nullopt;
    return statement::MouseDown{*button};
}

Parsed parse(const Line& line, For<statement::MouseUp>) {
    const auto button = parse_button(line);
    if (!button) return std::nullopt;
    return statement::MouseUp{*button};
}

// The negated amount of DOWN and LEFT; the one value without a negation saturates.
std::int64_t negated(std::int64_t amount) {
    // Negating the smallest 64-bit value overflows, which is undefined behaviour for signed
    // integers, so it becomes the largest value, one short of the exact result.
    if (amount == std::numeric_limits<std::int64_t>::min()) {
        return std::numeric_limits<std::int64_t>::max();
    }
    return -amount;
}

// The first field of `Scroll` is horizontal and the second vertical, with up and right positive:
// "UP 3" gives {0, 3}, "DOWN 3" gives {0, -3} and "LEFT 3" gives {-3, 0}. A negative amount
// reverses the direction, so "DOWN -3" equals "UP 3".
Parsed parse(const Line& line, For<statement::Scroll>) {
    const Tokens found = tokens(line.rest);
    if (found.size() < 2) return line.fail(scroll_required);
    // The amount is checked before the direction, so a line with both wrong reports the amount.
    const auto amount = read_i64(found[1]);
    if (!amount) return line.fail(fmt::format("SCROLL の量が無効: '{}'", found[1]));
    const std::string direction = text::to_upper(found[0]);
    if (direction == "UP") return statement::Scroll{0, *amount};
    if (direction == "DOWN") return statement::Scroll{0, negated(*amount)};
    if (direction == "LEFT") return statement::Scroll{negated(*amount), 0};
    if (direction == "RIGHT") return statement::Scroll{*amount, 0};
    return line.fail(fmt::format("不明なスクロール方向: '{}' (UP/DOWN/LEFT/RIGHT)", direction));
}

Parsed parse(const Line& line, For<statement::Play>) {
    return required_rest<statement::Play>(line, play_required);
}

// --- screen ---------------------------------------------------------------------------

Parsed parse(const Line& line, For<statement::FindImage>) {
    const Tokens found = tokens(line.rest);
    if (found.size() < 3) return line.fail(find_image_required);
    // The optional threshold is kept as text and not checked here, so an unreadable one does not
    // fail the parse.
    return statement::FindImage{owned(found[0]), owned(found[1]), owned(found[2]),
                                optional_token(found, 3)};
}

Parsed parse(const Line& line, For<statement::WaitImage>) {
    const Tokens found = tokens(line.rest);
    if (found.size() < 3) return line.fail(wait_image_required);
    // The optional arguments are positional: a threshold is read from the fifth token, so a script
    // that gives one must give a timeout before it.
    return statement::WaitImage{owned(found[0]), owned(found[1]), owned(found[2]),
                                timeout_or(found, 3, default_image_timeout_ms),
                                optional_token(found, 4)};
}

Parsed parse(const Line& line, For<statement::MouseMoveVar>) {
    const Tokens found = tokens(line.rest);
    if (found.size() < 2) return line.fail(mouse_move_var_required);
    return statement::MouseMoveVar{owned(found[0]), owned(found[1])};
}

Parsed parse(const Line& line, For<statement::WaitColor>) {
    const Tokens found = tokens(line.rest);
    if (found.size() < 5) return line.fail(wait_color_required);
    // The position is signed, so negative coordinates can be read, while the colour parts must fit
    // 0 to 255. Tokens are read from left to right and the first bad one ends the line, which
    // keeps it to a single error.
    std::array<std::int32_t, 2> position{};
    for (std::size_t index = 0; index < 2; ++index) {
        const auto value = read_i32(found[index]);
        if (!value) return line.fail(fmt::format("WAIT_COLOR の引数が無効: '{}'", found[index]));
        position[index] = *value;
    }
    std::array<std::uint8_t, 3> color{};
    for (std::size_t index = 0; index < 3; ++index) {
        // The colour follows the two coordinates, hence the offset of 2: red is token 2, green
        // token 3 and blue token 4.
        const auto value = read_u8(found[2 + index]);
        if (!value) {
            return line.fail(
                fmt::format("WAIT_COLOR の色値が無効 (0-255): '{}'", found[2 + index]));
        }
        color[index] = *value;
    }
    return statement::WaitColor{position[0], position[1],
                                color[0],    color[1],
                                color[2],    timeout_or(found, 5, default_color_timeout_ms)};
}

Parsed parse(const Line& line, For<statement::GetColor>) {
    const Tokens found = tokens(line.rest);
    if (found.size() < 5) return line.fail(get_color_required);
    // The three result variables come first and the position last, the reverse of WAIT_COLOR,
    // where the position leads.
    const auto x = read_i32(found[3]);
    if (!x) return line.fail(fmt::format("GET_COLOR の x 座標が無効: '{}'", found[3]));
    const auto y = read_i32(found[4]);
    if (!y) return line.fail(fmt::format("GET_COLOR の y 座標が無効: '{}'", found[4]));
    return statement::GetColor{owned(found[0]), owned(found[1]), owned(found[2]), *x, *y};
}

Parsed parse(const Line& line, For<statement::Ocr>) {
    const Tokens found = tokens(line.rest);
    if (found.empty()) return line.fail(ocr_required);
    statement::Ocr ocr{owned(found[0]), std::nullopt};
    // A region needs all four numbers. With fewer than five tokens the region stays unset and the
    // extra ones are not examined: "OCR text 0 0 800" parses the same as "OCR text".
    if (found.size() >= 5) {
        const auto x = read_i32(found[1]);
        if (!x) return line.fail(fmt::format("OCR の x 座標が無効: '{}'", found[1]));
        const auto y = read_i32(found[2]);
        if (!y) return line.fail(fmt::format("OCR の y 座標が無効: '{}'", found[2]));
        // Width and height are read as unsigned, unlike x and y, so a negative size is an error
        // while a negative origin can be read.
        const auto width = read_u32(found[3]);
        if (!width) return line.fail(fmt::format("OCR の幅が無効: '{}'", found[3]));
        const auto height = read_u32(found[4]);
        if (!height) return line.fail(fmt::format("OCR の高さが無効: '{}'", found[4]));
        ocr.region = statement::OcrRegion{*x, *y, *width, *height};
    }
    return ocr;
}

// --- windows, desktop, network, files -------------------------------------------------

Parsed parse(const Line& line, For<statement::WinWait>) {
    const Tokens found = tokens(line.rest);
    if (found.empty()) return line.fail(win_wait_required);
    // The last token is a timeout when a title precedes it and it reads as a non-zero number.
    // "Chrome 5000" waits 5000 for "Chrome"; "2048" alone is a title; "Chrome 0" is the title
    // "Chrome 0" with the default timeout.
    if (found.size() >= 2) {
        const auto timeout = read_u64(found.back());
        if (timeout && *timeout != 0) {
            // Rebuilding the title from tokens turns each run of whitespace into a single blank,
            // so a title with a double blank is not kept exactly.
            return statement::WinWait{script_text::join_with_blanks(found, 0, found.size() - 1),
                                      *timeout};
        }
    }
    return statement::WinWait{script_text::join_with_blanks(found, 0, found.size()),
                              default_window_timeout_ms};
}

Parsed parse(const Line& line, For<statement::ClipSet>) {
    return required_rest<statement::ClipSet>(line, clip_set_required);
}

Parsed parse(const Line& line, For<statement::ClipGet>) {
    const Tokens found = tokens(line.rest);
    if (found.empty()) return line.fail(clip_get_required);
    return statement::ClipGet{owned(found[0])};
}

Parsed parse(const Line& line, For<statement::Notify>) {
    return required_rest<statement::Notify>(line, notify_required);
}

Parsed parse(const Line& line, For<statement::Prompt>) {
    const Tokens found = tokens(line.rest);
    if (found.size() < 2) return line.fail(prompt_required);
    // The last token is the variable and everything before it the prompt, so the text needs no
    // quoting: "Your name n" shows "Your name" and stores into `n`. Runs of whitespace in the text
    // shrink to one blank.
    return statement::Prompt{script_text::join_with_blanks(found, 0, found.size() - 1),
                             owned(found.back())};
}

Parsed parse(const Line& line, For<statement::HttpGet>) {
    const Tokens found = tokens(line.rest);
    // Tokens past the second are ignored.
    if (found.size() < 2) return line.fail(http_get_required);
    return statement::HttpGet{owned(found[0]), owned(found[1])};
}

Parsed parse(const Line& line, For<statement::HttpPost>) {
    const Tokens found = tokens(line.rest);
    if (found.size() < 3) return line.fail(http_post_required);
    return statement::HttpPost{owned(found[0]), owned(found[1]), owned(found[2])};
}

Parsed parse(const Line& line, For<statement::ReadFile>) {
    // The path ends at the first whitespace character, so it cannot contain blanks; the trimmed
    // remainder, inner blanks included, is the variable name.
    const auto parts = script_text::split_parts(line.rest, 2);
    // The emptiness test covers a rest that ends in whitespace: "data.txt " splits into two parts,
    // the second of them empty.
    if (parts.size() < 2 || parts[1].empty()) return line.fail(read_file_required);
    return statement::ReadFile{owned(parts[0]), owned(parts[1])};
}

Parsed parse(const Line& line, For<statement::WriteFile>) {
    const auto parts = script_text::split_parts(line.rest, 2);
    if (parts.size() < 2 || parts[1].empty()) return line.fail(write_file_required);
    return statement::WriteFile{owned(parts[0]), owned(parts[1])};
}

// --- variables, text, flow ------------------------------------------------------------

Parsed parse(const Line& line, For<statement::Random>) {
    const Tokens found = tokens(line.rest);
    if (found.size() < 3) return line.fail(random_required);
    const auto min = read_decimal(found[1]);
    if (!min) return line.fail(fmt::format("RANDOM の最小値が無効: '{}'", found[1]));
    const auto max = read_decimal(found[2]);
    if (!max) return line.fail(fmt::format("RANDOM の最大値が無効: '{}'", found[2]));
    // Equal bounds are allowed, so "RANDOM x 5 5" is valid. Refusing a reversed pair here reports
    // it when the script is parsed, not when the statement runs.
    if (*min > *max) {
        return line.fail(fmt::format("RANDOM の最小値 ({}) が最大値 ({}) を超えています",
                                     number_reader::format_decimal(*min),
                                     number_reader::format_decimal(*max)));
    }
    return statement::Random{owned(found[0]), *min, *max};
}

Parsed parse(const Line& line, For<statement::StrLen>) {
    const Tokens found = tokens(line.rest);
    if (found.size() < 2) return line.fail(str_len_required);
    return statement::StrLen{owned(found[0]), owned(found[1])};
}

Parsed parse(const Line& line, For<statement::StrContains>) {
    // Uses `split_parts` because `tokens` would drop an empty part: "text  found", with two
    // blanks, searches for the empty string and stores into `found`.
    const auto parts = script_text::split_parts(line.rest, 3);
    if (parts.size() < 3) return line.fail(str_contains_required);
    return statement::StrContains{owned(parts[0]), owned(parts[1]), owned(parts[2])};
}

Parsed parse(const Line& line, For<statement::StrReplace>) {
    // The third part takes the whole remainder, so a replacement may contain blanks but the search
    // text may not: "text hello big world" replaces "hello" with "big world".
    const auto parts = script_text::split_parts(line.rest, 3);
    if (parts.size() < 3) return line.fail(str_replace_required);
    return statement::StrReplace{owned(parts[0]), owned(parts[1]), owned(parts[2])};
}

// Has no requirement check: a bare PRINT is valid and carries empty text.
Parsed parse(const Line& line, For<statement::Print>) { return statement::Print{owned(line.rest)}; }
Parsed parse(const Line& line, For<statement::Call>) {
    return required_rest<statement::Call>(line, call_required);
}
// Ignores the rest and does not check that it stands inside a loop, because a rule sees a single
// line and not the blocks around it.
Parsed parse(const Line&, For<statement::Break>) { return statement::Break{}; }
Parsed parse(const Line& line, For<statement::Error>) {
    return required_rest<statement::Error>(line, error_required);
}

// A statement type has a rule when a `parse` overload reads it; the block statements are
// read by the block parser instead.
template <typename Statement>
concept HasRule = requires(const Line& line) {
    // The expression is checked for validity but never run; the `For` tag carries the type into
    // overload resolution.
    parse(line, For<Statement>{});
};

// Holds a plain function pointer, so the whole table can be a compile-time constant.
struct StatementRule {
    std::string_view keyword;
    Rule rule;
};

// Gives every statement type a function of the one signature `Rule` expects; the `parse` overloads
// cannot be stored directly because each takes its own tag type.
template <typename Statement>
Parsed rule_of(const Line& line) {
    return parse(line, For<Statement>{});
}

template <std::size_t Kind>
using KindAt = std::variant_alternative_t<Kind, ScriptCommandVariant>;

// Each statement kind's keyword is the one the language description lists at its position.
template <std::size_t... Index>
constexpr bool keywords_match_description(std::index_sequence<Index...>) {
    // The count is compared first. On a mismatch the `&&` stops before any keyword is indexed, so
    // the assertion fails with its message instead of an out-of-range read.
    return sizeof...(Index) == scr_keywords::statements.size() &&
           ((KindAt<Index>::keyword == scr_keywords::statements[Index]) && ...);
}
// Order counts as well as spelling: moving an alternative in the variant without moving its
// keyword in the list stops the build.
static_assert(keywords_match_description(
                  std::make_index_sequence<std::variant_size_v<ScriptCommandVariant>>{}),
              "the statement kinds and their keywords differ from contract/scr_keywords.json");

// The rules of every statement kind that has one, sorted by keyword for binary search.
template <std::size_t... Kind>
constexpr auto collect_rules(std::index_sequence<Kind...>) {
    // Each `HasRule` result counts as 0 or 1, so the sum is the exact number of rules and no empty
    // slot is left to upset the search.
    std::array<StatementRule, (std::size_t{HasRule<KindAt<Kind>>} + ...)> rules{};
    std::size_t next = 0;
    const auto add = [&]<typename Statement>(std::type_identity<Statement>) {
        // `if constexpr` is required here: for a type without a `parse` overload, naming `rule_of`
        // would instantiate a body that does not compile.
        if constexpr (HasRule<Statement>) rules[next++] = {Statement::keyword, rule_of<Statement>};
    };
    (add(std::type_identity<KindAt<Kind>>{}), ...);
    // `find_rule` searches with the same `<` on keywords; change one ordering and the other must
    // follow, or lookups miss entries that exist.
    std::sort(rules.begin(), rules.end(),
              [](const StatementRule& left, const StatementRule& right) {
                  return left.keyword < right.keyword;
              });
    return rules;
}

constexpr auto statement_rules =
    collect_rules(std::make_index_sequence<std::variant_size_v<ScriptCommandVariant>>{});
// The 3 stands for the block statements Loop, If and Try named in the next assertion. Together the
// two prove that every other kind has a rule, so a statement added without one fails to compile. A
// new block statement needs both lines changed.
static_assert(statement_rules.size() + 3 == std::variant_size_v<ScriptCommandVariant>);
static_assert(!HasRule<statement::Loop> && !HasRule<statement::If> && !HasRule<statement::Try>);

// The comparison is exact and case-sensitive, so the keyword must already be upper-cased, as
// `split_cmd` leaves it.
const StatementRule* find_rule(std::string_view keyword) {
    const auto* found = std::lower_bound(
        statement_rules.begin(), statement_rules.end(), keyword,
        [](const StatementRule& entry, std::string_view key) { return entry.keyword < key; });
    // `lower_bound` gives the first entry not less than the keyword, which for an unknown word is
    // a neighbour or the end; both tests are needed before the entry may be used.
    return (found != statement_rules.end() && found->keyword == keyword) ? found : nullptr;
}

}  // namespace

// Expects an upper-cased keyword and a trimmed rest. An empty result means the line was rejected,
// and parsing can go on with the next line because errors accumulate in `errors`. Block keywords
// have no entry in the table, so a caller must handle them first; passed here, they are reported
// as unknown commands.
std::optional<ScriptCommand> parse_single(std::string_view keyword, std::string_view rest,
                                          std::uint64_t line, ParseErrors& errors) {
    const StatementRule* rule = find_rule(keyword);
    if (rule == nullptr) {
        errors.push_back({line, fmt::format("不明なコマンド: '{}' — {}", keyword,
                                            scr_keywords::unknown_command_hint)});
        return std::nullopt;
    }
    // Passes the table's keyword, which lives as long as the program, in place of the caller's
    // view. The temporary `Line` lasts until the rule returns, and the rules copy what they keep
    // into owned strings.
    return rule->rule(Line{rule->keyword, rest, line, errors});
}

}  // namespace dovrenik
