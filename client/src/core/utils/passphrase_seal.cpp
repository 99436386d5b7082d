/*
 * Turns a passphrase and a secret into a self-describing JSON object, and back. Sealing draws
 * random salt and nonce, derives the key, encrypts, and stores the authentication tag beside the
 * ciphertext. Opening checks method, round count and field sizes before the costly derivation,
 * then decrypts and lets the tag decide whether the result may be returned. No state is kept
 * between calls, and each failure detected here is raised as SealError.
 */
#include "utils/passphrase_seal.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <memory>

namespace rv {

namespace {

constexpr int kSaltBytes = 16;
constexpr int kNonceBytes = 12;
// The full GCM tag length; open refuses any other size, because a shorter tag would be a weaker
// check.
constexpr int kTagBytes = 16;
constexpr int kKeyBytes = 32;
// Binds the sealed text to its use: a sealed object made for something else does not open here.
constexpr char kAssociatedData[] = "ravelto-pos local secret key";

using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

// RAND_bytes reports success as 1 and nothing else, so any other result throws before the
// zero-filled buffer could serve as salt or nonce.
QByteArray randomBytes(int n) {
  QByteArray out(n, '\0');
  if (RAND_bytes(reinterpret_cast<unsigned char*>(out.data()), n) != 1) throw SealError("no random bytes available");
  return out;
}

// The same key comes out only for the same UTF-8 passphrase, salt and round count, which is why
// seal has to store the last two.
QByteArray deriveKey(const QString& passphrase, const QByteArray& salt, int iterations) {
  const QByteArray pass = passphrase.toUtf8();
  QByteArray key(kKeyBytes, '\0');
  if (PKCS5_PBKDF2_HMAC(pass.constData(), int(pass.size()), reinterpret_cast<const unsigned char*>(salt.constData()),
                        int(salt.size()), iterations, EVP_sha256(), kKeyBytes,
                        reinterpret_cast<unsigned char*>(key.data())) != 1)
    throw SealError("key derivation failed");
  return key;
}

const unsigned char* bytes(const QByteArray& a) { return reinterpret_cast<const unsigned char*>(a.constData()); }

// A field that is absent and one that is not a string are reported alike. Decoding stops at the
// first invalid character, where Qt's default would skip it.
QByteArray strictBase64(const QJsonObject& o, const char* name) {
  const QJsonValue v = o.value(QLatin1String(name));
  if (!v.isString()) throw SealError(std::string("sealed key is missing ") + name);
  auto decoded = QByteArray::fromBase64Encoding(v.toString().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
  if (!decoded) throw SealError(std::string("sealed key has invalid ") + name);
  return *decoded;
}

}  // namespace

// A caller that passes its own round count must keep it within kMinIterations and kMaxIterations,
// or open will refuse the object.
QJsonObject PassphraseSeal::seal(const QByteArray& secret, const QString& passphrase, int iterations) {
  const QByteArray salt = randomBytes(kSaltBytes);
  const QByteArray nonce = randomBytes(kNonceBytes);
  QByteArray key = deriveKey(passphrase, salt, iterations);
  CipherContext ctx(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
  QByteArray ciphertext(secret.size(), '\0');
  QByteArray tag(kTagBytes, '\0');
  int len = 0;
  // The order matters: the nonce length is set before the nonce, associated data (null output)
  // goes in before the secret, and the tag exists only after the final call. GCM adds no padding,
  // so the ciphertext is as long as the secret.
  const bool ok =
      ctx && EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, kNonceBytes, nullptr) == 1 &&
      EVP_EncryptInit_ex(ctx.get(), nullptr, nullptr, bytes(key), bytes(nonce)) == 1 &&
      EVP_EncryptUpdate(ctx.get(), nullptr, &len, reinterpret_cast<const unsigned char*>(kAssociatedData),
                        int(sizeof(kAssociatedData) - 1)) == 1 &&
      EVP_EncryptUpdate(ctx.get(), reinterpret_cast<unsigned char*>(ciphertext.data()), &len, bytes(secret),
                        int(secret.size())) == 1 &&
      EVP_EncryptFinal_ex(ctx.get(), reinterpret_cast<unsigned char*>(ciphertext.data()) + len, &len) == 1 &&
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, kTagBytes, tag.data()) == 1;
  // Overwritten before the result is tested, so the failure path clears the key too.
  key.fill('\0');
  if (!ok) throw SealError("encryption failed");
  return {{QStringLiteral("kdf"), QStringLiteral("pbkdf2-sha256")},
          {QStringLiteral("iterations"), iterations},
          {QStringLiteral("salt"), QString::fromLatin1(salt.toBase64())},
          {QStringLiteral("cipher"), QStringLiteral("aes-256-gcm")},
          {QStringLiteral("nonce"), QString::fromLatin1(nonce.toBase64())},
          {QStringLiteral("ciphertext"), QString::fromLatin1(ciphertext.toBase64())},
          {QStringLiteral("tag"), QString::fromLatin1(tag.toBase64())}};
}

QByteArray PassphraseSeal::open(const QJsonObject& sealed, const QString& passphrase) {
  if (sealed.value(u"kdf").toString() != u"pbkdf2-sha256" || sealed.value(u"cipher").toString() != u"aes-256-gcm")
    throw SealError("sealed key uses an unknown method");
  const QJsonValue rounds = sealed.value(u"iterations");
  const double iterations = rounds.toDouble(-1);
  // JSON numbers are doubles: 600000.5 truncates to 600000, differs from itself and is refused.
  if (!rounds.isDouble() || iterations != double(qint64(iterations)) || iterations < kMinIterations ||
      iterations > kMaxIterations)
    throw SealError("sealed key has an unacceptable iteration count");
  const QByteArray salt = strictBase64(sealed, "salt");
  const QByteArray nonce = strictBase64(sealed, "nonce");
  const QByteArray ciphertext = strictBase64(sealed, "ciphertext");
  QByteArray tag = strictBase64(sealed, "tag");
  // OpenSSL is told fixed lengths for nonce and tag, so both must match exactly; the salt carries
  // its own length and may be longer.
  if (salt.size() < kSaltBytes || nonce.size() != kNonceBytes || tag.size() != kTagBytes)
    throw SealError("sealed key has parameters of the wrong size");

  QByteArray key = deriveKey(passphrase, salt, int(iterations));
  CipherContext ctx(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
  QByteArray plain(ciphertext.size(), '\0');
  int len = 0;
  const bool set =
      ctx && EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, kNonceBytes, nullptr) == 1 &&
      EVP_DecryptInit_ex(ctx.get(), nullptr, nullptr, bytes(key), bytes(nonce)) == 1 &&
      EVP_DecryptUpdate(ctx.get(), nullptr, &len, reinterpret_cast<const unsigned char*>(kAssociatedData),
                        int(sizeof(kAssociatedData) - 1)) == 1 &&
      EVP_DecryptUpdate(ctx.get(), reinterpret_cast<unsigned char*>(plain.data()), &len, bytes(ciphertext),
                        int(ciphertext.size())) == 1 &&
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, kTagBytes, tag.data()) == 1;
  key.fill('\0');
  // A wrong passphrase does not show up here, since GCM decrypts to garbage without complaint
  // until the tag is checked.
  if (!set) throw SealError("decryption failed");
  int finalLen = 0;
  // The tag comparison happens here. The buffer already holds unverified output, so it is cleared
  // before throwing.
  if (EVP_DecryptFinal_ex(ctx.get(), reinterpret_cast<unsigned char*>(plain.data()) + len, &finalLen) != 1) {
    plain.fill('\0');
    throw SealError("wrong passphrase");
  }
  return plain;
}

}  // namespace rv
