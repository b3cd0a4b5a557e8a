// CLIP_SET and CLIP_GET. Neither fails: a clipboard that cannot be reached is left alone
// or reads as the empty text.

#include "script/script_desktop.hpp"
#include "script/statements.hpp"

namespace dovrenik::statements {

ExecResult execute(const statement::ClipSet& set, RunContext& context) {
    if (context.desktop != nullptr && context.desktop->clipboard) {
        context.desktop->clipboard->set_text(set.text);
    }
    return ExecFlow::Normal;
}

ExecResult execute(const statement::ClipGet& get, RunContext& context) {
    std::string text;
    if (context.desktop != nullptr && context.desktop->clipboard) {
        text = context.desktop->clipboard->text();
    }
    context.text_vars[get.var] = std::move(text);
    return ExecFlow::Normal;
}

}  // namespace dovrenik::statements
