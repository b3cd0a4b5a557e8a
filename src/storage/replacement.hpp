#pragma once
// A change of one file that can still be taken back, for a store that changes two files
// (an item and its index) and must leave both as they were when the second step fails.
//
// Putting in: the new text already sits in the temporary sibling (atomic_file::
// write_temporary); the two names are exchanged in one step, so the new file is in place
// and the old one lives on under the temporary name. Taking out: the file is renamed to
// its temporary sibling. Until keep() the change can be undone, and it is undone when the
// object is dropped without keep(): the old file is put back, or the new one removed when
// there was none. A crash in between leaves the new state in place and the old file as a
// temporary sibling, which start-up removes, as it removes every temporary sibling.
//
// On a file system without the exchange (some network file systems) the old file is
// renamed over instead and its bytes (at most `keep_limit`) are held in memory to be
// written back on undo.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "common/result.hpp"
#include "storage/atomic_file.hpp"

namespace dovrenik {

class Replacement {
  public:
    // The temporary sibling of `target` put in place of it; a failure is answered as
    // atomic_file::rename_temporary answers it (the temporary sibling is then removed as
    // `messages` say) and changes nothing.
    static Result<Replacement> put_in(const std::filesystem::path& target,
                                      const atomic_file::WriteMessages& messages,
                                      std::uint64_t keep_limit);

    // `target` moved to its temporary sibling; nothing there is no failure. A folder at
    // `target` is refused ("Is a directory"), as a removal would be; the error is the
    // system's text.
    static Result<Replacement> take_out(const std::filesystem::path& target);

    Replacement(Replacement&& other) noexcept;
    Replacement& operator=(Replacement&&) = delete;
    Replacement(const Replacement&) = delete;
    Replacement& operator=(const Replacement&) = delete;
    ~Replacement();

    // The change stands: the old file is removed.
    void keep();

  private:
    enum class Kind { Nothing, Exchanged, PutInFresh, Renamed, TakenOut };
    Replacement(Kind kind, std::filesystem::path target)
        : kind_(kind), target_(std::move(target)) {}
    void undo();

    Kind kind_ = Kind::Nothing;
    std::filesystem::path target_;
    std::optional<std::string> old_bytes_;  // Renamed: what the old file held
};

}  // namespace dovrenik
