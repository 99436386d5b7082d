/*
 * Opening runs in a fixed order: bind the port, load the certificate, hand it to the TLS server,
 * then derive the fingerprint and the pairing store from it. The result is complete but idle;
 * Start supplies the handler and the serving thread, and Close, which the destructor also runs,
 * stops the server and joins that thread. Device bundles combine the LAN addresses found at the
 * time of the call with the port and certificate fixed at opening.
 */
#include "mobiletransport/helper_listener.h"

#include "security/base64.h"
#include "util/errors.h"
#include "util/log.h"
#include "util/strings.h"

namespace pos::mobiletransport {

std::shared_ptr<HelperListener> HelperListener::Open(const std::string& dataDir, const std::string& portText,
                                                     const TimeSource& clock) {
  const std::string text = portText.empty() ? kDefaultHelperPort : portText;
  auto port = ParseInt64(text);
  // 0 passes the range check and leaves the choice to the system, which is why port_ is taken from
  // what Bind returns and not from this number.
  if (!port || *port < 0 || *port > 65535) Fail("invalid mobile helper port");

  std::shared_ptr<HelperListener> listener(new HelperListener());
  api::http::ServerOptions options;
  options.headLimit = 4096;
  options.bodyLimit = kHelperBodyLimit;
  options.maxWorkers = 32;
  options.networkThreads = 1;
  // Phones and caller-ID adapters of one shop: a few connections. The cap keeps this
  // listener's share of the process's open files small (the main listener's room counts on it).
  options.maxConnections = 64;
  // The handler arrives with Start(); until then nothing is accepted.
  HelperListener* self = listener.get();
  // The raw pointer is deliberate in effect: a shared_ptr held here would make listener and server
  // own each other and neither would be freed.
  listener->server_ = std::make_unique<api::http::HttpServer>(
      [self](const httplib::Request& req, httplib::Response& res) { self->handler_(req, res); }, options);
  listener->port_ = listener->server_->Bind("0.0.0.0", static_cast<int>(*port));
  // A failure from here on closes the socket with the server.
  listener->identity_ = LoadCertificate(dataDir, LocalIPs(), clock);
  listener->server_->UseTlsIdentity(listener->identity_.CertificatePem, listener->identity_.PrivateKeyPem);
  // The key stays inside the TLS settings only.
  listener->identity_.PrivateKeyPem.clear();
  listener->fingerprint_ = Fingerprint(listener->identity_.CertificateDer);
  listener->pairings_ = std::make_unique<PairingStore>(clock, listener->fingerprint_);
  return listener;
}

HelperListener::~HelperListener() { Close(); }

Connection BuildConnection(const std::vector<std::string>& lanAddresses, int port, const std::string& certificateDer,
                           const std::string& adapterID, const std::string& token, bool whatsAppEnabled) {
  Connection c;
  const std::string suffix = ":" + std::to_string(port);
  for (const auto& a : lanAddresses) c.Addresses.push_back({a, "https://" + a + suffix});
  // Appended even when the LAN list is empty, so front() below has an element; the endpoints then
  // use the emulator origin.
  c.Addresses.push_back({kEmulatorLabel, std::string("https://") + kEmulatorHost + suffix});
  const std::string& origin = c.Addresses.front().Origin;
  c.Endpoint = origin + "/v1/caller-id/events";
  if (whatsAppEnabled) c.WhatsAppEndpoint = origin + "/v1/mobile-helper/whatsapp/events";
  c.AdapterID = adapterID;
  c.Token = token;
  c.ServerCertificate = security::Base64Encode(certificateDer, security::B64::StdPadded);
  return c;
}

Connection HelperListener::ConnectionFor(const std::string& adapterID, const std::string& token,
                                         bool whatsAppEnabled) const {
  return BuildConnection(LocalIPs(), port_, identity_.CertificateDer, adapterID, token, whatsAppEnabled);
}

void HelperListener::Start(api::http::HttpServer::Handler handler) {
  // Stored before the thread exists, so the first request finds it. Call Start once: assigning
  // over a joinable std::thread terminates the process.
  handler_ = std::move(handler);
  serving_ = std::thread([this] {
    if (!server_->Serve()) logx::Line("Mobile helper listener stopped: listener failed");
  });
}

void HelperListener::Close() {
  // Both members are tested because Open may have thrown early or Start may not have run. Stop
  // comes first, since the join waits for Serve to return.
  std::call_once(closed_, [this] {
    if (server_) server_->Stop();
    if (serving_.joinable()) serving_.join();
  });
}

}  // namespace pos::mobiletransport
