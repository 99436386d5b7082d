/*
 * Trims, compares, splits, parses, escapes and decodes short texts. The functions judge bytes by
 * value and not by locale, so case folding touches ASCII letters only; trimming blanks is the one
 * job that decodes whole UTF-8 code points, while the control character check recognises its
 * two-byte forms directly. They keep no state between calls. Where a string_view is returned it
 * points into the argument, whose bytes must outlive it; the functions that return strings hand
 * back copies.
 */
#include "util/strings.h"

#include <cstdio>
#include <optional>
#include <utility>

namespace pos {

bool IsSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// For text that is all white space the first scan brings b up to e, and the e > b test then keeps
// the second from running, so the result is empty.
std::string_view TrimView(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && IsSpace(s[b])) ++b;
  while (e > b && IsSpace(s[e - 1])) --e;
  return s.substr(b, e - b);
}

std::string Trim(std::string_view s) { return std::string(TrimView(s)); }

namespace strings {

// White space of every kind, and the characters that draw nothing: soft hyphen, combining
// grapheme joiner, Arabic letter mark, Hangul fillers, Mongolian vowel separator and variation
// selectors, zero-width space and joiners, word joiner, direction marks, embeddings and
// isolates, invisible operators, the braille pattern blank, byte order mark.
bool IsBlankCodePoint(char32_t c) {
  // First and last of each run, in order.
  static constexpr std::pair<char32_t, char32_t> kBlanks[] = {
      {0x0009, 0x000D}, {0x0020, 0x0020}, {0x0085, 0x0085}, {0x00A0, 0x00A0}, {0x00AD, 0x00AD}, {0x034F, 0x034F},
      {0x061C, 0x061C}, {0x115F, 0x1160}, {0x1680, 0x1680}, {0x17B4, 0x17B5}, {0x180B, 0x180F}, {0x2000, 0x200F},
      {0x2028, 0x202F}, {0x205F, 0x206F}, {0x2800, 0x2800}, {0x3000, 0x3000}, {0x3164, 0x3164}, {0xFEFF, 0xFEFF},
      {0xFFA0, 0xFFA0},
  };
  // The first run that ends at or after c decides, which is right only while the table stays
  // sorted and free of overlaps. U+00A1 skips the runs up to 0x00A0, meets 0x00AD, lies below its
  // start and is not blank.
  for (const auto& [first, last] : kBlanks)
    if (c <= last) return c >= first;
  return false;
}

// The code point that starts at s[i] and its length in bytes; nothing for bytes that do not
// start a well-formed sequence.
std::optional<std::pair<char32_t, size_t>> DecodeAt(std::string_view s, size_t i) {
  const auto b = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char lead = b(i);
  if (lead < 0x80) return std::make_pair(char32_t{lead}, size_t{1});
  size_t n;
  char32_t c;
  if ((lead & 0xE0) == 0xC0) n = 2, c = lead & 0x1F;
  else if ((lead & 0xF0) == 0xE0) n = 3, c = lead & 0x0F;
  else if ((lead & 0xF8) == 0xF0) n = 4, c = lead & 0x07;
  else return std::nullopt;
  // Must come before the loop, which reads the continuation bytes: a sequence cut off by the end
  // of the text is refused here.
  if (i + n > s.size()) return std::nullopt;
  for (size_t k = 1; k < n; ++k) {
    if ((b(i + k) & 0xC0) != 0x80) return std::nullopt;
    // Each continuation byte adds six bits: E3 80 80 grows from 0x3 to 0xC0 to 0x3000, the
    // ideographic space.
    c = (c << 6) | (b(i + k) & 0x3F);
  }
  return std::make_pair(c, n);
}

}  // namespace strings

std::string_view TrimBlanksView(std::string_view s) {
  size_t b = 0;
  while (b < s.size()) {
    auto at = strings::DecodeAt(s, b);
    if (!at || !strings::IsBlankCodePoint(at->first)) break;
    b += at->second;
  }
  size_t e = s.size();
  while (e > b) {
    // The start of the last code point: back over continuation bytes, at most three.
    size_t start = e - 1;
    while (start > b && e - start < 4 && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80) --start;
    auto at = strings::DecodeAt(s, start);
    // The sequence must end exactly at e. For a space followed by a stray 0x80, start lands on the
    // space, whose length of 1 falls short of e, so trimming stops and the stray byte stays.
    if (!at || start + at->second != e || !strings::IsBlankCodePoint(at->first)) break;
    e = start;
  }
  return s.substr(b, e - b);
}

// C0 controls, DEL and the C1 controls (U+0080..U+009F, "\xC2\x80".."\xC2\x9F" in UTF-8).
bool HasControlCharacter(std::string_view s) {
  for (size_t i = 0; i < s.size(); ++i) {
    auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x20 || c == 0x7F) return true;
    // Bytes 0x80 to 0x9F count only after 0xC2, because they also occur inside ordinary
    // characters: É is C3 89 and must not be reported.
    if (c == 0xC2 && i + 1 < s.size()) {
      auto n = static_cast<unsigned char>(s[i + 1]);
      if (n >= 0x80 && n <= 0x9F) return true;
    }
  }
  return false;
}

std::string ToLower(std::string_view s) {
  std::string out(s);
  for (auto& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

std::string ToUpper(std::string_view s) {
  std::string out(s);
  for (auto& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

bool IEquals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

// substr shortens to what s has, so a text shorter than the prefix compares unequal. An empty
// prefix matches any text.
bool StartsWith(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }
bool IStartsWith(std::string_view s, std::string_view p) {
  return s.size() >= p.size() && IEquals(s.substr(0, p.size()), p);
}
bool Contains(std::string_view s, std::string_view part) { return s.find(part) != std::string_view::npos; }

// Returns at least one piece and keeps empty ones: an empty text gives one empty piece, a,,b gives
// three, and a, gives a and an empty piece.
std::vector<std::string> Split(std::string_view s, char sep) {
  std::vector<std::string> out;
  size_t start = 0;
  for (;;) {
    size_t pos = s.find(sep, start);
    if (pos == std::string_view::npos) {
      out.emplace_back(s.substr(start));
      return out;
    }
    out.emplace_back(s.substr(start, pos - start));
    start = pos + 1;
  }
}

std::optional<int64_t> ParseInt64(std::string_view s) {
  if (s.empty()) return std::nullopt;
  size_t i = 0;
  bool neg = false;
  if (s[0] == '+' || s[0] == '-') {
    neg = s[0] == '-';
    i = 1;
    if (s.size() == 1) return std::nullopt;
  }
  unsigned long long v = 0;
  // The negative side reaches one further than the positive, so the limit on the magnitude depends
  // on the sign.
  const unsigned long long limit = neg ? 9223372036854775808ULL : 9223372036854775807ULL;
  for (; i < s.size(); ++i) {
    char c = s[i];
    if (c < '0' || c > '9') return std::nullopt;
    unsigned d = static_cast<unsigned>(c - '0');
    // Tests v * 10 + d against the limit before computing it, so nothing wraps. With v at
    // 922337203685477580 and a last digit of 8, the positive bound is 922337203685477579 and the
    // text is refused; the negative bound is 922337203685477580 and it passes.
    if (v > (limit - d) / 10) return std::nullopt;
    v = v * 10 + d;
  }
  // The magnitude 9223372036854775808 does not fit in int64_t, so it cannot be cast and then
  // negated like the others.
  if (neg) return v == 9223372036854775808ULL ? INT64_MIN : -static_cast<int64_t>(v);
  return static_cast<int64_t>(v);
}

std::string HexEncode(const unsigned char* data, std::size_t n) {
  static const char* hex = "0123456789abcdef";
  std::string s;
  s.reserve(n * 2);
  for (std::size_t i = 0; i < n; ++i) {
    // High four bits first, then the low four: the byte 0x4F becomes 4f.
    s.push_back(hex[data[i] >> 4]);
    s.push_back(hex[data[i] & 15]);
  }
  return s;
}

std::string EscapeControl(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  // Unsigned, so that UTF-8 bytes from 0x80 up do not look smaller than 0x20 and get escaped. A
  // backslash is passed through here; Quote() handles it.
  for (unsigned char c : s) {
    switch (c) {
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20 || c == 0x7f) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\x%02x", c);
          out += buf;
        } else {
          out.push_back(static_cast<char>(c));
        }
    }
  }
  return out;
}

std::string Quote(std::string_view s) {
  std::string out = "\"";
  for (char c : s) {
    // Quotes and backslashes are dealt with before EscapeControl() sees the character, so the
    // backslashes that it adds are not doubled.
    if (c == '"') out += "\\\"";
    else if (c == '\\') out += "\\\\";
    else out += EscapeControl(std::string_view(&c, 1));
  }
  out += "\"";
  return out;
}

std::string HtmlEscape(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  // One pass over the source, so the & of an entity just written is not escaped again.
  for (char c : s) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&#34;"; break;
      case '\'': out += "&#39;"; break;
      default: out.push_back(c);
    }
  }
  return out;
}

std::string UrlDecode(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  auto hexval = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  for (size_t i = 0; i < s.size(); ++i) {
    // Both digits must be present. A % without two hexadecimal digits after it is kept as it
    // stands, not treated as an error.
    if (s[i] == '%' && i + 2 < s.size()) {
      int h = hexval(s[i + 1]), l = hexval(s[i + 2]);
      if (h >= 0 && l >= 0) {
        out.push_back(static_cast<char>(h * 16 + l));
        // Skips the digits, and the loop steps past the last one. The output is not decoded again:
        // %2541 gives %41, not A.
        i += 2;
        continue;
      }
    }
    out.push_back(s[i]);
  }
  return out;
}

}  // namespace pos
