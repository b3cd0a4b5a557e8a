// The updater against a loopback HTTPS feed whose certificate comes from a certificate
// authority made for the test, trusted through the test build's hook only.

#include "platform/update/updater.hpp"

#include <gtest/gtest.h>
#include <httplib.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "platform/update/staged_executable.hpp"
#include "platform/update/update_manifest.hpp"
#include "update_test_support.hpp"

namespace dovrenik::update {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::MinisignKey;
using testing::shell_quote;
using testing::TempFolder;

// A CA and a server certificate for "localhost" and 127.0.0.1 signed by it.
bool make_certificates(const fs::path& folder) {
    // The folder's path is pasted into shell commands, hence the quoting; each command changes
    // into it first, so the openssl calls can use bare file names.
    const std::string dir = shell_quote(folder.string());
    // With -nodes the private keys are written unencrypted, so openssl asks for no passphrase and
    // the server can load server.key unattended.
    const std::string ec = "-newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes";
    // The order matters: the last step signs server.csr with ca.key and ca.pem, which the first
    // two steps write. The first command that fails ends the chain and makes the result false. The
    // alternative names go in through san.ext at signing time; "localhost" among them is the host
    // that base() puts into every address.
    return testing::run_shell("cd " + dir + " && openssl req -x509 " + ec +
                              " -keyout ca.key -out ca.pem -days 2 -subj /CN=dovrenik-test-ca") &&
           testing::run_shell("cd " + dir + " && openssl req " + ec +
                              " -keyout server.key -out server.csr -subj /CN=localhost") &&
           testing::run_shell("cd " + dir +
                              " && printf 'subjectAltName=DNS:localhost,IP:127.0.0.1\\n' > san.ext"
                              " && openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key"
                              " -CAcreateserial -out server.pem -days 2 -extfile san.ext");
}

// What the feed serves; a test changes it before it asks.
struct Feed {
    // Guards the other members: the handlers read and set them on the server's threads while a
    // test changes them on its own.
    std::mutex mutex;
    std::string manifest;
    std::string download;
    bool hold_download = false;  // the download waits until released
    // Set by the download handler and cleared by SetUp() and HeldDownload, so a test can wait
    // until the request has really reached the server.
    bool download_requested = false;
    // Serves both directions: the handler announces a request, a test announces the release. A
    // waiter may thus be woken by the other side's signal, so each wait needs a predicate.
    std::condition_variable changed;
};

// The certificates, keys and server are made once for the suite, while each test gets a fresh
// folder with its own installed program. The feed is shared, so SetUp() puts it back to a good
// 0.9.1 release before every test.
class UpdaterFeed : public ::testing::Test {
  protected:
    // Every early return leaves `ready` false, and SetUp() turns that into a failure of each test
    // with a readable reason.
    static void SetUpTestSuite() {
        shared_ = new Shared;
        if (!testing::minisign_available()) return;
        if (!make_certificates(shared_->folder.path())) return;
        shared_->key = std::make_unique<MinisignKey>(shared_->folder / "key");
        shared_->other_key = std::make_unique<MinisignKey>(shared_->folder / "other");
        const std::string cert = (shared_->folder / "server.pem").string();
        const std::string key = (shared_->folder / "server.key").string();
        shared_->server = std::make_unique<httplib::SSLServer>(cert.c_str(), key.c_str());
        if (!shared_->server->is_valid()) return;
        // The handlers keep this reference, so Shared must outlive the server's thread;
        // TearDownTestSuite() joins the thread before it deletes Shared.
        Feed& feed = shared_->feed;
        shared_->server->Get("/releases/latest/download/latest.json",
                             [&feed](const httplib::Request&, httplib::Response& response) {
                                 std::lock_guard lock(feed.mutex);
                                 response.set_content(feed.manifest, "application/json");
                             });
        shared_->server->Get(
            "/download/dovrenik", [&feed](const httplib::Request&, httplib::Response& response) {
                // A unique_lock, because the wait below has to give up the mutex; otherwise no
                // test could take it to clear hold_download.
                std::unique_lock lock(feed.mutex);
                feed.download_requested = true;
                feed.changed.notify_all();
                // Passes at once when nothing is held. The limit keeps a forgotten release from
                // blocking the server for good: after 30 seconds the file is served anyway.
                feed.changed.wait_for(lock, 30s, [&] { return !feed.hold_download; });
                // set_content() knows the whole body, so the response carries a Content-Length,
                // which the progress test expects to find in the "Started" message.
                response.set_content(feed.download, "application/octet-stream");
            });
        shared_->server->Get("/download/unsized", [&feed](const httplib::Request&,
                                                          httplib::Response& response) {
            std::string body;
            {
                // The body is copied under the lock because the provider below runs after this
                // handler has returned, when the lock is gone and a test may change the feed.
                std::lock_guard lock(feed.mutex);
                body = feed.download;
            }
            // A chunked response has no Content-Length, so the client cannot know the size in
            // advance.
            response.set_chunked_content_provider(
                "application/octet-stream", [body](std::size_t offset, httplib::DataSink& sink) {
                    // The offset grows by what was written before. A body of 10000 bytes goes out
                    // as 4096, 4096 and 1808 bytes at offsets 0, 4096 and 8192; the call at offset
                    // 10000 ends the response. An empty body ends at the first call.
                    if (offset < body.size()) {
                        sink.write(body.data() + offset,
                                   std::min<std::size_t>(4096, body.size() - offset));
                    } else {
                        sink.done();
                    }
                    // Returning false would abort the response instead of asking for the next
                    // piece.
                    return true;
                });
        });
        // The system picks a free port, so runs side by side do not collide. It is bound before
        // the thread starts, because base() needs the number.
        shared_->port = shared_->server->bind_to_any_port("127.0.0.1");
        if (shared_->port <= 0) return;
        shared_->thread = std::thread([] { shared_->server->listen_after_bind(); });
        // Set last, so it is true only when the server, its port and both signing keys are there.
        shared_->ready = shared_->key->created() && shared_->other_key->created();
    }

    static void TearDownTestSuite() {
        // stop() makes listen_after_bind() return, which lets the join end; only then may the feed
        // that the handlers use be deleted. The two conditions cover a set-up that ended early.
        if (shared_->server) shared_->server->stop();
        if (shared_->thread.joinable()) shared_->thread.join();
        delete shared_;
        shared_ = nullptr;
    }

    void SetUp() override {
        // A fatal failure in SetUp() keeps the test's body from running, so no test has to check
        // the server itself.
        ASSERT_TRUE(shared_->ready) << "minisign or openssl is not installed (scripts/install-deps "
                                       "installs them), or the loopback feed did not start";
        // A copy of a real program stands in for the installed one.
        fs::copy_file("/bin/true", installed_);
        // Set explicitly, as the installation test expects exactly this mode on the file that
        // replaces the program.
        fs::permissions(installed_, fs::perms(0755));
        original_ = testing::read_file(installed_);
        // The release is taken from another program, so that comparing contents tells an installed
        // update from an untouched program.
        testing::write_file(folder_ / "new-release", testing::read_file("/bin/echo"));
        release_ = testing::read_file(folder_ / "new-release");
        // Held to the end of SetUp(), as publish() writes the manifest without locking.
        std::lock_guard lock(feed().mutex);
        feed().download = release_;
        feed().hold_download = false;
        feed().download_requested = false;
        publish("0.9.1", "Faster playback.\nFewer crashes.", "/download/dovrenik",
                shared_->key->sign(folder_ / "new-release"));
    }

    static Feed& feed() { return shared_->feed; }

    // The host must be one of the names in the server's certificate, or the TLS check would refuse
    // the feed.
    std::string base() const { return "https://localhost:" + std::to_string(shared_->port); }

    // Sets the manifest; called with the feed's mutex held or before any request.
    void publish(const std::string& version, const std::string& notes, const std::string& path,
                 const std::string& signature_file) {
        // The entry is filed under the platform the test runs on, so the updater finds a download
        // for itself on whichever machine builds it.
        nlohmann::json manifest = {
            {"version", version},
            {"notes", notes},
            {"date", "2026-12-01T09:00:00Z"},
            {"platforms",
             {{std::string(this_platform()),
               {{"url", base() + path}, {"signature", testing::encode(signature_file)}}}}}};
        feed().manifest = manifest.dump();
    }

    // Takes the feed's mutex itself, which is not recursive: a caller that already holds it must
    // use publish() instead. The notes are left empty.
    void republish(const std::string& version, const std::string& path,
                   const std::string& signature_file) {
        std::lock_guard lock(feed().mutex);
        publish(version, "", path, signature_file);
    }

    UpdaterSettings settings(const fs::path& executable) const {
        UpdaterSettings settings;
        settings.endpoint = base() + "/releases/latest/download/latest.json";
        settings.public_key = shared_->key->encoded_public_key();
        // One step below the 0.9.1 that SetUp() publishes, so a plain check finds an update.
        settings.installed_version = "0.9.0";
        settings.executable = executable;
        settings.test_certificate_authority = (shared_->folder / "ca.pem").string();
        return settings;
    }

    // The files of the installed program's folder besides the program and the release.
    std::vector<std::string> leftovers() const {
        // Directories count as well as files. An empty result shows that an installation, whether
        // it succeeded or failed, left no temporary file beside the program.
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder_.path())) {
            const std::string name = entry.path().filename().string();
            if (name != "dovrenik" && name != "new-release") names.push_back(name);
        }
        return names;
    }

    // Members are destroyed in reverse order, so the folder, declared first, goes after the keys
    // and the server made from its files.
    struct Shared {
        TempFolder folder;
        std::unique_ptr<MinisignKey> key;
        std::unique_ptr<MinisignKey> other_key;
        std::unique_ptr<httplib::SSLServer> server;
        std::thread thread;
        int port = 0;
        Feed feed;
        bool ready = false;
    };
    static inline Shared* shared_ = nullptr;

    // Must stay ahead of installed_, whose initialiser uses it.
    TempFolder folder_;
    fs::path installed_ = folder_ / "dovrenik";
    std::string original_;
    std::string release_;
};

// Gives a failed assertion something to print in both cases: the JSON of an unexpected success or
// the message of an error.
std::string message_of(const Result<nlohmann::json>& answer) {
    return answer.ok() ? "(succeeded: " + answer->dump() + ")" : answer.error().message;
}

TEST_F(UpdaterFeed, CheckAnswersANewerVersionWithItsNotesAndNothingOtherwise) {
    Updater updater(settings(installed_));
    auto newer = updater.check();
    ASSERT_TRUE(newer.ok()) << message_of(newer);
    ASSERT_TRUE(newer->is_object());
    EXPECT_EQ((*newer)["version"], "0.9.1");
    EXPECT_EQ((*newer)["currentVersion"], "0.9.0");
    EXPECT_EQ((*newer)["body"], "Faster playback.\nFewer crashes.");
    EXPECT_EQ((*newer)["date"], "2026-12-01T09:00:00Z");
    // Its content does not matter here; the other tests hand it back to download_and_install() to
    // name the update.
    EXPECT_TRUE((*newer)["id"].is_string());

    // The same version, an older one, and a pre-release, which in semantic versioning comes before
    // its own release: 0.9.0-rc.2 is older than 0.9.0.
    for (const char* version : {"0.9.0", "0.8.5", "0.9.0-rc.2"}) {
        republish(version, "/download/dovrenik", shared_->key->sign(folder_ / "new-release"));
        // The same updater is asked again, so this also shows that each check reads the feed anew.
        // No update is a success holding null, not an error.
        auto none = updater.check();
        ASSERT_TRUE(none.ok()) << version << ": " << message_of(none);
        EXPECT_TRUE(none->is_null()) << version;
    }
}

TEST_F(UpdaterFeed, RefusesAnUntrustedCertificateAnInsecureEndpointAndAMissingKey) {
    UpdaterSettings untrusted = settings(installed_);
    untrusted.test_certificate_authority.clear();  // the system's store knows no test CA
    auto refused = Updater(untrusted).check();
    ASSERT_FALSE(refused.ok());
    // The text is compared up to the port, which differs from run to run.
    EXPECT_NE(refused.error().message.find("Fetching https://localhost:"), std::string::npos)
        << refused.error().message;

    UpdaterSettings plain = settings(installed_);
    // The port is the real server's, but the expected message is about the scheme, not about a
    // failed connection.
    plain.endpoint = "http://localhost:" + std::to_string(shared_->port) + "/latest.json";
    auto insecure = Updater(plain).check();
    ASSERT_FALSE(insecure.ok());
    EXPECT_EQ(insecure.error().message,
              "The configured updater endpoint must use a secure protocol like `https`.");

    UpdaterSettings keyless = settings(installed_);
    keyless.public_key.clear();
    Updater unconfigured(keyless);
    // The id "x" was never given out, yet the missing key is what must be reported: it takes
    // precedence over the unknown id.
    for (const auto& answer : {unconfigured.check(), unconfigured.download_and_install("x", {})}) {
        ASSERT_FALSE(answer.ok());
        EXPECT_EQ(answer.error().message,
                  "Updates are not configured for this build: it was built without an update "
                  "signing key.");
    }
}

TEST_F(UpdaterFeed, DownloadAndInstallReplacesTheProgramWithProgressAddingUpToItsSize) {
    Updater updater(settings(installed_));
    auto update = updater.check();
    ASSERT_TRUE(update.ok() && update->is_object()) << message_of(update);

    std::vector<nlohmann::json> messages;
    auto installed = updater.download_and_install(
        (*update)["id"], [&](const nlohmann::json& m) { messages.push_back(m); });
    ASSERT_TRUE(installed.ok()) << message_of(installed);
    EXPECT_TRUE(installed->is_null());

    EXPECT_EQ(testing::read_file(installed_), release_);
    struct stat status {};
    ASSERT_EQ(::stat(installed_.c_str(), &status), 0);
    // The mask drops the file type and keeps the permission bits together with setuid, setgid and
    // sticky, so an extra bit would fail too.
    EXPECT_EQ(status.st_mode & 07777, 0755u);
    EXPECT_TRUE(leftovers().empty());

    // The least a download can report: "Started", one "Progress" and "Finished".
    ASSERT_GE(messages.size(), 3u);
    EXPECT_EQ(messages.front()["event"], "Started");
    EXPECT_EQ(messages.front()["data"]["contentLength"], release_.size());
    EXPECT_EQ(messages.back()["event"], "Finished");
    std::uint64_t received = 0;
    // Skips the first and last message; with three messages only index 1 is visited. Adding 1 to
    // the index, rather than taking 1 from the unsigned size, cannot wrap around.
    for (std::size_t index = 1; index + 1 < messages.size(); ++index) {
        EXPECT_EQ(messages[index]["event"], "Progress");
        received += messages[index]["data"]["chunkLength"].get<std::uint64_t>();
    }
    EXPECT_EQ(received, release_.size());
}

TEST_F(UpdaterFeed, AnUnannouncedSizeStartsWithoutALength) {
    republish("0.9.1", "/download/unsized", shared_->key->sign(folder_ / "new-release"));
    Updater updater(settings(installed_));
    auto update = updater.check();
    ASSERT_TRUE(update.ok() && update->is_object()) << message_of(update);
    std::vector<nlohmann::json> messages;
    auto installed = updater.download_and_install(
        (*update)["id"], [&](const nlohmann::json& m) { messages.push_back(m); });
    ASSERT_TRUE(installed.ok()) << message_of(installed);
    ASSERT_FALSE(messages.empty());
    // The whole message is compared, so contentLength must be absent, not zero or null.
    EXPECT_EQ(messages.front(),
              (nlohmann::json{{"event", "Started"}, {"data", nlohmann::json::object()}}));
    EXPECT_EQ(testing::read_file(installed_), release_);
}

TEST_F(UpdaterFeed, ABadSignatureLeavesTheProgramAsItWas) {
    testing::write_file(folder_ / "other-file", "not the release");
    struct Case {
        const char* what;
        std::string signature;
        const char* message;
    };
    // Both signatures are genuine: the first fits other content, the second fits the release but
    // comes from a key the settings do not name. Each must give its own message.
    const Case cases[] = {
        {"of another file", shared_->key->sign(folder_ / "other-file"),
         "The update's signature does not match its content"},
        {"by another key", shared_->other_key->sign(folder_ / "new-release"),
         "The update is signed with a different key than this build trusts"},
    };
    // Once signed, the file is no longer needed, and leftovers() would report it below.
    fs::remove(folder_ / "other-file");
    for (const auto& [what, signature, message] : cases) {
        republish("0.9.1", "/download/dovrenik", signature);
        Updater updater(settings(installed_));
        auto update = updater.check();
        ASSERT_TRUE(update.ok() && update->is_object()) << message_of(update);
        // Stays false unless "Finished" arrives; a refused update must not be announced as
        // complete, even though its bytes were all received.
        bool finished = false;
        auto installed =
            updater.download_and_install((*update)["id"], [&](const nlohmann::json& m) {
                if (m["event"] == "Finished") finished = true;
            });
        ASSERT_FALSE(installed.ok()) << what;
        EXPECT_EQ(installed.error().message, message);
        EXPECT_FALSE(finished) << what;
        EXPECT_EQ(testing::read_file(installed_), original_) << what;
        EXPECT_TRUE(leftovers().empty()) << what;
    }
}

TEST_F(UpdaterFeed, ASecondInstallationWhileOneRunsIsRefused) {
    Updater updater(settings(installed_));
    auto update = updater.check();
    ASSERT_TRUE(update.ok() && update->is_object()) << message_of(update);
    {
        std::lock_guard lock(feed().mutex);
        feed().hold_download = true;
    }
    Result<nlohmann::json> first = Error("not run");
    std::thread running(
        [&] { first = updater.download_and_install((*update)["id"], [](const auto&) {}); });
    {
        // Once the server has the request, the first installation is certainly under way, so the
        // second call cannot win the race by starting earlier.
        std::unique_lock lock(feed().mutex);
        ASSERT_TRUE(feed().changed.wait_for(lock, 30s, [] { return feed().download_requested; }));
    }
    auto second = updater.download_and_install((*update)["id"], [](const auto&) {});
    {
        std::lock_guard lock(feed().mutex);
        // Must come before the join, which would otherwise last until the handler's own 30 seconds
        // run out.
        feed().hold_download = false;
        feed().changed.notify_all();
    }
    running.join();
    ASSERT_FALSE(second.ok());
    EXPECT_EQ(second.error().message,
              "An update is already being downloaded and installed; wait until it ends.");
    EXPECT_TRUE(first.ok()) << message_of(first);
    EXPECT_EQ(testing::read_file(installed_), release_);

    // Asked after the first installation has ended; during it, the answer would be the refusal
    // above.
    auto unknown = updater.download_and_install("no-such-id", [](const auto&) {});
    ASSERT_FALSE(unknown.ok());
    EXPECT_EQ(unknown.error().message, "This update is not known; check for updates again.");
}

// The program's folder on a read-only mount (root writes anywhere else), in a mount
// namespace of a child process so that nothing outside the test sees it.
TEST_F(UpdaterFeed, AnUnwritableFolderGivesAnErrorNamingIt) {
    const fs::path read_only = folder_ / "read-only";
    fs::create_directory(read_only);
    const fs::path executable = read_only / "dovrenik";
    Updater updater(settings(executable));
    // Done before the fork, so the child inherits an updater that already knows the update and its
    // id.
    auto update = updater.check();
    ASSERT_TRUE(update.ok() && update->is_object()) << message_of(update);

    // Carries the child's result back, since assertions made in the child would not reach this
    // process's test report.
    int channel[2];
    ASSERT_EQ(::pipe(channel), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child leaves through _exit(), so it runs no destructors and does not delete the test's
    // folder under its parent.
    if (child == 0) {
        ::close(channel[0]);
        // Stays as it is if any of the mount steps below fails, which the parent reads as "could
        // not be tried".
        std::string report = "skip:";
        // The order counts: first an own mount namespace, then all its mounts made private so that
        // nothing propagates back, and then the tmpfs over the folder.
        if (::unshare(CLONE_NEWNS) == 0 &&
            ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
            ::mount("tmpfs", read_only.c_str(), "tmpfs", 0, "size=16m") == 0) {
            // The program has to be written while the tmpfs is still writable, before the remount
            // below.
            testing::write_file(executable, original_);
            ::chmod(executable.c_str(), 0755);
            if (::mount(nullptr, read_only.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) ==
                0) {
                auto answer = updater.download_and_install((*update)["id"], [](const auto&) {});
                // Two lines, the answer and the state of the program, such as "error:" with its
                // message followed by "unchanged".
                report = (answer.ok() ? std::string("ok:") : "error:" + answer.error().message) +
                         "\n" +
                         (testing::read_file(executable) == original_ ? "unchanged" : "changed");
            }
        }
        (void)!::write(channel[1], report.data(), report.size());
        ::_exit(0);
    }
    ::close(channel[1]);
    std::string report;
    char buffer[512];
    // Ends when read() returns 0, once no write end is open any more; that is why the parent
    // closes its own copy first.
    for (ssize_t got; (got = ::read(channel[0], buffer, sizeof buffer)) > 0;)
        report.append(buffer, got);
    ::close(channel[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    // Without root a skip is expected. As root the mounts should work, so there it is a failure;
    // otherwise the test could go unrun in CI unnoticed.
    if (report.starts_with("skip:")) {
        ASSERT_NE(::geteuid(), 0u) << "no private read-only mount, although run as root";
        GTEST_SKIP() << "a private read-only mount needs root, which CI has";
    }
    EXPECT_EQ(report, "error:The update cannot be installed: the folder " + read_only.string() +
                          " of the installed program is not writable (Read-only file system). An "
                          "installation from the Debian package is updated by the package manager "
                          "(apt).\nunchanged");
}

// A download held half-way, as a process killed during it or one that ends with it running
// would leave it.
class HeldDownload {
  public:
    // Returns once the server has the request, or after 30 seconds without it; requested() tells
    // which. The updater must outlive this object, as the thread uses it by reference.
    HeldDownload(Feed& feed, Updater& updater, const std::string& id) : feed_(feed) {
        {
            std::lock_guard lock(feed_.mutex);
            feed_.hold_download = true;
            // Cleared before the thread starts, or a request from an earlier download would end
            // the wait at once.
            feed_.download_requested = false;
        }
        // Started in the body because answer_ is declared after thread_ and must exist before the
        // thread assigns to it.
        thread_ = std::thread([&updater, id, this] {
            answer_ = updater.download_and_install(id, [](const auto&) {});
        });
        std::unique_lock lock(feed_.mutex);
        requested_ = feed_.changed.wait_for(lock, 30s, [this] { return feed_.download_requested; });
    }
    // Covers a test that leaves early on a failed assertion: destroying a thread that is still
    // joinable would end the whole program.
    ~HeldDownload() { finish(); }
    bool requested() const { return requested_; }
    // May be called repeatedly: the first call releases the download and joins the thread, later
    // ones return the stored answer. The join also makes reading answer_ free of a race.
    const Result<nlohmann::json>& finish() {
        if (thread_.joinable()) {
            {
                std::lock_guard lock(feed_.mutex);
                feed_.hold_download = false;
                feed_.changed.notify_all();
            }
            thread_.join();
        }
        return answer_;
    }

  private:
    Feed& feed_;
    std::thread thread_;
    bool requested_ = false;
    Result<nlohmann::json> answer_ = Error("not run");
};

std::vector<std::string> staged_in(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (name.starts_with(".dovrenik-update-")) names.push_back(name);
    }
    // Directory iteration has no fixed order; sorting makes lists comparable.
    std::sort(names.begin(), names.end());
    return names;
}

// Files of downloads whose process is gone go at the next start; the file of a download
// that still runs stays, and that download still installs.
TEST_F(UpdaterFeed, PartialDownloadsOfEndedProcessesAreRemovedAndARunningOneIsKept) {
    // Yields the id of a process that has certainly ended. The waitpid() below matters, as an
    // unreaped child would keep its id in use.
    const pid_t ended = ::fork();
    if (ended == 0) ::_exit(0);
    ASSERT_GT(ended, 0);
    ::waitpid(ended, nullptr, 0);
    const std::string killed = fmt::format(".dovrenik-update-{}-Ab12Cd", ended);
    // Carries no process id, so nothing can tie it to a running download; it is expected to go as
    // well.
    const std::string unnamed = ".dovrenik-update-Xy34Zw";
    testing::write_file(folder_ / killed, std::string(4096, 'x'));
    testing::write_file(folder_ / unnamed, "partial");

    Updater updater(settings(installed_));
    auto update = updater.check();
    ASSERT_TRUE(update.ok() && update->is_object()) << message_of(update);
    HeldDownload running(feed(), updater, (*update)["id"]);
    ASSERT_TRUE(running.requested());
    const auto before = staged_in(folder_.path());
    // The two files written above and the one of the running download.
    ASSERT_EQ(before.size(), 3u);

    StagedExecutable::remove_stale(installed_);
    const auto after = staged_in(folder_.path());
    ASSERT_EQ(after.size(), 1u);
    // The survivor carries this process's id, which is what sets it apart from the two that went.
    EXPECT_TRUE(after[0].starts_with(fmt::format(".dovrenik-update-{}-", ::getpid()))) << after[0];
    EXPECT_TRUE(running.finish().ok()) << message_of(running.finish());
    EXPECT_EQ(testing::read_file(installed_), release_);
    EXPECT_EQ(leftovers(), std::vector<std::string>{});
}

// The end of the process while a download runs takes its partial file with it, and the
// cut-off download installs nothing.
TEST_F(UpdaterFeed, DiscardingARunningDownloadRemovesItsFile) {
    Updater updater(settings(installed_));
    auto update = updater.check();
    ASSERT_TRUE(update.ok() && update->is_object()) << message_of(update);
    HeldDownload running(feed(), updater, (*update)["id"]);
    ASSERT_TRUE(running.requested());
    ASSERT_EQ(staged_in(folder_.path()).size(), 1u);
    // Called from this thread while the download's own thread still waits for the server's
    // response.
    updater.discard_partial_download();
    EXPECT_EQ(staged_in(folder_.path()), std::vector<std::string>{});
    // finish() lets the server send the complete, correctly signed release, and the installation
    // must still fail because its file was discarded.
    EXPECT_FALSE(running.finish().ok());
    EXPECT_EQ(testing::read_file(installed_), original_);
    EXPECT_EQ(leftovers(), std::vector<std::string>{});
}

}  // namespace
}  // namespace dovrenik::update
