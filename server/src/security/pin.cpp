/*
 * Checks PINs against two stored formats, a PBKDF2-SHA256 verifier and a bcrypt hash. Both
 * comparisons hash the entered PIN again with the stored salt and cost, then compare the results
 * in constant time. They return normally on a match and throw otherwise, so a caller must not
 * ignore the exception.
 */
#include "security/pin.h"

#include <crypt.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <cstring>

#include "security/base64.h"
#include "util/errors.h"
#include "util/strings.h"

namespace pos::security {

bool validPIN(std::string_view pin) {
  if (pin.size() < 4 || pin.size() > 6) return false;
  for (char c : pin)
    if (c < '0' || c > '9') return false;
  return true;
}

// The ranges bound the work and memory one stored text can demand: 100000 iterations pass, 5000
// throw.
PortableVerifier parsePortablePINVerifier(std::string_view text) {
  auto parts = Split(text, '$');
  if (parts.size() != 4 || parts[0] != "pbkdf2_sha256") throw Error("invalid PIN verifier format");
  auto it = ParseInt64(parts[1]);
  if (!it || *it < 10000 || *it > 1000000) throw Error("invalid PIN verifier iterations");
  auto salt = Base64Decode(parts[2], B64::StdPadded);
  if (!salt || salt->size() < 8 || salt->size() > 64) throw Error("invalid PIN verifier salt");
  auto digest = Base64Decode(parts[3], B64::StdPadded);
  if (!digest || digest->size() < 16 || digest->size() > 64) throw Error("invalid PIN verifier digest");
  return {static_cast<int>(*it), *salt, *digest};
}

bool IsPortablePINVerifier(std::string_view text) {
  try {
    parsePortablePINVerifier(text);
    return true;
  } catch (const Error&) {
    return false;
  }
}

bool ConstantTimeEquals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  return CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

// A malformed verifier and a PIN that is not 4 to 6 digits give the same message; only a
// well-formed pair can end in "PIN does not match".
void ComparePortablePIN(std::string_view verifier, std::string_view pin) {
  PortableVerifier v;
  try {
    v = parsePortablePINVerifier(verifier);
  } catch (const Error&) {
    throw Error("invalid PIN verifier");
  }
  if (!validPIN(pin)) throw Error("invalid PIN verifier");
  // The derived length follows the stored digest, so digests of 16 to 64 bytes are compared whole.
  std::string out(v.digest.size(), '\0');
  if (PKCS5_PBKDF2_HMAC(pin.data(), static_cast<int>(pin.size()),
                        reinterpret_cast<const unsigned char*>(v.salt.data()), static_cast<int>(v.salt.size()),
                        v.iterations, EVP_sha256(), static_cast<int>(out.size()),
                        reinterpret_cast<unsigned char*>(out.data())) != 1)
    throw Error("invalid PIN verifier");
  if (!ConstantTimeEquals(out, v.digest)) throw Error("PIN does not match");
}

bool IsBcryptHash(std::string_view text) { return text.size() >= 2 && text.substr(0, 2) == "$2"; }

std::string HashPIN(std::string_view pin) {
  char salt[CRYPT_GENSALT_OUTPUT_SIZE];
  // With null for the random bytes, the library draws the salt from the system's random source.
  if (!crypt_gensalt_rn("$2b$", 10, nullptr, 0, salt, sizeof salt)) throw Error("hash pin: cannot make salt");
  crypt_data data;
  std::memset(&data, 0, sizeof data);
  std::string p(pin);
  const char* h = crypt_rn(p.c_str(), salt, &data, sizeof data);
  if (!h || h[0] == '*') throw Error("hash pin: bcrypt failed");
  // h points into data, so the text is copied into the returned string before data goes away.
  return h;
}

void ComparePIN(std::string_view hash, std::string_view pin) {
  crypt_data data;
  std::memset(&data, 0, sizeof data);
  std::string p(pin), hs(hash);
  // The stored hash doubles as the setting: variant, cost and salt are read from its start, so a
  // hash made with another cost still verifies.
  const char* h = crypt_rn(p.c_str(), hs.c_str(), &data, sizeof data);
  // Failure shows as null or as text starting with '*', and both are ruled out before the
  // comparison.
  if (!h || h[0] == '*' || !ConstantTimeEquals(h, hs))
    throw Error("crypto/bcrypt: hashedPassword is not the hash of the given password");
}

}  // namespace pos::security
