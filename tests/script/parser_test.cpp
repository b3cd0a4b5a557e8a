// Script text as a whole: lines, comments, whitespace, blocks and the order of errors.

#include "script/parser.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "statement_description.hpp"

namespace dovrenik {
namespace {

using testing::describe;

// Puts either outcome into one string, so a text that unexpectedly fails to parse shows its
// messages in the failed comparison.
std::string parsed(std::string_view text) {
    const ParseResult result = parse(text);
    if (!result.ok()) return "errors: " + format_parse_errors(result.errors());
    return describe(result.statements());
}

// An empty list means the text parsed, so comparing with expected errors also fails when the
// parser accepts the text.
ParseErrors errors_of(std::string_view text) {
    const ParseResult result = parse(text);
    if (result.ok()) return {};
    return result.errors();
}

// An unclosed LOOP is reported at its own line. An unclosed IF or TRY is reported at the line that
// opened its current list, which is the ELSE or CATCH line once one has been read.
constexpr const char* if_unclosed = "IF に対応する ENDIF がありません";
constexpr const char* loop_unclosed = "LOOP に対応する END がありません";
constexpr const char* try_unclosed = "TRY に対応する ENDTRY がありません";

// Pass the keyword in upper case, as the parser quotes it that way: foo is reported as FOO. The
// command list is compared in full, so any change to it in the parser's message has to be made
// here too.
std::string unknown(std::string_view keyword) {
    return "不明なコマンド: '" + std::string(keyword) +
           "' — WAIT/KEY/TYPE/MOUSE_MOVE/CLICK/SCROLL/LOOP/BREAK/IF/TRY/ERROR/SET/ADD/SUB/MUL/DIV/"
           "CLIP_SET/CLIP_GET/TYPE_VAR/WIN_FOCUS/../WIN_CLOSE/WIN_WAIT/CALL/PLAY/FIND_IMAGE/"
           "WAIT_IMAGE/GET_COLOR/WAIT_COLOR/MOUSE_MOVE_VAR/HTTP_GET/HTTP_POST/PRINT/RANDOM/OCR/"
           "NOTIFY/READ_FILE/WRITE_FILE/PROMPT/STR_LEN/STR_CONTAINS/STR_REPLACE";
}

TEST(ParserTextTest, EmptyBlankAndCommentOnlyTextsGiveNoStatements) {
    for (const char* text :
         {"", "\n", "\n\n\n", "   \t\n\u3000\n", "# note\n  # indented note\r\n", "#\n#WAIT x"}) {
        const ParseResult result = parse(text);
        ASSERT_TRUE(result.ok()) << text;
        EXPECT_TRUE(result.statements().empty()) << text;
    }
}

TEST(ParserTextTest, LinesAreNumberedAsWrittenIncludingBlankAndCommentLines) {
    EXPECT_EQ(errors_of("\n# c\n\nfoo\n"), (ParseErrors{{4, unknown("FOO")}}));
    // A final line feed starts no line; a final line without one is a line.
    EXPECT_EQ(errors_of("WAIT 1\nbar"), (ParseErrors{{2, unknown("BAR")}}));
    EXPECT_EQ(errors_of("\r\n\r\nbar\r\n"), (ParseErrors{{3, unknown("BAR")}}));
}

TEST(ParserTextTest, CrLfParsesLikeLfAndABareCarriageReturnIsWhitespace) {
    const std::string lf = "LOOP 2\nKEY a\nIF x >= 1e3\nTYPE hi there\nELSE\nWAIT 5\nENDIF\nEND\n";
    // The second text is derived from the first, so the two differ in nothing but their line
    // breaks.
    std::string crlf;
    for (char character : lf) {
        if (character == '\n') crlf += '\r';
        crlf += character;
    }
    EXPECT_EQ(parsed(crlf), parsed(lf));
    EXPECT_EQ(
        parsed(lf),
        "LOOP count=2 { KEY key=KeyA; IF var=\"x\" op=>= value=1000 { TYPE text=\"hi there\" }"
        " else { WAIT ms=5 } }");
    // A lone CR separates a keyword from its argument and is trimmed at the end, but inside the
    // text of TYPE it is kept as written.
    EXPECT_EQ(parsed("WAIT\r5\r"), "WAIT ms=5");
    EXPECT_EQ(parsed("TYPE a\rb"), "TYPE text=\"a\rb\"");
    // Only the carriage return right before the line feed belongs to the break.
    EXPECT_EQ(parsed("TYPE x\r\r\nWAIT 1"), "TYPE text=\"x\"; WAIT ms=1");
}

TEST(ParserTextTest, UnicodeWhitespaceSeparatesAndTrims) {
    EXPECT_EQ(parsed("\u3000LOOP\u30003\u3000\nKEY\u2003enter\u00A0\nEND\u205F"),
              "LOOP count=3 { KEY key=Enter }");
    EXPECT_EQ(parsed("\u0085\u1680# a comment after whitespace"), "");
    // U+2028 and U+2029 are line and paragraph separators in Unicode, yet here they only part
    // words. If they ended a line, SET would be left without its arguments.
    EXPECT_EQ(parsed("SET\u2028a\u20291"), "SET var=\"a\" value=1");
}

TEST(ParserTextTest, KeywordsIgnoreCaseVariablesDoNot) {
    EXPECT_EQ(parsed("loop 3\nEnd"), "LOOP count=3 {  }");
    EXPECT_EQ(parsed("Loop 3\nend"), "LOOP count=3 {  }");
    // The keyword starts with the long s, whose upper case is S, so ASCII-only case mapping would
    // not recognise SET. In the description "op=" is a label, which makes "op===" the operator ==.
    EXPECT_EQ(
        parsed("\u017Fet x 1\nSET X 2\nif X == 2\nendif\ntry\ncatch $Err\nendtry"),
        "SET var=\"x\" value=1; SET var=\"X\" value=2; IF var=\"X\" op=== value=2 {  } else {  };"
        " TRY {  } catch var=\"Err\" {  }");
    // Only CATCH drops "$".
    EXPECT_EQ(parsed("SET $x 1"), "SET var=\"$x\" value=1");
}

TEST(ParserBlockTest, LoopCounts) {
    // Count 0 stands for an endless loop, and the word and the zero spellings must all arrive at
    // it.
    for (const char* header :
         {"LOOP infinite", "LOOP INFINITE", "loop InFiNiTe", "LOOP 0", "LOOP 00", "LOOP +0"}) {
        EXPECT_EQ(parsed(std::string(header) + "\nEND"), "LOOP count=0 {  }") << header;
    }
    EXPECT_EQ(parsed("LOOP +7\nEND"), "LOOP count=7 {  }");
    EXPECT_EQ(parsed("LOOP 4294967295\nEND"), "LOOP count=4294967295 {  }");
    // The whole rest of the line has to be the count, so a number or "infinite" followed by
    // another word is refused. The upper limit is that of an unsigned 32-bit number, and "-0"
    // fails for its sign.
    for (const char* rest : {"-1", "4294967296", "3 times", "2.5", "infinite loop", "-0"}) {
        EXPECT_EQ(errors_of("LOOP " + std::string(rest) + "\nEND"),
                  (ParseErrors{{1, "LOOP の回数が無効です: '" + std::string(rest) +
                                       "' (正の整数または 0)"}}))
            << rest;
    }
    EXPECT_EQ(
        errors_of("LOOP\nEND"),
        (ParseErrors{{1, "LOOP には回数を指定してください (例: LOOP 5, LOOP 0 = 無限ループ)"}}));
    // The closing line's rest is ignored.
    EXPECT_EQ(parsed("LOOP 1\nEND LOOP"), "LOOP count=1 {  }");
}

TEST(ParserBlockTest, IfHeaders) {
    EXPECT_EQ(parsed("IF x > 1e3\nENDIF"), "IF var=\"x\" op=> value=1000 {  } else {  }");
    EXPECT_EQ(parsed("IF x == -0.5\nENDIF"), "IF var=\"x\" op=== value=-0.5 {  } else {  }");
    EXPECT_EQ(parsed("IF x != 1\nENDIF"), "IF var=\"x\" op=!= value=1 {  } else {  }");
    EXPECT_EQ(parsed("IF x < 1\nENDIF"), "IF var=\"x\" op=< value=1 {  } else {  }");
    EXPECT_EQ(parsed("IF x <= 1\nENDIF"), "IF var=\"x\" op=<= value=1 {  } else {  }");
    // A header needs exactly three words parted by whitespace: "x>5" is one word and "x > 5 extra"
    // is four. The message quotes everything after IF, which is nothing for a bare IF.
    const std::string syntax = "IF の構文が正しくありません (例: IF x > 5)。入力: '";
    EXPECT_EQ(errors_of("IF x>5\nENDIF"), (ParseErrors{{1, syntax + "x>5'"}}));
    EXPECT_EQ(errors_of("IF x > 5 extra\nENDIF"), (ParseErrors{{1, syntax + "x > 5 extra'"}}));
    EXPECT_EQ(errors_of("IF\nENDIF"), (ParseErrors{{1, syntax + "'"}}));
    EXPECT_EQ(errors_of("IF x = 5\nENDIF"),
              (ParseErrors{{1, "不明な演算子: '=' (使用可能: > < >= <= == !=)"}}));
    // The operator is checked before the value, which is then not read.
    EXPECT_EQ(errors_of("IF x => five\nENDIF"),
              (ParseErrors{{1, "不明な演算子: '=>' (使用可能: > < >= <= == !=)"}}));
    EXPECT_EQ(errors_of("IF x > five\nENDIF"),
              (ParseErrors{{1, "IF の比較値が数値ではありません: 'five'"}}));
}

TEST(ParserBlockTest, IfWithBadHeaderStillReadsItsListsAndTheirErrors) {
    EXPECT_EQ(errors_of("IF x>5\nfoo\nELSE\nbar\nENDIF\nbaz"),
              (ParseErrors{{1, "IF の構文が正しくありません (例: IF x > 5)。入力: 'x>5'"},
                           {2, unknown("FOO")},
                           {4, unknown("BAR")},
                           {6, unknown("BAZ")}}));
}

TEST(ParserBlockTest, ClosingErrorsComeAfterTheErrorsInside) {
    EXPECT_EQ(errors_of("LOOP x\nfoo\nIF a > 1\nbar"),
              (ParseErrors{{1, "LOOP の回数が無効です: 'x' (正の整数または 0)"},
                           {2, unknown("FOO")},
                           {4, unknown("BAR")},
                           {3, if_unclosed},
                           {1, loop_unclosed}}));
}

TEST(ParserBlockTest, MismatchedCloserIsConsumedByTheInnermostBlock) {
    // The END is used up by the IF, which leaves the LOOP open at the end of the text. If it were
    // passed on to the LOOP, only the IF would be reported.
    EXPECT_EQ(errors_of("LOOP 2\nIF x > 1\nEND"),
              (ParseErrors{{2, if_unclosed}, {1, loop_unclosed}}));
    // ELSE directly in a LOOP ends the body; reading goes on after it.
    EXPECT_EQ(errors_of("LOOP 2\nELSE\nfoo"),
              (ParseErrors{{1, loop_unclosed}, {3, unknown("FOO")}}));
    // The outer block then finds its own closer further down.
    EXPECT_EQ(parsed("LOOP 1\nTRY\nWAIT 1\nEND\nWAIT 2\nEND"),
              "errors: 行 2: " + std::string(try_unclosed));
    EXPECT_EQ(errors_of("LOOP 1\nTRY\nWAIT 1\nEND\nWAIT 2\nEND"), (ParseErrors{{2, try_unclosed}}));
}

TEST(ParserBlockTest, SecondElseEndsTheElseListAndTheRemainingEndifIsStray) {
    EXPECT_EQ(errors_of("IF x > 1\nWAIT 1\nELSE\nWAIT 2\nELSE\nWAIT 3\nENDIF"),
              (ParseErrors{{3, if_unclosed}, {7, "ENDIF に対応するブロックがありません"}}));
    // Inside a loop the remaining ENDIF closes the loop instead.
    EXPECT_EQ(errors_of("LOOP 1\nIF x > 1\nELSE\nELSE\nENDIF"),
              (ParseErrors{{3, if_unclosed}, {1, loop_unclosed}}));
}

TEST(ParserBlockTest, TryAndCatchVariables) {
    EXPECT_EQ(parsed("TRY ignored rest\nWAIT 1\nENDTRY"), "TRY { WAIT ms=1 } catch var=none {  }");
    // The variable is the first word after CATCH with its leading dollar signs removed; further
    // words are ignored.
    for (const char* line : {"CATCH $err", "CATCH $$err", "CATCH err more", "catch\u3000err"}) {
        EXPECT_EQ(parsed("TRY\nERROR x\n" + std::string(line) + "\nPRINT e\nENDTRY"),
                  "TRY { ERROR text=\"x\" } catch var=\"err\" { PRINT text=\"e\" }")
            << line;
    }
    // When nothing is left after the dollar signs, the block has no variable, just as with a bare
    // CATCH, and this is no error.
    for (const char* line : {"CATCH", "CATCH $", "CATCH $$$"}) {
        EXPECT_EQ(parsed("TRY\n" + std::string(line) + "\nENDTRY"), "TRY {  } catch var=none {  }")
            << line;
    }
    EXPECT_EQ(errors_of("TRY\nCATCH e\nWAIT 1"), (ParseErrors{{2, try_unclosed}}));
    EXPECT_EQ(errors_of("TRY\nWAIT 1\nENDIF"), (ParseErrors{{1, try_unclosed}}));
}

TEST(ParserBlockTest, LastLineOpeningABlockReportsAtThatLine) {
    EXPECT_EQ(errors_of("WAIT 1\nLOOP 3"), (ParseErrors{{2, loop_unclosed}}));
    EXPECT_EQ(errors_of("WAIT 1\nIF a > 0"), (ParseErrors{{2, if_unclosed}}));
    EXPECT_EQ(errors_of("WAIT 1\nTRY"), (ParseErrors{{2, try_unclosed}}));
    EXPECT_EQ(errors_of("IF a > 0\nELSE"), (ParseErrors{{2, if_unclosed}}));
}

TEST(ParserBlockTest, StrayClosersAtTheOutermostLevelAreErrorsAndReadingGoesOn) {
    // A stray closer opens and closes nothing, so the lines around it are read as usual. Its
    // message names the keyword in upper case without the rest of the line.
    EXPECT_EQ(errors_of("WAIT 1\nEND\nfoo\nelse\nENDIF now\nCATCH e\nENDTRY\nWAIT 2"),
              (ParseErrors{{2, "END に対応するブロックがありません"},
                           {3, unknown("FOO")},
                           {4, "ELSE に対応するブロックがありません"},
                           {5, "ENDIF に対応するブロックがありません"},
                           {6, "CATCH に対応するブロックがありません"},
                           {7, "ENDTRY に対応するブロックがありません"}}));
    EXPECT_EQ(errors_of("LOOP 1\nEND\nEND"),
              (ParseErrors{{3, "END に対応するブロックがありません"}}));
}

// Line numbers follow from the layout: the LOOP lines are 1 to depth, and inner starts at depth +
// 1. The text ends with a line feed, so whatever a caller appends begins a new line.
std::string nested_loops(std::size_t depth, std::string_view inner) {
    std::string text;
    for (std::size_t level = 0; level < depth; ++level) text += "LOOP 1\n";
    text += inner;
    text += '\n';
    for (std::size_t level = 0; level < depth; ++level) text += "END\n";
    return text;
}

TEST(ParserBlockTest, NestingIsBoundedAtTheLineThatGoesTooDeep) {
    const ParseResult deepest_allowed = parse(nested_loops(max_block_depth, "WAIT 1"));
    ASSERT_TRUE(deepest_allowed.ok());
    // Walks down through the loop bodies, requiring a single statement at each level, to prove
    // that the nesting is kept in the result and not merely accepted.
    const StatementList* level = &deepest_allowed.statements();
    for (std::size_t depth = 0; depth < max_block_depth; ++depth) {
        ASSERT_EQ(level->size(), 1u);
        level = &std::get<statement::Loop>((*level)[0]).body;
    }
    EXPECT_EQ(describe(*level), "WAIT ms=1");

    // The 200 is written out and not taken from max_block_depth, so the two have to be kept in
    // step by hand.
    const std::string too_deep = "ブロックの入れ子が深すぎます (最大 200 段)";
    EXPECT_EQ(errors_of(nested_loops(max_block_depth + 1, "WAIT 1")),
              (ParseErrors{{max_block_depth + 1, too_deep}}));
    // The skipped block ends where reading it would have: the levels outside stay in step
    // and the lines after it are still read.
    EXPECT_EQ(
        errors_of(nested_loops(max_block_depth + 3, "IF x > 1\nELSE\nENDIF\nTRY\nCATCH\nENDTRY") +
                  "foo"),
        (ParseErrors{{max_block_depth + 1, too_deep},
                     {2 * (max_block_depth + 3) + 7, unknown("FOO")}}));
}

TEST(ParserBlockTest, SeventyThousandNestedLoopsDoNotExhaustTheStack) {
    // No loop is closed here, so the skipped part runs to the end of the text and takes foo with
    // it without an error.
    std::string text;
    for (int level = 0; level < 70'000; ++level) text += "LOOP 1\n";
    text += "foo";
    const ParseErrors errors = errors_of(text);
    ASSERT_FALSE(errors.empty());
    EXPECT_EQ(errors.front(),
              (ParseError{max_block_depth + 1, "ブロックの入れ子が深すぎます (最大 200 段)"}));
    EXPECT_EQ(errors.back(), (ParseError{1, loop_unclosed}));
    EXPECT_EQ(errors.size(), 1 + max_block_depth);
}

TEST(ParserOutputTest, ErrorsAsTextAndAsJson) {
    const ParseErrors errors = errors_of("WAIT 1\nfoo\nWAIT 2\n\nTYPE\n");
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_EQ(format_parse_errors(errors),
              "行 2: " + unknown("FOO") + "\n行 5: TYPE にはテキストが必要です (例: TYPE Hello)");
    EXPECT_EQ(parse_errors_to_json(errors),
              "[{\"line\":2,\"message\":\"" + unknown("FOO") +
                  "\"},{\"line\":5,\"message\":\"TYPE にはテキストが必要です (例: TYPE Hello)\"}]");
    EXPECT_EQ(parse_errors_to_json({{1, "KEY 'a\"b\\c'"}}),
              "[{\"line\":1,\"message\":\"KEY 'a\\\"b\\\\c'\"}]");
    // No errors still give a valid JSON array, whereas the plain text form is empty.
    EXPECT_EQ(parse_errors_to_json({}), "[]");
    EXPECT_EQ(format_parse_errors({}), "");
}

TEST(ParserOutputTest, TextThatIsNotUtf8IsWalkedWithoutHarm) {
    EXPECT_EQ(errors_of("\xFF\xFE x\nTYPE \xC3"), (ParseErrors{{1, unknown("\xFF\xFE")}}));
    // 0xC3 announces a two-byte character, but 0x28 is an ordinary parenthesis; both bytes have to
    // survive.
    EXPECT_EQ(parsed("TYPE \xC3\x28"), "TYPE text=\"\xC3\x28\"");
}

}  // namespace
}  // namespace dovrenik
