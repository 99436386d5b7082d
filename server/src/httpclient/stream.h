#pragma once
// An answer whose body is read as it arrives, for long-lived event streams from the
// shop's cloud account. Open sends a GET and returns once the status line and the
// headers are in, so the caller can look at them before it answers anyone; Read then
// hands the body over piece by piece, on the caller's thread.
//
// Only the headers the caller passes are sent (no stored credential is added), and,
// as for every cloud call, only to an https address or to this machine.
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "httpclient/client.h"

namespace pos::httpclient {

class StreamingResponse {
 public:
  // Throws Error when the address is refused, the request cannot be sent, or no
  // answer headers arrived within headerTimeout (connecting included). There is no
  // limit on how long the body may last.
  static std::unique_ptr<StreamingResponse> Open(const std::string& url, const Headers& headers,
                                                 std::chrono::milliseconds headerTimeout);
  ~StreamingResponse();  // closes the connection
  StreamingResponse(const StreamingResponse&) = delete;
  StreamingResponse& operator=(const StreamingResponse&) = delete;

  int Status() const;
  // The answer header's value ("" when absent); names compare without regard to case.
  std::string Header(std::string_view name) const;

  // Waits for body bytes and copies up to max of them into buf. Returns 0 when the
  // body has ended or broke off (Ended() is then true), or when stillWanted, asked
  // every checkEvery while nothing arrives, answers false.
  size_t Read(char* buf, size_t max, const std::function<bool()>& stillWanted = {},
              std::chrono::milliseconds checkEvery = std::chrono::milliseconds(250));
  bool Ended() const;
  // Why the body broke off; empty for a clean end and while it runs.
  const std::string& Failure() const;

 private:
  struct Impl;
  explicit StreamingResponse(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace pos::httpclient
