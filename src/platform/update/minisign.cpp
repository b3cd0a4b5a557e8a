/*
 * Parses minisign keys and signatures and checks a file against them with libsodium. The encoded
 * variants undo an outer Base64 layer and hand the text to the plain parsers, which split it into
 * lines, decode the key or signature lines and cut the bytes at fixed offsets. verify_file takes
 * the parsed results, compares the key ids, maps the file, and checks first the signature of the
 * content and then the one that covers the trusted comment. Each step that fails ends the check
 * with its own error.
 */
#include "platform/update/minisign.hpp"

#include <fcntl.h>
#include <sodium.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include <fmt/format.h>

#include "common/base64.hpp"
#include "common/unique_fd.hpp"
#include "storage/atomic_file.hpp"

namespace dovrenik::update {
namespace {

constexpr std::string_view untrusted_prefix = "untrusted comment:";
// Unlike the untrusted prefix, this one includes the space: it is cut off, and what follows must
// be exactly the signed bytes.
constexpr std::string_view trusted_prefix = "trusted comment: ";
constexpr std::size_t hash_bytes = crypto_generichash_BYTES_MAX;  // 64: BLAKE2b-512
constexpr std::size_t read_block = 1 << 20;

bool sodium_ready() {
    // sodium_init is safe to call repeatedly and from several threads.
    return sodium_init() >= 0;
}

// Accepts both line endings and drops blank lines only at the end, so "a\r\nb\n\n" gives "a" and
// "b", while a blank line in the middle still counts and upsets the parsers' line counts. The
// views point into the text, which must outlive them.
std::vector<std::string_view> lines_of(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.push_back(line);
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    while (!lines.empty() && lines.back().empty()) lines.pop_back();
    return lines;
}

Result<std::vector<std::uint8_t>> decode_line(std::string_view line, std::string_view what) {
    auto bytes = base64_decode(line);
    if (!bytes.ok()) return Error(fmt::format("The {} is not valid Base64", what), bytes.error());
    return std::move(bytes).value();
}

Result<std::string> decode_text(std::string_view base64_text, std::string_view what) {
    auto bytes = TRY(decode_line(base64_text, what));
    return std::string(bytes.begin(), bytes.end());
}

// Nothing is checked here: the caller must already know that the vector holds at least offset + N
// bytes.
template <std::size_t N>
void copy_into(std::array<std::uint8_t, N>& target, const std::vector<std::uint8_t>& bytes,
               std::size_t offset) {
    std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(offset), N, target.begin());
}

// The file's bytes as one view, mapped rather than read so that the legacy form (which
// signs the whole content) needs no copy of a large file.
class MappedFile {
  public:
    static Result<MappedFile> open(const std::filesystem::path& path) {
        // The descriptor is needed only to set up the mapping, which stays valid after the file is
        // closed.
        UniqueFd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
        if (file.get() < 0)
            return Error(fmt::format("Cannot open {}: {}", path.string(), std::strerror(errno)));
        struct stat status {};
        if (::fstat(file.get(), &status) != 0) {
            return Error(fmt::format("Cannot read {}: {}", path.string(), std::strerror(errno)));
        }
        MappedFile mapped;
        mapped.size_ = static_cast<std::size_t>(status.st_size);
        // mmap refuses a length of zero, so an empty file keeps a null pointer and size 0, and the
        // destructor has nothing to unmap.
        if (mapped.size_ == 0) return mapped;
        void* address = ::mmap(nullptr, mapped.size_, PROT_READ, MAP_PRIVATE, file.get(), 0);
        if (address == MAP_FAILED) {
            return Error(fmt::format("Cannot read {}: {}", path.string(), std::strerror(errno)));
        }
        ::madvise(address, mapped.size_, MADV_SEQUENTIAL);
        mapped.data_ = static_cast<const std::uint8_t*>(address);
        return mapped;
    }
    // The source is emptied so that the region is unmapped once, by the last holder.
    MappedFile(MappedFile&& other) noexcept
        : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)) {}
    MappedFile& operator=(MappedFile&&) = delete;
    ~MappedFile() {
        if (data_ != nullptr) ::munmap(const_cast<std::uint8_t*>(data_), size_);
    }
    const std::uint8_t* data() const { return data_; }
    std::size_t size() const { return size_; }

  private:
    MappedFile() = default;
    const std::uint8_t* data_ = nullptr;
    std::size_t size_ = 0;
};

std::array<std::uint8_t, hash_bytes> blake2b_512(const MappedFile& file) {
    crypto_generichash_state state;
    crypto_generichash_init(&state, nullptr, 0, hash_bytes);
    // Feeding the hash in blocks does not change the result: a file of 2.5 MiB goes in as 1, 1 and
    // 0.5 MiB. An empty file skips the loop and yields the hash of an empty message.
    for (std::size_t offset = 0; offset < file.size(); offset += read_block) {
        crypto_generichash_update(&state, file.data() + offset,
                                  std::min(read_block, file.size() - offset));
    }
    std::array<std::uint8_t, hash_bytes> hash{};
    crypto_generichash_final(&state, hash.data(), hash.size());
    return hash;
}

}  // namespace

Result<PublicKey> parse_public_key_file(std::string_view text) {
    std::vector<std::string_view> lines = lines_of(text);
    if (!lines.empty() && lines.front().starts_with(untrusted_prefix)) lines.erase(lines.begin());
    if (lines.size() != 1) return Error("The public key is not a minisign public key");
    const auto bytes = TRY(decode_line(lines.front(), "public key"));
    // The layout is 2 bytes of algorithm, 8 of key id and 32 of key, 42 in all, hence the offsets
    // 2 and 10 below. The size is tested first so that the byte tests and the copies stay within
    // the vector.
    if (bytes.size() != 2 + 8 + 32 || bytes[0] != 'E' || bytes[1] != 'd') {
        return Error("The public key is not a minisign Ed25519 public key");
    }
    PublicKey key;
    copy_into(key.key_id, bytes, 2);
    copy_into(key.key, bytes, 10);
    return key;
}

// The result holds copies, so the decoded text need not outlive the call.
Result<PublicKey> parse_encoded_public_key(std::string_view base64_text) {
    return parse_public_key_file(TRY(decode_text(base64_text, "public key")));
}

Result<Signature> parse_signature_file(std::string_view text) {
    const std::vector<std::string_view> lines = lines_of(text);
    // The count comes first because the prefix tests index the lines. All four lines are required
    // here, whereas a key may come without its comment.
    if (lines.size() != 4 || !lines[0].starts_with(untrusted_prefix) ||
        !lines[2].starts_with(trusted_prefix)) {
        return Error("The signature is not a minisign signature");
    }
    const auto bytes = TRY(decode_line(lines[1], "signature"));
    // The 74 bytes are algorithm, key id and signature. Only the case of the second letter tells
    // the two forms apart, and it decides what verify_file checks the signature against.
    if (bytes.size() != 2 + 8 + 64 || bytes[0] != 'E' || (bytes[1] != 'd' && bytes[1] != 'D')) {
        return Error("The signature is not a minisign Ed25519 signature");
    }
    const auto global = TRY(decode_line(lines[3], "signature"));
    // The global signature is bare: 64 bytes with neither algorithm nor key id, so it is copied
    // from offset 0.
    if (global.size() != 64) return Error("The signature's trusted comment is not signed");
    Signature signature;
    signature.form = bytes[1] == 'D' ? SignedForm::Prehashed : SignedForm::Legacy;
    copy_into(signature.key_id, bytes, 2);
    copy_into(signature.signature, bytes, 10);
    signature.trusted_comment = std::string(lines[2].substr(trusted_prefix.size()));
    copy_into(signature.global_signature, global, 0);
    return signature;
}

Result<Signature> parse_encoded_signature(std::string_view base64_text) {
    return parse_signature_file(TRY(decode_text(base64_text, "signature")));
}

// A matching id proves nothing about the signature; it only gives a wrong key a clearer message.
// No file is needed for it.
Status check_key_id(const Signature& signature, const PublicKey& key) {
    if (signature.key_id != key.key_id) {
        return Error("The update is signed with a different key than this build trusts");
    }
    return {};
}

Status verify_file(const std::filesystem::path& file, const Signature& signature,
                   const PublicKey& key) {
    if (!sodium_ready()) return Error("The signature check could not start (libsodium)");
    TRY_STATUS(check_key_id(signature, key));
    const MappedFile content = TRY(MappedFile::open(file));
    int verdict = 0;
    // The prehashed form signs the 64 hash bytes as its message, the legacy form the whole mapped
    // content. libsodium returns 0 for a signature that holds.
    if (signature.form == SignedForm::Prehashed) {
        const auto hash = blake2b_512(content);
        verdict = crypto_sign_verify_detached(signature.signature.data(), hash.data(), hash.size(),
                                              key.key.data());
    } else {
        verdict = crypto_sign_verify_detached(signature.signature.data(), content.data(),
                                              content.size(), key.key.data());
    }
    if (verdict != 0) return Error("The update's signature does not match its content");

    // The second signature covers the 64 raw bytes of the first followed by the comment without
    // its prefix, so a comment of 20 bytes makes a message of 84. Without this check the comment
    // could be changed while the file still matched.
    std::vector<std::uint8_t> global_message(signature.signature.begin(),
                                             signature.signature.end());
    global_message.insert(global_message.end(), signature.trusted_comment.begin(),
                          signature.trusted_comment.end());
    if (crypto_sign_verify_detached(signature.global_signature.data(), global_message.data(),
                                    global_message.size(), key.key.data()) != 0) {
        return Error("The update's signature has a trusted comment that was not signed with it");
    }
    return {};
}

}  // namespace dovrenik::update
