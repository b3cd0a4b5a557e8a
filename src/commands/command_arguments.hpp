#pragma once
// The arguments of one command call after the router has read them by the row's
// declaration (key, kind, optional), and the form every command body takes:
//
//     Result<std::string> body(CommandContext& context, const CommandArguments& arguments);
//
// answering compact JSON text (see lib/command_answer.hpp) or an error text, which the
// page receives as the rejection. A body asks for its arguments by key and kind, exactly
// as its row declares them; the router has already refused every call whose arguments
// do not fit, so inside a body they are always there.

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "bridge/argument_kind.hpp"
#include "commands/command_context.hpp"
#include "common/result.hpp"
#include "storage/schema.hpp"

namespace dovrenik {

// A reader of a Record argument: success, or the reader's description of the mismatch,
// which becomes the reason of the router's argument error.
using RecordCheck = Status (*)(const nlohmann::json& value);

struct ArgumentSpec {
    std::string_view key;
    ArgumentKind kind;
    RecordCheck check_record = nullptr;  // Record only; without one any value passes
};

class CommandArguments {
  public:
    using Value = std::variant<std::monostate, std::string, bool, double, std::uint64_t, MacroEvent,
                               nlohmann::json>;

    CommandArguments() = default;
    explicit CommandArguments(std::string command_name) : command_name_(std::move(command_name)) {}

    const std::string& command_name() const { return command_name_; }

    const std::string& string(std::string_view key) const {
        return std::get<std::string>(find(key));
    }
    bool boolean(std::string_view key) const { return std::get<bool>(find(key)); }
    double number(std::string_view key) const { return std::get<double>(find(key)); }
    std::uint64_t unsigned_integer(std::string_view key) const {
        return std::get<std::uint64_t>(find(key));
    }
    std::uint32_t u32(std::string_view key) const {
        return static_cast<std::uint32_t>(unsigned_integer(key));
    }
    std::uint16_t u16(std::string_view key) const {
        return static_cast<std::uint16_t>(unsigned_integer(key));
    }
    std::optional<std::string> optional_string(std::string_view key) const {
        const Value& value = find(key);
        if (std::holds_alternative<std::monostate>(value)) return std::nullopt;
        return std::get<std::string>(value);
    }
    const MacroEvent& event(std::string_view key) const { return std::get<MacroEvent>(find(key)); }
    const nlohmann::json& record(std::string_view key) const {
        return std::get<nlohmann::json>(find(key));
    }

    // Used by the router's reader.
    void add(std::string_view key, Value value) {
        values_.emplace_back(std::string(key), std::move(value));
    }

  private:
    // A key the row does not declare is a programming error of the body; the router
    // catches what this throws and answers it as an error instead of leaving the call
    // unanswered.
    const Value& find(std::string_view key) const {
        for (const auto& [name, value] : values_) {
            if (name == key) return value;
        }
        throw std::out_of_range("command " + command_name_ + " reads undeclared argument " +
                                std::string(key));
    }

    std::string command_name_;
    std::vector<std::pair<std::string, Value>> values_;
};

using CommandBody = Result<std::string> (*)(CommandContext& context,
                                            const CommandArguments& arguments);

}  // namespace dovrenik
