/*
 * Converts bytes to and from Base64 with the standard or the URL alphabet, padded or not. Encoding
 * turns three bytes into four characters; decoding collects six bits per character and emits a
 * byte as soon as eight are there. Text the encoder would not produce in the given form decodes to
 * nullopt.
 */
#include "security/base64.h"

namespace pos::security {
namespace base64 {
const char* kStd = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
const char* kUrl = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
bool Url(B64 f) { return f == B64::UrlPadded || f == B64::UrlRaw; }
bool Padded(B64 f) { return f == B64::StdPadded || f == B64::UrlPadded; }
}  // namespace base64

std::string Base64Encode(std::string_view in, B64 form) {
  const char* a = base64::Url(form) ? base64::kUrl : base64::kStd;
  std::string out;
  out.reserve((in.size() + 2) / 3 * 4);
  size_t i = 0;
  for (; i + 3 <= in.size(); i += 3) {
    unsigned v = (unsigned char)in[i] << 16 | (unsigned char)in[i + 1] << 8 | (unsigned char)in[i + 2];
    out += a[v >> 18 & 63];
    out += a[v >> 12 & 63];
    out += a[v >> 6 & 63];
    out += a[v & 63];
  }
  size_t rest = in.size() - i;
  if (rest) {
    // The missing low bits are zero: the single byte "M" becomes "TQ==", or "TQ" in a raw form.
    unsigned v = (unsigned char)in[i] << 16 | (rest == 2 ? (unsigned char)in[i + 1] << 8 : 0);
    out += a[v >> 18 & 63];
    out += a[v >> 12 & 63];
    if (rest == 2) out += a[v >> 6 & 63];
    if (base64::Padded(form)) out.append(rest == 1 ? "==" : "=");
  }
  return out;
}

std::optional<std::string> Base64Decode(std::string_view in, B64 form) {
  const char* a = base64::Url(form) ? base64::kUrl : base64::kStd;
  int map[256];
  for (int& m : map) m = -1;
  for (int k = 0; k < 64; ++k) map[(unsigned char)a[k]] = k;
  if (base64::Padded(form)) {
    // At most two '=' are cut off below; a third is not in the alphabet and fails in the loop.
    if (in.size() % 4) return std::nullopt;
    size_t pad = 0;
    while (pad < 2 && pad < in.size() && in[in.size() - 1 - pad] == '=') ++pad;
    in = in.substr(0, in.size() - pad);
  }
  // A lone last character carries six bits, too few for a byte.
  if (in.size() % 4 == 1) return std::nullopt;
  std::string out;
  out.reserve(in.size() * 3 / 4);
  unsigned acc = 0;
  int bits = 0;
  for (char c : in) {
    int v = map[(unsigned char)c];
    if (v < 0) return std::nullopt;
    // acc is not cleared between bytes: used bits move up and drop out of the unsigned, and the
    // mask below picks the current byte.
    acc = acc << 6 | unsigned(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out += char(acc >> bits & 0xff);
    }
  }
  // Leftover bits must be zero, as strict decoders require.
  if (bits && (acc & ((1u << bits) - 1))) return std::nullopt;
  return out;
}

}  // namespace pos::security
