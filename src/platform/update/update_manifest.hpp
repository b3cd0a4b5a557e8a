#pragma once
// The release feed's manifest, a JSON document of our own:
//
//   {"version": "0.9.1", "notes": "…", "date": "2026-12-01T09:00:00Z",
//    "platforms": {"linux-x86_64": {"url": "https://…/dovrenik",
//                                   "signature": "<the .minisig file, Base64>"}}}
//
// `notes` and `date` may be left out; every other key is required, and keys it does not
// know are ignored. Only the entry of the platform this build runs on is read.

#include <string>
#include <string_view>

#include "common/result.hpp"
#include "platform/update/minisign.hpp"
#include "platform/update/semantic_version.hpp"

namespace dovrenik::update {

struct Release {
    SemanticVersion version;
    std::string notes;
    std::string date;  // as the manifest gives it; empty when absent
    std::string url;
    Signature signature;
};

// "linux-" and the processor family this build was compiled for, e.g. "linux-x86_64".
std::string_view this_platform();

// Refuses text that is not a JSON object, a version that is not semantic, a missing
// entry for `platform`, a download address that is not HTTPS and a signature that is not
// a Base64-encoded minisign signature.
Result<Release> parse_manifest(std::string_view text, std::string_view platform = this_platform());

// Whether `url` names an HTTPS address (the scheme compared without regard to case).
bool is_https_url(std::string_view url);

}  // namespace dovrenik::update
