/*
 * Encrypts and decrypts stored secrets with AES-256-GCM. The key is the SHA-256 of an environment
 * variable or, without one, of a seed kept in data/local_secret.key under the working directory.
 * The environment is read on each call, the seed file once per process. A stored value is the
 * prefix followed by unpadded Base64 of nonce, ciphertext and tag, and it can be read back only
 * while the key material stays the same.
 */
#include "security/secrets.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <openssl/sha.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <iterator>

#include "security/base64.h"
#include "util/errors.h"
#include "util/ids.h"

namespace pos::security {
namespace secrets {

constexpr std::string_view kPrefix = "enc:v1:";
constexpr size_t kNonce = 12;
constexpr size_t kTag = 16;

// Outcome of the one load: either seed or error is filled, and later callers get the same answer.
struct Seed {
  std::once_flag once;
  std::string seed;
  std::string error;
};
Seed& TheSeed() {
  static Seed s;
  return s;
}

// Frees the context on every path, including the throws. p may be null, which users check first
// and the free function accepts.
struct CipherCtx {
  EVP_CIPHER_CTX* p = EVP_CIPHER_CTX_new();
  ~CipherCtx() { EVP_CIPHER_CTX_free(p); }
};

// 32 bytes are 256 bits, which take 43 characters at six bits each. A trailing newline makes 44
// and is refused.
bool ValidSeedText(const std::string& s) {
  if (s.size() != 43) return false;
  auto raw = Base64Decode(s, B64::StdRaw);
  return raw && raw->size() == 32;
}

}  // namespace secrets

// The prefix alone does not count as encrypted; at least one character must follow it.
bool IsEncryptedSecret(std::string_view text) {
  return text.size() > secrets::kPrefix.size() && text.substr(0, secrets::kPrefix.size()) == secrets::kPrefix;
}

// Returns an existing key text unchanged and creates one when the file is absent or empty. The
// path hangs on the working directory, so a server started from another folder uses another key.
std::string loadOrCreateLocalSecretSeed() {
  std::error_code ec;
  auto cwd = std::filesystem::current_path(ec);
  if (ec) throw Error("get working directory: " + ec.message());
  auto dir = cwd / "data";
  if (!std::filesystem::exists(dir, ec)) {
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST)
      throw Error(std::string("create data directory: ") + std::strerror(errno));
  }
  auto file = dir / "local_secret.key";
  if (std::filesystem::exists(file, ec)) {
    std::ifstream in(file, std::ios::binary);
    if (!in) throw Error("read local secret key " + file.string() + ": " + std::strerror(errno));
    std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Never replace a key file we could not read: that would orphan every secret.
    if (in.bad() || std::filesystem::is_directory(file, ec))
      throw Error("read local secret key " + file.string() + ": unreadable");
    // An empty file holds no key to lose and falls through to a new seed. A malformed one throws
    // instead, since a new seed would leave the stored secrets unreadable.
    if (!content.empty()) {
      if (!secrets::ValidSeedText(content))
        throw Error("local secret key " + file.string() +
                    " is malformed (expected 43 characters of Base64 for 32 bytes); restore the original file "
                    "or set POS_LOCAL_SECRET_KEY");
      return content;
    }
  }
  std::string seed;
  try {
    auto bytes = RandomBytes(32);
    seed = Base64Encode(std::string(bytes.begin(), bytes.end()), B64::StdRaw);
  } catch (const std::exception& e) {
    throw Error(Wrap("generate local secret seed", e));
  }
  // The mode given here counts only when the file is created, so the fchmod below also makes an
  // empty file that was already there owner-only.
  int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (fd < 0) throw Error(std::string("write local secret seed: ") + std::strerror(errno));
  ::fchmod(fd, 0600);
  ssize_t n = ::write(fd, seed.data(), seed.size());
  int err = errno;
  // The seed is handed out only once it is on disk; otherwise a power cut could lose the key of
  // secrets already encrypted with it.
  bool synced = ::fsync(fd) == 0;
  ::close(fd);
  if (n != static_cast<ssize_t>(seed.size()) || !synced)
    throw Error(std::string("write local secret seed: ") + std::strerror(err));
  return seed;
}

std::string mustLoadLocalSecretSeed() {
  secrets::Seed& s = secrets::TheSeed();
  // An exception leaving call_once would let the next caller run the load again. Caught and kept
  // as text, the failure stands until the process restarts.
  std::call_once(s.once, [&] {
    try {
      s.seed = loadOrCreateLocalSecretSeed();
    } catch (const std::exception& e) {
      s.error = e.what();
    }
  });
  if (!s.error.empty()) throw Error(s.error);
  return s.seed;
}

// Loads or creates the key file ahead of the first secret, even when the environment variable is
// set.
void EnsureLocalSecretSeed() { mustLoadLocalSecretSeed(); }

// A non-empty variable wins, and the file is then not touched. The seed's 43 characters are hashed
// as they are, not decoded first; hashing gives the 32 bytes AES-256 needs from material of
// whatever length.
std::string deriveMachineKey() {
  const char* env = std::getenv("POS_LOCAL_SECRET_KEY");
  std::string material = (env && *env) ? std::string(env) : mustLoadLocalSecretSeed();
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(material.data()), material.size(), digest);
  return std::string(reinterpret_cast<char*>(digest), sizeof digest);
}

// A value that already carries the prefix comes back unchanged, so encrypting twice does not wrap
// twice. Five bytes of plain text become 12 + 5 + 16 = 33 bytes, 44 characters of Base64 and 51
// with the prefix.
std::string EncryptSecret(std::string_view plain) {
  if (plain.empty()) return {};
  if (IsEncryptedSecret(plain)) return std::string(plain);
  std::string key = deriveMachineKey();
  secrets::CipherCtx ctx;
  if (!ctx.p || EVP_EncryptInit_ex(ctx.p, EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1)
    throw Error("create cipher: openssl failure");
  // The nonce length has to be set after the cipher is chosen and before key and nonce are given.
  if (EVP_CIPHER_CTX_ctrl(ctx.p, EVP_CTRL_GCM_SET_IVLEN, secrets::kNonce, nullptr) != 1)
    throw Error("create gcm: openssl failure");
  std::vector<unsigned char> nonce;
  try {
    // Fresh for each call: GCM loses its protection when a nonce repeats under one key. The same
    // secret therefore encrypts to a different text each time.
    nonce = RandomBytes(secrets::kNonce);
  } catch (const std::exception& e) {
    throw Error(Wrap("generate nonce", e));
  }
  if (EVP_EncryptInit_ex(ctx.p, nullptr, nullptr, reinterpret_cast<const unsigned char*>(key.data()), nonce.data()) != 1)
    throw Error("create gcm: openssl failure");
  std::string out(reinterpret_cast<char*>(nonce.data()), secrets::kNonce);
  out.resize(secrets::kNonce + plain.size() + secrets::kTag);
  int len = 0;
  auto* dst = reinterpret_cast<unsigned char*>(out.data()) + secrets::kNonce;
  if (EVP_EncryptUpdate(ctx.p, dst, &len, reinterpret_cast<const unsigned char*>(plain.data()),
                        static_cast<int>(plain.size())) != 1)
    throw Error("encrypt secret: openssl failure");
  int fin = 0;
  // Adds no bytes in GCM, but the tag can be fetched only after it.
  if (EVP_EncryptFinal_ex(ctx.p, dst + len, &fin) != 1) throw Error("encrypt secret: openssl failure");
  if (EVP_CIPHER_CTX_ctrl(ctx.p, EVP_CTRL_GCM_GET_TAG, secrets::kTag, dst + len + fin) != 1)
    throw Error("encrypt secret: openssl failure");
  out.resize(secrets::kNonce + len + fin + secrets::kTag);
  return std::string(secrets::kPrefix) + Base64Encode(out, B64::StdRaw);
}

// Text without the prefix is returned as it is, so values stored in plain form stay readable.
std::string DecryptSecret(std::string_view stored) {
  if (stored.empty()) return {};
  if (!IsEncryptedSecret(stored)) return std::string(stored);
  auto raw = Base64Decode(stored.substr(secrets::kPrefix.size()), B64::StdRaw);
  if (!raw) throw Error("decode secret: illegal base64 data");
  std::string key = deriveMachineKey();
  secrets::CipherCtx ctx;
  if (!ctx.p || EVP_DecryptInit_ex(ctx.p, EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1)
    throw Error("create cipher: openssl failure");
  if (EVP_CIPHER_CTX_ctrl(ctx.p, EVP_CTRL_GCM_SET_IVLEN, secrets::kNonce, nullptr) != 1)
    throw Error("create gcm: openssl failure");
  if (raw->size() < secrets::kNonce) throw Error("ciphertext too short");
  // At least 28 bytes are needed, or the unsigned subtraction for ctLen below would wrap around.
  if (raw->size() < secrets::kNonce + secrets::kTag) throw Error("decrypt secret: message authentication failed");
  const auto* bytes = reinterpret_cast<const unsigned char*>(raw->data());
  if (EVP_DecryptInit_ex(ctx.p, nullptr, nullptr, reinterpret_cast<const unsigned char*>(key.data()), bytes) != 1)
    throw Error("create gcm: openssl failure");
  size_t ctLen = raw->size() - secrets::kNonce - secrets::kTag;
  std::string plain(ctLen, '\0');
  int len = 0;
  if (EVP_DecryptUpdate(ctx.p, reinterpret_cast<unsigned char*>(plain.data()), &len, bytes + secrets::kNonce,
                        static_cast<int>(ctLen)) != 1)
    throw Error("decrypt secret: message authentication failed");
  std::string tag(raw->data() + secrets::kNonce + ctLen, secrets::kTag);
  if (EVP_CIPHER_CTX_ctrl(ctx.p, EVP_CTRL_GCM_SET_TAG, secrets::kTag, tag.data()) != 1)
    throw Error("decrypt secret: message authentication failed");
  int fin = 0;
  // The tag is checked only here; until then plain holds unverified bytes. A wrong key or an
  // altered value ends in this throw, and nothing decrypted is returned.
  if (EVP_DecryptFinal_ex(ctx.p, reinterpret_cast<unsigned char*>(plain.data()) + len, &fin) != 1)
    throw Error("decrypt secret: message authentication failed");
  plain.resize(len + fin);
  return plain;
}

}  // namespace pos::security
