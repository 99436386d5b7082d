#include "helper_client.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <csignal>

#include <functional>

#include "mobiletransport/helper_identity.h"
#include "mobiletransport/pairing_store.h"
#include "security/base64.h"

namespace pos::test {
namespace helper_client {

int ConnectFrom(const std::string& local, int port) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  // The port stays 0, so the system picks a free one; only the source address the server sees is
  // fixed.
  sockaddr_in from{};
  from.sin_family = AF_INET;
  inet_pton(AF_INET, local.c_str(), &from.sin_addr);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(static_cast<uint16_t>(port));
  inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
  // Ten seconds for each blocking call, not for the whole exchange; it keeps a silent server from
  // hanging the test.
  timeval timeout{10, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&from), sizeof from) != 0 ||
      ::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// Parses one answer with a Content-Length (all this server sends to these routes).
Reply ParseAnswer(const std::string& raw) {
  Reply r;
  size_t headEnd = raw.find("\r\n\r\n");
  // The status code occupies characters 9 to 11, as in "HTTP/1.1 200", hence at least 12. Status
  // -1 means no complete head arrived.
  if (raw.size() < 12 || headEnd == std::string::npos) {
    r.status = -1;
    return r;
  }
  r.status = std::stoi(raw.substr(9, 3));
  size_t pos = raw.find("\r\n") + 2;
  // The last header line ends at headEnd, which moves pos past it and stops the loop.
  while (pos < headEnd) {
    size_t end = raw.find("\r\n", pos);
    std::string line = raw.substr(pos, end - pos);
    size_t colon = line.find(':');
    if (colon != std::string::npos) {
      std::string value = line.substr(colon + 1);
      while (!value.empty() && value.front() == ' ') value.erase(0, 1);
      r.headers.emplace(line.substr(0, colon), value);
    }
    pos = end + 2;
  }
  r.body = raw.substr(headEnd + 4);
  return r;
}

}  // namespace helper_client

namespace helper_client {

struct Check {
  // Points at the caller's function, which must outlive the handshake.
  const std::function<HelperClient::Refusal(const std::string&)>* accept;
  HelperClient::Refusal refusal = HelperClient::Refusal::kNone;
};

// Replaces the chain check of a public CA (the certificate is self-signed) with the
// fingerprint or pin check; a mismatch fails the handshake.
int VerifyPresented(X509_STORE_CTX* store, void* arg) {
  auto* check = static_cast<Check*>(arg);
  X509* peer = X509_STORE_CTX_get0_cert(store);
  std::string der;
  // The first call only measures; the second writes and advances its pointer, so it gets a copy.
  int n = peer ? i2d_X509(peer, nullptr) : 0;
  if (n > 0) {
    der.resize(static_cast<size_t>(n));
    auto* p = reinterpret_cast<unsigned char*>(der.data());
    i2d_X509(peer, &p);
  }
  check->refusal = (*check->accept)(der);
  return check->refusal == HelperClient::Refusal::kNone ? 1 : 0;
}

}  // namespace helper_client

HelperClient::Outcome HelperClient::Exchange(const std::string& request,
                                             const std::function<Refusal(const std::string&)>& accept) {
  Outcome out;
  // A listener that refuses a body may close before all of it is written.
  ::signal(SIGPIPE, SIG_IGN);
  int fd = helper_client::ConnectFrom(local_, port_);
  if (fd < 0) {
    out.refusal = Refusal::kConnectFailed;
    return out;
  }
  helper_client::Check check{&accept};
  SSL_CTX* ctx = SSL_CTX_new(TLS_client_method());
  SSL_CTX_set_min_proto_version(ctx, TLS1_2_VERSION);
  // Without SSL_VERIFY_PEER a client carries on even when the callback returns 0.
  SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER, nullptr);
  SSL_CTX_set_cert_verify_callback(ctx, helper_client::VerifyPresented, &check);
  SSL* ssl = SSL_new(ctx);
  SSL_set_fd(ssl, fd);
  if (SSL_connect(ssl) != 1) {
    // A refusal recorded by the callback gives the exact cause; other handshake failures count as
    // a failed connection.
    out.refusal = check.refusal != Refusal::kNone ? check.refusal : Refusal::kConnectFailed;
  } else {
    std::string raw;
    size_t sent = 0;
    while (sent < request.size()) {
      int n = SSL_write(ssl, request.data() + sent, static_cast<int>(request.size() - sent));
      // A failed write only ends the sending: the server may have answered before it closed, so
      // reading still follows.
      if (n <= 0) break;
      sent += static_cast<size_t>(n);
    }
    char buf[16384];
    for (;;) {
      // Reads until the server closes, which the request's "Connection: close" asks for, or until
      // an error or timeout.
      int n = SSL_read(ssl, buf, sizeof buf);
      if (n <= 0) break;
      raw.append(buf, static_cast<size_t>(n));
    }
    out.reply = helper_client::ParseAnswer(raw);
    SSL_shutdown(ssl);
  }
  SSL_free(ssl);
  SSL_CTX_free(ctx);
  ::close(fd);
  // OpenSSL's error queue belongs to the thread, and leftovers could confuse a later call's
  // SSL_get_error.
  ERR_clear_error();
  return out;
}

static std::string Request(const std::string& path, const std::string& body, const std::string& token) {
  std::string r =
      "POST " + path + " HTTP/1.1\r\nHost: helper\r\nContent-Type: application/json\r\nConnection: close\r\n";
  if (!token.empty()) r += "Authorization: Bearer " + token + "\r\n";
  r += "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
  return r;
}

HelperClient::Outcome HelperClient::Pair(const std::string& typedCode, const std::string& requestId) {
  // The start of the code is the expected fingerprint, so the code itself goes only to a server
  // whose certificate matches it.
  const std::string expected = mobiletransport::NormalizeCode(typedCode).substr(0, 12);
  Json body = {{"code", typedCode}, {"requestId", requestId}};
  Outcome out = Exchange(Request("/v1/mobile-helper/pair", body.dump(), ""), [&](const std::string& der) {
    return mobiletransport::Fingerprint(der) == expected ? Refusal::kNone : Refusal::kFingerprintMismatch;
  });
  // Any other result leaves the earlier bundle and pin in place.
  if (out.refusal == Refusal::kNone && out.reply.status == 200) {
    bundle_ = out.reply.json()["data"];
    auto der = security::Base64Decode((*bundle_)["serverCertificate"].get<std::string>(), security::B64::StdPadded);
    if (der) pinned_ = *der;
  }
  return out;
}

HelperClient::Outcome HelperClient::Post(const std::string& path, const std::string& body, const std::string& token) {
  return Exchange(Request(path, body, token), [&](const std::string& der) {
    // Compares the whole certificate byte for byte, so a reissued one with the same key is refused
    // too.
    return pinned_ && *pinned_ == der ? Refusal::kNone : Refusal::kCertificateNotPinned;
  });
}

}  // namespace pos::test
