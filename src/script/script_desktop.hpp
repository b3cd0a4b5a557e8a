#pragma once
// What the screen, desktop, network and file statements reach outside the script,
// each behind a narrow interface so that the script module builds and tests without a
// display, a network or the user's files. The application wires in the real layers at
// start-up; a member left empty makes its statements fall back as a missing outside
// program would (nothing done, -1, the empty text) or fail where they report failures.

#include <atomic>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "engine/image/screen_capture.hpp"
#include "engine/input/input_display.hpp"

namespace dovrenik {

enum class ProgramOutput {
    Inherit,  // the standard streams are the process's own
    Capture,  // standard output is collected; standard error is discarded
};

struct ProgramRun {
    bool exited = false;  // false: ended by a signal or its time-out
    int exit_status = 0;
    std::string standard_output;  // only when captured

    bool succeeded() const { return exited && exit_status == 0; }
};

// Outside programs, started with an argument list and never through a shell.
class ProgramRunner {
  public:
    virtual ~ProgramRunner() = default;
    // Runs to the program's end. None when it could not be started.
    virtual std::optional<ProgramRun> run(const std::string& program,
                                          const std::vector<std::string>& arguments,
                                          ProgramOutput output) = 0;
};

// The desktop's windows as its tools list them.
class WindowSearch {
  public:
    virtual ~WindowSearch() = default;
    // Whether a window whose name matches `name` is listed; false when the tool cannot
    // be run or lists none.
    virtual bool window_exists(const std::string& name) = 0;
};

// The desktop's clipboard text.
class ClipboardAccess {
  public:
    virtual ~ClipboardAccess() = default;
    // Failures are ignored: the clipboard is then left as it was.
    virtual void set_text(std::string_view text) = 0;
    // The empty text when there is no clipboard, no text in it, or it cannot be read.
    virtual std::string text() = 0;
};

enum class HttpMethod { Get, Post };

struct HttpRequest {
    HttpMethod method = HttpMethod::Get;
    std::string url;
    std::string body;          // POST only
    std::string content_type;  // POST only; empty sends none
};

enum class HttpFailureKind {
    Refused,      // the address is local or internal (or the URL one the client refuses)
    ClientBuild,  // the client could not be set up
    Request,      // the URL could not be parsed, or sending, receiving or reading failed
};

struct HttpFailure {
    HttpFailureKind kind = HttpFailureKind::Request;
    std::string message;  // the client's own text (empty for Refused)
};

// A body (whatever the status code) or a failure.
using HttpAnswer = std::variant<std::string, HttpFailure>;

class HttpRequester {
  public:
    virtual ~HttpRequester() = default;
    virtual HttpAnswer send(const HttpRequest& request) = 0;
};

enum class FileOutcome {
    Done,
    Refused,  // outside the user's home folder, or a path the guard does not accept
    Failed,
    TooLarge,  // a read of a file over its limit
    Stopped,   // a read given up on the run's stop
};

struct FileRead {
    FileOutcome outcome = FileOutcome::Failed;
    std::string content;  // valid UTF-8 when Done
};

// Text files of the user, bounded to the home folder.
class FileAccess {
  public:
    virtual ~FileAccess() = default;
    // Whether `path` may be written (read_text checks reads itself).
    virtual bool permits_writing(std::string_view path) = 0;
    // A file over `max_bytes` is refused without reading it whole; `stop` is looked at
    // between the chunks of the read.
    virtual FileRead read_text(std::string_view path, std::size_t max_bytes,
                               const std::atomic<bool>& stop) = 0;
    // Creates or truncates the file; missing parent folders are not created.
    virtual FileOutcome write_text(std::string_view path, std::string_view content) = 0;
};

struct ScriptDesktop {
    std::shared_ptr<CaptureLayer> screen;
    std::shared_ptr<ProgramRunner> programs;
    std::shared_ptr<ClipboardAccess> clipboard;
    std::shared_ptr<HttpRequester> http;
    std::shared_ptr<FileAccess> files;
    std::shared_ptr<WindowSearch> windows;
    // The session's X display, which input, window control and the clipboard need; none
    // counts as there.
    std::shared_ptr<InputDisplay> input_display;
};

}  // namespace dovrenik
