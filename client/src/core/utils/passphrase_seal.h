#pragma once
// Seals a small secret under a passphrase the person chooses: PBKDF2-SHA256
// stretches the passphrase (600,000 rounds by default, a fresh 16-byte salt)
// into an AES-256-GCM key, which encrypts the secret under a fresh 12-byte
// nonce. The sealed form is a JSON object that names every parameter, so a
// later reader can open it while the default rounds grow.
#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include <stdexcept>

namespace rv {

class SealError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct PassphraseSeal {
  static constexpr int kDefaultIterations = 600000;
  // Rounds a sealed object may ask for when opened: fewer is too weak to accept,
  // more would let a crafted file keep the till busy for minutes.
  static constexpr int kMinIterations = 600000;
  static constexpr int kMaxIterations = 10000000;

  // {"kdf":"pbkdf2-sha256","iterations":N,"salt":b64,"cipher":"aes-256-gcm","nonce":b64,"ciphertext":b64,"tag":b64}
  static QJsonObject seal(const QByteArray& secret, const QString& passphrase, int iterations = kDefaultIterations);
  // The secret; raises SealError("wrong passphrase") when the passphrase does not
  // open it (or the object was altered), SealError with the fault for a malformed object.
  static QByteArray open(const QJsonObject& sealed, const QString& passphrase);
};

}  // namespace rv
