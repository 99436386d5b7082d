#pragma once
// The HTTP status of a refusal's kind, for the handlers that answer KindErrors.
#include "util/errors.h"

namespace pos::api::handlers {

inline int KindStatus(ErrorKind k) {
  switch (k) {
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
  }
  return 500;
}

}  // namespace pos::api::handlers
