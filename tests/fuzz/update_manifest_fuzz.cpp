// libFuzzer target for what the updater reads from the network and its configuration: the
// release manifest (with the signature it carries and the version it names) and minisign
// key and signature files. Any input gives a value or one message, never a crash; a
// version that reads writes back to itself.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/update/minisign.hpp"
#include "platform/update/semantic_version.hpp"
#include "platform/update/update_manifest.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 1 << 20) return 0;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    using namespace dovrenik::update;
    if (auto release = parse_manifest(text, "linux-x86_64"); release.ok()) {
        auto again = parse_semantic_version(to_string(release->version));
        if (!again.ok() || compare_precedence(*again, release->version) != 0) std::abort();
    }
    if (auto version = parse_semantic_version(text); version.ok()) {
        if (to_string(*version) != text) std::abort();
    }
    (void)parse_signature_file(text);
    (void)parse_encoded_public_key(text);
    return 0;
}
