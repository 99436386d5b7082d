#include "api/response/errors.h"

#include "api/response/envelope.h"
#include "httpclient/client.h"
#include "service/staff/config_service.h"
#include "util/log.h"

namespace pos::api::response {

int StatusOf(ErrorKind kind) {
  switch (kind) {
    case ErrorKind::kInvalidInput: return 400;
    case ErrorKind::kNotFound: return 404;
    case ErrorKind::kConflict: return 409;
    case ErrorKind::kForbidden: return 403;
    case ErrorKind::kUnauthenticated: return 401;
    case ErrorKind::kTooManyAttempts: return 429;
    case ErrorKind::kPayloadTooLarge: return 413;
    case ErrorKind::kUnprocessable: return 422;
    case ErrorKind::kUpstreamFailed: return 502;
    case ErrorKind::kUnavailable: return 503;
    case ErrorKind::kFailed: return 500;
  }
  return 500;
}

namespace errors {

// The cause stays in the log: SQLite's words or a library's message mean nothing to a
// cashier and can tell an outsider about the data.
ErrorAnswer FaultAnswer(const char* what) {
  return {500, "Internal server error", {}, *what ? what : "(an error without text)", {}};
}

}  // namespace errors

ErrorAnswer AnswerFor(std::exception_ptr error) {
  try {
    std::rethrow_exception(error);
  } catch (const UpstreamRefusal& e) {
    return {e.status(), e.what(), {}, {}, {}, e.body()};
  } catch (const KindError& e) {
    // A 500 that shows a service's words is still a failure: its cause goes to the log too.
    const int status = StatusOf(e.kind());
    std::string cause = status == 500 ? (e.cause().empty() ? std::string(e.what()) : e.cause()) : std::string();
    if (status == 500 && cause.empty()) cause = "(an error without text)";
    return {status, e.what(), e.code(), std::move(cause), {}};
  } catch (const StatusError& e) {
    std::string cause = e.status() == 500 ? std::string(*e.what() ? e.what() : "(an error without text)") : "";
    return {e.status(), e.what(), e.code(), std::move(cause), {}};
  } catch (const Fault& e) {
    if (const char* refusal = e.Refusal()) return {400, refusal, {}, {}, e.what()};
    // The same answer for a storage fault from outside wherever it is met: a transaction
    // refused before it began, or a single statement the file system or a damaged file
    // refused half-way.
    if (std::string outside = e.Unavailability(); !outside.empty()) return {503, outside, {}, {}, e.what()};
    return errors::FaultAnswer(e.what());
  } catch (const service::CloudAPIError& e) {
    return {502, e.what(), {}, {}, {}};
  } catch (const httpclient::ErrorResponse& e) {
    return {502, e.what(), {}, {}};
  } catch (const pos::Error& e) {
    return {400, e.what(), {}, {}};
  } catch (const std::exception& e) {
    return errors::FaultAnswer(e.what());
  } catch (...) {
    return errors::FaultAnswer("an exception that is not a std::exception");
  }
}

bool IsFailure(std::exception_ptr error) {
  try {
    std::rethrow_exception(error);
  } catch (const KindError& e) {
    return StatusOf(e.kind()) >= 500;
  } catch (const StatusError& e) {
    return e.status() >= 500;
  } catch (const Fault&) {
    return true;
  } catch (const pos::Error&) {
    return false;
  } catch (...) {
    return true;
  }
}

void AnswerError(http::Ctx& c, std::exception_ptr error) {
  try {
    std::rethrow_exception(error);
  } catch (const http::FrameError&) {
    throw;
  } catch (...) {
  }
  ErrorAnswer a = AnswerFor(error);
  if (a.fault()) logx::Printf("internal error: %s %s: %s", c.Method().c_str(), c.Path().c_str(), a.cause.c_str());
  else if (!a.storageText.empty())
    logx::Printf("refused by the database: %s %s: %s", c.Method().c_str(), c.Path().c_str(), a.storageText.c_str());
  if (!a.passedBody.empty()) return c.Send(a.status, a.passedBody, "application/json");
  Error(c, a.status, a.message, a.code);
}

}  // namespace pos::api::response
