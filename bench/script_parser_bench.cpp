// Parsing a script of the largest stored size (512 KB): the target is at most 20 ms.

#include <benchmark/benchmark.h>

#include <string>

#include "script/parser.hpp"

namespace {

// Builds three scripts that each fill the 512 KB limit to within a few bytes and times a whole
// parse of each. The text is made once, as an argument to the shared timing function, so building
// it stays outside the measured loop. Each benchmark also states whether its text must parse, so a
// parser that gave up early on a good script shows as an error and not as a fast result.
constexpr std::size_t script_bytes = 512 * 1024;

// A realistic mix: statements of every family, nested blocks, comments, CRLF breaks,
// full-width blanks and Japanese text.
std::string realistic_script() {
    const std::string block =
        "# 注文画面を処理する\r\n"
        "LOOP 10\r\n"
        "  WAIT_IMAGE ok_btn bx by 5000 0.9\r\n"
        "  IF bx >= 0\r\n"
        "    MOUSE_MOVE_VAR bx by\r\n"
        "    CLICK left double\r\n"
        "  ELSE\r\n"
        "    MOUSE_MOVE 300.5 400\r\n"
        "    CLICK\r\n"
        "  ENDIF\r\n"
        "  TRY\r\n"
        "    HTTP_GET https://example.com/api/items result\r\n"
        "    STR_CONTAINS result 在庫あり found\r\n"
        "    READ_FILE notes.txt my var\r\n"
        "  CATCH $err\r\n"
        "    PRINT エラー: $err\r\n"
        "  ENDTRY\r\n"
        "  KEY_DOWN ctrl\r\n"
        "  KEY c\r\n"
        "  KEY_UP Ctrl\r\n"
        "  TYPE こんにちは、世界\u3000Hello\r\n"
        "  SET count\u30001.5e3\r\n"
        "  ADD count 1\r\n"
        "  RANDOM r 1 10\r\n"
        "  WAIT_COLOR 100 200 255 0 0 3000\r\n"
        "  WIN_WAIT Untitled - Notepad 3000\r\n"
        "  SCROLL down 3\r\n"
        "  WAIT 250\r\n"
        "END\r\n"
        "\r\n";
    std::string text;
    text.reserve(script_bytes + block.size());
    while (text.size() + block.size() <= script_bytes) text += block;
    while (text.size() + 9 <= script_bytes) text += "WAIT 10\r\n";
    // The 9-byte WAIT lines fill the space too small for another block, leaving at most 8 bytes
    // unused. Cutting a block at the limit instead would leave its LOOP open.
    return text;
}

// The worst plain case: the whole size in one-token statements.
std::string short_lines_script() {
    std::string text;
    text.reserve(script_bytes);
    while (text.size() + 7 <= script_bytes) text += "KEY a\r\n";
    // At 7 bytes a line this makes 74,898 statements in 524,286 bytes.
    return text;
}

// Every line an error: the cost of building messages.
std::string all_errors_script() {
    std::string text;
    text.reserve(script_bytes);
    while (text.size() + 12 <= script_bytes) text += "foo bar baz\n";
    return text;
}

void run(benchmark::State& state, const std::string& text, bool expect_ok) {
    for (auto _ : state) {
        dovrenik::ParseResult result = dovrenik::parse(text);
        if (result.ok() != expect_ok) state.SkipWithError("unexpected parse outcome");
        benchmark::DoNotOptimize(result);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void BM_ParseRealistic512K(benchmark::State& state) { run(state, realistic_script(), true); }
void BM_ParseShortLines512K(benchmark::State& state) { run(state, short_lines_script(), true); }
void BM_ParseAllErrors512K(benchmark::State& state) { run(state, all_errors_script(), false); }

BENCHMARK(BM_ParseRealistic512K)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseShortLines512K)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseAllErrors512K)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
