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
  kFailed,            // 500 with the message shown: the few answers that pass a service's failure on as it is
};

// An expected refusal: a kind, the message shown to the caller and an optional
// machine-readable code for the envelope's error.code.
class KindError : public Error {
 public:
  KindError(ErrorKind kind, std::string message, std::string code = {})
      : Error(std::move(message)), kind_(kind), code_(std::move(code)) {}
  ErrorKind kind() const { return kind_; }
  const std::string& code() const { return code_; }
  // The text of the failure this refusal stands for, when its message hides it ("Internal
  // server error" for a failed read): the log's, never the caller's. Empty when the message
  // says it all.
  const std::string& cause() const { return cause_; }
  KindError& WithCause(std::string cause) {
    cause_ = std::move(cause);
    return *this;
  }

 private:
  ErrorKind kind_;
  std::string code_;
  std::string cause_;
};

[[noreturn]] inline void Refuse(ErrorKind kind, std::string message, std::string code = {}) {
  throw KindError(kind, std::move(message), std::move(code));
}
[[noreturn]] inline void Invalid(std::string message) {
  throw KindError(ErrorKind::kInvalidInput, std::move(message));
}

// A failure of this program or of its storage, never a refusal of the request: it is
// answered 500 "Internal server error" and its text goes to the log only.
class Fault : public Error {
 public:
  using Error::Error;
  // Plain words when the storage caught a refusal of the request itself (a reference to
  // a missing record, a repeated unique value): answered 400 with these words, the
  // storage's own text still going to the log only. nullptr for a true fault.
  virtual const char* Refusal() const { return nullptr; }
  // Words for the operator when the storage cannot serve for a reason outside the program (the
  // disk is full, the file is read-only, gone or damaged): answered 503 with these words, the
  // storage's own text going to the log. Empty for a true fault.
  virtual std::string Unavailability() const { return {}; }
};

// The persistence layer's not-found error. Left as it is, it refuses the request with
// 400 "record not found" (a write that names a missing record); a read of the resource
// itself names what is missing through NotFoundAs, which answers 404.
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

// An outside service's own refusal, passed on to the caller as it stands: its status and
// its JSON body reach the client unchanged (the relays whose clients read the cloud's
// error object). The message is for the log and for callers that only read text.
class UpstreamRefusal : public KindError {
 public:
  UpstreamRefusal(int status, std::string body)
      : KindError(ErrorKind::kUpstreamFailed, "upstream refusal (status " + std::to_string(status) + ")"),
        status_(status),
        body_(std::move(body)) {}
  int status() const { return status_; }
  // JSON text, sent as the answer's body.
  const std::string& body() const { return body_; }

 private:
  int status_;
  std::string body_;
};

// Runs a read; a missing record becomes a 404 refusal with `message`, such as
// "Category not found".
template <class Read>
auto NotFoundAs(std::string message, Read&& read) -> decltype(read()) {
  try {
    return read();
  } catch (const NotFoundError&) {
    throw KindError(ErrorKind::kNotFound, std::move(message));
  }
}

// Runs a service call whose refusals are all of one kind (a sign-in refusal is 401, a
// failed refresh 500 with its text). Errors that already carry a kind or a status keep
// it, and faults stay faults: only plain refusals take the kind.
template <class Call>
auto RefusalsAs(ErrorKind kind, Call&& call) -> decltype(call()) {
  try {
    return call();
  } catch (const KindError&) {
    throw;
  } catch (const StatusError&) {
    throw;
  } catch (const Fault&) {
    throw;
  } catch (const Error& e) {
    throw KindError(kind, e.what());
  }
}

// The same with one fixed message for every plain refusal, for the answers that give the
// same words whatever the service said ("Section not found" for any failed read).
template <class Call>
auto RefusalsAs(ErrorKind kind, const char* message, Call&& call) -> decltype(call()) {
  try {
    return call();
  } catch (const KindError&) {
    throw;
  } catch (const StatusError&) {
    throw;
  } catch (const Fault&) {
    throw;
  } catch (const Error& e) {
    throw KindError(kind, message).WithCause(e.what());
  }
}

// "context: cause", the C++ form of wrapping an error with %w.
inline std::string Wrap(std::string_view context, const std::exception& cause) {
  std::string s(context);
  s += ": ";
  s += cause.what();
  return s;
}

[[noreturn]] inline void Fail(std::string message) { throw Error(std::move(message)); }

}  // namespace pos
