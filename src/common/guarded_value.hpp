#pragma once
// A value behind its own mutex. The only way to reach the value is through the access
// object that lock() answers, which holds the mutex for as long as it lives, so a
// holder may keep it across a file write (the settings setters do).

#include <mutex>
#include <utility>

namespace dovrenik {

template <typename T>
class GuardedValue {
  public:
    class Access {
      public:
        T& operator*() { return *value_; }
        T* operator->() { return value_; }
        const T& operator*() const { return *value_; }
        const T* operator->() const { return value_; }

      private:
        friend class GuardedValue;
        Access(std::mutex& mutex, T& value) : lock_(mutex), value_(&value) {}
        std::unique_lock<std::mutex> lock_;
        T* value_;
    };

    GuardedValue() = default;
    explicit GuardedValue(T value) : value_(std::move(value)) {}
    GuardedValue(const GuardedValue&) = delete;
    GuardedValue& operator=(const GuardedValue&) = delete;

    // Waits while another holder has the value.
    Access lock() { return Access(mutex_, value_); }

    // A copy taken under the lock and released at once.
    T copy() {
        std::lock_guard guard(mutex_);
        return value_;
    }

  private:
    std::mutex mutex_;
    T value_{};
};

}  // namespace dovrenik
