// READ_FILE and WRITE_FILE, bounded to the user's home folder by the file layer, which
// checks the real path (links resolved) rather than the text.

#include <fmt/format.h>

#include "script/script_desktop.hpp"
#include "script/statements.hpp"

namespace dovrenik::statements {
namespace {

Error refused_path(std::string_view keyword, std::string_view path) {
    return Error(fmt::format(
        "{}: アクセスが禁止されたパスです（'..' またはシステムディレクトリへの絶対パス）: {}",
        keyword, path));
}

FileAccess* files_of(const RunContext& context) {
    return context.desktop != nullptr ? context.desktop->files.get() : nullptr;
}

}  // namespace

ExecResult execute(const statement::ReadFile& read, RunContext& context) {
    FileAccess* files = files_of(context);
    FileRead result =
        files != nullptr ? files->read_text(read.path, max_text_bytes, context.stop) : FileRead{};
    switch (result.outcome) {
        case FileOutcome::Done:
            context.text_vars[read.var] = std::move(result.content);
            return ExecFlow::Normal;
        case FileOutcome::Refused:
            return refused_path("READ_FILE", read.path);
        case FileOutcome::TooLarge:
            return Error(fmt::format(
                "READ_FILE: ファイルが上限（10MB）を超えているため読み込めません: {}", read.path));
        case FileOutcome::Stopped:
            // The variable keeps its old value; the enclosing list sees the stop.
            return ExecFlow::Stopped;
        case FileOutcome::Failed:
            break;
    }
    return Error(std::string("READ_FILE: ファイルの読み込みに失敗しました"));
}

ExecResult execute(const statement::WriteFile& write, RunContext& context) {
    FileAccess* files = files_of(context);
    if (files != nullptr && !files->permits_writing(write.path)) {
        return refused_path("WRITE_FILE", write.path);
    }
    auto content = context.text_vars.find(write.content_var);
    if (content == context.text_vars.end()) {
        return Error(fmt::format("WRITE_FILE: 変数 '{}' が見つかりません", write.content_var));
    }
    const FileOutcome outcome =
        files != nullptr ? files->write_text(write.path, content->second) : FileOutcome::Failed;
    switch (outcome) {
        case FileOutcome::Done:
            return ExecFlow::Normal;
        case FileOutcome::Refused:
            // The path changed under us between the check and the write.
            return refused_path("WRITE_FILE", write.path);
        case FileOutcome::Failed:
        case FileOutcome::TooLarge:
        case FileOutcome::Stopped:
            break;
    }
    return Error(std::string("WRITE_FILE: ファイルの書き込みに失敗しました"));
}

}  // namespace dovrenik::statements
