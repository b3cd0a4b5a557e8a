#pragma once
// Running parsed statements: one statement of any kind, and a statement list with its
// stop and pause checks before each statement.

#include <string_view>

#include "script/exec_flow.hpp"
#include "script/run_context.hpp"
#include "script/script_command.hpp"

namespace dovrenik {

// Executes one statement of any of the 48 kinds. An exception thrown inside a statement
// (memory exhausted, say) becomes an error text like any other failure of it.
ExecResult execute_one(const ScriptCommand& statement, RunContext& context);

// The list procedure: before each statement, `Stopped` when the stop flag is set, and a
// hold while paused; the first result other than `Normal` is the list's. An empty list,
// and one that runs to its end, yields `Normal`.
ExecResult execute_block(const StatementList& statements, RunContext& context);

// The keyword of a statement's kind, as written in script text ("MOUSE_MOVE").
std::string_view statement_keyword(const ScriptCommand& statement);

}  // namespace dovrenik
