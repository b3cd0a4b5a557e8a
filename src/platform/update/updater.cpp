#include "platform/update/updater.hpp"

#include <sodium.h>
#include <unistd.h>

#include <array>
#include <compare>

#include <fmt/format.h>

#include "platform/update/https_transfer.hpp"
#include "platform/update/semantic_version.hpp"
#include "platform/update/staged_executable.hpp"

namespace dovrenik::update {
namespace {

constexpr std::size_t remembered_updates = 8;
constexpr std::uint64_t manifest_max_bytes = 1 << 20;
constexpr std::uint64_t download_max_bytes = std::uint64_t{512} << 20;

constexpr std::string_view not_configured =
    "Updates are not configured for this build: it was built without an update signing key.";
constexpr std::string_view insecure_endpoint =
    "The configured updater endpoint must use a secure protocol like `https`.";

std::string random_id() {
    std::array<std::uint8_t, 16> bytes{};
    randombytes_buf(bytes.data(), bytes.size());
    std::string text;
    for (std::uint8_t byte : bytes) text += fmt::format("{:02x}", byte);
    return text;
}

// Clears the flag of the running installation when the installation ends, however it ends.
class InstallationSlot {
  public:
    explicit InstallationSlot(std::atomic<bool>& flag) : flag_(flag) {
        held_ = !flag_.exchange(true);
    }
    ~InstallationSlot() {
        if (held_) flag_.store(false);
    }
    InstallationSlot(const InstallationSlot&) = delete;
    InstallationSlot& operator=(const InstallationSlot&) = delete;
    bool held() const { return held_; }

  private:
    std::atomic<bool>& flag_;
    bool held_ = false;
};

}  // namespace

Updater::Updater(UpdaterSettings settings) : settings_(std::move(settings)) {
    if (sodium_init() < 0) {
        key_error_ = "The updater could not start (libsodium)";
        return;
    }
    if (settings_.public_key.empty()) {
        key_error_ = std::string(not_configured);
        return;
    }
    auto key = parse_encoded_public_key(settings_.public_key);
    if (key.ok()) {
        key_ = *key;
    } else {
        key_error_ =
            fmt::format("The configured update key is not usable: {}", key.error().message);
    }
}

Status Updater::usable() const {
    if (!key_) return Error(key_error_);
    if (!is_https_url(settings_.endpoint)) return Error(std::string(insecure_endpoint));
    return {};
}

Result<nlohmann::json> Updater::check() {
    TRY_STATUS(usable());
    const SemanticVersion installed = TRY(parse_semantic_version(settings_.installed_version));
    TransferOptions options;
    options.max_bytes = manifest_max_bytes;
#ifdef DOVRENIK_UPDATE_TEST_HOOKS
    options.certificate_authority_file = settings_.test_certificate_authority;
#endif
    const std::string text = TRY(fetch_text(settings_.endpoint, options));
    Release release = TRY(parse_manifest(text));
    if (std::is_lteq(compare_precedence(release.version, installed)))
        return nlohmann::json(nullptr);

    nlohmann::json answer = {
        {"id", random_id()},
        {"version", to_string(release.version)},
        {"currentVersion", settings_.installed_version},
        {"body", release.notes},
        {"date", release.date.empty() ? nlohmann::json(nullptr) : nlohmann::json(release.date)},
    };
    std::lock_guard lock(checked_mutex_);
    checked_.emplace(answer["id"].get<std::string>(), std::move(release));
    // Ids are random, so the oldest entry is not the first: forget any but this one.
    while (checked_.size() > remembered_updates) {
        auto victim = checked_.begin();
        if (victim->first == answer["id"]) ++victim;
        checked_.erase(victim);
    }
    return answer;
}

Result<nlohmann::json> Updater::download_and_install(const std::string& id,
                                                     const ProgressSink& progress) {
    TRY_STATUS(usable());
    InstallationSlot slot(installing_);
    if (!slot.held()) {
        return Error("An update is already being downloaded and installed; wait until it ends.");
    }
    std::optional<Release> release;
    {
        std::lock_guard lock(checked_mutex_);
        if (auto found = checked_.find(id); found != checked_.end()) release = found->second;
    }
    if (!release) return Error("This update is not known; check for updates again.");
    TRY_STATUS(install(*release, progress));
    return nlohmann::json(nullptr);
}

void Updater::discard_partial_download() {
    std::lock_guard lock(staged_mutex_);
    if (!staged_path_.empty()) ::unlink(staged_path_.c_str());
}

Status Updater::install(const Release& release, const ProgressSink& sink) {
    // A signature by another key fails whatever arrives: no need to download first.
    TRY_STATUS(check_key_id(release.signature, *key_));
    const auto progress = [&sink](const nlohmann::json& message) {
        if (sink) sink(message);
    };
    StagedExecutable staged = TRY(StagedExecutable::create(settings_.executable));
    struct StagedNote {
        Updater& updater;
        ~StagedNote() {
            std::lock_guard lock(updater.staged_mutex_);
            updater.staged_path_.clear();
        }
    } note{*this};
    {
        std::lock_guard lock(staged_mutex_);
        staged_path_ = staged.path();
    }

    TransferOptions options;
    options.max_bytes = download_max_bytes;
    options.total_timeout = std::chrono::minutes(30);
#ifdef DOVRENIK_UPDATE_TEST_HOOKS
    options.certificate_authority_file = settings_.test_certificate_authority;
#endif
    DownloadObserver observer;
    observer.started = [&](std::optional<std::uint64_t> length) {
        nlohmann::json data = nlohmann::json::object();
        if (length) data["contentLength"] = *length;
        progress({{"event", "Started"}, {"data", data}});
    };
    observer.received = [&](std::uint64_t chunk) {
        progress({{"event", "Progress"}, {"data", {{"chunkLength", chunk}}}});
    };
    TRY_STATUS(download_to(release.url, staged.descriptor(), options, observer));
    TRY_STATUS(staged.finish_writing());
    // Nothing of the installed program has been touched yet; a bad download is removed
    // with `staged`.
    TRY_STATUS(verify_file(staged.path(), release.signature, *key_));
    TRY_STATUS(staged.commit());
    progress({{"event", "Finished"}, {"data", nlohmann::json::object()}});
    return {};
}

}  // namespace dovrenik::update
