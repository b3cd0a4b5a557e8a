// NOTIFY through `notify-send` on a short-lived thread of its own, and PROMPT through
// `zenity`, then `kdialog`. Neither fails: without the programs nothing is shown and
// PROMPT stores the empty text.

#include <exception>
#include <thread>

#include "common/text.hpp"
#include "script/script_desktop.hpp"
#include "script/statements.hpp"

namespace dovrenik::statements {
namespace {

constexpr std::size_t dialog_text_limit = 1000;
constexpr std::string_view product_word = "dovrenik";

// The first `limit` characters; a cut never splits a character.
std::string first_characters(std::string_view text, std::size_t limit) {
    std::size_t offset = 0;
    for (std::size_t count = 0; count < limit && offset < text.size(); ++count) {
        offset += text::code_point_length_at(text, offset);
    }
    return std::string(text.substr(0, offset));
}

// A dialog's output as text: invalid UTF-8 replaced by U+FFFD, white space trimmed.
std::string dialog_answer(std::string_view output) {
    return std::string(text::trim_white_space(text::to_valid_utf8(output)));
}

std::string prompt_input(ProgramRunner& programs, const std::string& text) {
    // "--text=..." is one argument, so a text that begins with "-" stays the text.
    const auto zenity = programs.run("zenity", {"--entry", "--title=dovrenik", "--text=" + text},
                                     ProgramOutput::Capture);
    if (zenity && zenity->succeeded()) return dialog_answer(zenity->standard_output);
    const auto kdialog =
        programs.run("kdialog", {"--inputbox", text, "--title", std::string(product_word)},
                     ProgramOutput::Capture);
    if (!kdialog) return std::string();
    return dialog_answer(kdialog->standard_output);
}

}  // namespace

ExecResult execute(const statement::Notify& notify, RunContext& context) {
    if (context.desktop == nullptr || !context.desktop->programs) return ExecFlow::Normal;
    std::shared_ptr<ProgramRunner> programs = context.desktop->programs;
    std::string text = first_characters(notify.text, dialog_text_limit);
    try {
        // The script goes on at once; the thread ends when `notify-send` exits. "--" ends
        // the options, so a text that begins with "-" is shown as written.
        std::thread([programs, text = std::move(text)]() {
            try {
                (void)programs->run("notify-send", {"--", std::string(product_word), text},
                                    ProgramOutput::Inherit);
            } catch (...) {
                // A notification that cannot be shown is not the script's concern.
            }
        }).detach();
    } catch (const std::exception&) {
        // No thread for it: the notification is not shown, and the run goes on.
    }
    return ExecFlow::Normal;
}

ExecResult execute(const statement::Prompt& prompt, RunContext& context) {
    std::string answer;
    if (context.desktop != nullptr && context.desktop->programs) {
        answer = prompt_input(*context.desktop->programs,
                              first_characters(prompt.text, dialog_text_limit));
    }
    context.text_vars[prompt.var] = std::move(answer);
    return ExecFlow::Normal;
}

}  // namespace dovrenik::statements
