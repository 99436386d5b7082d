#pragma once
// The one place where an error becomes an answer. Handlers do not catch: whatever a
// handler or a service throws reaches AnswerError (through the route binding and the
// error-recovery layer), which answers it in the envelope:
//   UpstreamRefusal  the outside service's own status and JSON body, as they stand
//   KindError        its kind's status, its message (and code) shown
//   StatusError      its own status and message
//   NotFoundError    400 "record not found" (a read that answers 404 names the
//                    resource through NotFoundAs)
//   cloud answers    502 with the text (an outside service answered badly)
//   other Error      400 with the service's message
//   storage refusal  400 in plain words (a SQLite constraint: a missing reference, a
//                    repeated unique value); SQLite's text goes to the log only
//   storage outside  503 in plain words (a full disk, a read-only or unreachable file, a
//                    damaged file); SQLite's text goes to the log only
//   Fault (SQLite),
//   anything else    500 "Internal server error"; the real text goes to the log only
// FrameError is not answered here: it passes on to the frame, which answers it as text.
#include <exception>
#include <string>

#include "api/http/context.h"
#include "util/errors.h"

namespace pos::api::response {

struct ErrorAnswer {
  int status = 500;
  std::string message;
  std::string code;
  std::string cause;        // a fault's real text, for the log only; empty for refusals
  std::string storageText;  // the database's words for a refusal it caught, for the log only
  std::string passedBody;   // an outside service's JSON body, sent instead of the envelope
  bool fault() const { return !cause.empty(); }
};

// The status of an error kind.
int StatusOf(ErrorKind kind);

// How an error is answered.
ErrorAnswer AnswerFor(std::exception_ptr error);

// Whether an error is a failure of this server or of what it stands on (a fault, the database
// unavailable) rather than a refusal of the caller: such an error is answered by AnswerFor
// wherever it is met, never as a failed sign-in or a missing permission, which would sign a
// till out over a file it could not read.
bool IsFailure(std::exception_ptr error);

// Answers the error on c, logging a fault with the request line and its real text.
// A FrameError is rethrown for the frame to answer.
void AnswerError(http::Ctx& c, std::exception_ptr error);

}  // namespace pos::api::response
