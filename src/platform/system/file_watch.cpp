/*
 * Reports which of a fixed list of files have changed, using inotify events only as a wake-up call
 * and file stamps as the proof. The constructor sets the folder watches and takes the first
 * stamps; wait() then sleeps, drains the events, renews lost watches and compares. Folders without
 * a watch are covered by comparing at intervals. wait() updates the stamps and watches without a
 * lock, so one thread at a time may call it.
 */
#include "platform/system/file_watch.hpp"

#include <poll.h>
#include <sys/inotify.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <thread>
#include <utility>

namespace dovrenik {
namespace {

// A rename over a file, a write in place, a removal, and a folder made, removed or moved
// away (whose files then change with it).
constexpr std::uint32_t kFolderEvents = IN_CLOSE_WRITE | IN_MOVED_TO | IN_MOVED_FROM | IN_CREATE |
                                        IN_DELETE | IN_DELETE_SELF | IN_MOVE_SELF;

int milliseconds(std::chrono::milliseconds span) { return static_cast<int>(span.count()); }

}  // namespace

FileWatch::FileWatch(std::vector<std::filesystem::path> files)
    : files_(std::move(files)), inotify_(::inotify_init1(IN_CLOEXEC | IN_NONBLOCK)) {
    for (const auto& file : files_) {
        const auto folder = file.parent_path();
        // Files in the same folder share one entry: /d/a and /d/b need a single watch on /d.
        const bool known =
            std::any_of(folders_.begin(), folders_.end(),
                        [&folder](const Folder& seen) { return seen.path == folder; });
        if (!known) folders_.push_back({folder});
    }
    // Watches come before stamps, so a change made after a stamp was taken in a watched folder
    // also leaves an event to wake wait().
    watch_missing_folders();
    stamps_.reserve(files_.size());
    for (const auto& file : files_) stamps_.push_back(atomic_file::file_stamp(file));
}

void FileWatch::watch_missing_folders() {
    if (!inotify_.valid()) return;
    for (auto& folder : folders_) {
        if (folder.watch >= 0) continue;
        // A failure returns -1, which keeps the folder marked for the next try. IN_ONLYDIR refuses
        // a path that is not a directory.
        folder.watch =
            ::inotify_add_watch(inotify_.get(), folder.path.c_str(), kFolderEvents | IN_ONLYDIR);
    }
}

bool FileWatch::any_unwatched() const {
    return !inotify_.valid() || std::any_of(folders_.begin(), folders_.end(),
                                            [](const Folder& folder) { return folder.watch < 0; });
}

bool FileWatch::drain() {
    // The kernel writes inotify_event records into the buffer, so it needs their alignment.
    alignas(inotify_event) std::array<char, 4096> buffer{};
    bool heard = false;
    for (;;) {
        const auto length = ::read(inotify_.get(), buffer.data(), buffer.size());
        if (length < 0 && errno == EINTR) continue;
        // The descriptor does not block, so an empty queue ends the loop here with an error
        // instead of a wait.
        if (length <= 0) return heard;
        heard = true;
        for (ssize_t offset = 0; offset < length;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer.data() + offset);
            // A folder moved away is watched no more: its path is watched again, for the
            // folder that may come in its place.
            const bool gone = (event->mask & (IN_IGNORED | IN_MOVE_SELF)) != 0;
            for (auto& folder : folders_) {
                if (!gone || folder.watch != event->wd) continue;
                // After IN_IGNORED the kernel has already dropped the watch; only a moved folder
                // still has one to remove.
                if ((event->mask & IN_MOVE_SELF) != 0)
                    ::inotify_rm_watch(inotify_.get(), event->wd);
                folder.watch = -1;
            }
            // Records vary in length: the 16-byte header is followed by len bytes of padded name,
            // so "a.json" with len 16 takes 32 bytes.
            offset += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
    }
}

std::vector<std::size_t> FileWatch::changed_files() {
    std::vector<std::size_t> changed;
    for (std::size_t index = 0; index < files_.size(); ++index) {
        auto stamp = atomic_file::file_stamp(files_[index]);
        if (stamp == stamps_[index]) continue;
        // Storing the new stamp at once makes each difference count for one answer only.
        stamps_[index] = stamp;
        changed.push_back(index);
    }
    return changed;
}

std::vector<std::size_t> FileWatch::wait() {
    for (;;) {
        if (!inotify_.valid()) {
            std::this_thread::sleep_for(look_again);
        } else {
            pollfd readable{inotify_.get(), POLLIN, 0};
            // With every folder watched the wait has no limit; otherwise it ends after 500 ms so
            // that the unwatched folders get looked at.
            const int timeout = any_unwatched() ? milliseconds(look_again) : -1;
            if (::poll(&readable, 1, timeout) < 0 && errno != EINTR) {
                // Without this pause a poll that keeps failing would turn the loop into a busy
                // one.
                std::this_thread::sleep_for(look_again);
            }
            // The rest of the burst: the files are compared once the folders are quiet.
            while (drain()) {
                readable.revents = 0;
                // Each new event starts the 30 ms again: events at 0, 20 and 40 ms lead to a
                // comparison at about 70 ms.
                if (::poll(&readable, 1, milliseconds(settle)) <= 0) break;
            }
            // Renewed before the comparison, so that a change after it in a folder that has just
            // appeared is heard.
            watch_missing_folders();
        }
        auto changed = changed_files();
        // Events about other files in the same folders end up here with nothing changed, and the
        // wait goes on.
        if (!changed.empty()) return changed;
    }
}

}  // namespace dovrenik
