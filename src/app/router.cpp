/*
 * Takes a named call from lookup to its one answer. The constructor indexes the table by name,
 * `handle_from` picks the row and the thread, and both paths meet in `run_row`, which replies with
 * whatever `answer_row` returns. The index holds pointers to the table's rows and pool tasks hold
 * `this`, so the table must outlive the router and the router must outlive its tasks.
 */
#include "app/router.hpp"

#include <exception>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "commands/argument_reader.hpp"

namespace dovrenik {
Result<CommandArguments> read_arguments(const CommandRow& row, const nlohmann::json& payload) {
    return read_command_arguments(row.name, row.arguments, payload);
}

Router::Router(AppState& state, TaskPool& pool, std::span<const CommandRow> table)
    : state_(state), pool_(pool) {
    for (const CommandRow& row : table) {
        rows_.emplace(row.name, &row);
        // Zero means no row has been measured yet: names of 6, 4 and 9 characters leave 6, 4 and 4
        // here, and a longest of 9.
        if (shortest_name_ == 0 || row.name.size() < shortest_name_) {
            shortest_name_ = row.name.size();
        }
        if (row.name.size() > longest_name_) longest_name_ = row.name.size();
    }
}

const CommandRow* Router::find(std::string_view name) const {
    // No name of the table is shorter or longer than these, so other lengths need no lookup.
    if (name.size() < shortest_name_ || name.size() > longest_name_) return nullptr;
    auto found = rows_.find(name);
    return found == rows_.end() ? nullptr : found->second;
}

void Router::handle(std::string name, std::string args_json, CommandReply reply) {
    handle_from(std::string(), std::move(name), std::move(args_json), std::move(reply));
}

void Router::handle_from(const std::string& caller_label, std::string name, std::string args_json,
                         CommandReply reply) {
    const CommandRow* row = find(name);
    if (row == nullptr) {
        reply(make_error(fmt::format("Command {} not found", name)));
        return;
    }
    if (row->thread == CommandThread::Main) {
        run_row(*row, caller_label, args_json, reply);
        return;
    }
    // The task may run after this call has returned, so it owns the label, arguments and reply;
    // only the row is held by pointer.
    pool_.spawn([this, row, caller = caller_label, args = std::move(args_json),
                 reply = std::move(reply)] { run_row(*row, caller, args, reply); });
}

void Router::run_row(const CommandRow& row, const std::string& caller_label,
                     const std::string& args_json, const CommandReply& reply) {
    // The reply is called outside the `try` of `answer_row`, so an exception it throws cannot lead
    // to a second answer.
    reply(answer_row(row, caller_label, args_json));
}

Result<std::string> Router::answer_row(const CommandRow& row, const std::string& caller_label,
                                       const std::string& args_json) {
    try {
        CommandArguments arguments{std::string(row.name)};
        if (row.reading == ArgumentReading::Declared) {
            // Malformed text gives a discarded value instead of an exception; it is not an object,
            // so the reader finds no keys in it.
            nlohmann::json payload =
                nlohmann::json::parse(args_json, nullptr, /*allow_exceptions=*/false);
            arguments = TRY(read_arguments(row, payload));
        }
        AppHandle* app = app_.load();
        // Start-up attaches the handle before the first command can arrive.
        if (app == nullptr)
            return make_error(fmt::format("アプリケーションの準備ができていません: {}", row.name));
        CommandContext context{state_, *app, pool_, caller_label};
        return row.body(context, arguments);
    } catch (const std::exception& failure) {
        // A body that throws must still answer its call, and must not end the process.
        return make_error(fmt::format("内部エラー: {}", failure.what()));
    } catch (...) {
        return make_error("内部エラー");
    }
}

}  // namespace dovrenik
