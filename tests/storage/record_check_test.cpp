// A record whose C++ side drifts from its description must fail the build: each table
// below plants one drift against the described CursorPos (x, y as i32, both required) and
// the checks that the build's static_asserts use must refuse it. Nothing runs: a check
// that stops refusing fails the build of the tests.
#include <cstdint>
#include <string>

#include "storage/declared_records.hpp"
#include "storage/json_fields.hpp"
#include "storage/record_check.hpp"

namespace dovrenik {
namespace {

using json_fields::defaulted;
using json_fields::required;
using record_check::fields_match;
using record_check::members_match;

constexpr const auto& described = declared::records::CursorPos;

struct Point {
    std::int32_t x = 0;
    std::int32_t y = 0;
};
struct PointWithLabel {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::string label;
};
struct PointUnsigned {
    std::uint32_t x = 0;
    std::int32_t y = 0;
};

constexpr auto as_described =
    json_fields::table<Point>("struct Point", required("x", &Point::x, json_fields::I32{}),
                              required("y", &Point::y, json_fields::I32{}));
static_assert(fields_match(as_described, described) && members_match(as_described, described));

// A member added to the struct only, its table left as it was.
constexpr auto member_added = json_fields::table<PointWithLabel>(
    "struct PointWithLabel", required("x", &PointWithLabel::x, json_fields::I32{}),
    required("y", &PointWithLabel::y, json_fields::I32{}));
static_assert(fields_match(member_added, described) && !members_match(member_added, described));

// A field added to the struct and its table, not to the description.
constexpr auto field_added = json_fields::table<PointWithLabel>(
    "struct PointWithLabel", required("x", &PointWithLabel::x, json_fields::I32{}),
    required("y", &PointWithLabel::y, json_fields::I32{}),
    required("label", &PointWithLabel::label, json_fields::Text{}));
static_assert(!fields_match(field_added, described));

constexpr auto keys_swapped =
    json_fields::table<Point>("struct Point", required("y", &Point::y, json_fields::I32{}),
                              required("x", &Point::x, json_fields::I32{}));
static_assert(!fields_match(keys_swapped, described));

constexpr auto key_renamed =
    json_fields::table<Point>("struct Point", required("x", &Point::x, json_fields::I32{}),
                              required("top", &Point::y, json_fields::I32{}));
static_assert(!fields_match(key_renamed, described));

constexpr auto type_changed = json_fields::table<PointUnsigned>(
    "struct PointUnsigned",
    required("x", &PointUnsigned::x, json_fields::Unsigned<std::uint32_t>{}),
    required("y", &PointUnsigned::y, json_fields::I32{}));
static_assert(!fields_match(type_changed, described));

constexpr auto made_optional =
    json_fields::table<Point>("struct Point", required("x", &Point::x, json_fields::I32{}),
                              defaulted("y", &Point::y, json_fields::I32{}));
static_assert(!fields_match(made_optional, described));

}  // namespace
}  // namespace dovrenik
