#include "engine/image/fft_wisdom.hpp"

#include <fcntl.h>
#include <fftw3.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/unique_fd.hpp"
#include "storage/atomic_file.hpp"
#include "storage/read_limits.hpp"
#include "storage/storage_paths.hpp"

namespace dovrenik::fft_wisdom {
namespace {

constexpr const char* kFileName = "fftwf-wisdom";
constexpr std::string_view kSizesPrefix = "dovrenik fft sizes:";

struct FreeDeleter {
    void operator()(char* text) const { std::free(text); }
};

using Size = std::pair<std::uint32_t, std::uint32_t>;

// The sizes FFTW's wisdom holds measured plans for. Like the wisdom it describes, it
// belongs to the whole process, and never goes away while a measurement thread may
// still note a size.
std::set<Size>& measured_sizes() {
    static auto& sizes = *new std::set<Size>;
    return sizes;
}

// "96x80 1152x1280" into sizes; false when a word is not a size.
bool read_sizes(std::string_view line, std::set<Size>& sizes) {
    while (!line.empty()) {
        while (!line.empty() && line.front() == ' ') line.remove_prefix(1);
        if (line.empty()) break;
        const std::size_t end = std::min(line.find(' '), line.size());
        const std::string_view word = line.substr(0, end);
        line.remove_prefix(end);
        const std::size_t cross = word.find('x');
        if (cross == std::string_view::npos) return false;
        std::uint32_t width = 0, height = 0;
        const auto [width_end, width_error] =
            std::from_chars(word.data(), word.data() + cross, width);
        const auto [height_end, height_error] =
            std::from_chars(word.data() + cross + 1, word.data() + word.size(), height);
        if (width_error != std::errc() || height_error != std::errc() ||
            width_end != word.data() + cross || height_end != word.data() + word.size()) {
            return false;
        }
        sizes.emplace(width, height);
    }
    return true;
}

// The file's sizes and wisdom into the process's, under the planner lock; false when it
// cannot be read or was not written like this.
bool import_file(const std::filesystem::path& path) {
    Result<std::string> text = atomic_file::read_text(path, read_limits::kSmallFile);
    if (!text.ok()) return false;
    const std::string_view whole = *text;
    const std::size_t line_end = whole.find('\n');
    if (!whole.starts_with(kSizesPrefix) || line_end == std::string_view::npos) return false;
    std::set<Size> sizes;
    if (!read_sizes(whole.substr(kSizesPrefix.size(), line_end - kSizesPrefix.size()), sizes)) {
        return false;
    }
    const std::string wisdom(whole.substr(line_end + 1));
    if (fftwf_import_wisdom_from_string(wisdom.c_str()) == 0) return false;
    measured_sizes().merge(sizes);
    return true;
}

std::string file_text() {
    std::string text(kSizesPrefix);
    for (const auto& [width, height] : measured_sizes()) {
        text += ' ' + std::to_string(width) + 'x' + std::to_string(height);
    }
    text += '\n';
    std::unique_ptr<char, FreeDeleter> wisdom(fftwf_export_wisdom_to_string());
    if (!wisdom) return {};
    text += wisdom.get();
    return text;
}

// The planner's lock and the plans left for its holder. Never destroyed: a measurement
// thread may still plan while the process ends.
struct Planner {
    std::mutex mutex;
    std::mutex left_mutex;  // guards `left`, taken alone or inside `mutex`
    std::vector<fftwf_plan> left;
};

Planner& planner() {
    static auto& state = *new Planner;
    return state;
}

void destroy_left_plans() {
    std::vector<fftwf_plan> left;
    {
        std::lock_guard guard(planner().left_mutex);
        left.swap(planner().left);
    }
    for (fftwf_plan plan : left) fftwf_destroy_plan(plan);
}

}  // namespace

PlannerLock::PlannerLock() { planner().mutex.lock(); }

PlannerLock::~PlannerLock() {
    destroy_left_plans();
    planner().mutex.unlock();
}

PlannerLock planner_lock() { return {}; }

void destroy_plan(fftwf_plan_s* plan) {
    if (plan == nullptr) return;
    std::unique_lock lock(planner().mutex, std::try_to_lock);
    if (lock.owns_lock()) {
        fftwf_destroy_plan(plan);
        return;
    }
    std::lock_guard guard(planner().left_mutex);
    planner().left.push_back(plan);
}

bool measured(std::uint32_t width, std::uint32_t height) {
    return measured_sizes().contains({width, height});
}

void note_measured(std::uint32_t width, std::uint32_t height) {
    measured_sizes().emplace(width, height);
}

std::optional<std::filesystem::path> file_path() {
    std::optional<std::filesystem::path> folder = storage_paths::cache_dir();
    if (!folder) return std::nullopt;
    return *folder / kFileName;
}

bool load() {
    std::optional<std::filesystem::path> path = file_path();
    if (!path) return false;
    auto lock = planner_lock();
    return import_file(*path);
}

void forget() {
    auto lock = planner_lock();
    fftwf_forget_wisdom();
    measured_sizes().clear();
}

Status save() {
    std::optional<std::filesystem::path> path = file_path();
    if (!path) return Error("キャッシュディレクトリが取得できませんでした");
    const std::filesystem::path folder = path->parent_path();
    TRY_STATUS(storage_paths::create_folders(folder, folder));
    std::string text;
    {
        auto lock = planner_lock();
        import_file(*path);
        text = file_text();
    }
    if (text.empty()) return atomic_file::system_error(ENOMEM);
    // A name of this write's own: two processes that save at once must not write into
    // each other's temporary file.
    std::string temporary = (folder / (std::string(kFileName) + ".XXXXXX")).string();
    UniqueFd descriptor(::mkostemp(temporary.data(), O_CLOEXEC));
    if (descriptor.get() < 0) return atomic_file::system_error(errno);
    if (int error_number = atomic_file::fill_and_close(descriptor, text); error_number != 0) {
        ::unlink(temporary.c_str());
        return atomic_file::system_error(error_number);
    }
    if (::rename(temporary.c_str(), path->c_str()) != 0) {
        const int error_number = errno;
        ::unlink(temporary.c_str());
        return atomic_file::system_error(error_number);
    }
    atomic_file::sync_folder_of(*path);
    return {};
}

}  // namespace dovrenik::fft_wisdom
