#pragma once
// Errors travel as exceptions. Their text is the lower-case message the callers
// compare or show; wrapping adds context in front ("failed to open database: ...").
//
// An error that a caller should answer in a particular way carries a kind
// (`KindError`); one function in the HTTP layer turns kinds into answers. Any other
// exception that reaches that function is a fault: it is answered 500
// "Internal server error" and logged with its real text, never shown.
#include <stdexcept>
#include <string>
#include <string_view>

namespace pos {

class Error : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// What kind of refusal an error is; decides the HTTP status it is answered with.
enum class ErrorKind {
  kInvalidInput,      // 400, the message shown as it is
  kNotFound,          // 404
  kConflict,          // 409
  kForbidden,         // 403
  kUnauthenticated,   // 401
  kTooManyAttempts,   // 429
  kPayloadTooLarge,   // 413
  kUnprocessable,     // 422
  kUpstreamFailed,    // 502, an outside service answered badly
  kUnavailable,       // 503, this server cannot serve it now (database gone, read-only, full)
};

// An expected refusal: a kind, the message shown to the caller and an optional
// machine-readable code for the envelope's error.code.
class KindError : public Error {
 public:
  KindError(ErrorKind kind, std::string message, std::string code = {})
      : Error(std::move(message)), kind_(kind), code_(std::move(code)) {}
  ErrorKind kind() const { return kind_; }
  const std::string& code() const { return code_; }

 private:
  ErrorKind kind_;
  std::string code_;
};

[[noreturn]] inline void Refuse(ErrorKind kind, std::string message, std::string code = {}) {
  throw KindError(kind, std::move(message), std::move(code));
}
[[noreturn]] inline void Invalid(std::string message) {
  throw KindError(ErrorKind::kInvalidInput, std::move(message));
}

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
