// The variable and text statements on a context the test can look into.

#include <gtest/gtest.h>

#include <cmath>

#include "script_run_support.hpp"

namespace dovrenik {
namespace {

using namespace script_testing;

TEST(VariableStatements, ArithmeticStartsUnknownNamesAtZero) {
    DirectRun run;
    // MUL on a new name computes 0 * 3 and stores the result, so y exists afterwards. 3 / 0.5 = 6
    // shows that a divisor need not be whole.
    ASSERT_TRUE(run.run("ADD x 5\nMUL y 3\nSUB z 2\nSET w 3\nDIV w 0.5\nSET $x 7").ok());
    EXPECT_EQ(run.number("x"), 5);
    EXPECT_TRUE(run.has_number("y"));
    EXPECT_EQ(run.number("y"), 0);
    EXPECT_EQ(run.number("z"), -2);
    EXPECT_EQ(run.number("w"), 6);
    EXPECT_EQ(run.number("$x"), 7) << "a leading $ is part of the name";
}

TEST(VariableStatements, DivisionByZeroFailsAndLeavesTheVariableAlone) {
    DirectRun run;
    auto failed = run.run("DIV fresh 0");
    ASSERT_FALSE(failed.ok());
    EXPECT_EQ(failed.error().message, "DIV: ゼロ除算エラー (変数: fresh)");
    // The divisor is checked before the variable is created, so a failed DIV leaves no entry
    // behind.
    EXPECT_FALSE(run.has_number("fresh"));
    // Dividing by infinity is allowed and gives 0. 1e308 * 10 is beyond the range of a double and
    // becomes infinity.
    ASSERT_TRUE(run.run("SET x 1\nDIV x inf\nSET big 1e308\nMUL big 10").ok());
    EXPECT_EQ(run.number("x"), 0);
    EXPECT_TRUE(std::isinf(run.number("big"))) << "overflow is stored like any value";
}

TEST(VariableStatements, RandomStaysWithinItsBounds) {
    DirectRun run;
    // Set once a draw is not a whole number. Rounding the draws to integers would keep it false
    // through all 200 rounds.
    bool fractional = false;
    for (int i = 0; i < 200; ++i) {
        ASSERT_TRUE(run.run("RANDOM n 1 10\nRANDOM same 5 5").ok());
        const double n = run.number("n");
        ASSERT_GE(n, 1);
        ASSERT_LE(n, 10);
        fractional = fractional || n != std::floor(n);
        ASSERT_EQ(run.number("same"), 5);
    }
    EXPECT_TRUE(fractional);
}

TEST(VariableStatements, TextStatementsCountCharactersNotBytes) {
    DirectRun run;
    run.context->text_vars["jp"] = "日本語";
    run.context->text_vars["mixed"] = "aé😀";
    // "aé😀" is 1 + 2 + 4 = 7 bytes but 3 characters. A missing variable reads as empty text. The
    // two spaces in the last line make the search text empty, which is contained in any text.
    ASSERT_TRUE(run.run("STR_LEN jp n\nSTR_LEN mixed m\nSTR_LEN absent a\n"
                        "STR_CONTAINS jp 本 has\nSTR_CONTAINS mixed A upper\n"
                        "STR_CONTAINS absent x none\nSTR_CONTAINS jp  empty")
                    .ok());
    EXPECT_EQ(run.number("n"), 3);
    EXPECT_EQ(run.number("m"), 3);
    EXPECT_EQ(run.number("a"), 0);
    EXPECT_EQ(run.number("has"), 1);
    EXPECT_EQ(run.number("upper"), 0) << "case-sensitive";
    EXPECT_EQ(run.number("none"), 0);
    EXPECT_EQ(run.number("empty"), 1);
}

TEST(VariableStatements, ReplaceEveryOccurrenceFromTheLeft) {
    struct Case {
        const char* before;
        const char* line;
        const char* after;
    };
    // Matches do not overlap, so "aaaa" holds "aa" twice. The replacement is the rest of the line
    // and may contain spaces. An empty search inserts before each character and at the end, at
    // character borders and not between bytes: two characters take three insertions and an empty
    // text takes one.
    for (const Case& item : {
             Case{"aaaa", "STR_REPLACE t aa b", "bb"},
             Case{"日本の日本", "STR_REPLACE t 日本 にほん ご", "にほん ごのにほん ご"},
             Case{"あい", "STR_REPLACE t  -", "-あ-い-"},
             Case{"", "STR_REPLACE t  x", "x"},
             Case{"keep", "STR_REPLACE t zz y", "keep"},
         }) {
        DirectRun run;
        run.context->text_vars["t"] = item.before;
        ASSERT_TRUE(run.run(item.line).ok()) << item.line;
        EXPECT_EQ(run.context->text_vars["t"], item.after) << item.line;
    }
    DirectRun run;
    ASSERT_TRUE(run.run("STR_REPLACE absent a b").ok());
    // Asked with contains, because operator[] would itself add the name.
    EXPECT_FALSE(run.context->text_vars.contains("absent"));
}

TEST(VariableStatements, ReplaceRefusesAResultOverTenMegabytes) {
    DirectRun run;
    // Half the limit is 5,242,880 characters, which double to 10,485,760.
    const std::string big(10'485'760 / 2, 'a');
    run.context->text_vars["t"] = big;
    // "a" -> "aa" doubles the text to exactly the limit; one byte more is refused.
    ASSERT_TRUE(run.run("STR_REPLACE t a aa").ok());
    EXPECT_EQ(run.context->text_vars["t"].size(), 10'485'760u);
    run.context->text_vars["t"] = big + "a";
    auto refused = run.run("STR_REPLACE t a aa");
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().message, "STR_REPLACE: 置換結果が上限（10MB）を超えています");
    // A refused replacement leaves the old text whole.
    EXPECT_EQ(run.context->text_vars["t"], big + "a");
    // An empty search in a long text would give a huge result: refused before building it.
    run.context->text_vars["t"] = std::string(4'000'000, 'x');
    // 4,000,000 characters have 4,000,001 places to insert at, so the result would be 4,000,000 +
    // 2 * 4,000,001 = 12,000,002 bytes.
    EXPECT_FALSE(run.run("STR_REPLACE t  yy").ok());
}

TEST(VariableStatements, PrintIsLiteral) {
    DirectRun run;
    ASSERT_TRUE(run.run("SET count 3\nPRINT count\nPRINT\nPRINT  a  b ").ok());
    // PRINT gives the word "count" and not its value 3. Without text it prints an empty line, and
    // outer spaces are dropped while inner ones stay.
    EXPECT_EQ(run.prints, (std::vector<std::string>{"count", "", "a  b"}));
}

}  // namespace
}  // namespace dovrenik
