#include "script/executor.hpp"

#include <array>
#include <exception>

#include <fmt/format.h>

#include "script/statements.hpp"

namespace dovrenik {
namespace {

// In the variant's order.
constexpr std::array<std::string_view, 48> keywords{
    "WAIT",         "KEY",         "KEY_DOWN",   "KEY_UP",       "TYPE",         "MOUSE_MOVE",
    "CLICK",        "MOUSE_DOWN",  "MOUSE_UP",   "SCROLL",       "LOOP",         "SET",
    "ADD",          "SUB",         "MUL",        "DIV",          "IF",           "CLIP_SET",
    "CLIP_GET",     "TYPE_VAR",    "WIN_FOCUS",  "WIN_MINIMIZE", "WIN_MAXIMIZE", "WIN_RESTORE",
    "WIN_CLOSE",    "CALL",        "PLAY",       "FIND_IMAGE",   "WAIT_IMAGE",   "MOUSE_MOVE_VAR",
    "HTTP_GET",     "HTTP_POST",   "PRINT",      "BREAK",        "RANDOM",       "OCR",
    "NOTIFY",       "READ_FILE",   "WRITE_FILE", "PROMPT",       "WIN_WAIT",     "STR_LEN",
    "STR_CONTAINS", "STR_REPLACE", "WAIT_COLOR", "GET_COLOR",    "TRY",          "ERROR"};

}  // namespace

std::string_view statement_keyword(const ScriptCommand& statement) {
    return keywords[statement.index()];
}

ExecResult execute_one(const ScriptCommand& statement, RunContext& context) {
    try {
        return std::visit(
            [&context](const auto& kind) { return statements::execute(kind, context); },
            statement.as_variant());
    } catch (const std::exception& exception) {
        return Error(fmt::format("{}: 実行中に内部エラーが発生しました: {}",
                                 statement_keyword(statement), exception.what()));
    } catch (...) {
        return Error(
            fmt::format("{}: 実行中に内部エラーが発生しました", statement_keyword(statement)));
    }
}

ExecResult execute_block(const StatementList& statements, RunContext& context) {
    for (const ScriptCommand& statement : statements) {
        if (context.stop.load()) return ExecFlow::Stopped;
        if (!wait_while_paused(context.stop, context.paused, context.sleeper, context.input)) {
            return ExecFlow::Stopped;
        }
        ExecResult result = execute_one(statement, context);
        if (!result.ok() || *result != ExecFlow::Normal) return result;
    }
    return ExecFlow::Normal;
}

}  // namespace dovrenik
