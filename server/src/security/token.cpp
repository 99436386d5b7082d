/*
 * Makes random tokens, hashes token text and takes the token out of a Bearer header. The functions
 * share no state; a token's hash covers its full text, prefix and underscore included.
 */
#include "security/token.h"

#include <openssl/sha.h>

#include "security/base64.h"
#include "util/errors.h"
#include "util/ids.h"
#include "util/strings.h"

namespace pos::security {

std::string GenerateToken(std::string_view prefix) {
  std::vector<unsigned char> b;
  try {
    b = RandomBytes(32);
  } catch (const std::exception& e) {
    throw Error(Wrap("generate token", e));
  }
  std::string enc = Base64Encode(std::string(b.begin(), b.end()), B64::UrlRaw);
  if (prefix.empty()) return enc;
  return std::string(prefix) + "_" + enc;
}

std::string Sha256Hex(std::string_view bytes) {
  unsigned char d[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), d);
  return HexEncode(d, sizeof d);
}

std::string HashToken(std::string_view token) { return Sha256Hex(token); }

// The first blank after trimming ends the scheme word, so "Bearer" alone gives "", and "bearer"
// followed by two blanks and "abc" still gives "abc".
std::string NormalizeBearerToken(std::string_view header) {
  std::string_view v = TrimView(header);
  size_t sp = v.find(' ');
  if (sp == std::string_view::npos) return {};
  if (!IEquals(v.substr(0, sp), "Bearer")) return {};
  return Trim(v.substr(sp + 1));
}

}  // namespace pos::security
