#pragma once
// Script text to statement tree. A pure function of the text: safe on any thread.

#include <cstddef>
#include <string>
#include <string_view>
#include <variant>

#include "script/parse_error.hpp"
#include "script/script_command.hpp"

namespace dovrenik {

// Blocks may nest this deep; the line that opens one more is an error. It keeps deeply
// nested text from exhausting the stack of the parser and of the runner.
inline constexpr std::size_t max_block_depth = 200;

// Either the statements of the whole script or every error found, in the order found;
// never both.
class ParseResult {
  public:
    explicit ParseResult(StatementList statements) : outcome_(std::move(statements)) {}
    explicit ParseResult(ParseErrors errors) : outcome_(std::move(errors)) {}

    bool ok() const { return outcome_.index() == 0; }
    StatementList& statements() { return std::get<0>(outcome_); }
    const StatementList& statements() const { return std::get<0>(outcome_); }
    StatementList take_statements() { return std::move(std::get<0>(outcome_)); }
    const ParseErrors& errors() const { return std::get<1>(outcome_); }

  private:
    std::variant<StatementList, ParseErrors> outcome_;
};

ParseResult parse(std::string_view text);

// The errors as one text: "行 {line}: {message}" per error, joined by line feeds.
std::string format_parse_errors(const ParseErrors& errors);

// The errors as a compact JSON array of {"line", "message"} objects, in that key order.
std::string parse_errors_to_json(const ParseErrors& errors);

}  // namespace dovrenik
