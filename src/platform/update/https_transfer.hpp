#pragma once
// HTTPS requests of the updater (libcurl): certificates and host names verified,
// redirects followed only to HTTPS, no proxy, a connect time-out, an overall time-out and
// a cap on the bytes received. A status other than 2xx is a failure.

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.hpp"

namespace dovrenik::update {

struct TransferOptions {
    std::chrono::milliseconds connect_timeout{std::chrono::seconds(30)};
    std::chrono::milliseconds total_timeout{std::chrono::seconds(30)};
    // A transfer slower than one byte a second for this long is given up.
    std::chrono::seconds stall_timeout{60};
    std::uint64_t max_bytes = 1 << 20;
    // Empty: the system's certificate store.
    std::string certificate_authority_file;
};

struct DownloadObserver {
    // Once, before the first body byte (or at the end of an empty body), with the
    // announced length when the server gave one.
    std::function<void(std::optional<std::uint64_t> content_length)> started;
    std::function<void(std::uint64_t chunk_length)> received;
};

Result<std::string> fetch_text(std::string_view url, const TransferOptions& options);

// Writes the body to the open `descriptor` as it arrives.
Status download_to(std::string_view url, int descriptor, const TransferOptions& options,
                   const DownloadObserver& observer);

}  // namespace dovrenik::update
