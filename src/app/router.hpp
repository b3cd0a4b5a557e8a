#pragma once
// The one door through which the page's commands enter: a fixed table of rows (name,
// arguments with their kinds, where the body runs, the body) and one generic reader of
// arguments. Answers are compact JSON text or an error text.

#include <atomic>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "app/command_declaration.hpp"
#include "bridge/command_bridge.hpp"
#include "commands/command_arguments.hpp"
#include "commands/command_context.hpp"

namespace dovrenik {

struct CommandRow {
    std::string_view name;
    std::vector<ArgumentSpec> arguments;  // in the order they are read
    CommandThread thread = CommandThread::Pool;
    CommandBody body;
    ArgumentReading reading = ArgumentReading::Declared;
};

// The 69 commands of the page, in the router's order.
const std::vector<CommandRow>& command_table();

// Reads the row's arguments from the call's payload, in the row's order; the first that
// fails ends the reading with the router's argument error, "invalid args `{key}` for
// command `{name}`: {reason}". A payload that is not an object has no keys.
Result<CommandArguments> read_arguments(const CommandRow& row, const nlohmann::json& payload);

class Router : public CommandHandler {
  public:
    Router(AppState& state, TaskPool& pool, std::span<const CommandRow> table);
    Router(AppState& state, TaskPool& pool) : Router(state, pool, command_table()) {}

    // Set once, before the first call is routed (the setup hook does it).
    void attach(AppHandle& app) { app_.store(&app); }

    // Called on the main thread. A main row runs to its end before this returns; a pool
    // row is handed to the pool. Every call is answered exactly once.
    void handle(std::string name, std::string args_json, CommandReply reply) override;

    // The row of a name, compared whole and case-sensitively; null when there is none.
    const CommandRow* find(std::string_view name) const;

  private:
    void run_row(const CommandRow& row, const std::string& args_json, const CommandReply& reply);
    Result<std::string> answer_row(const CommandRow& row, const std::string& args_json);

    AppState& state_;
    TaskPool& pool_;
    std::atomic<AppHandle*> app_{nullptr};
    std::unordered_map<std::string_view, const CommandRow*> rows_;
    std::size_t shortest_name_ = 0;
    std::size_t longest_name_ = 0;
};

}  // namespace dovrenik
