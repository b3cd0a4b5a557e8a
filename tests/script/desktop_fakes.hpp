#pragma once
// Fakes of the layers behind the screen, desktop, network and file statements.

#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "script/script_desktop.hpp"

namespace dovrenik::script_testing {

// One monitor at the origin showing `image`, `scale` pixels to a desktop unit; records
// each area asked for.
class FakeScreen : public CaptureLayer {
  public:
    RgbaImage image;
    std::uint32_t scale = 1;
    bool fail = false;
    std::vector<MonitorArea> areas;
    // Called before each capture with the number of captures made so far.
    std::function<void(std::size_t)> before_capture;

    Result<std::vector<MonitorInfo>> list_monitors() override {
        if (fail) return make_error("no display");
        return std::vector<MonitorInfo>{
            {0, 0, image.width / scale, image.height / scale, 1, image.width, image.height}};
    }
    Result<RgbaImage> capture_monitor(const MonitorInfo&, const MonitorArea& area) override {
        if (before_capture) before_capture(areas.size());
        areas.push_back(area);
        return cut_monitor_area(image, area);
    }
};

inline RgbaImage filled_image(std::uint32_t width, std::uint32_t height,
                              std::array<std::uint8_t, 3> colour) {
    RgbaImage image{{}, width, height};
    image.pixels.reserve(std::size_t{width} * height * 4);
    for (std::size_t pixel = 0; pixel < std::size_t{width} * height; ++pixel) {
        image.pixels.insert(image.pixels.end(), {colour[0], colour[1], colour[2], 255});
    }
    return image;
}

// Records each call as "program arg arg ..." and answers from `answers` by program name
// (a missing entry: the program could not be started).
class FakePrograms : public ProgramRunner {
  public:
    std::map<std::string, ProgramRun> answers;

    std::optional<ProgramRun> run(const std::string& program,
                                  const std::vector<std::string>& arguments,
                                  ProgramOutput output) override {
        std::lock_guard lock(mutex_);
        calls_.push_back(Call{program, arguments, output});
        auto found = answers.find(program);
        if (found == answers.end()) return std::nullopt;
        return found->second;
    }

    struct Call {
        std::string program;
        std::vector<std::string> arguments;
        ProgramOutput output;
    };
    std::vector<Call> calls() {
        std::lock_guard lock(mutex_);
        return calls_;
    }

  private:
    std::mutex mutex_;
    std::vector<Call> calls_;
};

class FakeClipboard : public ClipboardAccess {
  public:
    std::string content;
    void set_text(std::string_view text) override { content = std::string(text); }
    std::string text() override { return content; }
};

class FakeHttp : public HttpRequester {
  public:
    HttpAnswer answer = std::string("body");
    std::vector<HttpRequest> requests;
    HttpAnswer send(const HttpRequest& request) override {
        requests.push_back(request);
        return answer;
    }
};

class FakeFiles : public FileAccess {
  public:
    bool writable = true;
    FileRead read_answer{FileOutcome::Done, "content"};
    FileOutcome write_answer = FileOutcome::Done;
    std::vector<std::string> log;

    bool permits_writing(std::string_view path) override {
        log.push_back("permits " + std::string(path));
        return writable;
    }
    FileRead read_text(std::string_view path, std::size_t max_bytes,
                       const std::atomic<bool>& stop) override {
        log.push_back("read " + std::string(path) + " max " + std::to_string(max_bytes));
        if (stop_during_read) {
            stop_during_read(stop);
            if (stop.load()) return {FileOutcome::Stopped, {}};
        }
        return read_answer;
    }
    // Called while a read is in progress with the run's stop flag (the real layer looks
    // at the flag between chunks).
    std::function<void(const std::atomic<bool>&)> stop_during_read;
    FileOutcome write_text(std::string_view path, std::string_view content) override {
        log.push_back("write " + std::string(path) + " " + std::string(content));
        return write_answer;
    }
};

// Records each name searched for; lists a window once `listed` is set.
class FakeWindows : public WindowSearch {
  public:
    std::atomic<bool> listed = false;

    bool window_exists(const std::string& name) override {
        std::lock_guard lock(mutex_);
        searches_.push_back(name);
        return listed.load();
    }
    std::vector<std::string> searches() {
        std::lock_guard lock(mutex_);
        return searches_;
    }

  private:
    std::mutex mutex_;
    std::vector<std::string> searches_;
};

// An X display that is there or not.
class FakeInputDisplay : public InputDisplay {
  public:
    std::atomic<bool> present{true};
    std::atomic<int> checks{0};
    Status check() override {
        ++checks;
        if (!present.load()) return make_error("X ディスプレイを開けません");
        return {};
    }
};

struct FakeDesktop {
    std::shared_ptr<FakeScreen> screen = std::make_shared<FakeScreen>();
    std::shared_ptr<FakePrograms> programs = std::make_shared<FakePrograms>();
    std::shared_ptr<FakeClipboard> clipboard = std::make_shared<FakeClipboard>();
    std::shared_ptr<FakeHttp> http = std::make_shared<FakeHttp>();
    std::shared_ptr<FakeFiles> files = std::make_shared<FakeFiles>();
    std::shared_ptr<FakeWindows> windows = std::make_shared<FakeWindows>();
    std::shared_ptr<FakeInputDisplay> input_display = std::make_shared<FakeInputDisplay>();
    ScriptDesktop desktop{screen, programs, clipboard, http, files, windows, input_display};
};

}  // namespace dovrenik::script_testing
