// LOOP, IF, TRY, BREAK, ERROR and CALL.

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include <fmt/format.h>

#include "script/executor.hpp"
#include "script/library_lookup.hpp"
#include "script/parser.hpp"
#include "script/statements.hpp"
#include "storage/script_store.hpp"

namespace dovrenik::statements {
namespace {

// A LOOP with a count makes at most this many passes; LOOP 0 makes the largest count.
constexpr std::uint64_t max_loop_passes = 100'000;
// LOOP 0 is therefore still finite: after this many passes it ends normally, like a counted loop.
constexpr std::uint64_t endless_loop_passes = 4'294'967'295;

bool compare(double left, CompareOp op, double right) {
    // Every comparison with NaN is false, "!=" included.
    if (std::isnan(left) || std::isnan(right)) return false;
    // The tolerance is absolute, not relative. It absorbs rounding near zero: 0.1 + 0.2 and 0.3
    // differ by about 5.6e-17, below the 2.2e-16 here, and count as equal. From magnitude 1
    // upwards neighbouring doubles lie at least this far apart, so equality is exact there.
    constexpr double epsilon = std::numeric_limits<double>::epsilon();
    switch (op) {
        case CompareOp::Greater:
            return left > right;
        case CompareOp::Less:
            return left < right;
        case CompareOp::GreaterEqual:
            return left >= right;
        case CompareOp::LessEqual:
            return left <= right;
        case CompareOp::Equal:
            return std::fabs(left - right) < epsilon;
        case CompareOp::NotEqual:
            return std::fabs(left - right) >= epsilon;
    }
    return false;
}

std::string in_double_quotes(std::string_view name) { return fmt::format("\"{}\"", name); }

// Two errors come out on one line as "行2: a, 行5: b"; no errors give the empty text.
std::string joined_parse_errors(const ParseErrors& errors) {
    std::string text;
    for (const ParseError& error : errors) {
        if (!text.empty()) text += ", ";
        text += fmt::format("行{}: {}", error.line, error.message);
    }
    return text;
}

// Restores the caller's depth however the called script ends.
class CallDepthGuard {
  public:
    // The old depth is saved before the increment, so the destructor restores that value instead
    // of counting down.
    explicit CallDepthGuard(RunContext& context) : context_(context), saved_(context.call_depth) {
        ++context_.call_depth;
    }
    ~CallDepthGuard() { context_.call_depth = saved_; }
    CallDepthGuard(const CallDepthGuard&) = delete;
    CallDepthGuard& operator=(const CallDepthGuard&) = delete;

  private:
    RunContext& context_;
    std::uint32_t saved_;
};

}  // namespace

// A count of 250000 is cut to 100000 without a warning.
ExecResult execute(const statement::Loop& loop, RunContext& context) {
    const std::uint64_t passes = loop.count == 0
                                     ? endless_loop_passes
                                     : std::min<std::uint64_t>(loop.count, max_loop_passes);
    for (std::uint64_t pass = 0; pass < passes; ++pass) {
        // Read before every pass, so even a body that does nothing can be stopped.
        if (context.stop.load()) return ExecFlow::Stopped;
        ExecResult result = execute_block(loop.body, context);
        // Must come before the dereferences below, which need a result that holds a flow value.
        if (!result.ok()) return result;
        // Break is used up here, so it ends the innermost loop only.
        if (*result == ExecFlow::Break) return ExecFlow::Normal;
        if (*result == ExecFlow::Stopped) return result;
    }
    return ExecFlow::Normal;
}

// A numeric variable wins over a text variable of the same name, and then no warning is printed. A
// name that is in neither map compares as 0 silently.
ExecResult execute(const statement::If& branch, RunContext& context) {
    double left = 0;
    if (auto found = context.num_vars.find(branch.var); found != context.num_vars.end()) {
        left = found->second;
    } else if (context.text_vars.contains(branch.var)) {
        context.print_line(
            fmt::format("[WARN] IF: '{0}' は文字列変数です。数値比較では 0 "
                        "として扱われます。数値として比較したい場合は "
                        "SET {0} <数値> で変換してください。",
                        branch.var));
    }
    // The branch's result is returned untouched, which lets a BREAK inside an IF reach the LOOP
    // around it.
    return execute_block(
        compare(left, branch.op, branch.value) ? branch.then_body : branch.else_body, context);
}

// Variables changed before the failure keep their new values; nothing is rolled back.
ExecResult execute(const statement::Try& attempt, RunContext& context) {
    ExecResult result = execute_block(attempt.body, context);
    if (result.ok()) return result;
    if (attempt.catch_var) {
        // Stored before the catch body runs, so that body can read the message. The message is
        // moved out, and `result` is not used again.
        context.text_vars.insert_or_assign(*attempt.catch_var, std::move(result).error().message);
    }
    return execute_block(attempt.catch_body, context);
}

ExecResult execute(const statement::Break&, RunContext&) { return ExecFlow::Break; }

ExecResult execute(const statement::Error& failure, RunContext&) { return Error(failure.text); }

ExecResult execute(const statement::Call& call, RunContext& context) {
    // Tested before the library is read, and before the guard exists, so a refused call leaves the
    // depth as it was.
    if (context.call_depth >= max_call_depth) {
        return Error(fmt::format("CALL: 再帰深度の上限（10）に達しました (呼び出し: {})",
                                 in_double_quotes(call.name)));
    }
    auto entries = ScriptStore::list();
    std::optional<std::string> id;
    // A library that cannot be listed leaves `id` empty and is reported as a script not found.
    if (entries.ok()) id = find_id_by_name(entries.value(), call.name);
    if (!id)
        return Error(
            fmt::format("CALL: スクリプトが見つかりません: {}", in_double_quotes(call.name)));
    auto script = ScriptStore::load(*id);
    if (!script.ok()) {
        return Error(fmt::format("CALL: スクリプト {} の読み込みに失敗しました: {}",
                                 in_double_quotes(call.name), script.error().message));
    }
    // Parsed anew on each CALL. `parsed` owns the statements and has to live until execute_block
    // returns.
    ParseResult parsed = parse(script->content);
    if (!parsed.ok()) {
        return Error(fmt::format("CALL: スクリプト {} の解析に失敗しました: {}",
                                 in_double_quotes(call.name),
                                 joined_parse_errors(parsed.errors())));
    }
    // Created after the last early error return, so the depth is raised only while the body runs:
    // from 3 to 4, then back to 3.
    CallDepthGuard depth(context);
    // The called script gets the caller's own context, so both work on the same variables and an
    // error inside it reaches the caller's TRY.
    return execute_block(parsed.statements(), context);
}

}  // namespace dovrenik::statements
