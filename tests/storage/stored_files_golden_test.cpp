// Each kind of stored file, read from a fixture and written again, gives the fixture's
// bytes (pretty) and the same bytes without their layout (compact), so a change in key
// order, number form or escaping shows here.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "storage/backup_format.hpp"
#include "storage/schema_json.hpp"

namespace dovrenik {
namespace {

std::string fixture(const std::string& name) {
    std::ifstream file(std::string(DOVRENIK_SOURCE_DIR) + "/tests/storage/fixtures/" + name,
                       std::ios::binary);
    std::ostringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
}

// The pretty text without the blanks and line breaks outside its strings.
std::string without_layout(const std::string& pretty) {
    std::string compact;
    bool in_string = false;
    for (std::size_t index = 0; index < pretty.size(); ++index) {
        const char c = pretty[index];
        if (in_string) {
            compact.push_back(c);
            if (c == '\\') {
                compact.push_back(pretty[++index]);
            } else if (c == '"') {
                in_string = false;
            }
        } else if (c != ' ' && c != '\n') {
            compact.push_back(c);
            in_string = c == '"';
        }
    }
    return compact;
}

template <typename Value, typename Read, typename Write>
void expect_round_trip(const std::string& name, Read read, Write write) {
    SCOPED_TRACE(name);
    const std::string pretty = fixture(name);
    ASSERT_FALSE(pretty.empty());
    auto value = read(pretty);
    ASSERT_TRUE(value.ok()) << value.error().message;
    EXPECT_EQ(write(*value, JsonStyle::Pretty), pretty);
    const std::string compact = write(*value, JsonStyle::Compact);
    EXPECT_EQ(compact, without_layout(pretty));
    auto again = read(compact);
    ASSERT_TRUE(again.ok()) << again.error().message;
    EXPECT_EQ(write(*again, JsonStyle::Pretty), pretty);
}

template <typename Value>
std::string written(const Value& value, JsonStyle style) {
    return write_json(value, style);
}

TEST(StoredFilesGolden, EveryKindIsWrittenBackByteForByte) {
    using Text = std::string_view;
    expect_round_trip<MacroData>(
        "macro.json", [](Text text) { return read_macro_data(text); }, written<MacroData>);
    expect_round_trip<MacroIndex>(
        "macros_index.json", [](Text text) { return read_macro_index(text); }, written<MacroIndex>);
    expect_round_trip<ScriptData>(
        "script.json", [](Text text) { return read_script_data(text); }, written<ScriptData>);
    expect_round_trip<ScriptIndex>(
        "scripts_index.json", [](Text text) { return read_script_index(text); },
        written<ScriptIndex>);
    expect_round_trip<std::vector<Schedule>>(
        "schedules.json", [](Text text) { return read_schedule_list(text); },
        written<std::vector<Schedule>>);
    expect_round_trip<AppSettings>(
        "settings.json", [](Text text) { return read_app_settings(text); }, written<AppSettings>);
    expect_round_trip<std::vector<LogEntry>>(
        "logs.json", [](Text text) { return read_log_entries(text); },
        written<std::vector<LogEntry>>);
}

// The backup is only ever written pretty; its records stand at their depth.
TEST(StoredFilesGolden, BackupIsWrittenBackByteForByte) {
    const std::string text = fixture("backup.json");
    auto bundle = backup::read_bundle(text);
    ASSERT_TRUE(bundle.ok()) << bundle.error().message;
    EXPECT_EQ(backup::write_bundle(*bundle), text);
}

}  // namespace
}  // namespace dovrenik
