/*
 * Fetches an HTTPS URL with libcurl, either into a string or into a descriptor the caller has
 * open. Both entry points fill a Sink and hand it to perform, which sets up a handle for that one
 * request, runs it and turns the outcome into a Status. Meanwhile libcurl passes the body in
 * chunks to take_body, which enforces the byte cap, stores the chunk and reports to the observer.
 * The Sink also carries failures back, since libcurl knows only that the callback refused a chunk.
 */
#include "platform/update/https_transfer.hpp"

#include <curl/curl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>

#include <fmt/format.h>

namespace dovrenik::update {
namespace {

struct EasyDeleter {
    void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};

bool initialise_curl() {
    // The outcome of the single global start is kept, so a failed start is not retried and later
    // calls report the same failure.
    static std::once_flag once;
    static CURLcode result = CURLE_OK;
    std::call_once(once, [] { result = curl_global_init(CURL_GLOBAL_DEFAULT); });
    return result == CURLE_OK;
}

// Where the body goes, with the cap and the observer's first call.
struct Sink {
    // Borrowed: perform frees the handle when it returns, so announce may use it only before then.
    CURL* easy = nullptr;
    std::uint64_t max_bytes = 0;
    std::uint64_t received = 0;
    bool over_cap = false;
    std::string write_error;
    std::string* text = nullptr;  // fetch_text
    int descriptor = -1;          // download_to
    const DownloadObserver* observer = nullptr;
    bool started = false;

    void announce() {
        if (started) return;
        started = true;
        if (observer == nullptr || !observer->started) return;
        // Stays -1 when the server announced no length, which the observer receives as nullopt; an
        // announced 0 is passed on as 0.
        curl_off_t length = -1;
        curl_easy_getinfo(easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
        observer->started(length >= 0
                              ? std::optional<std::uint64_t>(static_cast<std::uint64_t>(length))
                              : std::nullopt);
    }
};

bool write_all(int descriptor, const char* data, std::size_t size, std::string& error) {
    // One write may take only part of the data: if 4 of 10 bytes are taken, the next round offers
    // the other 6. An interrupted call is simply repeated.
    while (size > 0) {
        const ssize_t written = ::write(descriptor, data, size);
        if (written < 0) {
            if (errno == EINTR) continue;
            error = std::strerror(errno);
            return false;
        }
        data += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

std::size_t take_body(char* data, std::size_t size, std::size_t count, void* target) {
    auto* sink = static_cast<Sink*>(target);
    const std::size_t bytes = size * count;
    sink->announce();
    // The cap is tested before the chunk is stored. With a cap of 1048576 and 1048000 bytes
    // received, a chunk of 1000 is refused, while one of 576 just fits.
    if (sink->received + bytes > sink->max_bytes) {
        sink->over_cap = true;
        return CURL_WRITEFUNC_ERROR;
    }
    sink->received += bytes;
    if (sink->text != nullptr) {
        sink->text->append(data, bytes);
    } else if (!write_all(sink->descriptor, data, bytes, sink->write_error)) {
        return CURL_WRITEFUNC_ERROR;
    }
    if (sink->observer != nullptr && sink->observer->received) sink->observer->received(bytes);
    return bytes;
}

Status perform(std::string_view url, const TransferOptions& options, Sink& sink) {
    if (!initialise_curl()) return Error("The HTTPS client could not start (curl_global_init)");
    std::unique_ptr<CURL, EasyDeleter> easy(curl_easy_init());
    if (!easy) return Error("The HTTPS client could not start (curl_easy_init)");
    CURL* handle = easy.get();
    sink.easy = handle;
    sink.max_bytes = options.max_bytes;
    const std::string address(url);
    std::array<char, CURL_ERROR_SIZE> error_text{};
    // The chain stops at the first refused option, so a libcurl that lacks one fails the request
    // instead of running without it. The empty proxy and the "*" exemption override proxy settings
    // from the environment.
    bool configured =
        curl_easy_setopt(handle, CURLOPT_URL, address.c_str()) == CURLE_OK &&
        curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "https") == CURLE_OK &&
        curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, "https") == CURLE_OK &&
        curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 1L) == CURLE_OK &&
        curl_easy_setopt(handle, CURLOPT_MAXREDIRS, 10L) == CURLE_OK &&
        curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L) == CURLE_OK &&
        curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L) == CURLE_OK &&
        curl_easy_setopt(handle, CURLOPT_PROXY, "") == CURLE_OK &&
        curl_easy_setopt(handle, CURLOPT_NOPROXY, "*") == CURLE_OK &&
        curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L) == CURLE_OK &&
        curl_easy_setopt(handle, CURLOPT_FAILONERROR, 1L) == CURLE_OK &&
        curl_easy_setopt(handle, CURLOPT_USERAGENT, "dovrenik-updater") == CURLE_OK &&
        curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT_MS,
                         static_cast<long>(options.connect_timeout.count())) == CURLE_OK &&
        curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS,
                         static_cast<long>(options.total_timeout.count())) == CURLE_OK &&
        curl_easy_setopt(handle, CURLOPT_LOW_SPEED_LIMIT, 1L) == CURLE_OK &&
        curl_easy_setopt(handle, CURLOPT_LOW_SPEED_TIME,
                         static_cast<long>(options.stall_timeout.count())) == CURLE_OK &&
        curl_easy_setopt(handle, CURLOPT_MAXFILESIZE_LARGE,
                         static_cast<curl_off_t>(options.max_bytes)) == CURLE_OK &&
        curl_easy_setopt(handle, CURLOPT_BUFFERSIZE, 64L * 1024) == CURLE_OK &&
        curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &take_body) == CURLE_OK &&
        curl_easy_setopt(handle, CURLOPT_WRITEDATA, &sink) == CURLE_OK &&
        curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, error_text.data()) == CURLE_OK;
    if (configured && !options.certificate_authority_file.empty()) {
        // Clearing CAPATH keeps a certificate directory built into libcurl from being consulted
        // beside the given file.
        configured = curl_easy_setopt(handle, CURLOPT_CAINFO,
                                      options.certificate_authority_file.c_str()) == CURLE_OK &&
                     curl_easy_setopt(handle, CURLOPT_CAPATH, nullptr) == CURLE_OK;
    }
    if (!configured) return Error("The HTTPS client refused an option");

    const CURLcode code = curl_easy_perform(handle);
    // The order of these checks picks the message. A refused chunk gives the same libcurl code
    // whether the cap or a failed write caused it, so the Sink is asked before the code is
    // reported.
    if (sink.over_cap || code == CURLE_FILESIZE_EXCEEDED) {
        return Error(fmt::format("{} is larger than the {} bytes an update may have", address,
                                 options.max_bytes));
    }
    if (!sink.write_error.empty()) {
        return Error(fmt::format("The download could not be written: {}", sink.write_error));
    }
    if (code != CURLE_OK) {
        const std::string reason =
            error_text[0] != '\0' ? error_text.data() : curl_easy_strerror(code);
        return Error(fmt::format("Fetching {} failed: {}", address, reason));
    }
    // An empty body may never reach take_body, so the observer is told here; after an earlier
    // chunk this call does nothing.
    sink.announce();
    return {};
}

}  // namespace

Result<std::string> fetch_text(std::string_view url, const TransferOptions& options) {
    std::string text;
    Sink sink;
    sink.text = &text;
    TRY_STATUS(perform(url, options, sink));
    return text;
}

// The descriptor stays open and remains the caller's. On failure, the bytes already written stay
// in the file.
Status download_to(std::string_view url, int descriptor, const TransferOptions& options,
                   const DownloadObserver& observer) {
    Sink sink;
    sink.descriptor = descriptor;
    sink.observer = &observer;
    return perform(url, options, sink);
}

}  // namespace dovrenik::update
