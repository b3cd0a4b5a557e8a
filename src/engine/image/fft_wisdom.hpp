#pragma once
// FFTW's wisdom (the single-precision plans it has measured) kept across processes in the
// file "fftwf-wisdom" of the per-user cache folder, so that a later process plans at once
// what an earlier one measured. The file's first line lists the tile sizes whose plans it
// holds: FFTW cannot be asked whether its wisdom knows a size that was measured under a
// time limit, so the list says when planning with FFTW_MEASURE costs no measurement. The
// file is a cache: when it is missing, unreadable or written by another FFTW, planning just
// measures again.

#include <cstdint>
#include <filesystem>
#include <optional>

#include "common/result.hpp"

struct fftwf_plan_s;

namespace dovrenik::fft_wisdom {

// FFTW's single-precision planner and its wisdom are one state for the whole process:
// every plan made and every import or export of wisdom holds this lock, and so do the two
// functions below. Letting it go also destroys the plans left by destroy_plan.
class PlannerLock {
  public:
    PlannerLock();
    ~PlannerLock();
    PlannerLock(const PlannerLock&) = delete;
    PlannerLock& operator=(const PlannerLock&) = delete;
};
PlannerLock planner_lock();

// Destroys a plan now when the planner is free, else leaves it to whoever holds the
// planner (a measurement may for a second): FFTW destroys plans under its planner's lock,
// and the end of a search must not wait for a measurement.
void destroy_plan(fftwf_plan_s* plan);

// Whether FFTW's wisdom holds measured plans for tiles of width × height; noting a size
// after its plans were measured. Under the planner lock.
bool measured(std::uint32_t width, std::uint32_t height);
void note_measured(std::uint32_t width, std::uint32_t height);

// "fftwf-wisdom" in storage_paths::cache_dir(), worked out afresh on every call.
std::optional<std::filesystem::path> file_path();

// Adds what the file holds to the process's wisdom; false when there was nothing to add.
// Takes the planner lock itself.
bool load();

// Writes the process's wisdom, merged with what the file holds now (another process may
// have measured other sizes), to a temporary file of its own in the folder and renames it
// over the file, so that a reader, or another process writing at the same time, never sees
// a part of a write. Holds the planner lock only while it merges and exports. The error is
// the system's text.
Status save();

// Drops everything this process measured or read, as a process that has not read the file
// yet would start. Takes the planner lock itself.
void forget();

}  // namespace dovrenik::fft_wisdom
