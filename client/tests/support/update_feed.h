#pragma once
// A desktop update feed on loopback for the tests of the update service and of
// the views over it: an Ed25519 key pair made in the test signs the releases
// the feed publishes, and the feed serves their installer.
#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include "fake_http_server.h"

typedef struct evp_pkey_st EVP_PKEY;

namespace rv::test {

// An Ed25519 key pair; `publicKey` is the raw 32-byte public key.
struct SigningKeys {
  QByteArray publicKey;
  EVP_PKEY* key = nullptr;
  SigningKeys();
  ~SigningKeys();
  SigningKeys(const SigningKeys&) = delete;
  SigningKeys& operator=(const SigningKeys&) = delete;
  QByteArray sign(const QByteArray& message) const;
};

// The installer the feed serves unless a test gives another.
extern const QByteArray kUpdateInstaller;

// The feed's entry of `platform` ("windows" or "linux") for a release of `installer`, signed by `signer`.
QJsonObject signedEntry(const SigningKeys& signer, const QString& version = "1.5.0", qint64 build = 8,
                        const QByteArray& installer = kUpdateInstaller, const QString& platform = "windows");

// Answers /api/desktop-updates with `windows` (and `linuxEntry` as "linux" once
// set) and /releases/... with `installer`.
struct UpdateFeed {
  UpdateFeed() = default;
  // A feed whose `publish` signs with `signer`.
  explicit UpdateFeed(const SigningKeys& signer) : signer_(&signer) {}
  // Makes a signed release of the served installer the feed's entry.
  void publish(const QString& version, qint64 build) { windows = signedEntry(*signer_, version, build, installer); }
  // The same as the Linux entry, the one the product reads on this system.
  void publishForLinux(const QString& version, qint64 build) {
    linuxEntry = signedEntry(*signer_, version, build, installer, "linux");
  }

  QJsonObject windows;
  QJsonObject linuxEntry;
  QByteArray installer = kUpdateInstaller;
  FakeHttpServer server{[this](const FakeRequest& r) { return answer(r); }};

 private:
  FakeResponse answer(const FakeRequest& request) const;
  const SigningKeys* signer_ = nullptr;
};

}  // namespace rv::test
