#pragma once
// The relays that pass a till's request on to the shop's cloud account. Their failures
// become errors that the one error mapping answers (api/response/errors.h); nothing here
// writes an answer.
#include <string>
#include <utility>

#include "httpclient/client.h"
#include "util/errors.h"

namespace pos::api::handlers {

// How a relay answers when the cloud does not give it what it asked for.
struct CloudRelayFailures {
  // No answer at all (refused connection, time-out, a broken answer): 503 with these words.
  const char* unreachable = nullptr;
  // A refusal whose body is not passed on: the cloud's status with these words, or, when
  // nullptr, 503 with `unreachable`.
  const char* refused = nullptr;
};

// Runs a cloud call. A refusal for which passOn(refusal) gives JSON text reaches the
// client as it stands, with the cloud's status (UpstreamRefusal); any other failure is
// answered as `failures` says. Errors that already carry a kind pass unchanged.
template <class Call, class PassOn>
void RelayCloudCall(const CloudRelayFailures& failures, PassOn&& passOn, Call&& call) {
  try {
    std::forward<Call>(call)();
  } catch (const httpclient::ErrorResponse& e) {
    std::string body = passOn(e);
    if (!body.empty()) throw UpstreamRefusal(e.StatusCode, std::move(body));
    if (failures.refused) throw StatusError(e.StatusCode, failures.refused);
    Refuse(ErrorKind::kUnavailable, failures.unreachable);
  } catch (const KindError&) {
    throw;
  } catch (const StatusError&) {
    throw;
  } catch (const std::exception&) {
    Refuse(ErrorKind::kUnavailable, failures.unreachable);
  }
}

// The same for a call whose refusals are never passed on.
template <class Call>
void RelayCloudCall(const CloudRelayFailures& failures, Call&& call) {
  RelayCloudCall(failures, [](const httpclient::ErrorResponse&) { return std::string(); }, std::forward<Call>(call));
}

}  // namespace pos::api::handlers
