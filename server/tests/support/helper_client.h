#pragma once
// A phone-like client of the helper listener. It never sends a byte to a server it has not
// checked: before a pairing claim, the certificate the listener presents must carry the
// fingerprint that begins the pairing code; after pairing, every connection must present
// exactly the certificate of the bundle (pinned). It can speak from a chosen loopback
// address (127.0.0.2, ...), so limits per client address can be tested.
#include <functional>
#include <optional>
#include <string>

#include "test_server.h"

namespace pos::test {

class HelperClient {
 public:
  HelperClient(int port, std::string localAddress = "127.0.0.1") : port_(port), local_(std::move(localAddress)) {}

  // What came of a request that the client refused to send.
  enum class Refusal { kNone, kFingerprintMismatch, kCertificateNotPinned, kConnectFailed };
  struct Outcome {
    Refusal refusal = Refusal::kNone;
    Reply reply;
  };

  // Claims a code as typed; on success pins the bundle's certificate.
  Outcome Pair(const std::string& typedCode, const std::string& requestId);
  // A request to a pinned listener (Pair first, or Pin).
  Outcome Post(const std::string& path, const std::string& body, const std::string& token = {});
  void Pin(std::string certificateDer) { pinned_ = std::move(certificateDer); }
  const std::optional<Json>& bundle() const { return bundle_; }

 private:
  // Connects and shakes hands; the handshake itself fails unless accept agrees to the
  // presented certificate (DER), so nothing is sent to a server that was not checked.
  Outcome Exchange(const std::string& request, const std::function<Refusal(const std::string& der)>& accept);
  int port_;
  std::string local_;
  std::optional<std::string> pinned_;
  std::optional<Json> bundle_;
};

}  // namespace pos::test
