// Every statement form and refusal in tests/script/corpus/statements.txt, one line each.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "common/text.hpp"
#include "script/parser.hpp"
#include "statement_description.hpp"

namespace dovrenik {
namespace {

// One input of the corpus with the outcome it must have. file_line is the 1-based line of the
// input, not of its expectation. expected holds the described statement when expects_statement is
// true, otherwise the error message.
struct CorpusCase {
    std::size_t file_line = 0;
    std::string input;
    bool expects_statement = false;
    std::string expected;
};

// \t, \r, \\ and \u{XXXX}.
std::string unescape(const std::string& text) {
    // One pass from left to right, so a decoded backslash never starts another escape: \\t becomes
    // a backslash and the letter t, not a tab.
    std::string out;
    for (std::size_t index = 0; index < text.size(); ++index) {
        // A backslash at the very end has nothing to escape and is kept.
        if (text[index] != '\\' || index + 1 >= text.size()) {
            out.push_back(text[index]);
            continue;
        }
        const char next = text[++index];
        if (next == 't') {
            out.push_back('\t');
        } else if (next == 'r') {
            out.push_back('\r');
        } else if (next == '\\') {
            out.push_back('\\');
        } else if (next == 'u' && index + 1 < text.size() && text[index + 1] == '{') {
            const std::size_t close = text.find('}', index);
            const auto point = static_cast<char32_t>(
                std::stoul(text.substr(index + 2, close - index - 2), nullptr, 16));
            text::append_utf8(out, point);
            // The loop's own increment then steps past the closing brace.
            index = close;
        } else {
            // An unknown escape keeps its backslash.
            out.push_back('\\');
            out.push_back(next);
        }
    }
    return out;
}

std::vector<CorpusCase> load_corpus() {
    std::ifstream file(std::string(DOVRENIK_SOURCE_DIR) + "/tests/script/corpus/statements.txt");
    EXPECT_TRUE(file.is_open());
    std::vector<CorpusCase> cases;
    std::string line;
    std::size_t number = 0;
    while (std::getline(file, line)) {
        ++number;
        if (line.rfind("> ", 0) == 0 || line == ">") {
            cases.push_back({number, unescape(line.size() > 2 ? line.substr(2) : ""), false, {}});
        } else if (line.rfind("= ", 0) == 0 || line.rfind("! ", 0) == 0) {
            EXPECT_FALSE(cases.empty()) << "expectation without input at line " << number;
            if (cases.empty()) continue;
            // An expectation belongs to the latest input above it; a second one would replace the
            // first.
            cases.back().expects_statement = line[0] == '=';
            cases.back().expected = unescape(line.substr(2));
        }
    }
    return cases;
}

TEST(StatementCorpusTest, EveryLineGivesItsStatementOrItsMessage) {
    const std::vector<CorpusCase> cases = load_corpus();
    // Without this floor, an unreadable corpus would leave the loop below with nothing to check.
    ASSERT_GT(cases.size(), 150u);
    for (const CorpusCase& c : cases) {
        SCOPED_TRACE("corpus line " + std::to_string(c.file_line) + ": " + c.input);
        // ASSERT ends the whole test at this case, while a failed EXPECT lets the later cases run.
        ASSERT_FALSE(c.expected.empty()) << "case without expectation";
        const ParseResult result = parse(c.input);
        if (c.expects_statement) {
            ASSERT_TRUE(result.ok()) << result.errors().front().message;
            ASSERT_EQ(result.statements().size(), 1u);
            // Within dovrenik this finds dovrenik::testing, not GoogleTest's ::testing.
            EXPECT_EQ(testing::describe(result.statements()), c.expected);
        } else {
            ASSERT_FALSE(result.ok()) << testing::describe(result.statements());
            ASSERT_EQ(result.errors().size(), 1u);
            EXPECT_EQ(result.errors()[0].line, 1u);
            EXPECT_EQ(result.errors()[0].message, c.expected);
        }
    }
}

}  // namespace
}  // namespace dovrenik
