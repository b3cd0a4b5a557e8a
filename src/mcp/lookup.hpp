#pragma once
// Finding a macro or script by identifier or by name, as the tools take them.

#include <string_view>

#include "common/result.hpp"
#include "storage/schema.hpp"

namespace dovrenik::mcp {

// The macro whose identifier is the text; failing that, the first index entry (newest
// first) whose name is byte-for-byte the text. "マクロが見つかりません: \"{}\"" when none.
Result<MacroData> resolve_macro(std::string_view name_or_id);
// The same for scripts: "スクリプトが見つかりません: \"{}\"".
Result<ScriptData> resolve_script(std::string_view name_or_id);

}  // namespace dovrenik::mcp
