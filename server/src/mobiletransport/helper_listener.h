#pragma once
// The helper listener: a second HTTPS listener, beside the main API, for the helper
// phone app and caller-ID adapters on the shop's network. It presents the server's own
// self-signed identity (see helper_identity.h) with TLS 1.2 or later, runs on the same
// event-driven HTTP server as the main API (the same framing, deadlines and worker pool,
// with its own smaller limits: 4096 bytes of head, 24576 bytes of body), and holds the
// pairing codes of the phones.
//
// One per process, opened at start-up; its certificate, port and fingerprint never
// change afterwards, so readers need no lock.
#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "api/http/server.h"
#include "mobiletransport/connection.h"
#include "mobiletransport/helper_identity.h"
#include "mobiletransport/pairing_store.h"
#include "util/clock.h"

namespace pos::mobiletransport {

inline constexpr const char* kDefaultHelperPort = "3172";
inline constexpr size_t kHelperBodyLimit = 24576;
inline constexpr const char* kEmulatorLabel = "Android emulator on this computer";
inline constexpr const char* kEmulatorHost = "10.0.2.2";

class HelperListener {
 public:
  // Listens on every interface at the port ("" means 3172, 0 lets the system choose) and
  // loads or creates the identity in dataDir. Throws "invalid mobile helper port", the
  // listen error, or the identity's error; nothing stays open after a failure.
  static std::shared_ptr<HelperListener> Open(const std::string& dataDir, const std::string& portText,
                                              const TimeSource& clock);
  ~HelperListener();
  HelperListener(const HelperListener&) = delete;

  int port() const { return port_; }
  const std::string& fingerprint() const { return fingerprint_; }
  const std::string& certificateDer() const { return identity_.CertificateDer; }
  PairingStore& pairings() { return *pairings_; }

  // A device's connection bundle for a source: every LAN address of this machine, then the
  // emulator address; the endpoints on the first of them.
  Connection ConnectionFor(const std::string& adapterID, const std::string& token, bool whatsAppEnabled) const;

  // Serves on a thread of its own until Close(); a failure is logged.
  void Start(api::http::HttpServer::Handler handler);
  // Stops serving and waits for the thread; the second and later calls do nothing.
  void Close();

 private:
  HelperListener() = default;
  std::unique_ptr<api::http::HttpServer> server_;
  api::http::HttpServer::Handler handler_;
  HelperIdentity identity_;
  std::string fingerprint_;
  int port_ = 0;
  std::unique_ptr<PairingStore> pairings_;
  std::thread serving_;
  std::once_flag closed_;
};

// The bundle for a given list of LAN addresses (exposed for tests).
Connection BuildConnection(const std::vector<std::string>& lanAddresses, int port, const std::string& certificateDer,
                           const std::string& adapterID, const std::string& token, bool whatsAppEnabled);

}  // namespace pos::mobiletransport
