#pragma once
// CreateScheduleInput, the record that create_schedule receives under the key `input`:
// a JSON object with the stored records' lower-case keys, or an array of its nine values
// in field order. The reader's texts describe a mismatch the way the router's argument
// errors do ("missing field `name`", "invalid type: integer `5`, expected a string").

#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "common/result.hpp"

namespace dovrenik {

struct CreateScheduleInput {
    std::string name;
    std::string target_type;
    std::string target_id;
    std::string trigger_type;
    std::optional<std::string> run_at;
    std::optional<std::uint64_t> interval_secs;
    std::optional<std::string> window_title;
    double speed = 1.0;
    std::uint32_t loop_count = 1;
};

// Keys the record does not define are skipped; null counts as absent for the three
// optional fields.
Result<CreateScheduleInput> read_create_schedule_input(const nlohmann::json& value);

// The router's check of the argument: the reader's verdict without the record.
Status check_create_schedule_input(const nlohmann::json& value);

}  // namespace dovrenik
