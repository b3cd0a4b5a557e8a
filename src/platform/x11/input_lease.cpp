#include "platform/x11/input_lease.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <limits>
#include <optional>
#include <sstream>
#include <string_view>

#include <fmt/format.h>

#include "platform/x11/x11_display.hpp"

namespace dovrenik {
namespace {

constexpr std::string_view record_suffix = ".lease";
constexpr std::string_view first_line = "dovrenik input lease";
constexpr std::string_view last_line = "end";

std::string read_whole(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

std::string trimmed(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    return text;
}

// The folder of the records: in the session's runtime folder, else one of this user's
// own in /tmp. A folder that is not this user's, or open to others, is not used.
std::optional<std::string> record_folder(bool create) {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    const std::string folder = runtime != nullptr && *runtime == '/'
                                   ? fmt::format("{}/dovrenik-input", runtime)
                                   : fmt::format("/tmp/dovrenik-input-{}", ::getuid());
    if (create) ::mkdir(folder.c_str(), 0700);
    struct stat status {};
    if (::lstat(folder.c_str(), &status) != 0 || !S_ISDIR(status.st_mode) ||
        status.st_uid != ::getuid() || (status.st_mode & 077) != 0) {
        return std::nullopt;
    }
    return folder;
}

// Field 22 of /proc/PID/stat: when the process started, in clock ticks after boot. With
// the id it names one process for the life of the system.
std::optional<std::uint64_t> start_time_of(long pid) {
    const std::string stat = read_whole(fmt::format("/proc/{}/stat", pid));
    const auto end_of_name = stat.rfind(')');
    if (end_of_name == std::string::npos) return std::nullopt;
    std::istringstream fields(stat.substr(end_of_name + 2));
    std::string field;
    for (int index = 3; index <= 22 && (fields >> field); ++index) {
        if (index == 22) return std::strtoull(field.c_str(), nullptr, 10);
    }
    return std::nullopt;
}

std::string boot_id() { return trimmed(read_whole("/proc/sys/kernel/random/boot_id")); }

// ":1", ":1.0" and "unix:1.0" name the same local display; a screen number does not
// make another one.
std::string display_id(std::string_view name) {
    if (name.starts_with("unix:")) name.remove_prefix(4);
    const auto colon = name.rfind(':');
    if (colon == std::string_view::npos) return std::string(name);
    const auto dot = name.find('.', colon);
    return std::string(name.substr(0, dot));
}

struct Record {
    long pid = 0;
    std::uint64_t start = 0;
    std::string boot;
    std::string display;
    struct Lent {
        std::uint8_t keycode = 0;
        std::uint32_t bound = 0;
        std::vector<std::uint32_t> original;
    };
    std::vector<Lent> lent;
    std::vector<std::uint8_t> keys;
    std::vector<std::uint8_t> buttons;
};

template <typename Number>
bool read_number(std::istringstream& words, Number& value) {
    std::string word;
    if (!(words >> word)) return false;
    std::uint64_t wide = 0;
    const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), wide);
    if (error != std::errc() || end != word.data() + word.size()) return false;
    if (wide > static_cast<std::uint64_t>(std::numeric_limits<Number>::max())) return false;
    value = static_cast<Number>(wide);
    return true;
}

// Only a record written whole (up to its last line) counts; what follows it is an older,
// longer version's tail.
std::optional<Record> parse_record(const std::string& text) {
    std::istringstream lines(text);
    std::string line;
    if (!std::getline(lines, line) || line != first_line) return std::nullopt;
    Record record;
    while (std::getline(lines, line)) {
        if (line == last_line) return record;
        std::istringstream words(line);
        std::string kind;
        words >> kind;
        bool read = true;
        if (kind == "pid") {
            read = read_number(words, record.pid);
        } else if (kind == "start") {
            read = read_number(words, record.start);
        } else if (kind == "boot") {
            read = static_cast<bool>(words >> record.boot);
        } else if (kind == "display") {
            read = static_cast<bool>(words >> record.display);
        } else if (kind == "lent") {
            Record::Lent lent;
            read = read_number(words, lent.keycode) && read_number(words, lent.bound);
            for (std::uint32_t keysym = 0; read && read_number(words, keysym);) {
                lent.original.push_back(keysym);
            }
            record.lent.push_back(std::move(lent));
        } else if (kind == "key") {
            std::uint8_t keycode = 0;
            read = read_number(words, keycode);
            record.keys.push_back(keycode);
        } else if (kind == "button") {
            std::uint8_t button = 0;
            read = read_number(words, button);
            record.buttons.push_back(button);
        }
        if (!read) return std::nullopt;
    }
    return std::nullopt;
}

bool is_down(const char (&keys)[32], std::uint8_t keycode) {
    return (keys[keycode / 8] & (1 << (keycode % 8))) != 0;
}

// What the repair after one ended process did, over all of its records.
struct Repaired {
    int given_back = 0;
    int released = 0;
};

// Gives back what the record lent and lets go of what it holds; a key bound to something
// else since is someone else's now and stays.
void repair(Display* display, const Record& record, Repaired& repaired) {
    for (const auto& lent : record.lent) {
        int per_keycode = 0;
        KeySym* now = XGetKeyboardMapping(display, lent.keycode, 1, &per_keycode);
        const bool still_ours = now != nullptr && per_keycode > 0 && now[0] == lent.bound;
        if (now != nullptr) XFree(now);
        if (!still_ours || lent.original.empty()) continue;
        std::vector<KeySym> original(lent.original.begin(), lent.original.end());
        XChangeKeyboardMapping(display, lent.keycode, static_cast<int>(original.size()),
                               original.data(), 1);
        ++repaired.given_back;
    }
    char down[32] = {};
    XQueryKeymap(display, down);
    for (std::uint8_t keycode : record.keys) {
        if (!is_down(down, keycode)) continue;
        XTestFakeKeyEvent(display, keycode, False, CurrentTime);
        ++repaired.released;
    }
    for (std::uint8_t button : record.buttons) {
        XTestFakeButtonEvent(display, button, False, CurrentTime);
        ++repaired.released;
    }
    XSync(display, False);
}

}  // namespace

std::unique_ptr<InputLease> InputLease::open(Display* display) {
    const auto folder = record_folder(/*create=*/true);
    const auto start = start_time_of(::getpid());
    if (!folder || !start || display == nullptr) return nullptr;
    std::string path = fmt::format("{}/{}-XXXXXX{}", *folder, ::getpid(), record_suffix);
    const int descriptor =
        ::mkostemps(path.data(), static_cast<int>(record_suffix.size()), O_CLOEXEC);
    if (descriptor < 0) return nullptr;
    std::string header =
        fmt::format("{}\npid {}\nstart {}\nboot {}\ndisplay {}\n", first_line, ::getpid(), *start,
                    boot_id(), display_id(DisplayString(display)));
    std::unique_ptr<InputLease> lease(
        new InputLease(descriptor, std::move(path), std::move(header)));
    lease->write();
    return lease;
}

InputLease::InputLease(int descriptor, std::string path, std::string header)
    : descriptor_(descriptor), path_(std::move(path)), header_(std::move(header)) {}

InputLease::~InputLease() {
    ::unlink(path_.c_str());
    ::close(descriptor_);
}

void InputLease::lend(std::uint8_t keycode, std::uint32_t bound,
                      std::vector<std::uint32_t> original) {
    auto known = std::find_if(lent_.begin(), lent_.end(),
                              [keycode](const Lent& lent) { return lent.keycode == keycode; });
    if (known != lent_.end()) {
        known->bound = bound;  // lent again for another character; its own symbols stay
    } else {
        lent_.push_back({keycode, bound, std::move(original)});
    }
    write();
}

void InputLease::given_back(std::uint8_t keycode) {
    const auto erased =
        std::erase_if(lent_, [keycode](const Lent& lent) { return lent.keycode == keycode; });
    if (erased > 0) write();
}

void InputLease::note_down(std::vector<std::uint8_t>& held, std::uint8_t code) {
    if (std::find(held.begin(), held.end(), code) != held.end()) return;
    held.push_back(code);
    write();
}

void InputLease::note_up(std::vector<std::uint8_t>& held, std::uint8_t code) {
    const auto found = std::find(held.begin(), held.end(), code);
    if (found == held.end()) return;
    held.erase(found);
    write();
}

void InputLease::pressing_key(std::uint8_t keycode) { note_down(keys_, keycode); }
void InputLease::released_key(std::uint8_t keycode) { note_up(keys_, keycode); }
void InputLease::pressing_button(std::uint8_t button) { note_down(buttons_, button); }
void InputLease::released_button(std::uint8_t button) { note_up(buttons_, button); }

// One write of the whole record from its start: a kill cannot split a write, and a
// shorter record than the last one is followed by that one's tail only after "end".
void InputLease::write() {
    std::string text = header_;
    for (const Lent& lent : lent_) {
        text += fmt::format("lent {} {}", lent.keycode, lent.bound);
        for (std::uint32_t keysym : lent.original) text += fmt::format(" {}", keysym);
        text += '\n';
    }
    for (std::uint8_t keycode : keys_) text += fmt::format("key {}\n", keycode);
    for (std::uint8_t button : buttons_) text += fmt::format("button {}\n", button);
    text += last_line;
    text += '\n';
    if (::pwrite(descriptor_, text.data(), text.size(), 0) == static_cast<ssize_t>(text.size())) {
        (void)!::ftruncate(descriptor_, static_cast<off_t>(text.size()));
    }
}

void repair_input_left_by_ended_processes() {
    const char* name = XDisplayName(nullptr);
    if (name == nullptr || *name == '\0') return;
    const auto folder = record_folder(/*create=*/false);
    if (!folder) return;
    std::vector<std::string> paths;
    if (std::unique_ptr<DIR, int (*)(DIR*)> directory(::opendir(folder->c_str()), ::closedir);
        directory) {
        while (const dirent* entry = ::readdir(directory.get())) {
            const std::string_view file = entry->d_name;
            if (file.ends_with(record_suffix)) paths.push_back(*folder + "/" + std::string(file));
        }
    }
    const std::string ours = display_id(name);
    const std::string boot = boot_id();
    DisplayPtr display;
    // A process keeps one record per owner (each injector, the typer): its repair is told
    // once, in the order the processes are first met, when it gave back or let go of
    // anything.
    std::vector<std::pair<long, Repaired>> ended;
    for (const std::string& path : paths) {
        const auto record = parse_record(read_whole(path));
        if (!record) continue;  // being written for the first time, or not ours to read
        if (record->boot != boot) {
            // Its process and its X server ended with an earlier boot.
            ::unlink(path.c_str());
            continue;
        }
        if (record->display != ours) continue;
        if (start_time_of(record->pid) == record->start) continue;  // still running
        if (!display) display = open_default_display();
        if (!display) break;
        auto process = std::find_if(ended.begin(), ended.end(),
                                    [&](const auto& entry) { return entry.first == record->pid; });
        if (process == ended.end()) process = ended.insert(ended.end(), {record->pid, {}});
        repair(display.get(), *record, process->second);
        ::unlink(path.c_str());
    }
    for (const auto& [pid, repaired] : ended) {
        if (repaired.given_back == 0 && repaired.released == 0) continue;
        fmt::print(stderr,
                   "[input] 終了したプロセス {} が残したキーの割り当て {} 件を戻し、押されたままの"
                   "キーとボタン {} 個を離しました\n",
                   pid, repaired.given_back, repaired.released);
    }
}

}  // namespace dovrenik
