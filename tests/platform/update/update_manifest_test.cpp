/*
 * Checks how an update manifest in JSON becomes a release for one platform, and which message each
 * unusable manifest gives. A complete sample manifest is the starting point: the tests read it as
 * it is, without its optional fields, or with one edit that breaks it. Its signature only has to
 * be well formed, since no file is verified here. The HTTPS test for download addresses is also
 * exercised on its own.
 */
#include "platform/update/update_manifest.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "update_test_support.hpp"

namespace dovrenik::update {
namespace {

// A well-formed signature file (its bytes need not verify: parsing is all that runs here).
std::string sample_signature() {
    // The two-letter form mark, 8 bytes of key id and 64 bytes of signature make 74 bytes. "ED" is
    // the mark that must be read as the prehashed form. The lines are encoded one by one, and then
    // the whole text is encoded again, as the manifest carries it.
    const std::string signature_bytes = "ED" + std::string(8, '\x01') + std::string(64, '\x02');
    return testing::encode("untrusted comment: signature\n" + testing::encode(signature_bytes) +
                           "\ntrusted comment: t\n" + testing::encode(std::string(64, '\x03')) +
                           "\n");
}

nlohmann::json sample_manifest() {
    // nlohmann::json reads a braced list as an object only when every element is a pair that
    // starts with a string. That is why `platforms`, with a single entry, needs the doubled
    // braces; with one pair fewer it would become an array.
    return {{"version", "0.9.1"},
            {"notes", "Fixes.\nMore fixes."},
            {"date", "2026-12-01T09:00:00Z"},
            {"platforms",
             {{"linux-x86_64",
               {{"url", "https://example.com/dovrenik"}, {"signature", sample_signature()}}}}}};
}

TEST(UpdateManifest, ReadsTheReleaseOfThisPlatform) {
    auto release = parse_manifest(sample_manifest().dump(), "linux-x86_64");
    ASSERT_TRUE(release.ok()) << release.error().message;
    EXPECT_EQ(to_string(release->version), "0.9.1");
    EXPECT_EQ(release->notes, "Fixes.\nMore fixes.");
    EXPECT_EQ(release->date, "2026-12-01T09:00:00Z");
    EXPECT_EQ(release->url, "https://example.com/dovrenik");
    EXPECT_EQ(release->signature.form, SignedForm::Prehashed);
    EXPECT_EQ(release->signature.trusted_comment, "t");

    // Notes and date are optional and come back empty when absent, and a field the parser does not
    // know is no error.
    nlohmann::json bare = sample_manifest();
    bare.erase("notes");
    bare.erase("date");
    bare["unknown"] = 1;
    auto without = parse_manifest(bare.dump(), "linux-x86_64");
    ASSERT_TRUE(without.ok()) << without.error().message;
    EXPECT_EQ(without->notes, "");
    EXPECT_EQ(without->date, "");
}

TEST(UpdateManifest, RefusesWhatItCannotUse) {
    struct Case {
        const char* what;
        std::function<std::string()> text;
        const char* message_part;
    };
    // Returns a function that builds a fresh sample when its row runs, so one row's edit cannot
    // leak into another.
    auto edited = [](auto change) {
        return [change] {
            nlohmann::json manifest = sample_manifest();
            change(manifest);
            return manifest.dump();
        };
    };
    // The explicit reference return type matters: with a deduced type the lambda would return a
    // copy, and the edits below would not reach the manifest.
    auto entry = [](nlohmann::json& manifest) -> nlohmann::json& {
        return manifest["platforms"]["linux-x86_64"];
    };
    const Case cases[] = {
        {"not JSON", [] { return std::string("<html>"); }, "it is not JSON"},
        {"not an object", [] { return std::string("[1]"); }, "it is not a JSON object"},
        {"no version", edited([](auto& m) { m.erase("version"); }), "`version` is missing"},
        {"bad version", edited([](auto& m) { m["version"] = "v1"; }),
         "v1 is not a semantic version"},
        {"number version", edited([](auto& m) { m["version"] = 1; }), "expected a string"},
        {"notes not text", edited([](auto& m) { m["notes"] = nlohmann::json::array(); }),
         "`notes`"},
        {"no platforms", edited([](auto& m) { m.erase("platforms"); }), "`platforms` is missing"},
        {"other platform only", edited([](auto& m) {
             // The value 1 is no usable entry either, but the expected message speaks only of the
             // platform that was asked for.
             m["platforms"] = {{"windows-x86_64", 1}};
         }),
         "it has no download for linux-x86_64"},
        {"plain http download",
         edited([&](auto& m) { entry(m)["url"] = "http://example.com/dovrenik"; }), "is not HTTPS"},
        {"no url", edited([&](auto& m) { entry(m).erase("url"); }), "`url` is missing"},
        {"no signature", edited([&](auto& m) { entry(m).erase("signature"); }),
         "`signature` is missing"},
        {"signature not base64", edited([&](auto& m) { entry(m)["signature"] = "%%%"; }),
         "not valid Base64"},
        {"signature not minisign",
         edited([&](auto& m) { entry(m)["signature"] = testing::encode("hello"); }),
         "not a minisign signature"},
        {"deep nesting", [] { return std::string(100, '[') + std::string(100, ']'); },
         "not a JSON object"},
    };
    // Each row must show the common opening of the message as well as its own part, so a manifest
    // refused for another reason fails the test. For example, the version "v1" must bring the
    // version parser's own text through.
    for (const Case& row : cases) {
        auto release = parse_manifest(row.text(), "linux-x86_64");
        ASSERT_FALSE(release.ok()) << row.what;
        EXPECT_NE(release.error().message.find("The update manifest cannot be read: "),
                  std::string::npos)
            << row.what;
        EXPECT_NE(release.error().message.find(row.message_part), std::string::npos)
            << row.what << ": " << release.error().message;
    }
}

// Only the scheme ignores case; an address without a host is refused, and a leading space is not
// trimmed away.
TEST(UpdateManifest, HttpsIsRecognisedWhateverTheCase) {
    EXPECT_TRUE(is_https_url("https://example.com/x"));
    EXPECT_TRUE(is_https_url("HTTPS://example.com/x"));
    EXPECT_FALSE(is_https_url("http://example.com/x"));
    EXPECT_FALSE(is_https_url("https://"));
    EXPECT_FALSE(is_https_url("file:///etc/passwd"));
    EXPECT_FALSE(is_https_url(" https://example.com"));
}

}  // namespace
}  // namespace dovrenik::update
