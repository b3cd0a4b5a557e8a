#pragma once
// Errors as values. An Error carries the text shown to the user and, where one step
// wraps a lower failure, that failure as its cause.
//
// The one rule for causes: an error travels up whole (TRY passes it on as it is), and only
// where an answer is written (the page's rejection, a tool's error text, a line on
// standard error) is it cut down to `message`, its outermost text. No step on the way
// strips or rewrites a cause; tests and diagnostics can still read the chain.

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace dovrenik {

struct Error {
    std::string message;
    std::shared_ptr<const Error> cause;

    Error() = default;
    explicit Error(std::string text) : message(std::move(text)) {}
    Error(std::string text, Error lower)
        : message(std::move(text)), cause(std::make_shared<const Error>(std::move(lower))) {}
};

template <typename T>
class [[nodiscard]] Result {
  public:
    Result(T value) : storage_(std::in_place_index<0>, std::move(value)) {}
    Result(Error error) : storage_(std::in_place_index<1>, std::move(error)) {}

    bool ok() const { return storage_.index() == 0; }
    explicit operator bool() const { return ok(); }

    T& value() & { return std::get<0>(storage_); }
    const T& value() const& { return std::get<0>(storage_); }
    T&& value() && { return std::get<0>(std::move(storage_)); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }

    const Error& error() const& { return std::get<1>(storage_); }
    Error&& error() && { return std::get<1>(std::move(storage_)); }

  private:
    std::variant<T, Error> storage_;
};

template <>
class [[nodiscard]] Result<void> {
  public:
    Result() = default;
    Result(Error error) : error_(std::move(error)) {}

    bool ok() const { return !error_.has_value(); }
    explicit operator bool() const { return ok(); }
    void value() const {}

    const Error& error() const& { return *error_; }
    Error&& error() && { return std::move(*error_); }

  private:
    std::optional<Error> error_;
};

using Status = Result<void>;

inline Error make_error(std::string message) { return Error(std::move(message)); }

}  // namespace dovrenik

// Early return of an error; yields the value otherwise (GNU statement expression).
#define TRY(expression)                                               \
    ({                                                                \
        auto try_result_ = (expression);                              \
        if (!try_result_.ok()) return std::move(try_result_).error(); \
        std::move(try_result_).value();                               \
    })

// The same for a Result<void> (or where the value is not wanted).
#define TRY_STATUS(expression)                                        \
    do {                                                              \
        auto try_result_ = (expression);                              \
        if (!try_result_.ok()) return std::move(try_result_).error(); \
    } while (0)
