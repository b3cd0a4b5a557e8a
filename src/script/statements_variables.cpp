// SET, ADD, SUB, MUL, DIV, RANDOM, STR_LEN, STR_CONTAINS, STR_REPLACE and PRINT.

#include <chrono>
#include <cstdint>
#include <string>

#include <fmt/format.h>

#include "common/text.hpp"
#include "script/statements.hpp"

namespace dovrenik::statements {
namespace {

double& numeric(RunContext& context, const std::string& name) {
    // A name used by ADD, SUB or MUL for the first time starts at 0.
    return context.num_vars.try_emplace(name, 0.0).first->second;
}

// The sub-second part of the wall clock in nanoseconds; 42 before 1970.
std::uint32_t clock_nanoseconds() {
    const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
    if (since_epoch.count() < 0) return 42;
    const auto nanoseconds =
        std::chrono::duration_cast<std::chrono::nanoseconds>(since_epoch).count();
    return static_cast<std::uint32_t>(nanoseconds % 1'000'000'000);
}

// Calls `visit` with the start of every occurrence of `search`, scanning from the left
// without overlap; an empty search matches before each character (code point) and at the
// end.
template <typename Visit>
void for_each_match(std::string_view text, std::string_view search, Visit visit) {
    if (search.empty()) {
        for (std::size_t offset = 0; offset < text.size();) {
            visit(offset);
            offset += text::code_point_length_at(text, offset);
        }
        visit(text.size());
        return;
    }
    for (std::size_t found = text.find(search); found != std::string_view::npos;
         found = text.find(search, found + search.size())) {
        visit(found);
    }
}

}  // namespace

ExecResult execute(const statement::Set& assignment, RunContext& context) {
    context.num_vars.insert_or_assign(assignment.var, assignment.value);
    return ExecFlow::Normal;
}

ExecResult execute(const statement::Add& assignment, RunContext& context) {
    numeric(context, assignment.var) += assignment.value;
    return ExecFlow::Normal;
}

ExecResult execute(const statement::Sub& assignment, RunContext& context) {
    numeric(context, assignment.var) -= assignment.value;
    return ExecFlow::Normal;
}

ExecResult execute(const statement::Mul& assignment, RunContext& context) {
    numeric(context, assignment.var) *= assignment.value;
    return ExecFlow::Normal;
}

ExecResult execute(const statement::Div& assignment, RunContext& context) {
    // -0 compares equal to 0 as well.
    if (assignment.value == 0) {
        return Error(fmt::format("DIV: ゼロ除算エラー (変数: {})", assignment.var));
    }
    numeric(context, assignment.var) /= assignment.value;
    return ExecFlow::Normal;
}

ExecResult execute(const statement::Random& draw, RunContext& context) {
    const std::uint64_t n = clock_nanoseconds();
    // The address of this statement's own name text, so two RANDOM lines never share it.
    const auto address = reinterpret_cast<std::uintptr_t>(draw.var.data());
    const std::uint64_t x = (n << 17) ^ n ^ static_cast<std::uint64_t>(address);
    const std::uint64_t y = x * 6364136223846793005ULL + 1442695040888963407ULL;
    const double r = static_cast<double>(y >> 32) / 4294967295.0;
    context.num_vars.insert_or_assign(draw.var, draw.min + (draw.max - draw.min) * r);
    return ExecFlow::Normal;
}

ExecResult execute(const statement::StrLen& length, RunContext& context) {
    double count = 0;
    if (auto found = context.text_vars.find(length.var); found != context.text_vars.end()) {
        count = static_cast<double>(text::count_code_points(found->second));
    }
    context.num_vars.insert_or_assign(length.result_var, count);
    return ExecFlow::Normal;
}

ExecResult execute(const statement::StrContains& search, RunContext& context) {
    double contained = 0;
    if (auto found = context.text_vars.find(search.var); found != context.text_vars.end()) {
        contained = found->second.find(search.search) != std::string::npos ? 1 : 0;
    }
    context.num_vars.insert_or_assign(search.result_var, contained);
    return ExecFlow::Normal;
}

ExecResult execute(const statement::StrReplace& replace, RunContext& context) {
    auto found = context.text_vars.find(replace.var);
    if (found == context.text_vars.end()) return ExecFlow::Normal;
    const std::string& text = found->second;
    std::size_t matches = 0;
    for_each_match(text, replace.search, [&matches](std::size_t) { ++matches; });
    // The size is known before anything is built, so an oversized result never is.
    const std::size_t removed = matches * replace.search.size();
    const std::size_t kept = text.size() - removed;
    const std::size_t room = max_text_bytes - std::min(kept, max_text_bytes);
    const bool too_long = kept > max_text_bytes || (!replace.replacement.empty() &&
                                                    matches > room / replace.replacement.size());
    if (too_long) return Error("STR_REPLACE: 置換結果が上限（10MB）を超えています");
    std::string result;
    result.reserve(kept + matches * replace.replacement.size());
    std::size_t copied = 0;
    for_each_match(text, replace.search, [&](std::size_t position) {
        result.append(text, copied, position - copied);
        result += replace.replacement;
        copied = position + replace.search.size();
    });
    result.append(text, copied, std::string::npos);
    found->second = std::move(result);
    return ExecFlow::Normal;
}

ExecResult execute(const statement::Print& print, RunContext& context) {
    context.print_line(print.text);
    return ExecFlow::Normal;
}

}  // namespace dovrenik::statements
