#include "script/executor.hpp"

#include <exception>

#include <fmt/format.h>

#include "script/statements.hpp"

namespace dovrenik {

std::string_view statement_keyword(const ScriptCommand& statement) {
    return statement_keywords[statement.index()];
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
