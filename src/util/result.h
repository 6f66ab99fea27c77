// SPDX-License-Identifier: MIT
// Results of loaders, decoders and parsers: a value, or one line that says
// what went wrong (naming the file, the item and the fault where there is one).
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace korvex {

struct Error {
    std::string message;
};

// Success, or an Error.
class [[nodiscard]] Status {
  public:
    Status() = default;
    Status(Error e) : error_(std::move(e)) {}
    static Status failure(std::string message) { return Status(Error{std::move(message)}); }

    bool ok() const { return !error_.has_value(); }
    explicit operator bool() const { return ok(); }
    const std::string& message() const {
        static const std::string none;
        return error_ ? error_->message : none;
    }

  private:
    std::optional<Error> error_;
};

// A value of type T, or an Error.
template <class T> class [[nodiscard]] Result {
  public:
    Result(T value) : v_(std::move(value)) {}
    Result(Error e) : v_(std::move(e)) {}
    static Result failure(std::string message) { return Result(Error{std::move(message)}); }

    bool ok() const { return std::holds_alternative<T>(v_); }
    explicit operator bool() const { return ok(); }
    T& value() & { return std::get<T>(v_); }
    const T& value() const& { return std::get<T>(v_); }
    T&& value() && { return std::get<T>(std::move(v_)); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }
    T& operator*() { return value(); }
    const T& operator*() const { return value(); }
    const std::string& message() const {
        static const std::string none;
        return ok() ? none : std::get<Error>(v_).message;
    }
    Status status() const { return ok() ? Status() : Status(std::get<Error>(v_)); }

  private:
    std::variant<T, Error> v_;
};

} // namespace korvex
