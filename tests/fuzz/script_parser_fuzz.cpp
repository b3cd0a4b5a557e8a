// libFuzzer target for the script parser: any text must parse or fail without a crash,
// a hang or a broken invariant.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "common/text.hpp"
#include "script/key_names.hpp"
#include "script/macro_to_script.hpp"
#include "script/parser.hpp"

namespace {

// Statements of a successful parse are checked to nest no deeper than allowed.
std::size_t depth_of(const dovrenik::StatementList& statements) {
    std::size_t deepest = 0;
    for (const dovrenik::ScriptCommand& statement : statements) {
        std::size_t inner = 0;
        if (const auto* loop = std::get_if<dovrenik::statement::Loop>(&statement)) {
            inner = 1 + depth_of(loop->body);
        } else if (const auto* branch = std::get_if<dovrenik::statement::If>(&statement)) {
            inner = 1 + std::max(depth_of(branch->then_body), depth_of(branch->else_body));
        } else if (const auto* guarded = std::get_if<dovrenik::statement::Try>(&statement)) {
            inner = 1 + std::max(depth_of(guarded->body), depth_of(guarded->catch_body));
        }
        deepest = std::max(deepest, inner);
    }
    return deepest;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    dovrenik::ParseResult result = dovrenik::parse(text);
    if (result.ok()) {
        if (depth_of(result.statements()) > dovrenik::max_block_depth) std::abort();
    } else {
        const std::size_t line_count =
            static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + 1;
        for (const dovrenik::ParseError& error : result.errors()) {
            if (error.line == 0 || error.line > line_count || error.message.empty()) std::abort();
        }
        (void)dovrenik::format_parse_errors(result.errors());
        (void)dovrenik::parse_errors_to_json(result.errors());
    }
    // The pieces the parser is built from, on the raw bytes too.
    (void)dovrenik::key_from_name(text.substr(0, 64));
    (void)dovrenik::text::to_upper(text.substr(0, 256));
    return 0;
}
