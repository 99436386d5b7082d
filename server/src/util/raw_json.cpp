/*
 * Parses JSON text into a tree of RawJson values and, separately, rewrites JSON text in compact
 * form. The parser is a recursive descent over one shared position, at_: a reading method starts
 * on the first byte of its token and leaves at_ just past the last one, so the methods hand over
 * to one another without passing offsets. A failure throws from wherever it is met, so no partial
 * tree reaches the caller. The compacting pass builds no tree and checks nothing; it only tells
 * strings from the text between them.
 */
#include "util/raw_json.h"

#include <cstdint>

namespace pos {

namespace raw_json {

bool IsJsonSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// String() has combined or replaced surrogates before it calls this, so cp is at most 0x10FFFF and
// four bytes are enough. U+00E9, for instance, takes the second branch: 0xE9 >> 6 is 3, giving
// 0xC3, and 0xE9 & 0x3F is 0x29, giving 0xA9.
void AppendUtf8(std::string& out, uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// Holds only a view, so the source must outlive the reader. One reader serves one Document() call,
// because at_ is not reset.
class Reader {
 public:
  explicit Reader(std::string_view s) : s_(s) {}

  RawJson Document() {
    SkipSpace();
    RawJson v = Value(0);
    SkipSpace();
    // Leftovers at top level surface here: Number() stops after the 0 of 01, and Literal() after
    // the true of truex, and this check refuses the byte that follows.
    if (at_ != s_.size()) Stop("invalid character after top-level value");
    return v;
  }

 private:
  [[noreturn]] void Stop(const std::string& why) const {
    throw RawJsonError("invalid JSON at offset " + std::to_string(at_) + ": " + why);
  }
  void SkipSpace() {
    while (at_ < s_.size() && IsJsonSpace(s_[at_])) ++at_;
  }
  bool More() const { return at_ < s_.size(); }
  char Peek() const { return s_[at_]; }

  RawJson Value(int depth) {
    if (!More()) Stop("unexpected end of JSON input");
    // The top value has depth 0, so 512 nested arrays pass if the innermost is empty, while a
    // number inside that one would sit at depth 512 and is refused. The limit also bounds the
    // recursion through Object() and Array().
    if (depth >= kMaxRawJsonDepth) Stop("exceeded max depth");
    RawJson v;
    v.begin = at_;
    const char c = Peek();
    if (c == '{') {
      Object(v, depth);
    } else if (c == '[') {
      Array(v, depth);
    } else if (c == '"') {
      v.kind = RawJson::Kind::kString;
      v.text = String();
    } else if (c == '-' || IsDigit(c)) {
      v.kind = RawJson::Kind::kNumber;
      v.text = Number();
    } else if (Literal("true")) {
      v.kind = RawJson::Kind::kBool;
      v.boolean = true;
    } else if (Literal("false")) {
      v.kind = RawJson::Kind::kBool;
    } else if (Literal("null")) {
      v.kind = RawJson::Kind::kNull;
    } else {
      Stop("invalid character looking for beginning of value");
    }
    v.end = at_;
    return v;
  }

  bool Literal(std::string_view word) {
    // substr stops at the end of the input, so a short rest such as tr compares unequal. A
    // mismatch consumes nothing, which lets Value() try the next word.
    if (s_.substr(at_, word.size()) != word) return false;
    at_ += word.size();
    return true;
  }

  void Object(RawJson& v, int depth) {
    v.kind = RawJson::Kind::kObject;
    ++at_;
    SkipSpace();
    if (More() && Peek() == '}') {
      ++at_;
      return;
    }
    for (;;) {
      SkipSpace();
      // A comma loops back to here, so a trailing one, as in {"a":1,}, fails: a quote must follow
      // it, not a brace.
      if (!More() || Peek() != '"') Stop("looking for beginning of object key string");
      std::string name = String();
      SkipSpace();
      if (!More() || Peek() != ':') Stop("after object key");
      ++at_;
      SkipSpace();
      RawJson member = Value(depth + 1);
      v.members.emplace_back(std::move(name), std::move(member));
      SkipSpace();
      if (!More()) Stop("unexpected end of JSON input");
      if (Peek() == ',') {
        ++at_;
        continue;
      }
      if (Peek() == '}') {
        ++at_;
        return;
      }
      Stop("after object key:value pair");
    }
  }

  void Array(RawJson& v, int depth) {
    v.kind = RawJson::Kind::kArray;
    ++at_;
    SkipSpace();
    if (More() && Peek() == ']') {
      ++at_;
      return;
    }
    for (;;) {
      SkipSpace();
      // After a comma, a closing bracket reaches Value() and starts no value there, which is how
      // [1,] is refused.
      v.items.push_back(Value(depth + 1));
      SkipSpace();
      if (!More()) Stop("unexpected end of JSON input");
      if (Peek() == ',') {
        ++at_;
        continue;
      }
      if (Peek() == ']') {
        ++at_;
        return;
      }
      Stop("after array element");
    }
  }

  // -?(0|[1-9][0-9]*)(\.[0-9]+)?([eE][+-]?[0-9]+)?
  std::string Number() {
    const size_t start = at_;
    if (Peek() == '-') ++at_;
    if (!More() || !IsDigit(Peek())) Stop("in numeric literal");
    // A leading 0 ends the integer part at once, so the digits after it are not taken into the
    // number.
    if (Peek() == '0') {
      ++at_;
    } else {
      while (More() && IsDigit(Peek())) ++at_;
    }
    if (More() && Peek() == '.') {
      ++at_;
      if (!More() || !IsDigit(Peek())) Stop("after decimal point in numeric literal");
      while (More() && IsDigit(Peek())) ++at_;
    }
    if (More() && (Peek() == 'e' || Peek() == 'E')) {
      ++at_;
      if (More() && (Peek() == '+' || Peek() == '-')) ++at_;
      if (!More() || !IsDigit(Peek())) Stop("in exponent of numeric literal");
      while (More() && IsDigit(Peek())) ++at_;
    }
    return std::string(s_.substr(start, at_ - start));
  }

  int HexDigit(char c) const {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  }

  uint32_t Hex4() {
    // at_ moves only once all four digits are read, so the reported offset is the start of the
    // group, not the bad digit.
    if (at_ + 4 > s_.size()) Stop("in \\u hexadecimal character escape");
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) {
      const int d = HexDigit(s_[at_ + i]);
      if (d < 0) Stop("in \\u hexadecimal character escape");
      v = v * 16 + static_cast<uint32_t>(d);
    }
    at_ += 4;
    return v;
  }

  std::string String() {
    ++at_;  // the opening quote
    std::string out;
    for (;;) {
      if (!More()) Stop("unexpected end of JSON input");
      // Unsigned, because where char is signed the bytes of non-ASCII text would be negative and
      // fail the control character test below.
      const unsigned char c = static_cast<unsigned char>(s_[at_]);
      if (c == '"') {
        ++at_;
        return out;
      }
      if (c < 0x20) Stop("invalid character in string literal");
      if (c != '\\') {
        out += static_cast<char>(c);
        ++at_;
        continue;
      }
      ++at_;
      if (!More()) Stop("unexpected end of JSON input");
      const char e = s_[at_++];
      switch (e) {
        case '"': out += '"'; break;
        case '\\': out += '\\'; break;
        case '/': out += '/'; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'u': {
          uint32_t cp = Hex4();
          if (cp >= 0xD800 && cp < 0xDC00) {
            // A high surrogate counts only with a low one right after it.
            if (s_.substr(at_, 2) == "\\u") {
              const size_t save = at_;
              at_ += 2;
              const uint32_t low = Hex4();
              if (low >= 0xDC00 && low < 0xE000) {
                cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
              } else {
                at_ = save;
                cp = 0xFFFD;
              }
            } else {
              cp = 0xFFFD;
            }
          } else if (cp >= 0xDC00 && cp < 0xE000) {
            cp = 0xFFFD;
          }
          AppendUtf8(out, cp);
          break;
        }
        default:
          // The byte has been consumed already; going back makes the error offset point at it.
          --at_;
          Stop("invalid character in string escape code");
      }
    }
  }

  std::string_view s_;
  size_t at_ = 0;
};

// Appends the string token that starts at s[i] (a quote) to out with the HTML-sensitive
// characters escaped; returns the index after its closing quote.
size_t CompactString(std::string_view s, size_t i, std::string& out) {
  out += '"';
  ++i;
  while (i < s.size()) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if (c == '\\') {
      out += s.substr(i, 2);
      i += 2;
      continue;
    }
    if (c == '"') {
      out += '"';
      return i + 1;
    }
    if (c == '<') {
      out += "\\u003c";
    } else if (c == '>') {
      out += "\\u003e";
    } else if (c == '&') {
      out += "\\u0026";
    } else if (c == 0xE2 && i + 2 < s.size() && static_cast<unsigned char>(s[i + 1]) == 0x80 &&
               (static_cast<unsigned char>(s[i + 2]) == 0xA8 || static_cast<unsigned char>(s[i + 2]) == 0xA9)) {
      // U+2028 and U+2029 are E2 80 A8 and E2 80 A9 in UTF-8. Other characters that begin with E2
      // are copied byte by byte.
      out += static_cast<unsigned char>(s[i + 2]) == 0xA8 ? "\\u2028" : "\\u2029";
      i += 3;
      continue;
    } else {
      out += static_cast<char>(c);
    }
    ++i;
  }
  return i;
}

}  // namespace raw_json

const RawJson* RawJson::Find(std::string_view name) const {
  const RawJson* found = nullptr;
  // There is no early exit, since a later match must replace an earlier one. The result points
  // into members and holds only while that vector is unchanged.
  for (const auto& [key, value] : members)
    if (key == name) found = &value;
  return found;
}

RawJson ParseRawJson(std::string_view source) { return raw_json::Reader(source).Document(); }

// The source must be valid already, as errors go unnoticed: 1 2 would come out as 12. Valid input
// such as { "a" : "x y" } becomes {"a":"x y"}.
std::string CompactRawJson(std::string_view source) {
  std::string out;
  // A starting size only: an escaped character can take six bytes in place of one, so the output
  // may outgrow the source.
  out.reserve(source.size());
  size_t i = 0;
  while (i < source.size()) {
    const char c = source[i];
    if (raw_json::IsJsonSpace(c)) {
      ++i;
    } else if (c == '"') {
      i = raw_json::CompactString(source, i, out);
    } else {
      out += c;
      ++i;
    }
  }
  return out;
}

}  // namespace pos
