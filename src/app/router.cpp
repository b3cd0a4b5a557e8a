#include "app/router.hpp"

#include <exception>
#include <limits>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "common/json_value_reading.hpp"
#include "storage/schema_json.hpp"

namespace dovrenik {
namespace {

using Json = nlohmann::json;

// An unsigned integer of `bits` bits, or the reader's reason for refusing the value.
Result<std::uint64_t> read_unsigned(const Json& value, unsigned bits, std::string_view expected) {
    const std::uint64_t maximum =
        bits == 64 ? std::numeric_limits<std::uint64_t>::max() : (std::uint64_t{1} << bits) - 1;
    return read_json_unsigned(value, maximum, expected);
}

// One present value converted to its kind, or the reason it does not fit.
Result<CommandArguments::Value> read_value(const ArgumentSpec& spec, const Json& value) {
    using Value = CommandArguments::Value;
    switch (spec.kind) {
        case ArgumentKind::String:
        case ArgumentKind::OptionalString:
            if (!value.is_string()) return invalid_json_type(value, "a string");
            return Value(std::in_place_type<std::string>, value.get<std::string>());
        case ArgumentKind::Boolean:
            if (!value.is_boolean()) return invalid_json_type(value, "a boolean");
            return Value(std::in_place_type<bool>, value.get<bool>());
        case ArgumentKind::Float:
            if (!value.is_number()) return invalid_json_type(value, "f64");
            return Value(std::in_place_type<double>, value.get<double>());
        case ArgumentKind::U16:
            return Value(std::in_place_type<std::uint64_t>, TRY(read_unsigned(value, 16, "u16")));
        case ArgumentKind::U32:
            return Value(std::in_place_type<std::uint64_t>, TRY(read_unsigned(value, 32, "u32")));
        case ArgumentKind::U64:
            return Value(std::in_place_type<std::uint64_t>, TRY(read_unsigned(value, 64, "u64")));
        case ArgumentKind::Index:
            return Value(std::in_place_type<std::uint64_t>, TRY(read_unsigned(value, 64, "usize")));
        case ArgumentKind::Event: {
            // Named by its type: the reader has an overload for its own streaming reader,
            // which a JSON value must not be tried against.
            auto read_event = static_cast<Result<MacroEvent> (*)(const Json&)>(&read_macro_event);
            return Value(std::in_place_type<MacroEvent>, TRY(read_event(value)));
        }
        case ArgumentKind::Record:
            if (spec.check_record) TRY_STATUS(spec.check_record(value));
            return Value(std::in_place_type<Json>, value);
    }
    return make_error("unknown argument kind");
}

Error argument_error(const CommandRow& row, std::string_view key, std::string_view reason) {
    return make_error(fmt::format("invalid args `{}` for command `{}`: {}", key, row.name, reason));
}

}  // namespace

Result<CommandArguments> read_arguments(const CommandRow& row, const Json& payload) {
    CommandArguments arguments{std::string(row.name)};
    for (const ArgumentSpec& spec : row.arguments) {
        const Json* value = nullptr;
        if (payload.is_object()) {
            auto found = payload.find(spec.key);
            if (found != payload.end()) value = &*found;
        }
        bool optional = spec.kind == ArgumentKind::OptionalString;
        if (value == nullptr || (optional && value->is_null())) {
            if (!optional) {
                return argument_error(
                    row, spec.key,
                    fmt::format("command {} missing required key {}", row.name, spec.key));
            }
            arguments.add(spec.key, std::monostate{});
            continue;
        }
        auto read = read_value(spec, *value);
        if (!read.ok()) return argument_error(row, spec.key, read.error().message);
        arguments.add(spec.key, std::move(read).value());
    }
    return arguments;
}

Router::Router(AppState& state, TaskPool& pool, std::span<const CommandRow> table)
    : state_(state), pool_(pool) {
    for (const CommandRow& row : table) {
        rows_.emplace(row.name, &row);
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
    const CommandRow* row = find(name);
    if (row == nullptr) {
        reply(make_error(fmt::format("Command {} not found", name)));
        return;
    }
    if (row->thread == CommandThread::Main) {
        run_row(*row, args_json, reply);
        return;
    }
    pool_.spawn([this, row, args = std::move(args_json), reply = std::move(reply)] {
        run_row(*row, args, reply);
    });
}

void Router::run_row(const CommandRow& row, const std::string& args_json,
                     const CommandReply& reply) {
    reply(answer_row(row, args_json));
}

Result<std::string> Router::answer_row(const CommandRow& row, const std::string& args_json) {
    try {
        CommandArguments arguments{std::string(row.name)};
        if (row.reading == ArgumentReading::Declared) {
            Json payload = Json::parse(args_json, nullptr, /*allow_exceptions=*/false);
            arguments = TRY(read_arguments(row, payload));
        }
        AppHandle* app = app_.load();
        // Start-up attaches the handle before the first command can arrive.
        if (app == nullptr)
            return make_error(fmt::format("アプリケーションの準備ができていません: {}", row.name));
        CommandContext context{state_, *app, pool_};
        return row.body(context, arguments);
    } catch (const std::exception& failure) {
        // A body that throws must still answer its call, and must not end the process.
        return make_error(fmt::format("内部エラー: {}", failure.what()));
    } catch (...) {
        return make_error("内部エラー");
    }
}

}  // namespace dovrenik
