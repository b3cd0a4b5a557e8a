// Processor time of an idle main window over 60 s beside its peer, a bare WebKitGTK window
// (a GTK window with a web view showing a one-line page): the run time of each process
// and all its descendants (the web view's processes, and programs it started and
// reaped), sampled every 100 ms after a 30 s settle. The goal: the app within 2× the
// bare window.
// Without a display it runs itself under tests/platform/x11/run-with-x.

#include <gtk/gtk.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "window_bench_support.hpp"

extern char** environ;

namespace {

// Start-up (the page, its first data) is over well before this on a loaded machine.
constexpr auto kSettle = std::chrono::seconds(30);
constexpr auto kWindow = std::chrono::seconds(60);

// What the scheduler has counted for one process: each live thread's run time (to the
// nanosecond: the clock-tick counts of utime and stime charge a whole tick to a thread
// that wakes on a tick and sleeps again at once), the ticks of the children it has reaped
// (programs it started), and its parent. False when it is gone.
struct ProcessTimes {
    pid_t parent = 0;
    double reaped_seconds = 0;
    std::map<pid_t, double> thread_seconds;
};

// A process or thread may end while its files are read, and the stream then throws.
bool read_times_of(pid_t pid, ProcessTimes& times);

bool read_times(pid_t pid, ProcessTimes& times) {
    try {
        return read_times_of(pid, times);
    } catch (const std::ios_base::failure&) {
        return false;
    }
}

bool read_times_of(pid_t pid, ProcessTimes& times) {
    const std::string folder = "/proc/" + std::to_string(pid);
    std::ifstream file(folder + "/stat");
    std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    const std::size_t after_name = text.rfind(')');
    if (after_name == std::string::npos) return false;
    std::istringstream fields(text.substr(after_name + 2));
    std::vector<std::string> values;
    for (std::string value; fields >> value;) values.push_back(value);
    if (values.size() < 15) return false;
    times.parent = static_cast<pid_t>(std::stol(values[1]));
    times.reaped_seconds =
        (std::stod(values[13]) + std::stod(values[14])) / static_cast<double>(sysconf(_SC_CLK_TCK));
    std::error_code error;
    for (const auto& task : std::filesystem::directory_iterator(folder + "/task", error)) {
        std::ifstream schedule(task.path() / "schedstat");
        double nanoseconds = 0;
        if (schedule >> nanoseconds) {
            times.thread_seconds[static_cast<pid_t>(std::stol(task.path().filename().string()))] =
                nanoseconds / 1e9;
        }
    }
    return true;
}

// `root` and every live descendant, by pid.
std::map<pid_t, ProcessTimes> tree_times(pid_t root) {
    std::map<pid_t, ProcessTimes> all;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        ProcessTimes times;
        const pid_t pid = static_cast<pid_t>(std::stol(name));
        if (read_times(pid, times)) all.emplace(pid, std::move(times));
    }
    std::map<pid_t, ProcessTimes> tree;
    std::vector<pid_t> members = {root};
    for (std::size_t index = 0; index < members.size(); ++index) {
        for (auto& [pid, times] : all) {
            if (pid == members[index]) tree.emplace(pid, times);
            if (times.parent == members[index]) members.push_back(pid);
        }
    }
    return tree;
}

// The processor time the tree of `root` uses over `window`. Threads come and go (a web
// view's helpers, a pool that shrinks) and a gone thread's time is nowhere to be read, so
// the tree is sampled every 100 ms and each thread counts up to its last sample.
double tree_seconds_over(pid_t root, std::chrono::seconds window) {
    std::map<pid_t, double> thread_start, thread_last;
    std::map<pid_t, double> reaped_start, reaped_last;
    const auto sample = [&](bool first) {
        for (const auto& [pid, times] : tree_times(root)) {
            if (first) reaped_start[pid] = times.reaped_seconds;
            reaped_last[pid] = times.reaped_seconds;
            for (const auto& [thread, seconds] : times.thread_seconds) {
                if (first) thread_start[thread] = seconds;
                thread_last[thread] = seconds;
            }
        }
    };
    sample(true);
    const auto until = std::chrono::steady_clock::now() + window;
    while (std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        sample(false);
    }
    double total = 0;
    for (const auto& [thread, seconds] : thread_last) total += seconds - thread_start[thread];
    // Only processes there from the start: a later one's reaped children were sampled.
    for (const auto& [pid, seconds] : reaped_last) {
        if (auto start = reaped_start.find(pid); start != reaped_start.end()) {
            total += seconds - start->second;
        }
    }
    return total;
}

pid_t spawn(const std::vector<std::string>& arguments) {
    std::vector<char*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return spawned == 0 ? pid : -1;
}

double idle_seconds(const std::vector<std::string>& arguments) {
    const pid_t pid = spawn(arguments);
    if (pid <= 0) return -1;
    std::this_thread::sleep_for(kSettle);
    const double used = tree_seconds_over(pid, kWindow);
    // The web view's processes end when their parent does.
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    return used;
}

int bare_window(int argc, char** argv) {
    gtk_init(&argc, &argv);
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window), 1000, 700);
    GtkWidget* view = webkit_web_view_new();
    gtk_container_add(GTK_CONTAINER(window), view);
    webkit_web_view_load_html(WEBKIT_WEB_VIEW(view), "<html><body>idle</body></html>", nullptr);
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
    gtk_widget_show_all(window);
    gtk_main();
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::string(argv[1]) == "--bare-window") return bare_window(argc, argv);
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || *display == '\0') return window_bench::run_again_under_x({});
    const std::filesystem::path self = std::filesystem::canonical("/proc/self/exe");
    const std::filesystem::path app = self.parent_path().parent_path() / "dovrenik";
    char pattern[] = "/tmp/dovrenik-idle-bench-XXXXXX";
    const std::filesystem::path profile = ::mkdtemp(pattern);
    for (const char* variable : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"}) {
        const std::filesystem::path folder = profile / variable;
        std::filesystem::create_directories(folder);
        ::setenv(variable, folder.c_str(), 1);
    }
    const double bare = idle_seconds({self.string(), "--bare-window"});
    const double main_window = idle_seconds({app.string()});
    const double seconds = std::chrono::duration<double>(kWindow).count();
    std::printf(
        "idle_cpu_bench over %.0f s: bare WebKitGTK window %.2f s (%.3f %% of a core), "
        "dovrenik main window %.2f s (%.3f %%), ratio %.2f (goal at most 2)\n",
        seconds, bare, 100 * bare / seconds, main_window, 100 * main_window / seconds,
        bare > 0 ? main_window / bare : 0.0);
    std::error_code ignored;
    std::filesystem::remove_all(profile, ignored);
    return 0;
}
