#include "platform/update/update_manifest.hpp"

#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include "common/ascii.hpp"
#include "common/json_value_reading.hpp"

namespace dovrenik::update {
namespace {

constexpr std::size_t deepest_manifest = 16;

Error manifest_error(std::string_view text) {
    return Error(fmt::format("The update manifest cannot be read: {}", text));
}

Result<std::string> read_text(const nlohmann::json& object, std::string_view key, bool required) {
    const auto found = object.find(key);
    if (found == object.end() || found->is_null()) {
        if (required) return manifest_error(fmt::format("`{}` is missing", key));
        return std::string();
    }
    if (!found->is_string()) {
        return manifest_error(
            fmt::format("`{}`: {}", key, invalid_json_type(*found, "a string").message));
    }
    return found->get<std::string>();
}

}  // namespace

std::string_view this_platform() {
#if defined(__x86_64__)
    return "linux-x86_64";
#elif defined(__aarch64__)
    return "linux-aarch64";
#elif defined(__i386__)
    return "linux-i686";
#elif defined(__arm__)
    return "linux-armv7";
#elif defined(__riscv) && __riscv_xlen == 64
    return "linux-riscv64";
#else
    return "linux-unknown";
#endif
}

bool is_https_url(std::string_view url) {
    constexpr std::string_view scheme = "https://";
    return url.size() > scheme.size() && ascii::starts_with_ignoring_case(url, scheme);
}

Result<Release> parse_manifest(std::string_view text, std::string_view platform) {
    nlohmann::json document = nlohmann::json::parse(text, nullptr, false);
    if (document.is_discarded()) return manifest_error("it is not JSON");
    if (!document.is_object()) return manifest_error("it is not a JSON object");
    if (json_nesting_exceeds(document, deepest_manifest))
        return manifest_error("it is nested too deeply");

    Release release;
    const std::string version = TRY(read_text(document, "version", true));
    auto parsed = parse_semantic_version(version);
    if (!parsed.ok()) return manifest_error(parsed.error().message);
    release.version = std::move(parsed).value();
    release.notes = TRY(read_text(document, "notes", false));
    release.date = TRY(read_text(document, "date", false));

    const auto platforms = document.find("platforms");
    if (platforms == document.end() || !platforms->is_object()) {
        return manifest_error("`platforms` is missing");
    }
    const auto entry = platforms->find(platform);
    if (entry == platforms->end() || !entry->is_object()) {
        return manifest_error(fmt::format("it has no download for {}", platform));
    }
    release.url = TRY(read_text(*entry, "url", true));
    if (!is_https_url(release.url)) {
        return manifest_error(fmt::format("the download address {} is not HTTPS", release.url));
    }
    const std::string signature = TRY(read_text(*entry, "signature", true));
    auto decoded = parse_encoded_signature(signature);
    if (!decoded.ok()) return manifest_error(decoded.error().message);
    release.signature = std::move(decoded).value();
    return release;
}

}  // namespace dovrenik::update
