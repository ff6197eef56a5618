#pragma once
// Errors as values. An Error carries the user-facing text of its own layer, an optional
// cause (kept and inspectable), an optional HTTP status payload and a cancellation flag.
// Result<T> holds a value or an Error; Status is Result<void>.
#include <fmt/core.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace tavro {

// Status payload of a failed web request; its text form belongs to the remote client.
struct HTTPError {
  int Code = 0;
  std::string URL;
  std::string Body;
};

class Error {
 public:
  // A plain error whose whole text is `text`.
  explicit Error(std::string text);

  // The cancellation error ("context canceled").
  static Error canceled();
  // The deadline error ("context deadline exceeded"); counts as cancellation too.
  static Error deadlineExceeded();
  // An error carrying an HTTP status payload.
  static Error http(HTTPError h, std::string text);

  // Full text: this layer's prefix and every cause.
  const std::string& text() const { return node_->text; }
  // The wrapped cause, if any.
  std::optional<Error> cause() const;
  // True when this error or any cause is a cancellation or deadline error.
  bool isCanceled() const;
  // The first HTTP payload along the cause chain, or null.
  const HTTPError* http() const;

 private:
  struct Node {
    std::string text;
    std::shared_ptr<const Node> cause;
    std::optional<HTTPError> http;
    bool canceled = false;
  };
  explicit Error(std::shared_ptr<const Node> n) : node_(std::move(n)) {}
  std::shared_ptr<const Node> node_;
  friend Error wrap(const Error& cause, std::string_view prefix);
};

// "prefix: " + cause text, with the cause kept in the chain.
Error wrap(const Error& cause, std::string_view prefix);

template <typename... Args>
Error errorf(fmt::format_string<Args...> f, Args&&... args) {
  return Error(fmt::format(f, std::forward<Args>(args)...));
}

template <typename T>
class [[nodiscard]] Result {
 public:
  Result(T value) : value_(std::move(value)) {}
  Result(Error err) : error_(std::move(err)) {}

  bool ok() const { return value_.has_value(); }
  explicit operator bool() const { return ok(); }
  T& value() & { return *value_; }
  const T& value() const& { return *value_; }
  T&& value() && { return std::move(*value_); }
  T& operator*() & { return *value_; }
  const T& operator*() const& { return *value_; }
  T* operator->() { return &*value_; }
  const T* operator->() const { return &*value_; }
  const Error& error() const { return *error_; }

 private:
  std::optional<T> value_;
  std::optional<Error> error_;
};

template <>
class [[nodiscard]] Result<void> {
 public:
  Result() = default;
  Result(Error err) : error_(std::move(err)) {}

  bool ok() const { return !error_.has_value(); }
  explicit operator bool() const { return ok(); }
  const Error& error() const { return *error_; }

 private:
  std::optional<Error> error_;
};

using Status = Result<void>;

// Go-style quoting of a value inside a message: "text" with \" \\ \n \t and \xNN escapes.
std::string quote(std::string_view s);

}  // namespace tavro
