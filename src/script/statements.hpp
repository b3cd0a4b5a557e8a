/*
 * Each overload takes its parsed statement as const and the run's RunContext by reference, so what
 * one statement leaves for a later one, such as a variable or a held key, goes through the
 * context. LOOP, IF, TRY and CALL hand their bodies to execute_block, which makes execution
 * recursive. Results travel back up the same path: LOOP absorbs Break, TRY answers an error with
 * its catch body, and Stopped ends a LOOP at once. PLAY and WAIT_COLOR answer Normal even when
 * stopped and rely on the enclosing list to read the stop flag.
 */
#pragma once
// The statements by family, one overload per kind; execute_one picks the overload. Each
// yields an ExecFlow or an error text that begins with its keyword.

#include "script/exec_flow.hpp"
#include "script/run_context.hpp"
#include "script/script_command.hpp"

namespace dovrenik::statements {

// Control flow (statements_control.cpp).
ExecResult execute(const statement::Loop& loop, RunContext& context);
ExecResult execute(const statement::If& branch, RunContext& context);
// Only an error leads to the catch body; Break and Stopped pass through unchanged.
ExecResult execute(const statement::Try& attempt, RunContext& context);
ExecResult execute(const statement::Break& exit, RunContext& context);
// The script's own text becomes the error as it stands, with no keyword in front.
ExecResult execute(const statement::Error& failure, RunContext& context);
ExecResult execute(const statement::Call& call, RunContext& context);

// Input and timing (statements_input.cpp, statements_play.cpp).
ExecResult execute(const statement::Wait& wait, RunContext& context);
ExecResult execute(const statement::Key& key, RunContext& context);
ExecResult execute(const statement::KeyDown& key, RunContext& context);
// Unlike KEY and KEY_DOWN, this does not require a focused window, so a held key can be let go at
// any time.
ExecResult execute(const statement::KeyUp& key, RunContext& context);
ExecResult execute(const statement::Type& type, RunContext& context);
// Looks among the text variables only; a name that exists just as a number is an error.
ExecResult execute(const statement::TypeVar& type, RunContext& context);
ExecResult execute(const statement::MouseMove& move, RunContext& context);
// A missing variable counts as -1, and the pointer stays put unless both coordinates are at least
// 0.
ExecResult execute(const statement::MouseMoveVar& move, RunContext& context);
ExecResult execute(const statement::Click& click, RunContext& context);
ExecResult execute(const statement::MouseDown& press, RunContext& context);
ExecResult execute(const statement::MouseUp& release, RunContext& context);
// Horizontal steps go first: dx = -3, dy = 2 gives three clicks to the left, then two up.
ExecResult execute(const statement::Scroll& scroll, RunContext& context);
ExecResult execute(const statement::Play& play, RunContext& context);

// Variables and text (statements_variables.cpp).
ExecResult execute(const statement::Set& assignment, RunContext& context);
ExecResult execute(const statement::Add& assignment, RunContext& context);
ExecResult execute(const statement::Sub& assignment, RunContext& context);
ExecResult execute(const statement::Mul& assignment, RunContext& context);
ExecResult execute(const statement::Div& assignment, RunContext& context);
ExecResult execute(const statement::Random& draw, RunContext& context);
ExecResult execute(const statement::StrLen& length, RunContext& context);
ExecResult execute(const statement::StrContains& search, RunContext& context);
ExecResult execute(const statement::StrReplace& replace, RunContext& context);
ExecResult execute(const statement::Print& print, RunContext& context);

// Screen (statements_screen.cpp); windows, clipboard, dialogs, HTTP and files
// (statements_window.cpp, statements_clipboard.cpp, statements_dialog.cpp,
// statements_http.cpp, statements_file.cpp), over the layers of ScriptDesktop.
ExecResult execute(const statement::FindImage& statement, RunContext& context);
// Searches at least once, even with a timeout of 0.
ExecResult execute(const statement::WaitImage& statement, RunContext& context);
// Stores nothing, so a match and a timeout look the same to the script.
ExecResult execute(const statement::WaitColor& statement, RunContext& context);
ExecResult execute(const statement::GetColor& statement, RunContext& context);
ExecResult execute(const statement::Ocr& statement, RunContext& context);
ExecResult execute(const statement::WinFocus& statement, RunContext& context);
ExecResult execute(const statement::WinMinimize& statement, RunContext& context);
ExecResult execute(const statement::WinMaximize& statement, RunContext& context);
ExecResult execute(const statement::WinRestore& statement, RunContext& context);
ExecResult execute(const statement::WinClose& statement, RunContext& context);
ExecResult execute(const statement::WinWait& statement, RunContext& context);
ExecResult execute(const statement::ClipSet& statement, RunContext& context);
ExecResult execute(const statement::ClipGet& statement, RunContext& context);
ExecResult execute(const statement::Notify& statement, RunContext& context);
ExecResult execute(const statement::Prompt& statement, RunContext& context);
ExecResult execute(const statement::HttpGet& statement, RunContext& context);
ExecResult execute(const statement::HttpPost& statement, RunContext& context);
ExecResult execute(const statement::ReadFile& statement, RunContext& context);
// The path is checked before the content variable, so a refused path is reported even when the
// variable is missing too.
ExecResult execute(const statement::WriteFile& statement, RunContext& context);

}  // namespace dovrenik::statements
