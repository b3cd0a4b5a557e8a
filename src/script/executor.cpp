/*
 * Runs parsed statements by dispatching on the variant's alternative and turns exceptions into
 * error texts. A list goes through execute_block, which checks stop and pause, then hands the
 * statement to execute_one. The shared RunContext carries both flags and the remembered answer of
 * the display check.
 */
#include "script/executor.hpp"

#include <exception>
#include <type_traits>

#include <fmt/format.h>

#include "engine/input/input_display.hpp"
#include "script/script_desktop.hpp"
#include "script/statements.hpp"
#include "script/x_display_statements.hpp"

namespace dovrenik {

std::string_view statement_keyword(const ScriptCommand& statement) {
    // The variant's index picks the keyword, so statement_keywords must keep the order of the
    // alternatives.
    return statement_keywords[statement.index()];
}

namespace {

// Asked once a run, at its first statement that needs the display.
bool has_x_display(RunContext& context) {
    if (!context.has_x_display) {
        InputDisplay* display =
            context.desktop != nullptr ? context.desktop->input_display.get() : nullptr;
        // With no desktop or no input display to ask, the answer is true; only a failed check()
        // makes it false.
        context.has_x_display = display == nullptr || display->check().ok();
    }
    return *context.has_x_display;
}

}  // namespace

ExecResult execute_one(const ScriptCommand& statement, RunContext& context) {
    try {
        return std::visit(
            [&context, &statement](const auto& kind) -> ExecResult {
                if constexpr (needs_x_display<std::decay_t<decltype(kind)>>) {
                    if (!has_x_display(context)) {
                        return Error(no_x_display_for_statement(statement_keyword(statement)));
                    }
                }
                return statements::execute(kind, context);
            },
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
        // An error, Break or Stopped skips the remaining statements and goes to the caller
        // unchanged, which lets a Break travel outwards from a nested list.
        if (!result.ok() || *result != ExecFlow::Normal) return result;
    }
    return ExecFlow::Normal;
}

}  // namespace dovrenik
