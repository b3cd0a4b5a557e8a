// The backup document, its file steps, export and import against private stores.

#include <cstdio>

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "common/text.hpp"
#include "common/unique_fd.hpp"
#include "storage/backup_export.hpp"
#include "storage/backup_file.hpp"
#include "storage/backup_format.hpp"
#include "storage/backup_import.hpp"
#include "storage/macro_store.hpp"
#include "storage/schema_json.hpp"
#include "storage/script_store.hpp"
#include "store_fixture.hpp"

namespace dovrenik {
namespace {

using backup::ExportBundle;
using backup::ImportMode;
using backup::ImportResult;
using ::testing::HasSubstr;

// The result is taken with no check for failure, so pass only literals that parse as RFC 3339.
Timestamp at(std::string_view text) { return parse_rfc3339(text).value(); }

// Builds a macro whose fields hold more than defaults: the two stamps differ by half a second and
// the mouse move has a negative x, so a round trip that lost fractions or signs would show.
// Callers vary only the id and name, or overwrite single fields afterwards.
MacroData sample_macro(std::string id, std::string name) {
    MacroData macro;
    macro.id = std::move(id);
    macro.name = std::move(name);
    macro.created_at = at("2026-01-02T03:04:05Z");
    macro.updated_at = at("2026-01-02T03:04:05.5Z");
    macro.events = {macro_event::KeyDown{5, 65}, macro_event::MouseMove{7, -3, 4}};
    return macro;
}

// The content ends in a newline, which the export and import round trip at the end expects back
// unchanged.
ScriptData sample_script(std::string id, std::string name) {
    ScriptData script;
    script.id = std::move(id);
    script.name = std::move(name);
    script.content = "CLICK 1 2\n";
    script.created_at = at("2026-01-02T03:04:05Z");
    script.updated_at = at("2026-01-02T03:04:05Z");
    return script;
}

// Lower-case letters matter here: the merge test also imports kMacroA's id in upper case and
// counts on the two being different records.
constexpr const char* kMacroA = "aaaaaaaa-0000-4000-8000-000000000001";
constexpr const char* kMacroB = "bbbbbbbb-0000-4000-8000-000000000002";
constexpr const char* kScriptA = "cccccccc-0000-4000-8000-000000000003";

// Only exported_at is set, so the version and app in the expected text are the defaults of
// ExportBundle. The comparison covers the whole text: two-space steps, empty arrays kept on one
// line, and no newline after the closing brace.
TEST(BackupFormat, EmptyBundleIsWrittenExactly) {
    ExportBundle bundle;
    bundle.exported_at = at("2026-12-16T07:00:00Z");
    EXPECT_EQ(backup::write_bundle(bundle),
              "{\n  \"version\": 1,\n  \"app\": \"dovrenik\",\n  \"exported_at\": "
              "\"2026-12-16T07:00:00Z\",\n  \"macros\": [],\n  \"scripts\": []\n}");
}

// Checks nested records in two ways: fragments of the text pin the layout, then reading the text
// back must give equal records.
TEST(BackupFormat, RecordsStandAtTheirDepthAndReadBackEqual) {
    ExportBundle bundle;
    bundle.exported_at = at("2026-12-16T07:00:00.250Z");
    MacroData macro = sample_macro(kMacroA, "名前");
    // One event instead of the sample's two keeps the expected fragment short while still showing
    // the depth of an array inside a record.
    macro.events = {macro_event::Wait{3}};
    macro.coord_origin = CoordOrigin{15, -3};
    bundle.macros = {macro};
    bundle.scripts = {sample_script(kScriptA, "s")};
    const std::string text = backup::write_bundle(bundle);
    // Each level adds two spaces: the bundle's keys stand at 2, a record's brace at 4 and the
    // record's own fields at 6.
    EXPECT_NE(text.find("  \"macros\": [\n    {\n      \"version\": 1,\n      \"id\": \""),
              std::string::npos);
    EXPECT_NE(text.find("      \"events\": [\n        {\n          \"type\": \"wait\",\n"
                        "          \"delay\": 3\n        }\n      ],\n"),
              std::string::npos);
    // The fragment runs on through the record's closing brace with no comma after the origin, so
    // coord_origin must stay the last field that is written.
    EXPECT_NE(text.find("      \"coord_origin\": [\n        15,\n        -3\n      ]\n    }\n  ],"),
              std::string::npos);
    auto read = backup::read_bundle(text);
    ASSERT_TRUE(read.ok()) << read.error().message;
    EXPECT_EQ(read->macros, bundle.macros);
    EXPECT_EQ(read->scripts, bundle.scripts);
    EXPECT_EQ(read->exported_at, bundle.exported_at);
    // Writing the read bundle again must give the same bytes, which catches a value that compares
    // equal but is printed differently, such as another form of the time.
    EXPECT_EQ(backup::write_bundle(*read), text);
}

TEST(BackupFormat, ReaderRefusesWhatIsNotABundle) {
    // Completes a document whose opening brace and first fields the case supplies: it brings the
    // three remaining fields and the closing brace. A case built with it can therefore fail only
    // for what stands before or after it.
    const std::string good_tail =
        R"("exported_at":"2026-01-01T00:00:00+09:00","macros":[],"scripts":[]})";
    struct Case {
        std::string text;
        // An empty start matches whatever the message says, so such a case checks only that the
        // text is refused and that a position is given.
        std::string message_start;
    };
    // Repeating a field is refused even with the same value, and so are a byte order mark and text
    // after the closing brace. In the case with the macro {"id":"x"} the outer version is present,
    // so the missing `version` is that of the nested record.
    const std::vector<Case> cases = {
        {R"({"version":1,"app":"dovrenik","exported_at":"2026-01-01T00:00:00Z","macros":[]})",
         "missing field `scripts` at line 1 column "},
        {R"({"version":1,"version":1,)" + good_tail, "duplicate field `version`"},
        {"\xEF\xBB\xBF{\"version\":1,\"app\":\"dovrenik\"," + good_tail, ""},
        {R"({"version":1,"app":"dovrenik",)" + good_tail + " x", "trailing characters"},
        {R"({"version":-1,"app":"dovrenik",)" + good_tail,
         "invalid value: integer `-1`, expected u32"},
        {R"({"version":"1","app":"dovrenik",)" + good_tail,
         "invalid type: string \"1\", expected u32"},
        {R"({"version":1,"app":"dovrenik","exported_at":"yesterday","macros":[],"scripts":[]})",
         ""},
        {R"({"version":1,"app":"dovrenik",)" +
             std::string(
                 R"("exported_at":"2026-01-01T00:00:00Z","macros":[{"id":"x"}],"scripts":[]})"),
         "missing field `version`"},
        {"[]", "invalid type: sequence, expected struct ExportBundle"},
    };
    for (const auto& item : cases) {
        auto read = backup::read_bundle(item.text);
        ASSERT_FALSE(read.ok()) << item.text;
        EXPECT_TRUE(read.error().message.starts_with(item.message_start))
            << item.text << " -> " << read.error().message;
        // The reader's errors must name the line and column, whichever way the text is wrong.
        EXPECT_NE(read.error().message.find(" at line "), std::string::npos)
            << read.error().message;
    }
    // Any key order, unknown keys, surrounding whitespace and any offset are accepted.
    auto read = backup::read_bundle(
        "\n {\"scripts\":[],\"extra\":{\"a\":[1]},\"macros\":[],\"app\":\"x\",\"version\":7," +
        std::string(R"("exported_at":"2026-01-01T09:00:00+09:00"})") + " \n");
    ASSERT_TRUE(read.ok()) << read.error().message;
    // Reading checks form only: version 7 and app "x" pass here, and it is check_bundle that
    // refuses them.
    EXPECT_EQ(read->version, 7u);
    EXPECT_EQ(read->app, "x");
    // 09:00 at offset +09:00 is midnight UTC, so times are compared as instants and not by the
    // text they were written in.
    EXPECT_EQ(read->exported_at, at("2026-01-01T00:00:00Z"));
}

// Goes through the real writer, which puts out a foreign app, another version or a malformed id as
// given. The text is therefore well formed, and a refusal by check_bundle comes from the content
// checks.
std::string bundle_text(std::string app, std::uint32_t version, std::vector<std::string> macro_ids,
                        std::vector<std::string> script_ids) {
    ExportBundle bundle;
    bundle.app = std::move(app);
    bundle.version = version;
    for (auto& id : macro_ids) bundle.macros.push_back(sample_macro(id, "m"));
    for (auto& id : script_ids) bundle.scripts.push_back(sample_script(id, "s"));
    return backup::write_bundle(bundle);
}

// Gives distinct, well-formed ids by counting in the last group: 0 ends in 000000000000 and 100000
// in 000000100000. The 24 fixed characters and 12 digits make 36, which fits the buffer with its
// terminator.
std::vector<std::string> many_ids(std::size_t count) {
    std::vector<std::string> ids;
    ids.reserve(count);
    char id[40];
    for (std::size_t i = 0; i < count; ++i) {
        std::snprintf(id, sizeof id, "aaaaaaaa-0000-4000-8000-%012zu", i);
        ids.emplace_back(id);
    }
    return ids;
}

// Several cases break two rules at once, and the expected message shows which check runs first:
// app before version, number of macros before number of scripts, macro ids before script ids.
TEST(BackupChecks, ContentChecksInTheirOrder) {
    struct Case {
        std::string text;
        std::string message;  // empty: accepted
    };
    // The count limit is inclusive: 100000 of each kind pass and 100001 are refused. Upper-case
    // hex digits are accepted in an id, while braces around it, a letter beyond f or an added
    // suffix are not.
    const std::vector<Case> cases = {
        {bundle_text("other", 2, {}, {}), "このファイルは dovrenik のバックアップではありません"},
        {bundle_text("dovrenik", 2, {}, {}),
         "バックアップファイルのバージョン (2) がサポートされていません（対応: 1）"},
        {bundle_text("dovrenik", 1, many_ids(100'001), many_ids(100'001)),
         "バックアップに含まれるマクロ数が上限（100000件）を超えています"},
        {bundle_text("dovrenik", 1, {}, many_ids(100'001)),
         "バックアップに含まれるスクリプト数が上限（100000件）を超えています"},
        {bundle_text("dovrenik", 1, many_ids(100'000), many_ids(100'000)), ""},
        {bundle_text("dovrenik", 1, {"AAAAAAAA-0000-4000-8000-00000000000F"}, {}), ""},
        {bundle_text("dovrenik", 1, {"{aaaaaaaa-0000-4000-8000-000000000001}"}, {"bad"}),
         "不正なマクロ ID が含まれています: '{aaaaaaaa-0000-4000-8000-000000000001}'"},
        {bundle_text("dovrenik", 1, {kMacroA, "aaaaaaaa-0000-4000-8000-00000000000g"}, {}),
         "不正なマクロ ID が含まれています: 'aaaaaaaa-0000-4000-8000-00000000000g'"},
        {bundle_text("dovrenik", 1, {kMacroA}, {"aaaaaaaa-0000-4000-8000-000000000001-1"}),
         "不正なスクリプト ID が含まれています: 'aaaaaaaa-0000-4000-8000-000000000001-1'"},
        {"{", "ファイルの解析に失敗しました: "},
    };
    for (const auto& item : cases) {
        auto checked = backup::check_bundle(item.text);
        if (item.message.empty()) {
            EXPECT_TRUE(checked.ok()) << checked.error().message;
        } else {
            ASSERT_FALSE(checked.ok()) << item.message;
            // Only the start is compared because the parse failure goes on with the reader's own
            // message after the fixed text.
            EXPECT_TRUE(checked.error().message.starts_with(item.message))
                << checked.error().message;
        }
    }
}

// The limits mirror those of the import, so an export that succeeds does not exceed what can be
// read back. All three are inclusive: the first case sits exactly on each and passes.
TEST(BackupChecks, ExportRefusesOnlyWhatTheImportCouldNotRestore) {
    struct Case {
        std::size_t macros;
        std::size_t scripts;
        std::uint64_t bytes;
        std::string message;  // empty: accepted
    };
    // Sizes in the message are rounded down to whole megabytes, so one byte over the limit is
    // still reported as 1024MB.
    const std::vector<Case> cases = {
        {100'000, 100'000, backup::kMaxFileBytes, ""},
        {1001, 0, 98'800'000, ""},
        {100'001, 0, 0,
         "マクロ数が復元できる上限（100000件）を超えているためエクスポートできません"},
        {0, 100'001, 0,
         "スクリプト数が復元できる上限（100000件）を超えているためエクスポートできません"},
        {1, 1, backup::kMaxFileBytes + 1,
         "バックアップのサイズが復元できる上限（1024MB）を超えるためエクスポートできません（1024MB"
         "）"},
    };
    for (const auto& item : cases) {
        auto checked = backup::check_exportable(item.macros, item.scripts, item.bytes);
        // Success is mapped to the empty string, so one comparison covers both accepted and
        // refused cases.
        EXPECT_EQ(checked.ok() ? std::string() : checked.error().message, item.message);
    }
}

TEST(BackupText, LossyUtf8ReplacesEachIllFormedPart) {
    // The number of marks follows from how far the bytes could still become a character. E6 97 is
    // a valid beginning cut short and gives one mark. ED cannot be followed by A0, nor can C0
    // begin anything, so there each byte is replaced on its own.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"/tmp/plain.json", "/tmp/plain.json"},
        {"/tmp/日本.json", "/tmp/日本.json"},
        {"/tmp/\xFF.json", "/tmp/\xEF\xBF\xBD.json"},
        {"a\xE6\x97", "a\xEF\xBF\xBD"},  // truncated three-byte sequence: one mark
        {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // a surrogate: three
        {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
    };
    for (const auto& [bytes, text] : cases) EXPECT_EQ(text::to_valid_utf8(bytes), text) << bytes;
}

class BackupFileTest : public testing_support::StoreTest {};

TEST_F(BackupFileTest, ReadingRefusesWhatCannotBeABackup) {
    const auto folder = root_ / "files";
    std::filesystem::create_directories(folder);
    // The size check as it stands for the real limit, from the file's status alone.
    const auto over = folder / "over.json";
    // The comma operator creates the empty file first, because resize_file needs an existing one,
    // and then yields the path. Growing the file this way avoids writing a gigabyte of data.
    std::filesystem::resize_file((write_file(over, ""), over), backup::kMaxFileBytes + 1);
    // The rest against a small limit, so no test reads a gigabyte.
    constexpr std::uint64_t limit = 3 * backup::kMebibyte;
    const auto exact = folder / "exact.json";
    std::filesystem::resize_file((write_file(exact, ""), exact), limit);
    const auto larger = folder / "larger.json";
    // Five bytes above 5 MiB make the size no whole number, so the expected "5MB" also shows that
    // it is rounded down.
    std::filesystem::resize_file((write_file(larger, ""), larger), 5 * backup::kMebibyte + 5);
    const auto pipe = folder / "pipe.json";
    // Opening a pipe for reading normally waits for a writer, and there is none here. A reader
    // that opened it that way before looking at the file type would hang this test.
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    // E9 begins a three-byte UTF-8 sequence, but a quote follows it, so the text is ill-formed.
    write_file(folder / "latin1.json", "{\"app\":\"\xE9\"}");

    // A file of exactly the limit passes the size check (and then fails on its zero bytes).
    auto read = backup::read_backup_file(exact, limit);
    ASSERT_TRUE(read.ok()) << read.error().message;
    // Zero bytes are valid UTF-8, so they get through the text check as well and come back in
    // full; nothing parses them as JSON here.
    EXPECT_EQ(read->size(), limit);
    // With no limit passed, the default applies, and the file is one byte above it.
    EXPECT_EQ(backup::read_backup_file(over).error().message,
              "ファイルサイズが上限（1024MB）を超えています（1024MB）");

    struct Case {
        std::filesystem::path path;
        std::string message;
    };
    const std::vector<Case> cases = {
        {larger, "ファイルサイズが上限（3MB）を超えています（5MB）"},
        {pipe, "通常のファイルではないため読み込めません"},
        {folder, "通常のファイルではないため読み込めません"},
        {folder / "missing.json", "ファイル情報の取得に失敗しました"},
        {folder / "latin1.json", "Invalid UTF-8 text"},
    };
    for (const auto& item : cases) {
        auto refused = backup::read_backup_file(item.path, limit);
        ASSERT_FALSE(refused.ok()) << item.path;
        EXPECT_EQ(refused.error().message, item.message) << item.path;
    }
}

TEST_F(BackupFileTest, ReplacingWriteLeavesNoSiblingAndFollowsLinks) {
    const auto folder = root_ / "out";
    std::filesystem::create_directories(folder);
    write_file(folder / "real.json", "old");
    std::filesystem::create_symlink(folder / "real.json", folder / "link.json");
    // The last argument does not constrain the new content: "new" does not begin with "HEAD" and
    // is written all the same. It is the mark by which leftovers of earlier writes are recognised.
    ASSERT_TRUE(backup::write_replacing(folder / "link.json", "new", "HEAD").ok());
    // The link must survive and its target must change. Renaming a temporary file over the link's
    // own path would replace the link and leave real.json old.
    EXPECT_TRUE(std::filesystem::is_symlink(folder / "link.json"));
    EXPECT_EQ(read_file(folder / "real.json"), "new");
    EXPECT_EQ(names_in(folder), (std::vector<std::string>{"link.json", "real.json"}));
    // A folder in the way: the write fails and nothing is left behind.
    std::filesystem::create_directories(folder / "taken.json" / "inside");
    EXPECT_FALSE(backup::write_replacing(folder / "taken.json", "x", "HEAD").ok());
    EXPECT_EQ(names_in(folder), (std::vector<std::string>{"link.json", "real.json", "taken.json"}));
}

// What a writer killed mid-write left beside its target is removed by the next write to
// that folder; everything else of that name pattern is not: a sibling another writer still
// holds, a file that does not begin as a backup, a link, a pipe, names of other shapes.
TEST_F(BackupFileTest, ReplacingWriteRemovesOnlyWhatADeadWriterLeft) {
    const auto folder = root_ / "out";
    std::filesystem::create_directories(folder);
    // Begins with the head passed to write_replacing below, which makes a file with this content
    // look like a backup that was begun.
    const std::string partial = "HEAD and half a backup";
    // The shape is a dot, the target's name, a dot, six letters or digits, and ".tmp". The second
    // name shows that the target's own name may contain ".tmp". Neither target is new.json, so
    // leftovers of other targets in the folder are removed too.
    const std::vector<std::string> abandoned = {".backup.json.Ab12Cd.tmp", ".x.tmp.9zZ9zZ.tmp"};
    for (const auto& name : abandoned) write_file(folder / name, partial);
    // The lines below address these entries by index, so keep their order when adding a name.
    const std::vector<std::string> kept = {
        ".held.json.Xy34Zw.tmp",   // its writer still runs (holds the lock)
        ".notes.txt.Qw12Er.tmp",   // does not begin as a backup
        ".short.json.Q1.tmp",      // not the random part of such a sibling
        "backup.json.Ab12Cd.tmp",  // not hidden
        ".link.json.Ab12Cd.tmp",   // a link, to a file that looks abandoned
        ".pipe.json.Ab12Cd.tmp",   // a pipe
        ".tiny.json.Ab12Cd.tmp",   // shorter than the head
        "elsewhere",
    };
    write_file(folder / kept[0], partial);
    write_file(folder / kept[1], "the user's own notes");
    write_file(folder / kept[2], partial);
    write_file(folder / kept[3], partial);
    write_file(folder / "elsewhere", partial);
    // What the link points to does begin with the head, so only a check of the link itself,
    // without following it, keeps it.
    std::filesystem::create_symlink(folder / "elsewhere", folder / kept[4]);
    ASSERT_EQ(::mkfifo((folder / kept[5]).c_str(), 0600), 0);
    write_file(folder / kept[6], "HE");
    // The lock lasts as long as this descriptor stays open, so holder must outlive the write
    // below. flock locks belong to the open file, not to the process, so another open of the same
    // file in this process meets the lock as a second writer would.
    UniqueFd holder(::open((folder / kept[0]).c_str(), O_RDONLY | O_CLOEXEC));
    ASSERT_EQ(::flock(holder.get(), LOCK_EX), 0);

    ::testing::internal::CaptureStderr();
    ASSERT_TRUE(backup::write_replacing(folder / "new.json", "HEAD, whole", "HEAD").ok());
    const std::string printed = ::testing::internal::GetCapturedStderr();
    auto expected = kept;
    expected.push_back("new.json");
    // The kept names are listed by case, while the folder's listing is compared in sorted order.
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(names_in(folder), expected);
    for (const auto& name : abandoned) {
        // Each removal is reported on standard error with the full path, one line per file.
        EXPECT_THAT(printed,
                    HasSubstr("[export_data] 書きかけのまま残っていたバックアップを削除しました: " +
                              (folder / name).string() + "\n"));
    }
    EXPECT_EQ(read_file(folder / "new.json"), "HEAD, whole");
}

class BackupStoreTest : public testing_support::StoreTest {
  protected:
    // A failed assertion here leaves only this helper; the calling test is marked as failed but
    // runs on.
    void save(MacroData macro) { ASSERT_TRUE(MacroStore::save(macro).ok()); }
    void save(ScriptData script) { ASSERT_TRUE(ScriptStore::save(script).ok()); }

    // Keeps the order of the index, which lists the newest record first.
    std::vector<std::string> macro_ids() {
        std::vector<std::string> ids;
        const auto entries = MacroStore::list().value();
        for (const auto& entry : entries) ids.push_back(entry.id);
        return ids;
    }
    std::vector<std::string> script_ids() {
        std::vector<std::string> ids;
        const auto entries = ScriptStore::list().value();
        for (const auto& entry : entries) ids.push_back(entry.id);
        return ids;
    }
    // Recovery files lie directly in the base folder, beside the stores' own folders, and are
    // known by their prefix.
    std::vector<std::string> recovery_files() {
        std::vector<std::string> found;
        for (const auto& name : names_in(base())) {
            if (name.starts_with("import-recovery-")) found.push_back(name);
        }
        return found;
    }
};

TEST_F(BackupStoreTest, ExportWritesEveryRecordInIndexOrder) {
    save(sample_macro(kMacroA, "first"));
    save(sample_macro(kMacroB, "second"));
    save(sample_script(kScriptA, "script"));
    const auto target = root_ / "backup.json";
    auto exported = backup::export_to(target);
    ASSERT_TRUE(exported.ok()) << exported.error().message;
    EXPECT_EQ(exported->macro_count, 2u);
    EXPECT_EQ(exported->script_count, 1u);
    EXPECT_EQ(exported->path, target.string());
    auto read = backup::read_bundle(read_file(target));
    ASSERT_TRUE(read.ok());
    ASSERT_EQ(read->macros.size(), 2u);
    EXPECT_EQ(read->macros[0].id, kMacroB);  // newest first, as the index lists them
    // The expected records are loaded from the store and not built again from the samples, so the
    // test does not depend on what saving may set.
    EXPECT_EQ(read->macros[1], MacroStore::load(kMacroA).value());
    EXPECT_EQ(read->scripts[0], ScriptStore::load(kScriptA).value());
}

TEST_F(BackupStoreTest, ExportOfAnIncompleteLibraryWritesNothing) {
    save(sample_macro(kMacroA, "first"));
    save(sample_macro(kMacroB, "second"));
    // Removing the file behind the store's back leaves its index entry in place, so the export
    // meets a listed macro that it cannot read.
    std::filesystem::remove(base() / "macros" / (std::string(kMacroA) + ".json"));
    const auto target = root_ / "backup.json";
    write_file(target, "earlier backup");
    auto exported = backup::export_to(target);
    ASSERT_FALSE(exported.ok());
    EXPECT_EQ(exported.error().message, std::string("マクロファイルの読み込みに失敗: ") + kMacroA);
    EXPECT_EQ(read_file(target), "earlier backup");
    // The full listing shows that no temporary sibling of the target was left either.
    EXPECT_EQ(names_in(root_), (std::vector<std::string>{"backup.json", "config"}));
}

TEST_F(BackupStoreTest, MergeSkipsExistingIdentifiersAndCountsThem) {
    MacroData existing = sample_macro(kMacroA, "kept");
    save(existing);
    // The raw bytes are kept so that the later comparison would notice even a rewrite with equal
    // values.
    const std::string before = read_file(base() / "macros" / (std::string(kMacroA) + ".json"));
    ExportBundle bundle;
    // Ids are compared as exact text. kMacroA exists and is skipped, kMacroB is new, and the
    // upper-case spelling counts as new as well.
    bundle.macros = {sample_macro(kMacroA, "from backup"), sample_macro(kMacroB, "new"),
                     sample_macro("AAAAAAAA-0000-4000-8000-000000000001", "upper case")};
    bundle.scripts = {sample_script(kScriptA, "script")};
    auto result = backup::apply_bundle(bundle, ImportMode::Merge);
    ASSERT_TRUE(result.ok()) << result.error().message;
    // The numbers are macros imported, scripts imported and records skipped: two of the three
    // macros, the one script, and kMacroA.
    EXPECT_EQ(*result, (ImportResult{2, 1, 1}));
    EXPECT_EQ(read_file(base() / "macros" / (std::string(kMacroA) + ".json")), before);
    EXPECT_EQ(macro_ids().size(), 3u);
    // Imported records keep created_at and get the time of the import as updated_at.
    auto imported = MacroStore::load(kMacroB).value();
    EXPECT_EQ(imported.created_at, at("2026-01-02T03:04:05Z"));
    // The sample's own updated_at lies in January 2026, so a record imported with its stamp
    // unchanged would fail here.
    EXPECT_GT(imported.updated_at, at("2026-06-01T00:00:00Z"));
}

TEST_F(BackupStoreTest, OtherModesOverwriteAndNeverSkip) {
    save(sample_macro(kMacroA, "old"));
    ExportBundle bundle;
    // The same id twice in one bundle is no error: both are saved and counted, and the later one
    // remains.
    bundle.macros = {sample_macro(kMacroA, "new"), sample_macro(kMacroA, "newer")};
    // The mode's name is matched with its case, so "Merge" does not select merging and the
    // existing record is overwritten.
    auto result = backup::apply_bundle(bundle, backup::import_mode_from("Merge"));
    ASSERT_TRUE(result.ok());
    EXPECT_EQ(*result, (ImportResult{2, 0, 0}));
    EXPECT_EQ(MacroStore::load(kMacroA)->name, "newer");
}

TEST_F(BackupStoreTest, ReplaceEmptiesTheStoresAndRemovesItsRecoveryFile) {
    save(sample_macro(kMacroA, "old"));
    save(sample_script(kScriptA, "old script"));
    ExportBundle bundle;
    // The bundle carries no scripts, so the stored script must vanish although nothing takes its
    // place.
    bundle.macros = {sample_macro(kMacroB, "new")};
    auto result = backup::apply_bundle(bundle, ImportMode::Replace);
    ASSERT_TRUE(result.ok()) << result.error().message;
    EXPECT_EQ(*result, (ImportResult{1, 0, 0}));
    EXPECT_EQ(macro_ids(), std::vector<std::string>{kMacroB});
    EXPECT_TRUE(script_ids().empty());
    EXPECT_TRUE(recovery_files().empty());
}

TEST_F(BackupStoreTest, FailedReplaceRestoresTheLibrary) {
    save(sample_macro(kMacroA, "old"));
    save(sample_script(kScriptA, "old script"));
    const std::string third = "dddddddd-0000-4000-8000-000000000004";
    // The third record's save fails at its temporary file.
    block_with_folder(base() / "macros" / (third + ".json.tmp"));
    ExportBundle bundle;
    // The order matters: by the time the third save fails, kMacroB has been added and kMacroA
    // already holds "replaced". The rollback must therefore remove one record and bring back the
    // old content of another.
    bundle.macros = {sample_macro(kMacroB, "new"), sample_macro(kMacroA, "replaced"),
                     sample_macro(third, "fails")};
    auto result = backup::apply_bundle(bundle, ImportMode::Replace);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().message,
              "インポートに失敗しました（元のデータを復元しました）: "
              "マクロ一時ファイルの書き込みに失敗しました");
    EXPECT_EQ(macro_ids(), std::vector<std::string>{kMacroA});
    EXPECT_EQ(MacroStore::load(kMacroA)->name, "old");
    EXPECT_EQ(script_ids(), std::vector<std::string>{kScriptA});
    // The new record's file must be gone too, not only its index entry.
    EXPECT_FALSE(std::filesystem::exists(base() / "macros" / (std::string(kMacroB) + ".json")));
    // Once the old data is fully restored the recovery file has served its purpose and is removed,
    // as after a successful replace.
    EXPECT_TRUE(recovery_files().empty());
}

TEST_F(BackupStoreTest, IncompleteRestoreKeepsAndNamesTheRecoveryFile) {
    save(sample_macro(kMacroA, "old"));
    // A folder holds the name that a deletion, a save and a restore of the old record all
    // go through, and the import's record cannot be written either.
    block_with_folder(base() / "macros" / (std::string(kMacroA) + ".json.tmp"));
    block_with_folder(base() / "macros" / (std::string(kMacroB) + ".json.tmp"));
    ExportBundle bundle;
    bundle.macros = {sample_macro(kMacroB, "new")};
    auto result = backup::apply_bundle(bundle, ImportMode::Replace);
    ASSERT_FALSE(result.ok());
    const auto files = recovery_files();
    ASSERT_EQ(files.size(), 1u);
    const auto recovery = base() / files[0];
    // The text after the closing bracket is the first cause. It names the deletion, so the replace
    // stopped while emptying the store, before it tried to save kMacroB.
    EXPECT_EQ(result.error().message,
              "インポートに失敗しました（元のデータの復元にも失敗しました。復元用ファイル: " +
                  recovery.string() + "）: マクロファイルの削除に失敗しました");
    EXPECT_EQ(MacroStore::load(kMacroA)->name, "old");
    // The recovery file is itself a backup that import accepts.
    auto kept = backup::check_bundle(read_file(recovery));
    ASSERT_TRUE(kept.ok()) << kept.error().message;
    ASSERT_EQ(kept->macros.size(), 1u);
    EXPECT_EQ(kept->macros[0].name, "old");
}

TEST_F(BackupStoreTest, FailedDeletionAlsoRollsBack) {
    save(sample_macro(kMacroA, "a"));
    save(sample_macro(kMacroB, "b"));
    save(sample_script(kScriptA, "script"));
    // The script index cannot be rewritten: the script's deletion fails after both macros
    // were deleted, and the script's own restore fails the same way.
    block_with_folder(base() / "scripts" / "index.json.tmp");
    // With nothing to import, a failure can only come from emptying the stores.
    ExportBundle bundle;
    auto result = backup::apply_bundle(bundle, ImportMode::Replace);
    ASSERT_FALSE(result.ok());
    EXPECT_NE(result.error().message.find("元のデータの復元にも失敗しました"), std::string::npos);
    // The message has the recovery file's path in its middle, so the test checks the phrase before
    // it and the cause at the end.
    EXPECT_TRUE(
        result.error().message.ends_with("）: スクリプトインデックス一時ファイルの書き込みに失敗"))
        << result.error().message;
    // Both macros are back although the script could not be restored: one record's failure does
    // not cost the others their restore.
    EXPECT_EQ(macro_ids().size(), 2u);
    EXPECT_EQ(MacroStore::load(kMacroA)->name, "a");
    EXPECT_EQ(recovery_files().size(), 1u);
}

TEST_F(BackupStoreTest, ExportThenReplaceIntoEmptyStoresBringsEverythingBack) {
    save(sample_macro(kMacroA, "a"));
    save(sample_script(kScriptA, "script"));
    const auto target = root_ / "backup.json";
    ASSERT_TRUE(backup::export_to(target).ok());
    const auto original = MacroStore::load(kMacroA).value();
    // The backup stands in root_, outside the folder removed here, so it survives and the import
    // starts from stores that do not exist yet.
    std::filesystem::remove_all(base());
    auto result = backup::import_from(target, ImportMode::Replace);
    ASSERT_TRUE(result.ok()) << result.error().message;
    EXPECT_EQ(*result, (ImportResult{1, 1, 0}));
    auto restored = MacroStore::load(kMacroA).value();
    // Events and created_at are compared one by one because the import sets a new updated_at, so
    // the whole records would differ.
    EXPECT_EQ(restored.events, original.events);
    EXPECT_EQ(restored.created_at, original.created_at);
    EXPECT_EQ(ScriptStore::load(kScriptA)->content, "CLICK 1 2\n");
}

}  // namespace
}  // namespace dovrenik
