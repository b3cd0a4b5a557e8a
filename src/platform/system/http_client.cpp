/*
 * Sends one blocking HTTP request through libcurl and returns either the body or a typed failure.
 * A URL is parsed once; its host is judged as text and as an address literal, and the same parsed
 * handle is then given to the transfer. While libcurl connects, a socket callback judges the
 * resolved addresses with the same IPv4 and IPv6 rules. The callbacks and send share a Transfer on
 * send's stack, which carries the refusal flag and the collected body, so it must outlive
 * curl_easy_perform.
 */
#include "platform/system/http_client.hpp"

#include <arpa/inet.h>
#include <curl/curl.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <mutex>

#include "common/ascii.hpp"

namespace dovrenik::http_client {
namespace {

struct UrlDeleter {
    void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
struct EasyDeleter {
    void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
struct HeaderListDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
// Strings from curl_url_get belong to the caller and must go back through curl_free, not delete.
struct CurlTextDeleter {
    void operator()(char* text) const { curl_free(text); }
};
using UrlHandle = std::unique_ptr<CURLU, UrlDeleter>;
using CurlText = std::unique_ptr<char, CurlTextDeleter>;

// libcurl's global set-up is not safe to race with itself in every build.
bool initialise_curl() {
    // Threads that arrive during the set-up wait in call_once until it ends. The result is kept,
    // so a failed set-up is not retried and later sends fail too.
    static std::once_flag once;
    static CURLcode result = CURLE_OK;
    std::call_once(once, [] { result = curl_global_init(CURL_GLOBAL_DEFAULT); });
    return result == CURLE_OK;
}

bool is_refused_ipv4(std::uint32_t address) {
    const std::uint32_t first = address >> 24;
    const std::uint32_t second = (address >> 16) & 0xFF;
    if (first == 0 || first == 127 || first == 10) return true;  // this network, loopback
    if (first == 172 && second >= 16 && second <= 31) return true;
    if (first == 192 && second == 168) return true;
    return first == 169 && second == 254;
}

bool is_refused_ipv6(const in6_addr& address) {
    const std::uint8_t* bytes = address.s6_addr;
    static constexpr std::array<std::uint8_t, 16> unspecified{};
    std::array<std::uint8_t, 16> loopback{};
    loopback[15] = 1;
    if (std::equal(bytes, bytes + 16, unspecified.begin())) return true;
    if (std::equal(bytes, bytes + 16, loopback.begin())) return true;
    // The mask keeps the top two bits of the second byte, so fe80 to febf match: 0xBF & 0xC0 is
    // 0x80, while 0xC0 & 0xC0 is not.
    if (bytes[0] == 0xFE && (bytes[1] & 0xC0) == 0x80) return true;  // fe80::/10
    if ((bytes[0] & 0xFE) == 0xFC) return true;                      // fc00::/7
    static constexpr std::array<std::uint8_t, 12> mapped_prefix{0, 0, 0, 0, 0,    0,
                                                                0, 0, 0, 0, 0xFF, 0xFF};
    if (std::equal(mapped_prefix.begin(), mapped_prefix.end(), bytes)) {
        const std::uint32_t embedded = (std::uint32_t{bytes[12]} << 24) |
                                       (std::uint32_t{bytes[13]} << 16) |
                                       (std::uint32_t{bytes[14]} << 8) | bytes[15];
        return is_refused_ipv4(embedded);
    }
    return false;
}

// Expects a lower-cased host without brackets. The prefixes are compared as plain text, so a name
// such as 10.example.com is refused as well.
bool is_refused_host_text(std::string_view host) {
    if (host == "localhost" || host == "::1" || host == "::" || host == "0.0.0.0") return true;
    for (std::string_view prefix : {"127.", "10.", "192.168.", "169.254.", "fe80"}) {
        if (host.starts_with(prefix)) return true;
    }
    if (host.starts_with("172.")) {
        std::string_view rest = host.substr(4);
        rest = rest.substr(0, rest.find('.'));
        if (!rest.empty() &&
            std::all_of(rest.begin(), rest.end(), [](char c) { return c >= '0' && c <= '9'; })) {
            unsigned second = 0;
            for (char digit : rest) {
                second = second * 10 + static_cast<unsigned>(digit - '0');
                // Leaving at the first value above 255 also keeps a long run of digits from
                // overflowing the unsigned.
                if (second > 255) return false;  // does not fit into 8 bits
            }
            if (second >= 16 && second <= 31) return true;
        }
    }
    return false;
}

// A host that is neither form of literal, such as a name, passes here; its addresses are judged in
// open_checked_socket.
bool is_refused_literal(const std::string& host) {
    in_addr v4{};
    if (::inet_pton(AF_INET, host.c_str(), &v4) == 1) return is_refused_ipv4(ntohl(v4.s_addr));
    in6_addr v6{};
    if (::inet_pton(AF_INET6, host.c_str(), &v6) == 1) return is_refused_ipv6(v6);
    return false;
}

struct ParsedUrl {
    // Starts as Unparsable, so each early return of parse_and_check needs to set only the error.
    UrlVerdict verdict = UrlVerdict::Unparsable;
    UrlHandle handle;
    std::string error;
};

ParsedUrl parse_and_check(std::string_view url) {
    ParsedUrl parsed;
    parsed.handle.reset(curl_url());
    if (!parsed.handle) {
        parsed.error = "out of memory";
        return parsed;
    }
    const std::string text(url);
    // With no flags, libcurl demands a scheme: "example.com/page" fails here instead of being
    // guessed as http.
    if (CURLUcode code = curl_url_set(parsed.handle.get(), CURLUPART_URL, text.c_str(), 0);
        code != CURLUE_OK) {
        parsed.error = curl_url_strerror(code);
        return parsed;
    }
    char* raw_scheme = nullptr;
    char* raw_host = nullptr;
    if (curl_url_get(parsed.handle.get(), CURLUPART_SCHEME, &raw_scheme, 0) != CURLUE_OK ||
        curl_url_get(parsed.handle.get(), CURLUPART_HOST, &raw_host, 0) != CURLUE_OK) {
        // Neither string has an owner yet, and the host may have failed after the scheme was
        // allocated. curl_free accepts null.
        curl_free(raw_scheme);
        curl_free(raw_host);
        parsed.error = "URL has no host";
        return parsed;
    }
    CurlText scheme(raw_scheme);
    CurlText host_text(raw_host);
    const std::string scheme_name = ascii::to_lower(scheme.get());
    if (scheme_name != "http" && scheme_name != "https") {
        parsed.error = "unsupported scheme";
        return parsed;
    }
    std::string host = ascii::to_lower(host_text.get());
    // libcurl returns an IPv6 host in brackets, which inet_pton does not accept: "[::1]" becomes
    // "::1".
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
        host = host.substr(1, host.size() - 2);
    }
    parsed.verdict = is_refused_host_text(host) || is_refused_literal(host) ? UrlVerdict::Refused
                                                                            : UrlVerdict::Allowed;
    return parsed;
}

struct Transfer {
    const Options* options = nullptr;
    // Only ever set to true. If one address of a name is refused and another connects, the request
    // still ends as Refused.
    bool refused = false;
    std::string body;
};

// Every socket libcurl opens for a connection comes through here with the peer address
// it is about to connect to (each address of a name, each attempt), so a name that
// resolves to a local address is refused before anything is sent.
curl_socket_t open_checked_socket(void* data, curlsocktype, curl_sockaddr* address) {
    auto* transfer = static_cast<Transfer*>(data);
    if (is_refused_address(&address->addr, address->addrlen)) {
        transfer->refused = true;
        // libcurl sees this only as a failed connection, so the flag above is what tells send the
        // real reason.
        return CURL_SOCKET_BAD;
    }
    if (transfer->options->after_guard)
        transfer->options->after_guard(&address->addr, address->addrlen);
    // Family, type and protocol are read after the hook, which may have changed the address. A
    // failed socket call returns -1, which libcurl takes as CURL_SOCKET_BAD, without marking the
    // request refused.
    return ::socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
}

// Called once per received piece. Returning any other count than the one offered would make
// libcurl abort the transfer.
std::size_t collect_body(char* data, std::size_t size, std::size_t count, void* target) {
    static_cast<Transfer*>(target)->body.append(data, size * count);
    return size * count;
}

}  // namespace

bool is_refused_address(const sockaddr* address, socklen_t length) {
    if (address == nullptr) return true;
    // An address too short for its family falls through to the final refusal. The copy avoids
    // reading through a pointer of another type or alignment.
    if (address->sa_family == AF_INET && length >= sizeof(sockaddr_in)) {
        sockaddr_in v4{};
        std::memcpy(&v4, address, sizeof v4);
        return is_refused_ipv4(ntohl(v4.sin_addr.s_addr));
    }
    if (address->sa_family == AF_INET6 && length >= sizeof(sockaddr_in6)) {
        sockaddr_in6 v6{};
        std::memcpy(&v6, address, sizeof v6);
        return is_refused_ipv6(v6.sin6_addr);
    }
    // Anything but IPv4 and IPv6 (a local socket, say) is never a web server of the
    // outside world.
    return true;
}

UrlVerdict check_url(std::string_view url) { return parse_and_check(url).verdict; }

bool is_safe_http_url(std::string_view url) { return check_url(url) != UrlVerdict::Refused; }

HttpAnswer send(const HttpRequest& request, const Options& options) {
    ParsedUrl parsed = parse_and_check(request.url);
    if (parsed.verdict == UrlVerdict::Refused) return HttpFailure{HttpFailureKind::Refused, {}};
    if (parsed.verdict == UrlVerdict::Unparsable) {
        return HttpFailure{HttpFailureKind::Request, parsed.error};
    }
    if (!initialise_curl()) {
        return HttpFailure{HttpFailureKind::ClientBuild, "curl_global_init failed"};
    }
    std::unique_ptr<CURL, EasyDeleter> easy(curl_easy_init());
    if (!easy) return HttpFailure{HttpFailureKind::ClientBuild, "curl_easy_init failed"};

    Transfer transfer;
    transfer.options = &options;
    std::unique_ptr<curl_slist, HeaderListDeleter> headers;
    std::array<char, CURL_ERROR_SIZE> error_text{};
    CURL* handle = easy.get();
    // The chain stops at the first option libcurl rejects, and nothing is sent then. Bypassing
    // proxies matters to the guard: through a proxy, the socket callback would see the proxy's
    // address instead of the target's. NOSIGNAL keeps libcurl's timeouts from using signals, which
    // affect the whole process.
    bool configured =
        curl_easy_setopt(handle, CURLOPT_CURLU, parsed.handle.get()) == CURLE_OK &&
        curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https") == CURLE_OK &&
        curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 0L) == CURLE_OK &&
        curl_easy_setopt(handle, CURLOPT_PROXY, "") == CURLE_OK &&
        curl_easy_setopt(handle, CURLOPT_NOPROXY, "*") == CURLE_OK &&
        curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L) == CURLE_OK &&
        curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, static_cast<long>(options.timeout.count())) ==
            CURLE_OK &&
        curl_easy_setopt(handle, CURLOPT_OPENSOCKETFUNCTION, &open_checked_socket) == CURLE_OK &&
        curl_easy_setopt(handle, CURLOPT_OPENSOCKETDATA, &transfer) == CURLE_OK &&
        curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &collect_body) == CURLE_OK &&
        curl_easy_setopt(handle, CURLOPT_WRITEDATA, &transfer) == CURLE_OK &&
        curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, error_text.data()) == CURLE_OK;
    // Any other method keeps libcurl's default, a GET, and its body and content type are not used.
    if (configured && request.method == HttpMethod::Post) {
        curl_slist* list = nullptr;
        // With no type given, libcurl adds its own default, application/x-www-form-urlencoded.
        if (!request.content_type.empty()) {
            const std::string line = "Content-Type: " + request.content_type;
            list = curl_slist_append(list, line.c_str());
        }
        // The body goes at once, without waiting for a "100 Continue".
        if (curl_slist* extended = curl_slist_append(list, "Expect:")) list = extended;
        // Ownership is taken only after the appends, since the first one creates the head. libcurl
        // does not copy the list, so it must live until the transfer ends.
        headers.reset(list);
        // The explicit size lets the body contain zero bytes. POSTFIELDS keeps only the pointer,
        // so request.body must stay unchanged until curl_easy_perform returns.
        configured =
            curl_easy_setopt(handle, CURLOPT_POST, 1L) == CURLE_OK &&
            curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE,
                             static_cast<curl_off_t>(request.body.size())) == CURLE_OK &&
            curl_easy_setopt(handle, CURLOPT_POSTFIELDS, request.body.data()) == CURLE_OK &&
            curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers.get()) == CURLE_OK;
    }
    if (!configured) return HttpFailure{HttpFailureKind::ClientBuild, "libcurl refused an option"};

    const CURLcode code = curl_easy_perform(handle);
    // Must come before the code check: a refused socket usually surfaces as a connection error,
    // which would otherwise be reported as a Request failure.
    if (transfer.refused) return HttpFailure{HttpFailureKind::Refused, {}};
    if (code != CURLE_OK) {
        std::string message = curl_easy_strerror(code);
        // The buffer holds details of this transfer; the general text stays when libcurl wrote
        // none.
        if (error_text[0] != '\0') message = error_text.data();
        return HttpFailure{HttpFailureKind::Request, std::move(message)};
    }
    // The HTTP status is not examined, so the body of a 404 or of an unfollowed redirect is
    // returned like any other.
    return std::move(transfer.body);
}

}  // namespace dovrenik::http_client
