/*
 * Builds signed release entries and serves them to the update tests. signedEntry hashes the
 * installer, lets DesktopRelease form the message for the platform and signs that with the test's
 * key. UpdateFeed then answers each request from the entries and installer bytes it holds at that
 * moment, so a test can change them between requests.
 */
#include "update_feed.h"

#include <QCryptographicHash>
#include <QJsonDocument>

#include <openssl/evp.h>

#include "services/desktop_update_service.h"

namespace rv::test {

// Nineteen bytes repeated 200 times, so 3800 bytes.
const QByteArray kUpdateInstaller = QByteArray("MZ installer bytes ").repeated(200);

SigningKeys::SigningKeys() {
  EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr);
  EVP_PKEY_keygen_init(ctx);
  EVP_PKEY_keygen(ctx, &key);
  EVP_PKEY_CTX_free(ctx);
  size_t n = 32;
  publicKey.resize(32);
  EVP_PKEY_get_raw_public_key(key, reinterpret_cast<unsigned char*>(publicKey.data()), &n);
}

SigningKeys::~SigningKeys() { EVP_PKEY_free(key); }

QByteArray SigningKeys::sign(const QByteArray& message) const {
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  // The digest stays null because Ed25519 does its own hashing, and OpenSSL signs with it through
  // the one-shot EVP_DigestSign.
  EVP_DigestSignInit(ctx, nullptr, nullptr, nullptr, key);
  QByteArray signature(64, '\0');
  size_t n = 64;
  EVP_DigestSign(ctx, reinterpret_cast<unsigned char*>(signature.data()), &n,
                 reinterpret_cast<const unsigned char*>(message.constData()), size_t(message.size()));
  EVP_MD_CTX_free(ctx);
  return signature;
}

QJsonObject signedEntry(const SigningKeys& signer, const QString& version, qint64 build, const QByteArray& installer,
                        const QString& platform) {
  DesktopRelease r;
  r.version = version;
  r.buildNumber = build;
  r.file = platform == "windows" ? QString("Ravelto-Windows-%1.%2.exe").arg(version).arg(build)
                                 : QString("Ravelto-Linux-%1.%2.AppImage").arg(version).arg(build);
  r.sha256 = QString::fromLatin1(QCryptographicHash::hash(installer, QCryptographicHash::Sha256).toHex());
  QJsonObject o{{"version", version}, {"buildNumber", build}, {"file", r.file}, {"sha256", r.sha256}};
  // Comes last because the message is formed from r, whose fields must be filled by now. The 64
  // signature bytes become 88 Base64 characters.
  o.insert("signature", QString::fromLatin1(signer.sign(r.signedMessage(platform)).toBase64()));
  return o;
}

FakeResponse UpdateFeed::answer(const FakeRequest& request) const {
  if (request.path() == "/api/desktop-updates") {
    QJsonObject feed{{"windows", windows}};
    if (!linuxEntry.isEmpty()) feed.insert("linux", linuxEntry);
    return FakeResponse::json(200, QJsonDocument(feed).toJson());
  }
  // The file name is not looked at: each path under /releases/ gets the same bytes.
  if (request.path().startsWith("/releases/")) return FakeResponse{200, installer, "application/octet-stream", 0};
  return FakeResponse::json(404, "{}");
}

}  // namespace rv::test
