/*
 * Reads a financial commit from parsed JSON, writes it out in fixed forms, hashes it, and parses
 * strict RFC 3339 times. The hash is taken over canonical text, in which payload names are sorted
 * and strings escaped in one way, so payloads that differ only in spacing, member order or escapes
 * hash alike. The stored envelope is a separate form with more members. Nothing here keeps state
 * between calls, and a bad envelope is reported through Fail, while a bad time gives nullopt and a
 * reason.
 */
#include "service/financial/financial_commit.h"

#include <algorithm>
#include <ctime>
#include <map>

#include "security/token.h"
#include "util/strings.h"

namespace pos::service {

namespace financial_commit {

// The length of the valid UTF-8 sequence at s[i], or 0 when the byte there starts none.
size_t ValidUtf8Length(std::string_view s, size_t i) {
  const auto at = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char c = at(i);
  if (c < 0x80) return 1;
  size_t n = 0;
  uint32_t min = 0;
  // C0, C1 and F5 to FF are left out, as they start no valid sequence. min is the lowest code
  // point that needs this length; anything lower is an overlong form and is refused below.
  if (c >= 0xC2 && c <= 0xDF) {
    n = 2;
    min = 0x80;
  } else if (c >= 0xE0 && c <= 0xEF) {
    n = 3;
    min = 0x800;
  } else if (c >= 0xF0 && c <= 0xF4) {
    n = 4;
    min = 0x10000;
  } else {
    return 0;
  }
  if (i + n > s.size()) return 0;
  uint32_t cp = c & (0xFF >> (n + 1));
  for (size_t k = 1; k < n; ++k) {
    if ((at(i + k) & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (at(i + k) & 0x3F);
  }
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp < 0xE000)) return 0;
  return n;
}

// Numbers are copied as they were written, so 1 and 1.0 stay different and hash differently;
// strings are escaped anew and arrays keep their order.
void WriteCanonical(const RawJson& v, std::string& out) {
  switch (v.kind) {
    case RawJson::Kind::kNull: out += "null"; return;
    case RawJson::Kind::kBool: out += v.boolean ? "true" : "false"; return;
    case RawJson::Kind::kNumber: out += v.text; return;
    case RawJson::Kind::kString: out += CanonicalJsonString(v.text); return;
    case RawJson::Kind::kArray: {
      out += '[';
      for (size_t i = 0; i < v.items.size(); ++i) {
        if (i) out += ',';
        WriteCanonical(v.items[i], out);
      }
      out += ']';
      return;
    }
    case RawJson::Kind::kObject: {
      // A repeated name counts with its last value; names in byte order.
      std::map<std::string, const RawJson*> byName;
      for (const auto& [name, value] : v.members) byName[name] = &value;
      out += '{';
      bool first = true;
      for (const auto& [name, value] : byName) {
        if (!first) out += ',';
        first = false;
        out += CanonicalJsonString(name);
        out += ':';
        WriteCanonical(*value, out);
      }
      out += '}';
      return;
    }
  }
}

// Members of a compact object written in the order given (the callers give byte order).
class CompactObject {
 public:
  // The first member brings the opening brace, so at least one has to be written before Done. The
  // value goes in unchecked and must be JSON already.
  CompactObject& Raw(const char* name, const std::string& json) {
    out_ += out_.empty() ? "{" : ",";
    out_ += CanonicalJsonString(name);
    out_ += ':';
    out_ += json;
    return *this;
  }
  CompactObject& Str(const char* name, const std::string& value) { return Raw(name, CanonicalJsonString(value)); }
  CompactObject& Int(const char* name, int64_t value) { return Raw(name, std::to_string(value)); }
  std::string Done() { return out_ + "}"; }

 private:
  std::string out_;
};

[[noreturn]] void WrongType(std::string_view name, const char* want) {
  Fail("cannot read financial envelope member " + std::string(name) + " as " + want);
}

// A null reads as empty text here, and as 0 in ReadInt, and does not count as a wrong type.
std::string ReadString(std::string_view name, const RawJson& v) {
  if (v.IsNull()) return "";
  if (v.kind != RawJson::Kind::kString) WrongType(name, "string");
  return v.text;
}

int64_t ReadInt(std::string_view name, const RawJson& v) {
  if (v.IsNull()) return 0;
  if (v.kind != RawJson::Kind::kNumber) WrongType(name, "integer");
  auto n = ParseInt64(v.text);
  if (!n) WrongType(name, "integer");
  return *n;
}

// Clears ok on a missing or non-digit character and never sets it, so that one flag can serve
// several calls.
int Digits(std::string_view s, size_t at, size_t n, bool* ok) {
  int v = 0;
  for (size_t i = at; i < at + n; ++i) {
    if (i >= s.size() || s[i] < '0' || s[i] > '9') {
      *ok = false;
      return 0;
    }
    v = v * 10 + (s[i] - '0');
  }
  return v;
}

bool IsLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

}  // namespace financial_commit

// Escapes text in one fixed way, so that equal text gives equal bytes under the hash. Besides what
// JSON requires, it escapes <, >, &, U+2028 and U+2029; other valid multi-byte characters stay as
// they are.
std::string CanonicalJsonString(std::string_view text) {
  static const char* kHex = "0123456789abcdef";
  std::string out = "\"";
  size_t i = 0;
  while (i < text.size()) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    const size_t n = financial_commit::ValidUtf8Length(text, i);
    if (n == 0) {
      out += "\\ufffd";
      ++i;
      continue;
    }
    if (n == 3 && c == 0xE2 && static_cast<unsigned char>(text[i + 1]) == 0x80 &&
        (static_cast<unsigned char>(text[i + 2]) == 0xA8 || static_cast<unsigned char>(text[i + 2]) == 0xA9)) {
      out += static_cast<unsigned char>(text[i + 2]) == 0xA8 ? "\\u2028" : "\\u2029";
      i += 3;
      continue;
    }
    if (n > 1) {
      out.append(text.substr(i, n));
      i += n;
      continue;
    }
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '<': out += "\\u003c"; break;
      case '>': out += "\\u003e"; break;
      case '&': out += "\\u0026"; break;
      default:
        if (c < 0x20) {
          out += "\\u00";
          out += kHex[c >> 4];
          out += kHex[c & 0xF];
        } else {
          out += static_cast<char>(c);
        }
    }
    ++i;
  }
  out += '"';
  return out;
}

// The members are put in byte order by hand; adding, dropping or moving one changes the hash of
// commits already made. originDeviceId and payloadHash are not part of the text. Times go in as
// text, so Z and +00:00 hash differently though they name the same moment.
std::string FinancialCanonicalText(const FinancialFeedCommit& c) {
  const RawJson payload = ParseRawJson(c.Payload);
  std::string payloadText;
  financial_commit::WriteCanonical(payload, payloadText);
  return financial_commit::CompactObject()
      .Str("businessDate", c.BusinessDate)
      .Str("commitId", c.CommitID)
      .Str("eventType", c.EventType)
      .Str("idempotencyKey", c.IdempotencyKey)
      .Str("occurredAt", c.OccurredAt)
      .Int("originDeviceSequence", c.OriginDeviceSequence)
      .Raw("payload", payloadText)
      .Str("previousCommitHash", c.PreviousCommitHash)
      .Int("schemaVersion", c.SchemaVersion)
      .Done();
}

// previousCommitHash is in the hashed text, so a commit's hash depends on its predecessor's, and
// changing an earlier commit breaks the link after it.
std::string FinancialFeedCommitHash(const FinancialFeedCommit& commit) {
  return security::Sha256Hex(FinancialCanonicalText(commit));
}

// Unlike the canonical text, this keeps originDeviceId and payloadHash, and its payload goes
// through CompactRawJson instead of WriteCanonical, so hashing it does not give the commit's hash.
std::string FinancialStoredEnvelope(const FinancialFeedCommit& c) {
  return financial_commit::CompactObject()
      .Str("businessDate", c.BusinessDate)
      .Str("commitId", c.CommitID)
      .Str("eventType", c.EventType)
      .Str("idempotencyKey", c.IdempotencyKey)
      .Str("occurredAt", c.OccurredAt)
      .Str("originDeviceId", c.OriginDeviceID)
      .Int("originDeviceSequence", c.OriginDeviceSequence)
      .Raw("payload", CompactRawJson(c.Payload))
      .Str("payloadHash", c.PayloadHash)
      .Str("previousCommitHash", c.PreviousCommitHash)
      .Int("schemaVersion", c.SchemaVersion)
      .Done();
}

// source must be the text that object was parsed from, since the payload is cut out of it by
// offsets and so keeps its spelling. Missing members stay at their defaults without an error, and
// a repeated one counts with its last value. With kExactly the feed's own members, such as
// serverSequence, are refused as unknown.
FinancialFeedCommit ReadFinancialCommit(const RawJson& object, std::string_view source, EnvelopeMembers members) {
  if (object.kind != RawJson::Kind::kObject) Fail("financial envelope is not a JSON object");
  FinancialFeedCommit c;
  for (const auto& [name, v] : object.members) {
    if (name == "schemaVersion") c.SchemaVersion = financial_commit::ReadInt(name, v);
    else if (name == "commitId") c.CommitID = financial_commit::ReadString(name, v);
    else if (name == "idempotencyKey") c.IdempotencyKey = financial_commit::ReadString(name, v);
    else if (name == "payloadHash") c.PayloadHash = financial_commit::ReadString(name, v);
    else if (name == "eventType") c.EventType = financial_commit::ReadString(name, v);
    else if (name == "originDeviceSequence") c.OriginDeviceSequence = financial_commit::ReadInt(name, v);
    else if (name == "previousCommitHash") c.PreviousCommitHash = financial_commit::ReadString(name, v);
    else if (name == "businessDate") c.BusinessDate = financial_commit::ReadString(name, v);
    else if (name == "occurredAt") c.OccurredAt = financial_commit::ReadString(name, v);
    else if (name == "payload") c.Payload = std::string(source.substr(v.begin, v.end - v.begin));
    else if (members == EnvelopeMembers::kFeed && name == "status") c.Status = financial_commit::ReadString(name, v);
    else if (members == EnvelopeMembers::kFeed && name == "originDeviceId")
      c.OriginDeviceID = financial_commit::ReadString(name, v);
    else if (members == EnvelopeMembers::kFeed && name == "serverSequence")
      c.ServerSequence = financial_commit::ReadInt(name, v);
    else if (members == EnvelopeMembers::kFeed && name == "acceptedAt")
      c.AcceptedAt = financial_commit::ReadString(name, v);
    else if (members == EnvelopeMembers::kExactly) Fail("unknown financial envelope member " + name);
  }
  return c;
}

// The shortest accepted form, such as 2024-01-02T03:04:05Z, has 20 characters, so s[19] exists
// once the length is checked. A lower-case t or z is refused, and so is second 60.
std::optional<Time> ParseRFC3339Strict(std::string_view s, std::string* reason) {
  const auto bad = [&](const char* why) -> std::optional<Time> {
    if (reason) *reason = std::string("parsing time ") + Quote(s) + ": " + why;
    return std::nullopt;
  };
  bool ok = true;
  // YYYY-MM-DDTHH:MM:SS
  if (s.size() < 20 || s[4] != '-' || s[7] != '-' || s[10] != 'T' || s[13] != ':' || s[16] != ':')
    return bad("not an RFC 3339 time");
  const int year = financial_commit::Digits(s, 0, 4, &ok), month = financial_commit::Digits(s, 5, 2, &ok),
            day = financial_commit::Digits(s, 8, 2, &ok);
  const int hour = financial_commit::Digits(s, 11, 2, &ok), minute = financial_commit::Digits(s, 14, 2, &ok),
            second = financial_commit::Digits(s, 17, 2, &ok);
  if (!ok) return bad("not an RFC 3339 time");
  if (year < kFirstDateYear || year > kLastDateYear) return bad(kDateOutOfRange);
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12) return bad("month out of range");
  const int monthDays = kDays[month - 1] + (month == 2 && financial_commit::IsLeap(year) ? 1 : 0);
  if (day < 1 || day > monthDays) return bad("day out of range");
  if (hour > 23) return bad("hour out of range");
  if (minute > 59) return bad("minute out of range");
  if (second > 59) return bad("second out of range");
  size_t at = 19;
  int64_t nanos = 0;
  if (s[at] == '.') {
    ++at;
    size_t digits = 0;
    while (at < s.size() && s[at] >= '0' && s[at] <= '9') {
      // Digits past the ninth are read but dropped, not rounded. Fewer are scaled up afterwards:
      // .5 gives nanos 5, then eight times ten, 500000000.
      if (digits < 9) nanos = nanos * 10 + (s[at] - '0');
      ++digits;
      ++at;
    }
    if (digits == 0) return bad("missing fractional seconds");
    for (size_t k = digits; k < 9; ++k) nanos *= 10;
  }
  if (at >= s.size()) return bad("missing time zone");
  int offset = 0;
  if (s[at] == 'Z' && at + 1 == s.size()) {
    offset = 0;
  } else if ((s[at] == '+' || s[at] == '-') && at + 6 == s.size() && s[at + 3] == ':') {
    const int oh = financial_commit::Digits(s, at + 1, 2, &ok), om = financial_commit::Digits(s, at + 4, 2, &ok);
    if (!ok || oh > 23 || om > 59) return bad("time zone offset out of range");
    // The sign covers hours and minutes alike: -05:30 gives -(5 * 60 + 30) * 60 = -19800 seconds.
    offset = (oh * 60 + om) * 60 * (s[at] == '-' ? -1 : 1);
  } else {
    return bad("extra text after the time");
  }
  std::tm tm{};
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_min = minute;
  tm.tm_sec = second;
  // timegm takes the fields as UTC, so the server's own zone plays no part, and subtracting the
  // offset gives the real moment. 2024-01-01T00:30:00+01:00 becomes 2023-12-31T23:30:00Z; the year
  // limits apply to the date as written.
  const time_t utc = timegm(&tm) - offset;
  return Time(std::chrono::duration_cast<Clock::duration>(std::chrono::seconds(utc) + std::chrono::nanoseconds(nanos)));
}

}  // namespace pos::service
