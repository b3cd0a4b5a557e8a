#include "mcp/request_tree_reader.hpp"

#include <algorithm>

namespace dovrenik::mcp {

namespace {

using nlohmann::json;

// Rough heap cost of a tree, in bytes: a value's slot in its parent (with the spare room
// a growing array keeps), a container's own allocation, an object member's map node, a
// string beyond the short-string buffer.
constexpr std::size_t kValueCost = 32;
constexpr std::size_t kContainerCost = 64;
constexpr std::size_t kMemberCost = 96;
constexpr std::size_t kShortString = 15;
constexpr std::size_t kStringCost = 32;
// The budget is asked in steps, not per value: the first small, each next as large as all
// granted before, so that a small tree asks for little and a large one asks seldom.
constexpr std::size_t kFirstBudgetStep = 4 * 1024;

// nlohmann's SAX interface. Its own tree builder with a callback walks a whole parent
// after each child, which is quadratic; this one only appends.
class RequestSax {
  public:
    RequestSax(RequestTree& tree, const ParamsShape& shape, BudgetShare* budget)
        : tree_(tree), shape_(shape), budget_(budget) {}

    bool null() { return scalar(json(nullptr)); }
    bool boolean(bool value) { return scalar(json(value)); }
    bool number_integer(json::number_integer_t value) { return scalar(json(value)); }
    bool number_unsigned(json::number_unsigned_t value) { return scalar(json(value)); }
    bool number_float(json::number_float_t value, const json::string_t&) {
        return scalar(json(value));
    }
    bool string(json::string_t& value) {
        std::size_t extra = value.size() > kShortString ? value.size() + kStringCost : 0;
        return scalar(json(std::move(value)), extra);
    }
    bool binary(json::binary_t&) { return true; }  // not in JSON text

    bool start_object(std::size_t) { return open(json::value_t::object); }
    bool start_array(std::size_t) { return open(json::value_t::array); }
    bool end_object() { return close(); }
    bool end_array() { return close(); }

    bool key(json::string_t& name) {
        if (depth_ == 1 && tree_.top.is_object()) {
            slot_ = -1;
            for (std::size_t i = 0; i < kMemberNames.size(); ++i) {
                if (name == kMemberNames[i]) {
                    slot_ = static_cast<int>(i);
                    if (++tree_.members[i].seen == 2 && !tree_.duplicate) {
                        tree_.duplicate = kMemberNames[i];
                    }
                }
            }
            return true;
        }
        if (!building_.empty() && skipped_ == 0) {
            if (!cost(kMemberCost + name.size())) return false;
            // A map node does not move, so the pointer holds until the value comes.
            member_ = &(*building_.back())[name];
        }
        return true;
    }

    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& error) {
        tree_.parse_error = error.what();
        return false;
    }

    // The parse is over: a kept tree holds what it costs, not the step granted last.
    void settle(bool kept) {
        if (budget_) budget_->shrink_to(kept ? spent_ : 0);
    }

  private:
    // Where a value that starts now goes: nullptr when it is not kept.
    json* place_for_value() {
        if (building_.empty() || skipped_ > 0) return nullptr;
        json& parent = *building_.back();
        if (parent.is_array()) {
            parent.push_back(json());
            return &parent.back();
        }
        return member_;
    }

    // Notes a value that starts at the top level or as a member of the top-level value;
    // true when it is `params` and is to be kept.
    bool note_top_value(const json& shape) {
        if (depth_ == 0) {
            tree_.top = shape;
            return false;
        }
        if (depth_ != 1) return false;
        int slot = slot_;
        if (tree_.top.is_array()) {
            slot = tree_.top_elements < 4 ? static_cast<int>(tree_.top_elements) : -1;
            ++tree_.top_elements;
        }
        if (slot < 0) return false;
        auto& member = tree_.members[static_cast<std::size_t>(slot)];
        if (member.seen == 0) member.seen = 1;
        member.shape =
            slot == kJsonrpcSlot || slot == kMethodSlot || !shape.is_string() ? shape : json("");
        return slot == kParamsSlot && shape_.keep;
    }

    bool scalar(json value, std::size_t extra_cost = 0) {
        if (depth_ <= 1 && note_top_value(value)) {
            tree_.params = std::move(value);
            return true;
        }
        if (json* place = place_for_value()) {
            if (!cost(kValueCost + extra_cost)) return false;
            *place = std::move(value);
        }
        return true;
    }

    // Whether a container that opens now in the kept tree gets its content.
    bool fills(json::value_t kind) const {
        if (!shape_.object_levels) return true;
        return kind == json::value_t::object &&
               static_cast<int>(building_.size()) < *shape_.object_levels;
    }

    bool open(json::value_t kind) {
        if (skipped_ > 0) {
            ++skipped_;
            ++depth_;
            return true;
        }
        json* place = nullptr;
        // Only a container at the top or as a member of it has its kind noted: below that
        // an unkept container costs nothing.
        if (depth_ <= 1 && note_top_value(json(kind))) {
            place = &tree_.params;
        } else {
            place = place_for_value();
        }
        if (place) {
            if (!cost(kValueCost + kContainerCost)) return false;
            *place = json(kind);
            if (fills(kind)) {
                building_.push_back(place);
            } else {
                skipped_ = 1;
            }
        }
        ++depth_;
        return true;
    }

    bool close() {
        if (skipped_ > 0) {
            --skipped_;
            --depth_;
            return true;
        }
        // While `params` is built, every container filled inside it is on the stack.
        if (depth_ > 1 && !building_.empty()) building_.pop_back();
        --depth_;
        return true;
    }

    bool cost(std::size_t bytes) {
        spent_ += bytes;
        if (spent_ <= granted_) return true;
        granted_ = std::max(spent_ + kFirstBudgetStep, 2 * granted_);
        if (budget_ && !budget_->grow_to(granted_)) {
            tree_.over_budget = true;
            return false;
        }
        return true;
    }

    RequestTree& tree_;
    const ParamsShape shape_;
    BudgetShare* budget_;
    int depth_ = 0;  // containers open
    int slot_ = -1;  // of the top-level object's member being read
    std::vector<json*> building_;
    int skipped_ = 0;  // containers open inside one of the kept tree that is kept empty
    json* member_ = nullptr;
    std::size_t spent_ = 0;
    std::size_t granted_ = 0;
};

}  // namespace

RequestTree read_request_tree(std::string_view body, const ParamsShape& shape,
                              BudgetShare* budget) {
    RequestTree tree;
    RequestSax sax(tree, shape, budget);
    bool complete = json::sax_parse(body.begin(), body.end(), &sax);
    if (!complete && !tree.parse_error && !tree.over_budget) tree.parse_error = "unreadable JSON";
    if (!complete) tree.params = json();
    sax.settle(complete);
    return tree;
}

}  // namespace dovrenik::mcp
