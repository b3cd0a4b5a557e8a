#pragma once
// The application's updater: asks the release feed whether a newer version exists and
// installs it over the running program once its minisign signature holds. Its two
// operations answer the page's JSON: `check` null or the update, `download_and_install`
// null once the new program is in place, with its progress as JSON messages.
//
// Every operation may block (network, disk) and is meant for a worker thread; they may
// run at the same time, but only one installation at a time.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "common/result.hpp"
#include "platform/update/minisign.hpp"
#include "platform/update/update_manifest.hpp"

namespace dovrenik::update {

struct UpdaterSettings {
    std::string endpoint;              // the manifest's HTTPS address
    std::string public_key;            // a minisign public-key file, Base64; empty: no updates
    std::string installed_version;     // a semantic version
    std::filesystem::path executable;  // the installed program that an update replaces
#ifdef DOVRENIK_UPDATE_TEST_HOOKS
    // Tests only: the certificate authority that a loopback feed's certificate is from.
    std::string test_certificate_authority;
#endif
};

// One message on the progress channel of download_and_install:
// {"event": "Started", "data": {"contentLength": n}} (the length only when announced),
// {"event": "Progress", "data": {"chunkLength": n}}, {"event": "Finished", "data": {}}.
using ProgressSink = std::function<void(const nlohmann::json& message)>;

class Updater {
  public:
    explicit Updater(UpdaterSettings settings);

    // null when the feed names no newer version, else {"id", "version",
    // "currentVersion", "body", "date"}; `id` is what download_and_install takes.
    Result<nlohmann::json> check();

    // The update `id` from an earlier check, downloaded beside the installed program,
    // checked against the configured key and renamed over the program. Refused while
    // another installation runs.
    Result<nlohmann::json> download_and_install(const std::string& id,
                                                const ProgressSink& progress);

    // Whether updates can work at all: a usable key and an HTTPS endpoint.
    Status usable() const;

    // For the end of the process while an installation runs: the process ends without
    // unwinding the worker that writes the download, so its partial file is removed here.
    void discard_partial_download();

  private:
    Status install(const Release& release, const ProgressSink& progress);

    UpdaterSettings settings_;
    std::optional<PublicKey> key_;
    std::string key_error_;
    std::mutex checked_mutex_;
    std::map<std::string, Release> checked_;  // by id, a few of the latest
    std::atomic<bool> installing_{false};
    std::mutex staged_mutex_;
    std::filesystem::path staged_path_;  // the running installation's download, if any
};

}  // namespace dovrenik::update
