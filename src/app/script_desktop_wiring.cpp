/*
 * Adapts the platform layers to the interfaces that script statements call, with one small class
 * each for programs, clipboard, HTTP, files and windows. The factory at the end gathers them with
 * the caller's screen and input display into one `ScriptDesktop`, handed out as const. Only the
 * clipboard adapter keeps an object between calls; the others build or call what they need each
 * time.
 */
#include "app/script_desktop_wiring.hpp"

#include "platform/system/desktop_tools.hpp"
#include "platform/system/http_client.hpp"
#include "platform/system/path_guard.hpp"
#include "platform/system/process.hpp"
#include "platform/x11/clipboard.hpp"

namespace dovrenik {
namespace {

class ChildProgramRunner final : public ProgramRunner {
  public:
    std::optional<ProgramRun> run(const std::string& program,
                                  const std::vector<std::string>& arguments,
                                  ProgramOutput output) override {
        ProcessRequest request;
        request.program = program;
        request.arguments = arguments;
        const bool capture = output == ProgramOutput::Capture;
        // With Capture the script gets standard output alone and standard error is dropped;
        // otherwise both go to this process's own streams.
        request.standard_output = capture ? OutputMode::Capture : OutputMode::Inherit;
        request.standard_error = capture ? OutputMode::Discard : OutputMode::Inherit;
        Result<ProcessOutcome> outcome = run_process(request);
        // Empty means that `run_process` itself failed. A program that ran and exited with status
        // 3 still gives a `ProgramRun`, with `exited` true and `exit_status` 3.
        if (!outcome.ok()) return std::nullopt;
        ProgramRun run;
        run.exited = outcome->ending == ProcessEnding::Exited;
        // Copied whatever the ending was, so it has to be read together with `exited`.
        run.exit_status = outcome->exit_code;
        run.standard_output = std::move(outcome->standard_output);
        return run;
    }
};

class X11ClipboardAccess final : public ClipboardAccess {
  public:
    void set_text(std::string_view text) override { (void)clipboard_.set_text(text); }
    std::string text() override { return clipboard_.text(); }

  private:
    X11Clipboard clipboard_;  // its owner serves the selection for the life of the process
};

class GuardedHttpRequester final : public HttpRequester {
  public:
    HttpAnswer send(const HttpRequest& request) override { return http_client::send(request); }
};

class ToolWindowSearch final : public WindowSearch {
  public:
    bool window_exists(const std::string& name) override { return window_named_exists(name); }
};

// There is no `default`, so a compiler that checks enum switches can point out a new outcome; a
// value without its own case ends as Failed.
FileOutcome file_outcome(path_guard::Outcome outcome) {
    switch (outcome) {
        case path_guard::Outcome::Done:
            return FileOutcome::Done;
        case path_guard::Outcome::Refused:
            return FileOutcome::Refused;
        case path_guard::Outcome::TooLarge:
            return FileOutcome::TooLarge;
        case path_guard::Outcome::Stopped:
            return FileOutcome::Stopped;
        case path_guard::Outcome::Failed:
            break;
    }
    return FileOutcome::Failed;
}

class HomeFileAccess final : public FileAccess {
  public:
    bool permits_writing(std::string_view path) override {
        return guard().permits(path, path_guard::Access::Write);
    }
    FileRead read_text(std::string_view path, std::size_t max_bytes,
                       const std::atomic<bool>& stop) override {
        // The guard gets a callback rather than the flag; each call loads `stop` anew, so a stop
        // requested during the read shows at the next check.
        path_guard::ReadOutcome read =
            guard().read_text(path, max_bytes, [&stop] { return stop.load(); });
        return FileRead{file_outcome(read.outcome), std::move(read.content)};
    }
    FileOutcome write_text(std::string_view path, std::string_view content) override {
        return file_outcome(guard().write_text(path, content));
    }

  private:
    // The home folder as it is now, for every statement.
    static path_guard::PathGuard guard() {
        return path_guard::PathGuard(path_guard::home_directory());
    }
};

}  // namespace

std::shared_ptr<const ScriptDesktop> make_platform_script_desktop(
    std::shared_ptr<CaptureLayer> screen, std::shared_ptr<InputDisplay> input_display) {
    auto desktop = std::make_shared<ScriptDesktop>();
    desktop->screen = std::move(screen);
    desktop->input_display = std::move(input_display);
    desktop->programs = std::make_shared<ChildProgramRunner>();
    desktop->clipboard = std::make_shared<X11ClipboardAccess>();
    desktop->http = std::make_shared<GuardedHttpRequester>();
    desktop->files = std::make_shared<HomeFileAccess>();
    desktop->windows = std::make_shared<ToolWindowSearch>();
    return desktop;
}

}  // namespace dovrenik
