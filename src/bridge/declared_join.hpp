#pragma once
// Joins what the contract description declares (the commands, the MCP tools) to the C++
// functions that carry them out, by name, at compile time:
//
//     static_assert(BodyWithoutDeclaration<
//                   shown_name<first_without(bodies, &Body::name, declared, &Entry::name),
//                              &body_name>()>::ok);
//
// fails the build with the name of the first body that no declaration names in the
// failing template's argument (DeclaredWithoutBody: the other way round).

#include <algorithm>
#include <array>
#include <cstddef>
#include <limits>
#include <string_view>

namespace dovrenik::declared_join {

inline constexpr std::size_t none = std::numeric_limits<std::size_t>::max();

template <typename Entries, typename Key>
constexpr const auto* find_by(const Entries& entries, std::string_view name, Key key) {
    const auto found = std::ranges::find(entries, name, key);
    return found == entries.end() ? nullptr : &*found;
}

// The position of the first of `entries` whose name none of `others` has, or `none`.
template <typename Entries, typename Key, typename Others, typename OtherKey>
constexpr std::size_t first_without(const Entries& entries, Key key, const Others& others,
                                    OtherKey other_key) {
    for (std::size_t index = 0; index < entries.size(); ++index) {
        if (find_by(others, entries[index].*key, other_key) == nullptr) return index;
    }
    return none;
}

// A name as a template argument, so that the compiler's message for a mismatch shows it.
template <std::size_t Length>
struct ShownName {
    std::array<char, Length + 1> text{};
};

template <std::size_t Index, std::string_view (*name_at)(std::size_t)>
constexpr auto shown_name() {
    if constexpr (Index == none) {
        return ShownName<0>{};
    } else {
        ShownName<name_at(Index).size()> shown;
        std::ranges::copy(name_at(Index), shown.text.begin());
        return shown;
    }
}

// Each compiles only for the empty name: any other stands in the failing instantiation.
template <auto Name>
struct DeclaredWithoutBody {
    static_assert(Name.text.size() == 1,
                  "this entry of contract/ (a command or a tool) has no C++ body");
    static constexpr bool ok = true;
};
template <auto Name>
struct BodyWithoutDeclaration {
    static_assert(Name.text.size() == 1, "this C++ body names no entry of contract/");
    static constexpr bool ok = true;
};

}  // namespace dovrenik::declared_join
