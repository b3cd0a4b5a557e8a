#pragma once
// One holder per profile (the configuration folder): the first process that takes the
// lock file in the folder holds the profile for as long as it lives; the kernel lets go
// of the lock when the process ends, however it ends, so nothing stale is left behind.
// The holder answers one-line requests of later processes on a socket beside the lock,
// side by side, so that no process delays the answer to another (LineRequestServer).
// Only processes of the same user are answered.

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "common/result.hpp"

namespace dovrenik {

class ProfileClaim {
  public:
    // Creates the folder when it is missing and tries once to take its lock. The error is
    // the system's text when the folder or the lock file cannot be opened.
    static Result<ProfileClaim> try_claim(const std::filesystem::path& folder);

    ProfileClaim(ProfileClaim&&) noexcept;
    ProfileClaim& operator=(ProfileClaim&&) noexcept;
    ProfileClaim(const ProfileClaim&) = delete;
    ProfileClaim& operator=(const ProfileClaim&) = delete;
    ~ProfileClaim();

    bool holds() const;
    const std::filesystem::path& folder() const;
    // The process that holds the profile as it wrote itself into the lock file; 0 when
    // unknown.
    pid_t holder_pid() const;

    // Holder only: answers each request line with `answer` (called on threads of their
    // own, several requests at a time) for as long as this object lives, or until
    // `withdraw`.
    Status serve_requests(std::function<std::string(std::string_view request)> answer);

    // For the end of the process, from any thread, at once: the socket file goes, so no
    // later start reaches this holder, and none is made after. The lock stays held until
    // the process ends: removing its file would let two starts lock two different files.
    void withdraw();

    // Not the holder: sends `request` and waits up to `patience` in all for the holder's
    // one-line answer. An error when no holder listens (it is starting or ending) or none
    // answered in time.
    Result<std::string> ask_holder(std::string_view request,
                                   std::chrono::milliseconds patience) const;

  private:
    struct Impl;
    explicit ProfileClaim(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace dovrenik
