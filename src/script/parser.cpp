/*
 * Builds the statement tree by recursive descent over the lines of the text. read_list_into takes
 * lines up to a closing word, sends block openers through read_block and hands other commands to
 * parse_single; read_loop, read_if and read_try read their bodies through read_list and answer the
 * position where reading resumes. A position just past a line is also that line's 1-based number,
 * which the error reports rely on. Faults gather in errors_ while reading goes on, and a single
 * one makes the result errors instead of statements. Two functions at the end turn errors into
 * plain text and JSON.
 */
#include "script/parser.hpp"

#include <optional>
#include <vector>

#include <fmt/format.h>

#include "common/ascii.hpp"
#include "common/json_writer.hpp"

#include "common/text.hpp"
#include "script/number_reader.hpp"
#include "script/scr_keywords.hpp"
#include "script/script_text.hpp"
#include "script/statement_parser.hpp"
#include "storage/declared_records.hpp"
#include "storage/json_fields.hpp"
#include "storage/record_check.hpp"

namespace dovrenik {
namespace {

// What stopped a list. The list reader stops at whichever closing word comes first without judging
// whether it fits; the method that opened the block compares it with the word it expects.
enum class BlockEnd { EndOfText, End, Else, EndIf, Catch, EndTry };

std::optional<BlockEnd> closing_word(std::string_view keyword) {
    if (keyword == scr_keywords::end_word) return BlockEnd::End;
    if (keyword == scr_keywords::else_word) return BlockEnd::Else;
    if (keyword == scr_keywords::end_if_word) return BlockEnd::EndIf;
    if (keyword == scr_keywords::catch_word) return BlockEnd::Catch;
    if (keyword == scr_keywords::end_try_word) return BlockEnd::EndTry;
    return std::nullopt;
}

enum class BlockKind { Loop, If, Try };

std::optional<BlockKind> opening_word(std::string_view keyword) {
    if (keyword == statement::Loop::keyword) return BlockKind::Loop;
    if (keyword == statement::If::keyword) return BlockKind::If;
    if (keyword == statement::Try::keyword) return BlockKind::Try;
    return std::nullopt;
}

std::optional<CompareOp> compare_op(std::string_view token) {
    if (token == ">") return CompareOp::Greater;
    if (token == "<") return CompareOp::Less;
    if (token == ">=") return CompareOp::GreaterEqual;
    if (token == "<=") return CompareOp::LessEqual;
    if (token == "==") return CompareOp::Equal;
    if (token == "!=") return CompareOp::NotEqual;
    return std::nullopt;
}

// At the end of the text there is no closing line, and position is then the number of lines.
struct BlockRead {
    StatementList statements;
    std::size_t position;  // just past the closing line: its 1-based number
    BlockEnd end;
};

// Serves one run: lines_ holds views, not copies, so the text must outlive the parser, and run()
// moves the errors out.
class BlockParser {
  public:
    explicit BlockParser(std::string_view text) : lines_(script_text::split_lines(text)) {}

    ParseResult run() {
        StatementList statements = read_top_level();
        if (!errors_.empty()) return ParseResult(std::move(errors_));
        return ParseResult(std::move(statements));
    }

  private:
    // A closing word with no open block is reported and the reading goes on, so the
    // lines after it are not silently dropped from the script.
    StatementList read_top_level() {
        StatementList statements;
        // Most statements of a flat script land here; reserving is only address space,
        // and it spares the copies (and fresh pages) of repeated growth.
        statements.reserve(lines_.size());
        std::size_t position = 0;
        while (true) {
            // Depth 0 means no block is open. The same list and position go in again after a stray
            // closing word, so later statements join the earlier ones.
            BlockEnd end = read_list_into(statements, position, 0);
            if (end == BlockEnd::EndOfText) return statements;
            // position is already past the closing line, so its index is position - 1; the line is
            // split again because BlockEnd does not carry the word as written.
            const auto closing =
                script_text::split_cmd(text::trim_white_space(lines_[position - 1]));
            add_error(position, fmt::format("{} に対応するブロックがありません", closing.keyword));
        }
    }

    // The statements from `position` up to the first closing word.
    // `depth` is the number of blocks open around this list.
    BlockRead read_list(std::size_t position, std::size_t depth) {
        StatementList statements;
        const BlockEnd end = read_list_into(statements, position, depth);
        return {std::move(statements), position, end};
    }

    // The same, appending to `statements`; `position` is advanced past the closing line.
    BlockEnd read_list_into(StatementList& statements, std::size_t& position, std::size_t depth) {
        while (position < lines_.size()) {
            const std::string_view line = text::trim_white_space(lines_[position]);
            ++position;
            if (line.empty() || line.front() == '#') continue;
            const script_text::SplitCommand command = script_text::split_cmd(line);
            // The closing line is used up even when it does not fit the open block: an ENDIF
            // inside a LOOP ends the LOOP, which then reports its missing END.
            if (const auto end = closing_word(command.keyword)) return *end;
            if (const auto kind = opening_word(command.keyword)) {
                // depth counts the blocks already open, so at 199 the 200th may still open, and at
                // 200 the next one is refused. It is passed over as a whole, or its closing word
                // would end the list around it.
                if (depth >= max_block_depth) {
                    add_error(position, fmt::format("ブロックの入れ子が深すぎます (最大 {} 段)",
                                                    max_block_depth));
                    position = skip_block(position, *kind);
                    continue;
                }
                position = read_block(*kind, command.rest, position, depth + 1, statements);
                continue;
            }
            // A line that yields no statement adds nothing to the list, and reading goes on, so
            // one pass can report faults on several lines.
            if (auto statement = parse_single(command.keyword, command.rest, position, errors_)) {
                statements.push_back(std::move(*statement));
            }
        }
        // Inside a block this means the closing word is absent; the block's own method reports
        // that.
        return BlockEnd::EndOfText;
    }

    // Reads the block whose opening line is `line`; answers the position after it.
    std::size_t read_block(BlockKind kind, std::string_view rest, std::size_t line,
                           std::size_t depth, StatementList& into) {
        switch (kind) {
            case BlockKind::Loop:
                return read_loop(rest, line, depth, into);
            case BlockKind::If:
                return read_if(rest, line, depth, into);
            case BlockKind::Try:
                return read_try(line, depth, into);
        }
        return line;
    }

    // A bad count does not end the method: the body is still read, to report the faults in it and
    // to find where the block ends.
    std::size_t read_loop(std::string_view rest, std::size_t line, std::size_t depth,
                          StatementList& into) {
        // 0 stands for an endless loop, and "infinite" leaves it at that. A refused count leaves 0
        // as well, but its error keeps the tree from being handed out.
        std::uint32_t count = 0;
        if (rest.empty()) {
            add_error(line, "LOOP には回数を指定してください (例: LOOP 5, LOOP 0 = 無限ループ)");
        } else if (!ascii::equals_ignoring_case(rest, "infinite")) {
            if (const auto value = number_reader::read_u32(rest)) {
                count = *value;
            } else {
                add_error(line,
                          fmt::format("LOOP の回数が無効です: '{}' (正の整数または 0)", rest));
            }
        }
        BlockRead body = read_list(line, depth);
        // Reported at the opening line, since the word that ended the list may belong to another
        // block.
        if (body.end != BlockEnd::End) add_error(line, "LOOP に対応する END がありません");
        into.push_back(statement::Loop{count, std::move(body.statements)});
        return body.position;
    }

    std::size_t read_if(std::string_view rest, std::size_t line, std::size_t depth,
                        StatementList& into) {
        // Read before the lists, so an error in the header comes ahead of those in the body.
        const auto header = read_if_header(rest, line);
        BlockRead then_list = read_list(line, depth);
        StatementList else_body;
        std::size_t position = then_list.position;
        if (then_list.end == BlockEnd::Else) {
            const std::size_t else_line = then_list.position;
            // The else-list has the depth of the first list, as ELSE opens no further level. A
            // second ELSE ends it and is reported here, not being ENDIF.
            BlockRead else_list = read_list(else_line, depth);
            if (else_list.end != BlockEnd::EndIf)
                add_error(else_line, "IF に対応する ENDIF がありません");
            else_body = std::move(else_list.statements);
            position = else_list.position;
        } else if (then_list.end != BlockEnd::EndIf) {
            add_error(line, "IF に対応する ENDIF がありません");
        }
        // Without a header there is no condition to build from; the statement can be left out
        // because the header's error already rules out a tree.
        if (header) {
            into.push_back(statement::If{header->var, header->op, header->value,
                                         std::move(then_list.statements), std::move(else_body)});
        }
        return position;
    }

    struct IfHeader {
        std::string var;
        CompareOp op;
        double value;
    };

    // Checks the token count, the operator and the value in that order and stops at the first
    // failure, so one header gives at most one error.
    std::optional<IfHeader> read_if_header(std::string_view rest, std::size_t line) {
        const auto found = script_text::tokens(rest);
        if (found.size() != 3) {
            add_error(line,
                      fmt::format("IF の構文が正しくありません (例: IF x > 5)。入力: '{}'", rest));
            return std::nullopt;
        }
        const auto op = compare_op(found[1]);
        if (!op) {
            add_error(line,
                      fmt::format("不明な演算子: '{}' (使用可能: > < >= <= == !=)", found[1]));
            return std::nullopt;
        }
        // Takes what read_decimal takes, "inf" and "nan" included.
        const auto value = number_reader::read_decimal(found[2]);
        if (!value) {
            add_error(line, fmt::format("IF の比較値が数値ではありません: '{}'", found[2]));
            return std::nullopt;
        }
        return IfHeader{std::string(found[0]), *op, *value};
    }

    // CATCH is optional: when ENDTRY ends the first list, catch_var stays none and catch_body
    // empty. The two lists share one depth, like those of an IF.
    std::size_t read_try(std::size_t line, std::size_t depth, StatementList& into) {
        BlockRead body = read_list(line, depth);
        statement::Try block{std::move(body.statements), std::nullopt, {}};
        std::size_t position = body.position;
        if (body.end == BlockEnd::Catch) {
            const std::size_t catch_line = body.position;
            // The list reader answers only the position past the CATCH line, so the variable is
            // taken from the line again, found by its number.
            block.catch_var = catch_variable(catch_line);
            BlockRead catch_list = read_list(catch_line, depth);
            if (catch_list.end != BlockEnd::EndTry) {
                add_error(catch_line, "TRY に対応する ENDTRY がありません");
            }
            block.catch_body = std::move(catch_list.statements);
            position = catch_list.position;
        } else if (body.end != BlockEnd::EndTry) {
            add_error(line, "TRY に対応する ENDTRY がありません");
        }
        into.push_back(std::move(block));
        return position;
    }

    // The first token of the CATCH line with its leading "$" characters removed.
    std::optional<std::string> catch_variable(std::size_t catch_line) const {
        const auto command = script_text::split_cmd(text::trim_white_space(lines_[catch_line - 1]));
        const auto found = script_text::tokens(command.rest);
        if (found.empty()) return std::nullopt;
        std::string_view name = found[0];
        while (!name.empty() && name.front() == '$') name.remove_prefix(1);
        // "CATCH $" names no variable, just like a bare CATCH, while "CATCH $$err" gives "err".
        if (name.empty()) return std::nullopt;
        return std::string(name);
    }

    // Passes over a block that is nested too deep without building it, ending where
    // reading it would have ended, so the levels outside stay in step. Iterative, with
    // an explicit stack, because the text inside may nest without bound.
    std::size_t skip_block(std::size_t position, BlockKind kind) {
        struct Open {
            BlockKind kind;
            bool in_second_list;  // the else-list of an IF or the catch-list of a TRY
        };
        // Starts with the refused block itself, whose opening line has already been read.
        std::vector<Open> open{{kind, false}};
        // Stops when that block has closed or the text runs out. Lines inside are only searched
        // for opening and closing words, so faults in them add no errors beyond the one for the
        // depth.
        while (position < lines_.size() && !open.empty()) {
            const std::string_view line = text::trim_white_space(lines_[position]);
            ++position;
            if (line.empty() || line.front() == '#') continue;
            const auto command = script_text::split_cmd(line);
            if (const auto nested = opening_word(command.keyword)) {
                open.push_back({*nested, false});
                continue;
            }
            const auto end = closing_word(command.keyword);
            if (!end) continue;
            Open& innermost = open.back();
            // ELSE carries on an IF, and CATCH a TRY, only from the first list. Otherwise a
            // closing word, fitting or not, closes the innermost block, just as it ends a list in
            // read_loop, read_if and read_try; a different rule here would shift where the outer
            // blocks resume.
            const bool continues = !innermost.in_second_list &&
                                   ((innermost.kind == BlockKind::If && *end == BlockEnd::Else) ||
                                    (innermost.kind == BlockKind::Try && *end == BlockEnd::Catch));
            if (continues) {
                innermost.in_second_list = true;
            } else {
                open.pop_back();
            }
        }
        return position;
    }

    void add_error(std::size_t line, std::string message) {
        errors_.push_back({static_cast<std::uint64_t>(line), std::move(message)});
    }

    std::vector<std::string_view> lines_;
    ParseErrors errors_;
};

}  // namespace

ParseResult parse(std::string_view text) { return BlockParser(text).run(); }

// Feeds go between errors only, so one error gives a single line and an empty list gives an empty
// text.
std::string format_parse_errors(const ParseErrors& errors) {
    std::string text;
    for (std::size_t index = 0; index < errors.size(); ++index) {
        if (index != 0) text.push_back('\n');
        text += fmt::format("行 {}: {}", errors[index].line, errors[index].message);
    }
    return text;
}

namespace {

constexpr auto parse_error = json_fields::table<ParseError>(
    "struct ParseError",
    json_fields::required("line", &ParseError::line, json_fields::Unsigned<std::uint64_t>{}),
    json_fields::required("message", &ParseError::message, json_fields::Text{}));
// Ties the table to the declared record at compile time: if the check does not hold, the build
// stops.
static_assert(
    record_check::holds<record_check::Described<parse_error, declared::records::ParseError>>);

}  // namespace

std::string parse_errors_to_json(const ParseErrors& errors) {
    return json_fields::to_text(json_fields::list_of(parse_error), errors, JsonStyle::Compact);
}

}  // namespace dovrenik
