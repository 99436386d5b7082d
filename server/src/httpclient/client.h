#pragma once
// The JSON client every call to the shop's cloud account goes through. It adds
// the shop's credentials from the configuration store to each request (the
// x-api-key header and the terminal's device token) and refuses to send them
// anywhere but an https address or a loopback address.
#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "util/errors.h"
#include "util/json.h"

namespace pos::httpclient {

// A non-2xx answer: "API error (status %d): Request returned an error".
class ErrorResponse : public Error {
 public:
  ErrorResponse(int status, std::string body)
      : Error("API error (status " + std::to_string(status) + "): Request returned an error"),
        StatusCode(status),
        Body(std::move(body)) {}
  int StatusCode;
  std::string Message = "Request returned an error";
  std::string Body;
};

// Set by a caller to abandon a request in flight (the Go context's cancel).
using CancelFlag = std::atomic<bool>;

using Headers = std::map<std::string, std::string>;

// CLOUD_API_URL when set and not empty, else the build's default (empty unless
// the build sets one).
std::string GetCloudBackendURL();

// Whether credentials may travel to this address: https, or http to loopback.
bool IsCredentialSafeURL(const std::string& url);
bool IsLoopbackURL(const std::string& url);

// Why cloud calls are skipped right now (no address, an address that would
// expose credentials, no API key), or nullopt when they may go ahead.
std::optional<std::string> CloudUnavailableReason();

struct RawResponse {
  int status = 0;
  std::string body;
};

class Client {
 public:
  explicit Client(std::string baseURL, std::chrono::milliseconds timeout = std::chrono::seconds(15));

  std::string BaseURL;
  Headers DefaultHeaders;
  std::chrono::milliseconds Timeout;

  // answer (when given) is filled from a JSON body whatever the status; a
  // non-2xx answer then throws ErrorResponse.
  void Get(const std::string& path, Json* answer, const Headers& extra = {}, const CancelFlag* cancel = nullptr) const;
  void Post(const std::string& path, const Json* request, Json* answer, const Headers& extra = {},
            const CancelFlag* cancel = nullptr) const;
  void Put(const std::string& path, const Json* request, Json* answer, const Headers& extra = {},
           const CancelFlag* cancel = nullptr) const;
  void Patch(const std::string& path, const Json* request, Json* answer, const Headers& extra = {},
             const CancelFlag* cancel = nullptr) const;
  void Delete(const std::string& path, Json* answer, const Headers& extra = {}, const CancelFlag* cancel = nullptr) const;

  // Streams an answer body to onData (returning false stops); for event streams.
  // Returns the status; idle limits are the caller's business through cancel.
  int Stream(const std::string& method, const std::string& path, const Headers& extra,
             const std::function<bool(const char*, size_t)>& onData, const CancelFlag* cancel,
             std::chrono::milliseconds connectTimeout = std::chrono::seconds(20)) const;

 private:
  void Request(const std::string& method, const std::string& path, const Json* request, Json* answer,
               const Headers& extra, const CancelFlag* cancel) const;
  Headers BuildHeaders(const Headers& extra) const;
};

}  // namespace pos::httpclient
