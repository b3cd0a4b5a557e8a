#pragma once
// Minisign public keys and signatures, and the check of a file against them (Ed25519 by
// libsodium). A signature names its key by an 8-byte id, signs the file itself (the
// legacy form "Ed") or its BLAKE2b-512 hash (the prehashed form "ED"), and carries a
// trusted comment that a second, global signature binds to the first.

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "common/result.hpp"

namespace dovrenik::update {

using KeyId = std::array<std::uint8_t, 8>;

struct PublicKey {
    KeyId key_id{};
    std::array<std::uint8_t, 32> key{};
};

enum class SignedForm { Legacy, Prehashed };

struct Signature {
    SignedForm form = SignedForm::Prehashed;
    KeyId key_id{};
    std::array<std::uint8_t, 64> signature{};
    std::string trusted_comment;
    std::array<std::uint8_t, 64> global_signature{};
};

// The text of a public-key file: an optional "untrusted comment:" line, then the Base64
// key line.
Result<PublicKey> parse_public_key_file(std::string_view text);
// The same file, Base64-encoded as a whole (the form the build is configured with).
Result<PublicKey> parse_encoded_public_key(std::string_view base64_text);

// The text of a ".minisig" file: "untrusted comment:" line, signature line,
// "trusted comment:" line, global signature line.
Result<Signature> parse_signature_file(std::string_view text);
Result<Signature> parse_encoded_signature(std::string_view base64_text);

// Whether `signature` names `key` by its id.
Status check_key_id(const Signature& signature, const PublicKey& key);

// Succeeds only when the key ids match and both signatures hold; reads the file once.
Status verify_file(const std::filesystem::path& file, const Signature& signature,
                   const PublicKey& key);

}  // namespace dovrenik::update
