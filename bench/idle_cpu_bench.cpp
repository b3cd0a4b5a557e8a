// Processor time of an idle main window over 60 s beside its peer, a bare WebKitGTK window
// (a GTK window with a web view showing a one-line page): the run time of each process
// and all its descendants (the web view's processes, and programs it started and
// reaped), after a 30 s settle. The goal: the app within 2× the bare window.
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

// The time one process has run: its threads' run time as the scheduler counts it (to the
// nanosecond: the clock-tick counts of utime and stime charge a whole tick to a thread
// that wakes on a tick and sleeps again at once), plus the ticks of the children it has
// reaped (programs it started); and its parent. False when it is gone.
bool read_times(pid_t pid, double& seconds, pid_t& parent) {
    const std::string folder = "/proc/" + std::to_string(pid);
    std::ifstream file(folder + "/stat");
    std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    const std::size_t after_name = text.rfind(')');
    if (after_name == std::string::npos) return false;
    std::istringstream fields(text.substr(after_name + 2));
    std::vector<std::string> values;
    for (std::string value; fields >> value;) values.push_back(value);
    if (values.size() < 15) return false;
    parent = static_cast<pid_t>(std::stol(values[1]));
    seconds =
        (std::stod(values[13]) + std::stod(values[14])) / static_cast<double>(sysconf(_SC_CLK_TCK));
    std::error_code error;
    for (const auto& task : std::filesystem::directory_iterator(folder + "/task", error)) {
        std::ifstream schedule(task.path() / "schedstat");
        double nanoseconds = 0;
        if (schedule >> nanoseconds) seconds += nanoseconds / 1e9;
    }
    return true;
}

// The processor time of `root` and every live descendant.
double tree_seconds(pid_t root) {
    std::vector<std::pair<pid_t, pid_t>> processes;  // pid, parent
    std::vector<double> times;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        double seconds = 0;
        pid_t parent = 0;
        const pid_t pid = static_cast<pid_t>(std::stol(name));
        if (read_times(pid, seconds, parent)) {
            processes.emplace_back(pid, parent);
            times.push_back(seconds);
        }
    }
    std::vector<pid_t> tree = {root};
    double total = 0;
    for (std::size_t index = 0; index < tree.size(); ++index) {
        for (std::size_t other = 0; other < processes.size(); ++other) {
            if (processes[other].first == tree[index]) total += times[other];
            if (processes[other].second == tree[index]) tree.push_back(processes[other].first);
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
    const double before = tree_seconds(pid);
    std::this_thread::sleep_for(kWindow);
    const double used = tree_seconds(pid) - before;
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
