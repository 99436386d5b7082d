#pragma once
// Errors travel as exceptions. Their text is the lower-case message the callers
// compare or show; wrapping adds context in front ("failed to open database: ...").
#include <stdexcept>
#include <string>
#include <string_view>

namespace pos {

class Error : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The persistence layer's not-found error; handlers answer it with 404.
class NotFoundError : public Error {
 public:
  NotFoundError() : Error("record not found") {}
};

// An error that carries its own HTTP status and an optional machine code.
class StatusError : public Error {
 public:
  StatusError(int status, std::string message, std::string code = {})
      : Error(std::move(message)), status_(status), code_(std::move(code)) {}
  int status() const { return status_; }
  const std::string& code() const { return code_; }

 private:
  int status_;
  std::string code_;
};

// "context: cause", the C++ form of wrapping an error with %w.
inline std::string Wrap(std::string_view context, const std::exception& cause) {
  std::string s(context);
  s += ": ";
  s += cause.what();
  return s;
}

[[noreturn]] inline void Fail(std::string message) { throw Error(std::move(message)); }

}  // namespace pos
