/*
 * Verifies update files against signatures made at run time by the real `minisign` program, with
 * keys and files in a temporary folder. The fixture writes the file to sign and reads the public
 * key that checks are made against. The signature tests sign that file, then expect the intact
 * result to pass and a damaged file, damaged text or another key to be refused. They run once for
 * each signature form, while the configured encoding of the public key is tested once.
 */
#include "platform/update/minisign.hpp"

#include <gtest/gtest.h>

#include <string>

#include "update_test_support.hpp"

namespace dovrenik::update {
namespace {

using testing::MinisignKey;
using testing::TempFolder;

// The leading `::` is needed for GoogleTest's names here, because plain `testing` finds the helper
// namespace dovrenik::update::testing first.
class MinisignCheck : public ::testing::Test {
  protected:
    // Both key pairs were already attempted by the member initialisers, so a missing program would
    // also make created() false. Asking for the program first gives the failure its real cause. A
    // fatal failure here keeps the test body from running.
    void SetUp() override {
        ASSERT_TRUE(testing::minisign_available())
            << "minisign is not installed (scripts/install-deps installs it)";
        ASSERT_TRUE(key_.created());
        ASSERT_TRUE(other_key_.created());
        testing::write_file(file_, std::string(300000, 'x') + "the release");
        auto parsed = parse_public_key_file(testing::read_file(key_.public_path()));
        ASSERT_TRUE(parsed.ok()) << parsed.error().message;
        public_key_ = *parsed;
    }

    // Folds a parse error and a failed verification into one Status, so a test that cares which
    // check refused must compare the message.
    Status verify(const std::string& signature_text) {
        auto signature = parse_signature_file(signature_text);
        if (!signature.ok()) return signature.error();
        return verify_file(file_, *signature, public_key_);
    }

    // Declared before the keys and file_ because their initialisers use it; it is also destroyed
    // after them.
    TempFolder folder_;
    MinisignKey key_{folder_ / "key"};
    MinisignKey other_key_{folder_ / "other"};
    std::filesystem::path file_ = folder_ / "dovrenik";
    PublicKey public_key_;
};

// The same checks hold for both forms a signature can take.
class BothForms : public MinisignCheck, public ::testing::WithParamInterface<bool> {};

TEST_P(BothForms, TheSignedFileVerifies) {
    const std::string signature = key_.sign(file_, GetParam());
    auto parsed = parse_signature_file(signature);
    ASSERT_TRUE(parsed.ok()) << parsed.error().message;
    EXPECT_EQ(parsed->form, GetParam() ? SignedForm::Legacy : SignedForm::Prehashed);
    EXPECT_EQ(parsed->trusted_comment, "release build");
    const Status verdict = verify(signature);
    EXPECT_TRUE(verdict.ok()) << verdict.error().message;
}

TEST_P(BothForms, AFlippedByteOfTheFileIsRefused) {
    const std::string signature = key_.sign(file_, GetParam());
    std::string content = testing::read_file(file_);
    // Turns an 'x' (0x78) into a 'y' (0x79), so the size stays the same and only the content can
    // give the change away.
    content[1234] ^= 0x01;
    testing::write_file(file_, content);
    const Status verdict = verify(signature);
    ASSERT_FALSE(verdict.ok());
    EXPECT_EQ(verdict.error().message, "The update's signature does not match its content");
    EXPECT_EQ(testing::read_file(file_), content);  // a check never changes the file
}

TEST_P(BothForms, AnotherKeysSignatureIsRefused) {
    const Status verdict = verify(other_key_.sign(file_, GetParam()));
    ASSERT_FALSE(verdict.ok());
    EXPECT_EQ(verdict.error().message,
              "The update is signed with a different key than this build trusts");
}

TEST_P(BothForms, ABrokenGlobalSignatureIsRefused) {
    const std::string signature = key_.sign(file_, GetParam());
    // A trusted comment changed after signing, and a global signature changed in place.
    std::string edited_comment = signature;
    edited_comment.replace(edited_comment.find("release build"), 13, "release-build");
    std::string edited_global = signature;
    // The text ends in a newline, so the search starts one character before it and finds the
    // newline that precedes the last line.
    const std::size_t last_line = edited_global.rfind('\n', edited_global.size() - 2) + 1;
    // The replacement always differs from the old character and is still Base64, so the line
    // decodes to the same length and the refusal must come from verification, not from parsing.
    edited_global[last_line + 3] = edited_global[last_line + 3] == 'A' ? 'B' : 'A';
    for (const std::string& broken : {edited_comment, edited_global}) {
        const Status verdict = verify(broken);
        ASSERT_FALSE(verdict.ok());
        EXPECT_EQ(verdict.error().message,
                  "The update's signature has a trusted comment that was not signed with it");
    }
}

TEST_P(BothForms, ATruncatedSignatureIsRefused) {
    const std::string signature = key_.sign(file_, GetParam());
    const std::size_t second_line = signature.find('\n') + 1;
    // The cuts leave nothing, only the comment line, 40 characters of the 100 that encode the
    // signature, and a global signature short of its end.
    for (std::size_t keep :
         {std::size_t{0}, second_line, second_line + 40, signature.size() - 30}) {
        auto parsed = parse_signature_file(signature.substr(0, keep));
        EXPECT_FALSE(parsed.ok()) << "kept " << keep << " bytes";
    }
}

INSTANTIATE_TEST_SUITE_P(Minisign, BothForms, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Legacy" : "Prehashed"; });

TEST_F(MinisignCheck, TheConfiguredFormOfTheKeyIsTheWholeFileInBase64) {
    auto encoded = parse_encoded_public_key(key_.encoded_public_key());
    ASSERT_TRUE(encoded.ok()) << encoded.error().message;
    EXPECT_EQ(encoded->key_id, public_key_.key_id);
    EXPECT_EQ(encoded->key, public_key_.key);
    EXPECT_EQ(key_.encoded_public_key().size(), 152u);

    // The first is outside the Base64 alphabet, the second decodes to a single line that is no key
    // file, and the third has a key line of three characters, which can hold two bytes at most.
    for (const std::string& bad : {std::string("not base64!"), testing::encode("hello"),
                                   testing::encode("untrusted comment: x\nRWQ\n")}) {
        EXPECT_FALSE(parse_encoded_public_key(bad).ok()) << bad;
    }
}

}  // namespace
}  // namespace dovrenik::update
