/*
 * Maps caller-ID events, calls, sources and customer phone links to JSON and, except for events,
 * to database rows, and turns dialled text into the keys they are compared by. Each record lists
 * its fields once; the column text, insert statement, parameters and JSON all derive from that
 * list. The phone functions build on CompactPhone: CanonicalPhone validates with libphonenumber,
 * RecognizedPhoneKey falls back to the bare digits, and PhoneSearchPrefix also accepts unfinished
 * input. CustomerPhoneKeySQL uses the same separator and digit tables in SQL, so stored and
 * dialled phones are reduced alike.
 */
#include "model/callerid.h"

#include <phonenumbers/phonenumberutil.h>

#include "model/fields.h"
#include "model/record.h"
#include "util/ids.h"
#include "util/strings.h"

namespace pos::model::callerid {

// Events have no table, hence the null table name and JSON keys without columns.
const Record<Event>& EventRecord() {
  static const Record<Event> r(nullptr, {
      JsonKey<&Event::AdapterID>("adapterId"),
      JsonKey<&Event::CallID>("callId"),
      JsonKey<&Event::Line>("line"),
      JsonKey<&Event::Status>("status"),
      JsonKey<&Event::Phone>("phone", kOmitEmpty),
      JsonKey<&Event::OccurredAt>("occurredAt"),
  });
  return r;
}

Json ToJson(const Event& o) { return EventRecord().ToJson(o); }
void ReadJson(const Json& j, Event& o) { EventRecord().ReadJson(j, o); }

// The first unique index allows one row per call of a source within an account, so repeated events
// must update that row. The second keeps two calls of an account from sharing a revision.
const db::TableDef& CallTable() {
  static const db::TableDef t = CallRecord()
                                    .Declare()
                                    .IndexOn("idx_caller_id_origin", {"license_id", "adapter_id", "call_id"}, true)
                                    .IndexOn("idx_caller_id_revision", {"license_id", "revision"}, true)
                                    .IndexOn("idx_caller_id_history", {"license_id", "id"});
  return t;
}

// The order of this list is the order of columns, parameters and row reading, so a new field also
// changes kCallColumnCount in the header. An id of 0 is bound as NULL, which lets the database
// assign the next one. license_id has no JSON name and stays out of the JSON form.
const Record<Call>& CallRecord() {
  static const Record<Call> r(
      "caller_id_calls",
      {
          Col<&Call::ID>("id", "id", kZeroAsNull).Type("integer").AutoIncrement(),
          Col<&Call::LicenseID>("license_id", nullptr).Type("integer").NotNull(),
          Col<&Call::AdapterID>("adapter_id", "adapterId").Type("text").NotNull(),
          Col<&Call::CallID>("call_id", "callId").Type("text").NotNull(),
          Col<&Call::Line>("line", "line").Type("text").NotNull(),
          Col<&Call::Status>("status", "status").Type("text").NotNull(),
          Col<&Call::Answered>("answered", "answered").Type("numeric").NotNull().Default("false"),
          Col<&Call::Phone>("phone", "phone", kOmitEmpty).Type("text"),
          Col<&Call::NormalizedPhone>("normalized_phone", "normalizedPhone", kOmitEmpty).Type("text"),
          Col<&Call::MatchStatus>("match_status", "matchStatus").Type("text").NotNull(),
          Col<&Call::CustomerID>("customer_id", "customerId", kOmitNull).Type("text"),
          Col<&Call::CustomerName>("customer_name", "customerName", kOmitEmpty).Type("text"),
          Col<&Call::OccurredAt>("occurred_at", "occurredAt").Type("datetime").NotNull(),
          Col<&Call::UpdatedAt>("updated_at", "updatedAt", kStamp).Type("datetime"),
          Col<&Call::Revision>("revision", "revision").Type("integer").NotNull(),
      });
  return r;
}

// These constants are set during static initialization. Calling CallRecord() builds the record on
// first use, so no order between globals is assumed. Only a pointer is kept, so the strings behind
// it have to live as long as the static record.
const char* const kCallColumns = CallRecord().Columns().c_str();
const char* const kCallInsert = CallRecord().Insert().c_str();
Call CallFromRow(const db::Row& r, int offset) { return CallRecord().FromRow(r, offset); }
db::Params CallParams(Call& o, Time now) { return CallRecord().Params(o, now); }
Json ToJson(const Call& o) { return CallRecord().ToJson(o); }
void ReadJson(const Json& j, Call& o) { CallRecord().ReadJson(j, o); }
Call CallFromJson(const Json& j) {
  Call o;
  ReadJson(j, o);
  return o;
}

const db::TableDef& SourceTable() {
  static const db::TableDef t = SourceRecord().Declare();
  return t;
}

// The token hash has no JSON name and is marked secret; its unique index means one hash leads to
// at most one source. The inner quotes in the device type's default make it an SQL text literal
// rather than a name.
const Record<Source>& SourceRecord() {
  static const Record<Source> r(
      "caller_id_sources",
      {
          Col<&Source::ID>("id", "id", kNewID).Type("text").Pk(),
          Col<&Source::LicenseID>("license_id", nullptr).Type("integer").NotNull().Index(),
          Col<&Source::Name>("name", "name").Type("text").NotNull(),
          Col<&Source::TokenHash>("token_hash", nullptr, kSecret).Type("text").NotNull().UniqueIndex(),
          Col<&Source::WhatsAppEnabled>("whats_app_enabled", "whatsappEnabled")
              .Type("numeric")
              .NotNull()
              .Default("false"),
          Col<&Source::DeviceType>("device_type", "deviceType").Type("text").NotNull().Default("'adapter'"),
          Col<&Source::LastSeenAt>("last_seen_at", "lastSeenAt", kOmitNull).Type("datetime"),
          Col<&Source::CreatedAt>("created_at", "createdAt", kStamp).Type("datetime"),
          Col<&Source::RevokedAt>("revoked_at", "revokedAt", kOmitNull).Type("datetime"),
      });
  return r;
}

const char* const kSourceColumns = SourceRecord().Columns().c_str();
const char* const kSourceInsert = SourceRecord().Insert().c_str();
Source SourceFromRow(const db::Row& r, int offset) { return SourceRecord().FromRow(r, offset); }
db::Params SourceParams(Source& o, Time now) { return SourceRecord().Params(o, now); }
Json ToJson(const Source& o) { return SourceRecord().ToJson(o); }
void ReadJson(const Json& j, Source& o) { SourceRecord().ReadJson(j, o); }
Source SourceFromJson(const Json& j) {
  Source o;
  ReadJson(j, o);
  return o;
}

const db::TableDef& CustomerPhoneTable() {
  static const db::TableDef t = CustomerPhoneRecord().Declare();
  return t;
}

// The two Pk columns form one composite key, so a phone belongs to one customer per account while
// a customer may have several phones. The index on customer_id serves the lookup from customer to
// phones.
const Record<CustomerPhone>& CustomerPhoneRecord() {
  static const Record<CustomerPhone> r(
      "caller_id_customer_phones",
      {
          Col<&CustomerPhone::LicenseID>("license_id", nullptr).Type("integer").Pk(),
          Col<&CustomerPhone::Phone>("phone", "phone").Type("text").Pk(),
          Col<&CustomerPhone::CustomerID>("customer_id", "customerId").Type("text").NotNull().Index(),
          Col<&CustomerPhone::CreatedAt>("created_at", "createdAt", kStamp).Type("datetime"),
          Col<&CustomerPhone::UpdatedAt>("updated_at", "updatedAt", kStamp).Type("datetime"),
      });
  return r;
}

const char* const kCustomerPhoneColumns = CustomerPhoneRecord().Columns().c_str();
const char* const kCustomerPhoneInsert = CustomerPhoneRecord().Insert().c_str();
CustomerPhone CustomerPhoneFromRow(const db::Row& r, int offset) { return CustomerPhoneRecord().FromRow(r, offset); }
db::Params CustomerPhoneParams(CustomerPhone& o, Time now) { return CustomerPhoneRecord().Params(o, now); }
Json ToJson(const CustomerPhone& o) { return CustomerPhoneRecord().ToJson(o); }
void ReadJson(const Json& j, CustomerPhone& o) { CustomerPhoneRecord().ReadJson(j, o); }
CustomerPhone CustomerPhoneFromJson(const Json& j) {
  CustomerPhone o;
  ReadJson(j, o);
  return o;
}

namespace callerid_records {

// The characters a phone number may carry as separators, in the order the SQL expression
// removes them.
constexpr char32_t kSeparators[] = {U' ', U'(', U')', U'.', U'-', U'/', U'\t', U'\r', U'\n', 0x00A0, 0x202F};
// First code points of the non-ASCII digit families: Arabic-Indic, extended Arabic-Indic, fullwidth.
constexpr char32_t kDigitFamilies[] = {0x0660, 0x06F0, 0xFF10};

// Decodes one UTF-8 code point at s[i], advancing i; returns false on malformed input.
bool NextCodePoint(std::string_view s, size_t& i, char32_t& cp) {
  // The lead byte's high bits give the sequence length; a stray continuation byte gives 0. For the
  // bytes D9 A3 the length is 2, the lead contributes 0x19, and (0x19 << 6) | 0x23 is 0x0663, the
  // Arabic-Indic three. The caller must ensure that i is inside s.
  unsigned char c = static_cast<unsigned char>(s[i]);
  int n = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
  // A sequence cut off by the end of the text fails here, before any byte past it is read. On
  // failure i does not move.
  if (n == 0 || i + n > s.size()) return false;
  cp = n == 1 ? c : n == 2 ? (c & 0x1F) : n == 3 ? (c & 0x0F) : (c & 0x07);
  for (int k = 1; k < n; ++k) {
    unsigned char cc = static_cast<unsigned char>(s[i + k]);
    if ((cc >> 6) != 0x2) return false;
    cp = (cp << 6) | (cc & 0x3F);
  }
  i += n;
  return true;
}

}  // namespace callerid_records

// One unexpected character empties the whole result instead of being skipped, so "12a" gives
// nothing rather than "12". "+966 (50) 123" gives "+96650123".
std::string CompactPhone(std::string_view dialled) {
  std::string out;
  size_t i = 0;
  while (i < dialled.size()) {
    char32_t cp;
    if (!callerid_records::NextCodePoint(dialled, i, cp)) return {};
    bool separator = false;
    for (char32_t s : callerid_records::kSeparators) separator = separator || s == cp;
    if (separator) continue;
    if (cp == U'+') {
      // Separators may come before the "+", but "1+2" and "++1" are refused. A lone "+" is
      // returned as it is, so callers have to allow for a result without digits.
      if (!out.empty()) return {};
      out += '+';
      continue;
    }
    if (cp >= U'0' && cp <= U'9') {
      out += static_cast<char>(cp);
      continue;
    }
    bool digit = false;
    // The three ranges do not overlap, so at most one matches. For 0x0663 the offset from 0x0660
    // is 3, which gives '3'.
    for (char32_t first : callerid_records::kDigitFamilies)
      if (cp >= first && cp <= first + 9) {
        out += static_cast<char>('0' + (cp - first));
        digit = true;
      }
    if (!digit) return {};
  }
  return out;
}

// Separators are removed from the whole phone with nested replace() calls; the digit families
// are then mapped character by character on the last seven characters. Mapping one code
// point to one ASCII digit keeps positions, so this equals mapping first and cutting after,
// while keeping the expression shallow: forty nested replace() calls overflow the SQL parser.
const std::string& CustomerPhoneKeySQL() {
  static const std::string sql = [] {
    std::string cleaned = "phone";
    // Each pass wraps the previous expression, so the first separator ends up innermost:
    // replace(phone, char(32), '').
    for (char32_t c : callerid_records::kSeparators)
      cleaned = "replace(" + cleaned + ", char(" + std::to_string(c) + "), '')";
    std::string key;
    // Negative positions count from the end of the text. In a shorter phone the missing positions
    // give an empty string, whose unicode() is NULL; no WHEN matches then, and the ELSE branch
    // adds nothing.
    for (int pos = -7; pos <= -1; ++pos) {
      const std::string ch = "substr(" + cleaned + ", " + std::to_string(pos) + ", 1)";
      std::string mapped = "CASE";
      // The subtracted constant is the distance from the family's zero to ASCII '0'. For 0x0660 it
      // is 1632 - 48 = 1584, so code 1635 becomes 51, which is '3'.
      for (char32_t first : callerid_records::kDigitFamilies)
        mapped += " WHEN unicode(" + ch + ") BETWEEN " + std::to_string(first) + " AND " + std::to_string(first + 9) +
                  " THEN char(unicode(" + ch + ") - " + std::to_string(first - U'0') + ")";
      mapped += " ELSE " + ch + " END";
      key += (key.empty() ? "(" : " || (") + mapped + ")";
    }
    return key;
  }();
  return sql;
}

std::string CanonicalPhone(std::string_view dialled, std::string_view region) {
  using i18n::phonenumbers::PhoneNumber;
  using i18n::phonenumbers::PhoneNumberUtil;
  std::string compact = CompactPhone(dialled);
  // The length is taken before "00" is rewritten and includes a "+", so "+12345" stops here while
  // "0012345" goes on to be parsed as "+12345".
  if (compact.size() <= 6) return {};
  if (StartsWith(compact, "00")) compact = "+" + compact.substr(2);
  const PhoneNumberUtil* util = PhoneNumberUtil::GetInstance();
  PhoneNumber number;
  // "ZZ" is libphonenumber's unknown region. With it only numbers that carry their country code
  // after a "+" can be parsed.
  const std::string regionCode = region.empty() ? std::string("ZZ") : std::string(region);
  if (util->Parse(compact, regionCode, &number) != PhoneNumberUtil::NO_PARSING_ERROR) return {};
  if (!util->IsValidNumber(number)) return {};
  std::string e164;
  util->Format(number, PhoneNumberUtil::E164, &e164);
  return e164;
}

// Trying the canonical form first makes "0501234567" dialled in AE and "+971501234567" share one
// key. The fallback still gives a usable key to numbers the library does not accept, such as those
// without a known region.
std::string RecognizedPhoneKey(std::string_view dialled, std::string_view region) {
  std::string canonical = CanonicalPhone(dialled, region);
  if (!canonical.empty()) return canonical;
  std::string compact = CompactPhone(dialled);
  if (StartsWith(compact, "00")) compact = "+" + compact.substr(2);
  // The "+" is not a digit, so "+1234567" counts as 7 and is kept.
  const size_t digits = StartsWith(compact, "+") ? compact.size() - 1 : compact.size();
  if (digits >= 7 && digits <= 15) return compact;
  return {};
}

std::string PhoneSearchPrefix(std::string_view typed, std::string_view region) {
  using i18n::phonenumbers::PhoneNumberUtil;
  std::string compact = CompactPhone(typed);
  if (compact.empty() || compact == "+") return {};
  // A complete number is settled first; the steps below deal with beginnings of numbers.
  if (std::string e164 = CanonicalPhone(compact, region); !e164.empty()) return e164;
  // This has to precede the national prefix test: where that prefix is "0", "0097" would otherwise
  // be taken for a national number instead of "+97". A bare "00" says nothing yet and gives an
  // empty result.
  if (StartsWith(compact, "00")) return compact.size() > 2 ? "+" + compact.substr(2) : std::string();
  if (StartsWith(compact, "+")) return compact;
  if (region.empty()) return {};
  const PhoneNumberUtil* util = PhoneNumberUtil::GetInstance();
  const std::string regionCode(region);
  const int country = util->GetCountryCodeForRegion(regionCode);
  if (country == 0) return {};
  std::string national;
  util->GetNddPrefixForRegion(regionCode, true, &national);
  // The prefix alone is refused because it would yield just the country code and match every
  // number of the country. In SA, "055" becomes "+966" and "55".
  if (national.empty() || !StartsWith(compact, national) || compact.size() == national.size()) return {};
  return "+" + std::to_string(country) + compact.substr(national.size());
}

std::string callerIDRegion(std::string_view branchCountry) {
  const std::string c = ToUpper(Trim(branchCountry));
  static const std::pair<const char*, const char*> kNames[] = {
      {"KSA", "SA"}, {"SAUDI ARABIA", "SA"}, {"UAE", "AE"}, {"UNITED ARAB EMIRATES", "AE"}, {"OMAN", "OM"},
      {"INDIA", "IN"}, {"QATAR", "QA"}, {"KUWAIT", "KW"}, {"BAHRAIN", "BH"}};
  // Input such as " uae " is trimmed and upper-cased before the comparison. A name outside the
  // list comes back as it is, for example "FRANCE"; that is no region code, so libphonenumber
  // reports country code 0 for it and PhoneSearchPrefix gives up.
  for (const auto& [name, code] : kNames)
    if (c == name) return code;
  return c;
}

}  // namespace pos::model::callerid
