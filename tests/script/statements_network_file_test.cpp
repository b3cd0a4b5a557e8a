// HTTP and file statements: their messages, in order, over fake layers.

#include "desktop_fakes.hpp"
#include "script_run_support.hpp"

namespace dovrenik::script_testing {
namespace {

class NetworkFileStatements : public ::testing::Test {
  protected:
    // The context holds a pointer to the fakes, so an answer changed in the middle of a test is
    // what the next statement gets.
    void SetUp() override { run.context->desktop = &fakes.desktop; }
    // A script that succeeds gives a marker text, so the comparison fails readably instead of
    // asking a successful result for its error.
    std::string failure(std::string_view script) {
        ExecResult result = run.run(script);
        return result.ok() ? std::string("(no failure)") : result.error().message;
    }
    // Uses at(), which throws for a missing name, where operator[] would add an empty entry and
    // hide that nothing was stored.
    std::string text(const std::string& name) { return run.context->text_vars.at(name); }

    DirectRun run;
    FakeDesktop fakes;
};

TEST_F(NetworkFileStatements, HttpFailuresCarryTheirMessages) {
    EXPECT_EQ(failure("HTTP_GET HTTP://example.com/ r"),
              "HTTP_GET: 無効なURLスキーム: HTTP://example.com/");
    EXPECT_EQ(failure("HTTP_POST ftp://example.com/ b r"),
              "HTTP_POST: 無効なURLスキーム: ftp://example.com/");
    // Both URLs were turned down by the statement itself, before any request reached the HTTP
    // layer.
    EXPECT_TRUE(fakes.http->requests.empty());

    // From here the URL passes the scheme check and the fake layer gives the answer. The statement
    // words it by kind: Refused ends with the URL, the other two end with the detail text that
    // came with the failure.
    fakes.http->answer = HttpFailure{HttpFailureKind::Refused, {}};
    EXPECT_EQ(failure("HTTP_GET http://127.0.0.1/ r"),
              "HTTP_GET: ローカルホスト/内部IPへのアクセスは禁止されています: http://127.0.0.1/");
    fakes.http->answer = HttpFailure{HttpFailureKind::ClientBuild, "no memory"};
    EXPECT_EQ(failure("HTTP_POST https://example.com/ b r"),
              "HTTP_POST: クライアント構築失敗: no memory");
    fakes.http->answer = HttpFailure{HttpFailureKind::Request, "Timeout was reached"};
    EXPECT_EQ(failure("HTTP_GET https://example.com/ r"),
              "HTTP_GET: リクエスト失敗: Timeout was reached");
    // A caught failure leaves the result variable as it was.
    run.context->text_vars["r"] = "before";
    ASSERT_TRUE(run.run("TRY\nHTTP_GET https://example.com/ r\nENDTRY").ok());
    EXPECT_EQ(text("r"), "before");
}

TEST_F(NetworkFileStatements, HttpBodiesAreStoredWhateverTheStatus) {
    // The byte FF is not valid UTF-8 and is stored as U+FFFD, the bytes EF BF BD. An error page
    // counts as a success, as its body is a normal answer.
    fakes.http->answer = std::string("<h1>404</h1>\xFF");
    ASSERT_TRUE(run.run("HTTP_GET https://Example.com/Missing r").ok());
    EXPECT_EQ(text("r"), "<h1>404</h1>\xEF\xBF\xBD");
    ASSERT_TRUE(run.run("HTTP_POST https://example.com/api nobody r2").ok());
    ASSERT_EQ(fakes.http->requests.size(), 2u);
    EXPECT_EQ(fakes.http->requests[0].method, HttpMethod::Get);
    EXPECT_EQ(fakes.http->requests[0].url, "https://Example.com/Missing");  // as written
    const HttpRequest& post = fakes.http->requests[1];
    EXPECT_EQ(post.method, HttpMethod::Post);
    EXPECT_EQ(post.body, "");  // a missing body variable sends nothing
    EXPECT_EQ(post.content_type, "application/json");
    run.context->text_vars["payload"] = "{\"a\":1}";
    ASSERT_TRUE(run.run("HTTP_POST https://example.com/api payload r2").ok());
    EXPECT_EQ(fakes.http->requests[2].body, "{\"a\":1}");
}

TEST_F(NetworkFileStatements, ReadFileMessages) {
    // Refused and TooLarge name the path in their message, while Failed does not.
    fakes.files->read_answer = {FileOutcome::Refused, {}};
    EXPECT_EQ(
        failure("READ_FILE /etc/passwd v"),
        "READ_FILE: アクセスが禁止されたパスです（'..' またはシステムディレクトリへの絶対パス）: "
        "/etc/passwd");
    fakes.files->read_answer = {FileOutcome::Failed, {}};
    EXPECT_EQ(failure("READ_FILE missing.txt v"), "READ_FILE: ファイルの読み込みに失敗しました");
    fakes.files->read_answer = {FileOutcome::TooLarge, {}};
    EXPECT_EQ(failure("READ_FILE big.log v"),
              "READ_FILE: ファイルが上限（10MB）を超えているため読み込めません: big.log");
    fakes.files->read_answer = {FileOutcome::Done, "line 1\nline 2"};
    // Drops the entries of the three failed reads, so that the log below shows this one read.
    fakes.files->log.clear();
    // The path ends at the first space and the rest of the line is the variable name, here "my
    // var" with its space. The limit handed to the file layer is 10 * 1024 * 1024 = 10485760
    // bytes.
    ASSERT_TRUE(run.run("READ_FILE notes.txt my var").ok());
    EXPECT_EQ(text("my var"), "line 1\nline 2");
    EXPECT_EQ(fakes.files->log, (std::vector<std::string>{"read notes.txt max 10485760"}));
}

TEST_F(NetworkFileStatements, AStopDuringAReadEndsTheRunAndKeepsTheVariable) {
    run.context->text_vars["v"] = "old";
    auto* stop = &run.stop;
    // Comparing addresses shows that the read was given the run's own flag and not a copy, which
    // would miss a stop raised later.
    fakes.files->stop_during_read = [stop](const std::atomic<bool>& seen) {
        EXPECT_EQ(&seen, stop) << "the read watches the run's own stop flag";
        stop->store(true);
    };
    auto result = run.run("READ_FILE huge.txt v\nPRINT after");
    ASSERT_TRUE(result.ok());
    EXPECT_EQ(*result, ExecFlow::Stopped);
    // A stop is not a failure: the result is ok, yet the variable keeps its old text and the next
    // statement does not run.
    EXPECT_EQ(text("v"), "old");
    EXPECT_TRUE(run.prints.empty());
}

TEST_F(NetworkFileStatements, WriteFileChecksThePathBeforeTheVariable) {
    // The variable "nothing" does not exist either, so getting the path message proves which check
    // comes first.
    fakes.files->writable = false;
    EXPECT_EQ(
        failure("WRITE_FILE /etc/out.txt nothing"),
        "WRITE_FILE: アクセスが禁止されたパスです（'..' またはシステムディレクトリへの絶対パス）: "
        "/etc/out.txt");
    fakes.files->writable = true;
    // A variable set by SET is numeric only.
    EXPECT_EQ(failure("SET n 1\nWRITE_FILE out.txt n"), "WRITE_FILE: 変数 'n' が見つかりません");
    run.context->text_vars["content"] = "hello";
    fakes.files->write_answer = FileOutcome::Failed;
    EXPECT_EQ(failure("WRITE_FILE out.txt content"),
              "WRITE_FILE: ファイルの書き込みに失敗しました");
    // The write can refuse a path that the earlier check allowed, and the script then gets the
    // same wording.
    fakes.files->write_answer = FileOutcome::Refused;  // the path changed since the check
    EXPECT_NE(failure("WRITE_FILE out.txt content").find("アクセスが禁止されたパス"),
              std::string::npos);
    fakes.files->write_answer = FileOutcome::Done;
    fakes.files->log.clear();
    ASSERT_TRUE(run.run("WRITE_FILE out.txt content").ok());
    // The permission question comes before the write, and both are asked with the path as the
    // script gave it.
    EXPECT_EQ(fakes.files->log,
              (std::vector<std::string>{"permits out.txt", "write out.txt hello"}));
}

}  // namespace
}  // namespace dovrenik::script_testing
