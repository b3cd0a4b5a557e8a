/*
 * Turns parsed statements into a single line of text, so a test can compare a whole statement tree
 * with one string. Describing a list describes its commands in order and joins them; describing a
 * command visits its variant with a fresh StatementDescriber, whose matching overload sets the
 * keyword and then appends the fields through small helpers. Statements with bodies go back into
 * the list form, so nesting of any depth comes out inline. The field order and punctuation chosen
 * here are what expectation strings are compared with, so changing either means changing those
 * strings too.
 */
#pragma once
// A one-line text form of parsed statements, so expectations can be written as data.
//   WAIT ms=500
//   CLICK button=right double=true
//   LOOP count=2 { WAIT ms=1; KEY key=KeyA }

#include <array>
#include <ostream>
#include <string>
#include <string_view>
#include <variant>

#include "script/number_reader.hpp"
#include "script/parse_error.hpp"
#include "script/script_command.hpp"

namespace dovrenik {
// Readable failure output for error lists.
inline void PrintTo(const ParseError& error, std::ostream* out) {
    *out << "{" << error.line << ", \"" << error.message << "\"}";
}
}  // namespace dovrenik

namespace dovrenik::testing {

// Looks the name up by the enum's numeric value, so the table has to stay in the order of the
// InputKey enumerators. A key added in the middle of the enum needs its name at the same place
// here, or the names after it shift by one. Too many names do not compile, but too few do: the
// remaining entries are then empty strings.
inline std::string_view input_key_name(InputKey key) {
    static constexpr std::array<std::string_view, input_key_count> names{"AltLeft",
                                                                         "AltRight",
                                                                         "ControlLeft",
                                                                         "ControlRight",
                                                                         "ShiftLeft",
                                                                         "ShiftRight",
                                                                         "MetaLeft",
                                                                         "MetaRight",
                                                                         "CapsLock",
                                                                         "Backspace",
                                                                         "Tab",
                                                                         "Enter",
                                                                         "Escape",
                                                                         "Space",
                                                                         "PageUp",
                                                                         "PageDown",
                                                                         "End",
                                                                         "Home",
                                                                         "ArrowLeft",
                                                                         "ArrowUp",
                                                                         "ArrowRight",
                                                                         "ArrowDown",
                                                                         "PrintScreen",
                                                                         "Insert",
                                                                         "Delete",
                                                                         "Pause",
                                                                         "ScrollLock",
                                                                         "NumLock",
                                                                         "Digit0",
                                                                         "Digit1",
                                                                         "Digit2",
                                                                         "Digit3",
                                                                         "Digit4",
                                                                         "Digit5",
                                                                         "Digit6",
                                                                         "Digit7",
                                                                         "Digit8",
                                                                         "Digit9",
                                                                         "KeyA",
                                                                         "KeyB",
                                                                         "KeyC",
                                                                         "KeyD",
                                                                         "KeyE",
                                                                         "KeyF",
                                                                         "KeyG",
                                                                         "KeyH",
                                                                         "KeyI",
                                                                         "KeyJ",
                                                                         "KeyK",
                                                                         "KeyL",
                                                                         "KeyM",
                                                                         "KeyN",
                                                                         "KeyO",
                                                                         "KeyP",
                                                                         "KeyQ",
                                                                         "KeyR",
                                                                         "KeyS",
                                                                         "KeyT",
                                                                         "KeyU",
                                                                         "KeyV",
                                                                         "KeyW",
                                                                         "KeyX",
                                                                         "KeyY",
                                                                         "KeyZ",
                                                                         "F1",
                                                                         "F2",
                                                                         "F3",
                                                                         "F4",
                                                                         "F5",
                                                                         "F6",
                                                                         "F7",
                                                                         "F8",
                                                                         "F9",
                                                                         "F10",
                                                                         "F11",
                                                                         "F12",
                                                                         "Backquote",
                                                                         "Minus",
                                                                         "Equal",
                                                                         "BracketLeft",
                                                                         "BracketRight",
                                                                         "Semicolon",
                                                                         "Quote",
                                                                         "Backslash",
                                                                         "IntlBackslash",
                                                                         "Comma",
                                                                         "Period",
                                                                         "Slash",
                                                                         "NumpadEnter",
                                                                         "NumpadSubtract",
                                                                         "NumpadAdd",
                                                                         "NumpadMultiply",
                                                                         "NumpadDivide",
                                                                         "Numpad0",
                                                                         "Numpad1",
                                                                         "Numpad2",
                                                                         "Numpad3",
                                                                         "Numpad4",
                                                                         "Numpad5",
                                                                         "Numpad6",
                                                                         "Numpad7",
                                                                         "Numpad8",
                                                                         "Numpad9",
                                                                         "NumpadDecimal",
                                                                         "Fn",
                                                                         "Unidentified"};
    // Indexing is unchecked, so the key must have a value below input_key_count.
    return names[static_cast<std::size_t>(key)];
}

// Declared ahead because the describer's list helper calls it, while its definition needs the
// describer: the two are mutually recursive.
inline std::string describe(const StatementList& statements);

// Visitor with one overload for each kind of statement. Overloads return nothing and leave their
// result in text, so the caller has to keep the object and read it after the visit. A new
// alternative in the variant does not compile in std::visit until it has an overload here.
class StatementDescriber {
  public:
    // Holds the description of a single statement. Overloads assign the keyword, which discards
    // earlier content, and the helpers then append, so the keyword has to come first.
    std::string text;

    // Writes the value between quotes exactly as it is, without escaping. The quotes make empty
    // values and spaces at the edges visible: an empty title reads title="". A quote or tab inside
    // the value appears raw, so an expectation must contain the same character.
    void field(std::string_view name, std::string_view value) {
        text += ' ';
        text += name;
        text += "=\"";
        text += value;
        text += '"';
    }
    // Uses the script's own decimal formatting because std::to_string would print a fixed six
    // decimals, turning 1 into 1.000000.
    void number(std::string_view name, double value) {
        text += ' ';
        text += name;
        text += '=';
        text += number_reader::format_decimal(value);
    }
    // A template so that signed and unsigned values of different widths reach the fitting
    // std::to_string overload without a cast at the call. Negative values keep their sign, as in
    // dy=-3.
    template <typename Integer>
    void integer(std::string_view name, Integer value) {
        text += ' ';
        text += name;
        text += '=';
        text += std::to_string(value);
    }
    // Spells the value out in both cases, so a false flag is visible in the text and not merely
    // absent.
    void flag(std::string_view name, bool value) {
        text += ' ';
        text += name;
        text += value ? "=true" : "=false";
    }
    // The label is fixed, since the statements that use this have a single key. The name is
    // unquoted, which sets it apart from free text: key=KeyA.
    void key(InputKey value) {
        text += " key=";
        text += input_key_name(value);
    }
    void button(MouseButton value) {
        text += " button=";
        // Whatever is neither Left nor Right reads as middle, so a further button would need its
        // own branch to be told apart.
        text += value == MouseButton::Left    ? "left"
                : value == MouseButton::Right ? "right"
                                              : "middle";
    }
    // An absent value is written as none without quotes, which keeps it distinct from a present
    // value with that text: threshold=none against threshold="none".
    void optional(std::string_view name, const std::optional<std::string>& value) {
        if (value) {
            field(name, *value);
        } else {
            text += ' ';
            text += name;
            text += "=none";
        }
    }
    // Describes a nested body between braces. The recursive call works on describers of its own,
    // so the text collected so far for the outer statement is not overwritten. An empty body
    // leaves two spaces between the braces, and expectations have to match that.
    void list(const StatementList& statements) {
        text += " { ";
        text += describe(statements);
        text += " }";
    }

    // The overloads from here on share one pattern: assign the keyword, then append the fields in
    // the order they should be read. For 500 ms this one gives WAIT ms=500.
    void operator()(const statement::Wait& s) {
        text = "WAIT";
        integer("ms", s.ms);
    }
    void operator()(const statement::Key& s) {
        text = "KEY";
        key(s.key);
    }
    // KEY, KEY_DOWN and KEY_UP carry the same single field, so the keyword alone shows whether a
    // press was parsed as a whole or as one of its halves.
    void operator()(const statement::KeyDown& s) {
        text = "KEY_DOWN";
        key(s.key);
    }
    void operator()(const statement::KeyUp& s) {
        text = "KEY_UP";
        key(s.key);
    }
    void operator()(const statement::Type& s) {
        text = "TYPE";
        field("text", s.text);
    }
    // Coordinates go through number and not integer, so a fractional position is not cut off in
    // the comparison.
    void operator()(const statement::MouseMove& s) {
        text = "MOUSE_MOVE";
        number("x", s.x);
        number("y", s.y);
    }
    // A plain click also states double=false, so an expectation settles the click count as well as
    // the button.
    void operator()(const statement::Click& s) {
        text = "CLICK";
        button(s.button);
        flag("double", s.double_click);
    }
    void operator()(const statement::MouseDown& s) {
        text = "MOUSE_DOWN";
        button(s.button);
    }
    void operator()(const statement::MouseUp& s) {
        text = "MOUSE_UP";
        button(s.button);
    }
    // Both axes are printed even when one is zero, so swapped arguments show up in the text.
    void operator()(const statement::Scroll& s) {
        text = "SCROLL";
        integer("dx", s.dx);
        integer("dy", s.dy);
    }
    // A loop of one statement reads LOOP count=2 { WAIT ms=1 }. The count comes before the body,
    // as list closes the statement.
    void operator()(const statement::Loop& s) {
        text = "LOOP";
        integer("count", s.count);
        list(s.body);
    }
    // Common form of the five statements that combine a variable with a number. It assigns text
    // like the overloads do, so it has to be the first call in them.
    void assign(std::string_view keyword, const std::string& var, double value) {
        text = keyword;
        field("var", var);
        number("value", value);
    }
    // These five types have the same fields, so a statement parsed as the wrong one differs only
    // in the keyword passed here.
    void operator()(const statement::Set& s) { assign("SET", s.var, s.value); }
    void operator()(const statement::Add& s) { assign("ADD", s.var, s.value); }
    void operator()(const statement::Sub& s) { assign("SUB", s.var, s.value); }
    void operator()(const statement::Mul& s) { assign("MUL", s.var, s.value); }
    void operator()(const statement::Div& s) { assign("DIV", s.var, s.value); }
    void operator()(const statement::If& s) {
        // Indexed by the numeric value of the operator, so the order has to follow the
        // enumerators: value 2 prints >=. The lookup is unchecked, and an added operator needs an
        // entry at its own position.
        static constexpr std::array<std::string_view, 6> ops{">", "<", ">=", "<=", "==", "!="};
        text = "IF";
        field("var", s.var);
        text += " op=";
        text += ops[static_cast<std::size_t>(s.op)];
        number("value", s.value);
        list(s.then_body);
        // The else part is written even when else_body is empty, so a statement without one still
        // ends in else and a pair of braces.
        text += " else";
        list(s.else_body);
    }
    void operator()(const statement::ClipSet& s) {
        text = "CLIP_SET";
        field("text", s.text);
    }
    // What is printed is the name of the variable that receives the clipboard, not any content; a
    // description needs no running script.
    void operator()(const statement::ClipGet& s) {
        text = "CLIP_GET";
        field("var", s.var);
    }
    // Differs from TYPE in its label as well as its keyword: var marks the argument as a variable
    // name, text marks it as literal characters.
    void operator()(const statement::TypeVar& s) {
        text = "TYPE_VAR";
        field("var", s.var);
    }
    // The five window statements that act on a title at once have the same shape and differ only
    // in keyword. Quotes keep inner spaces and a leading dash of the title visible.
    void operator()(const statement::WinFocus& s) {
        text = "WIN_FOCUS";
        field("title", s.title);
    }
    void operator()(const statement::WinMinimize& s) {
        text = "WIN_MINIMIZE";
        field("title", s.title);
    }
    void operator()(const statement::WinMaximize& s) {
        text = "WIN_MAXIMIZE";
        field("title", s.title);
    }
    void operator()(const statement::WinRestore& s) {
        text = "WIN_RESTORE";
        field("title", s.title);
    }
    void operator()(const statement::WinClose& s) {
        text = "WIN_CLOSE";
        field("title", s.title);
    }
    // CALL and PLAY both print only a name, so the keyword is all that separates them.
    void operator()(const statement::Call& s) {
        text = "CALL";
        field("name", s.name);
    }
    void operator()(const statement::Play& s) {
        text = "PLAY";
        field("name", s.name);
    }
    void operator()(const statement::FindImage& s) {
        text = "FIND_IMAGE";
        field("image", s.image);
        field("x_var", s.x_var);
        field("y_var", s.y_var);
        // The threshold is kept as text by the statement, so it is compared as written: 0.80 and
        // 0.8 are different descriptions.
        optional("threshold", s.threshold);
    }
    // Has the fields of FIND_IMAGE with the timeout placed before the threshold, so the optional
    // part stays last in both.
    void operator()(const statement::WaitImage& s) {
        text = "WAIT_IMAGE";
        field("image", s.image);
        field("x_var", s.x_var);
        field("y_var", s.y_var);
        integer("timeout_ms", s.timeout_ms);
        optional("threshold", s.threshold);
    }
    // Prints two variable names in quotes where MOUSE_MOVE prints two bare numbers, so the two
    // forms cannot be mistaken for each other.
    void operator()(const statement::MouseMoveVar& s) {
        text = "MOUSE_MOVE_VAR";
        field("x_var", s.x_var);
        field("y_var", s.y_var);
    }
    void operator()(const statement::HttpGet& s) {
        text = "HTTP_GET";
        field("url", s.url);
        field("result_var", s.result_var);
    }
    // body_var names the variable that holds the body; the label keeps it from being read as the
    // body itself. It stands before result_var, and swapping the two would change the text.
    void operator()(const statement::HttpPost& s) {
        text = "HTTP_POST";
        field("url", s.url);
        field("body_var", s.body_var);
        field("result_var", s.result_var);
    }
    void operator()(const statement::Print& s) {
        text = "PRINT";
        field("text", s.text);
    }
    // Has no fields, so the parameter is unnamed and the keyword is the whole description.
    void operator()(const statement::Break&) { text = "BREAK"; }
    // The bounds are printed as held, without ordering them, so a reversed pair stays visible.
    void operator()(const statement::Random& s) {
        text = "RANDOM";
        field("var", s.var);
        number("min", s.min);
        number("max", s.max);
    }
    void operator()(const statement::Ocr& s) {
        text = "OCR";
        field("var", s.var);
        // The region is present as a whole or not at all, so there are two forms: four numbers, or
        // region=none. Without a region, OCR into t reads OCR var="t" region=none.
        if (s.region) {
            integer("x", s.region->x);
            integer("y", s.region->y);
            integer("width", s.region->width);
            integer("height", s.region->height);
        } else {
            text += " region=none";
        }
    }
    void operator()(const statement::Notify& s) {
        text = "NOTIFY";
        field("text", s.text);
    }
    void operator()(const statement::ReadFile& s) {
        text = "READ_FILE";
        field("path", s.path);
        field("var", s.var);
    }
    // The second field is the name of a variable, unlike the path, which is the value itself.
    void operator()(const statement::WriteFile& s) {
        text = "WRITE_FILE";
        field("path", s.path);
        field("content_var", s.content_var);
    }
    // The question comes before the variable, the order in which a script writes them.
    void operator()(const statement::Prompt& s) {
        text = "PROMPT";
        field("text", s.text);
        field("var", s.var);
    }
    // The timeout is printed with its unit in the label, as in WAIT_IMAGE and WAIT_COLOR.
    void operator()(const statement::WinWait& s) {
        text = "WIN_WAIT";
        field("title", s.title);
        integer("timeout_ms", s.timeout_ms);
    }
    void operator()(const statement::StrLen& s) {
        text = "STR_LEN";
        field("var", s.var);
        field("result_var", s.result_var);
    }
    // var is the variable searched and search the text looked for; the separate labels show which
    // argument landed where.
    void operator()(const statement::StrContains& s) {
        text = "STR_CONTAINS";
        field("var", s.var);
        field("search", s.search);
        field("result_var", s.result_var);
    }
    // Unlike the two string statements above, this one has no result variable to print.
    void operator()(const statement::StrReplace& s) {
        text = "STR_REPLACE";
        field("var", s.var);
        field("search", s.search);
        field("replacement", s.replacement);
    }
    void operator()(const statement::WaitColor& s) {
        text = "WAIT_COLOR";
        integer("x", s.x);
        integer("y", s.y);
        // The channels are widened to unsigned so that they print as numbers: a full red channel
        // reads r=255.
        integer("r", static_cast<unsigned>(s.r));
        integer("g", static_cast<unsigned>(s.g));
        integer("b", static_cast<unsigned>(s.b));
        integer("timeout_ms", s.timeout_ms);
    }
    // The three target variables come first and the point last, while WAIT_COLOR starts with the
    // point. The order matters to the comparison.
    void operator()(const statement::GetColor& s) {
        text = "GET_COLOR";
        field("r_var", s.r_var);
        field("g_var", s.g_var);
        field("b_var", s.b_var);
        integer("x", s.x);
        integer("y", s.y);
    }
    // Reads as TRY, the body, the word catch, the variable and the catch body. Without a variable
    // the middle part is catch var=none, so the catch body still follows in the same place.
    void operator()(const statement::Try& s) {
        text = "TRY";
        list(s.body);
        text += " catch";
        optional("var", s.catch_var);
        list(s.catch_body);
    }
    void operator()(const statement::Error& s) {
        text = "ERROR";
        field("text", s.text);
    }
};

// Uses a new describer for each command. std::visit receives it as an lvalue, so the overload
// fills this very object and its text can be read afterwards.
inline std::string describe(const ScriptCommand& statement) {
    StatementDescriber describer;
    std::visit(describer, statement.as_variant());
    return describer.text;
}

// Puts the separator between statements only: one statement has none, two have one, and an empty
// list gives an empty string. The order is that of the list.
inline std::string describe(const StatementList& statements) {
    std::string text;
    for (std::size_t index = 0; index < statements.size(); ++index) {
        if (index != 0) text += "; ";
        text += describe(statements[index]);
    }
    return text;
}

}  // namespace dovrenik::testing
