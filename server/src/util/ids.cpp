/*
 * Draws random bytes from OpenSSL and formats sixteen of them as a UUID.
 */
#include "util/ids.h"

#include <openssl/rand.h>

#include "util/errors.h"

namespace pos {

std::vector<unsigned char> RandomBytes(std::size_t n) {
  std::vector<unsigned char> out(n);
  if (n && RAND_bytes(out.data(), static_cast<int>(n)) != 1) throw Error("secure random source failed");
  return out;
}

std::string NewUUID() {
  auto b = RandomBytes(16);
  // Keeps the low four bits and sets the version: 0xAB becomes 0x4B.
  b[6] = static_cast<unsigned char>((b[6] & 0x0f) | 0x40);
  // The top two bits become 10, the variant: 0xFF becomes 0xBF.
  b[8] = static_cast<unsigned char>((b[8] & 0x3f) | 0x80);
  static const char* hex = "0123456789abcdef";
  std::string s;
  s.reserve(36);
  for (int i = 0; i < 16; ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) s.push_back('-');
    s.push_back(hex[b[i] >> 4]);
    s.push_back(hex[b[i] & 15]);
  }
  return s;
}

}  // namespace pos
