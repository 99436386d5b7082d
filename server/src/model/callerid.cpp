#include "model/callerid.h"

#include <phonenumbers/phonenumberutil.h>

#include "model/fields.h"
#include "util/ids.h"
#include "util/strings.h"

namespace pos::model::callerid {

Json ToJson(const Event& o) {
  Json j = Json::object();
  j["adapterId"] = o.AdapterID;
  j["callId"] = o.CallID;
  j["line"] = o.Line;
  j["status"] = o.Status;
  if (!o.Phone.empty()) j["phone"] = o.Phone;
  j["occurredAt"] = FormatRFC3339(o.OccurredAt);
  return j;
}

void ReadJson(const Json& j, Event& o) {
  if (!IsJsonObject(j)) return;
  ReadField(j, "adapterId", o.AdapterID);
  ReadField(j, "callId", o.CallID);
  ReadField(j, "line", o.Line);
  ReadField(j, "status", o.Status);
  ReadField(j, "phone", o.Phone);
  ReadField(j, "occurredAt", o.OccurredAt);
}

const db::TableDef& CallTable() {
  static const db::TableDef t = db::Table("caller_id_calls")
      .Col("id", "integer").AutoIncrement()
      .Col("license_id", "integer").NotNull()
      .Col("adapter_id", "text").NotNull()
      .Col("call_id", "text").NotNull()
      .Col("line", "text").NotNull()
      .Col("status", "text").NotNull()
      .Col("answered", "numeric").NotNull().Default("false")
      .Col("phone", "text")
      .Col("normalized_phone", "text")
      .Col("match_status", "text").NotNull()
      .Col("customer_id", "text")
      .Col("customer_name", "text")
      .Col("occurred_at", "datetime").NotNull()
      .Col("updated_at", "datetime")
      .Col("revision", "integer").NotNull()
      .IndexOn("idx_caller_id_origin", {"license_id", "adapter_id", "call_id"}, true)
      .IndexOn("idx_caller_id_revision", {"license_id", "revision"}, true)
      .IndexOn("idx_caller_id_history", {"license_id", "id"});
  return t;
}

const char* const kCallColumns =
    "id, license_id, adapter_id, call_id, line, status, answered, phone, normalized_phone, "
    "match_status, customer_id, customer_name, occurred_at, updated_at, revision";
const char* const kCallInsert =
    "INSERT INTO caller_id_calls ("
    "id, license_id, adapter_id, call_id, line, status, answered, phone, normalized_phone, "
    "match_status, customer_id, customer_name, occurred_at, updated_at, revision) VALUES (?, ?, ?, ?, "
    "?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";

Call CallFromRow(const db::Row& r, int offset) {
  Call o;
  o.ID = r.Int(offset);
  o.LicenseID = r.Int(offset + 1);
  o.AdapterID = r.Text(offset + 2);
  o.CallID = r.Text(offset + 3);
  o.Line = r.Text(offset + 4);
  o.Status = r.Text(offset + 5);
  o.Answered = r.Bool(offset + 6);
  o.Phone = r.Text(offset + 7);
  o.NormalizedPhone = r.Text(offset + 8);
  o.MatchStatus = r.Text(offset + 9);
  o.CustomerID = r.OptText(offset + 10);
  o.CustomerName = r.Text(offset + 11);
  o.OccurredAt = r.TimeAt(offset + 12);
  o.UpdatedAt = r.TimeAt(offset + 13);
  o.Revision = r.Int(offset + 14);
  return o;
}

db::Params CallParams(Call& o) {
  const Time now = Now();
  if (o.UpdatedAt == Time{}) o.UpdatedAt = now;
  return {
      o.ID != 0 ? db::Value(o.ID) : db::Value(),
      o.LicenseID,
      o.AdapterID,
      o.CallID,
      o.Line,
      o.Status,
      o.Answered,
      o.Phone,
      o.NormalizedPhone,
      o.MatchStatus,
      o.CustomerID,
      o.CustomerName,
      o.OccurredAt,
      o.UpdatedAt,
      o.Revision,
  };
}

Json ToJson(const Call& o) {
  Json j = Json::object();
  j["id"] = o.ID;
  j["adapterId"] = o.AdapterID;
  j["callId"] = o.CallID;
  j["line"] = o.Line;
  j["status"] = o.Status;
  j["answered"] = o.Answered;
  if (!o.Phone.empty()) j["phone"] = o.Phone;
  if (!o.NormalizedPhone.empty()) j["normalizedPhone"] = o.NormalizedPhone;
  j["matchStatus"] = o.MatchStatus;
  if (o.CustomerID) j["customerId"] = *o.CustomerID;
  if (!o.CustomerName.empty()) j["customerName"] = o.CustomerName;
  j["occurredAt"] = FormatRFC3339(o.OccurredAt);
  j["updatedAt"] = FormatRFC3339(o.UpdatedAt);
  j["revision"] = o.Revision;
  return j;
}

void ReadJson(const Json& j, Call& o) {
  if (!IsJsonObject(j)) return;
  ReadField(j, "id", o.ID);
  ReadField(j, "adapterId", o.AdapterID);
  ReadField(j, "callId", o.CallID);
  ReadField(j, "line", o.Line);
  ReadField(j, "status", o.Status);
  ReadField(j, "answered", o.Answered);
  ReadField(j, "phone", o.Phone);
  ReadField(j, "normalizedPhone", o.NormalizedPhone);
  ReadField(j, "matchStatus", o.MatchStatus);
  ReadField(j, "customerId", o.CustomerID);
  ReadField(j, "customerName", o.CustomerName);
  ReadField(j, "occurredAt", o.OccurredAt);
  ReadField(j, "updatedAt", o.UpdatedAt);
  ReadField(j, "revision", o.Revision);
}

Call CallFromJson(const Json& j) {
  Call o;
  ReadJson(j, o);
  return o;
}

const db::TableDef& SourceTable() {
  static const db::TableDef t = db::Table("caller_id_sources")
      .Col("id", "text").Pk()
      .Col("license_id", "integer").NotNull().Index()
      .Col("name", "text").NotNull()
      .Col("token_hash", "text").NotNull().UniqueIndex()
      .Col("whats_app_enabled", "numeric").NotNull().Default("false")
      .Col("device_type", "text").NotNull().Default("'adapter'")
      .Col("last_seen_at", "datetime")
      .Col("created_at", "datetime")
      .Col("revoked_at", "datetime");
  return t;
}

const char* const kSourceColumns =
    "id, license_id, name, token_hash, whats_app_enabled, device_type, last_seen_at, created_at, "
    "revoked_at";
const char* const kSourceInsert =
    "INSERT INTO caller_id_sources ("
    "id, license_id, name, token_hash, whats_app_enabled, device_type, last_seen_at, created_at, "
    "revoked_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)";

Source SourceFromRow(const db::Row& r, int offset) {
  Source o;
  o.ID = r.Text(offset);
  o.LicenseID = r.Int(offset + 1);
  o.Name = r.Text(offset + 2);
  o.TokenHash = r.Text(offset + 3);
  o.WhatsAppEnabled = r.Bool(offset + 4);
  o.DeviceType = r.Text(offset + 5);
  o.LastSeenAt = r.OptTime(offset + 6);
  o.CreatedAt = r.TimeAt(offset + 7);
  o.RevokedAt = r.OptTime(offset + 8);
  return o;
}

db::Params SourceParams(Source& o) {
  if (o.ID.empty()) o.ID = NewUUID();
  const Time now = Now();
  if (o.CreatedAt == Time{}) o.CreatedAt = now;
  return {
      o.ID,
      o.LicenseID,
      o.Name,
      o.TokenHash,
      o.WhatsAppEnabled,
      o.DeviceType,
      o.LastSeenAt,
      o.CreatedAt,
      o.RevokedAt,
  };
}

Json ToJson(const Source& o) {
  Json j = Json::object();
  j["id"] = o.ID;
  j["name"] = o.Name;
  j["whatsappEnabled"] = o.WhatsAppEnabled;
  j["deviceType"] = o.DeviceType;
  if (o.LastSeenAt) j["lastSeenAt"] = FormatRFC3339(*o.LastSeenAt);
  j["createdAt"] = FormatRFC3339(o.CreatedAt);
  if (o.RevokedAt) j["revokedAt"] = FormatRFC3339(*o.RevokedAt);
  return j;
}

void ReadJson(const Json& j, Source& o) {
  if (!IsJsonObject(j)) return;
  ReadField(j, "id", o.ID);
  ReadField(j, "name", o.Name);
  ReadField(j, "whatsappEnabled", o.WhatsAppEnabled);
  ReadField(j, "deviceType", o.DeviceType);
  ReadField(j, "lastSeenAt", o.LastSeenAt);
  ReadField(j, "createdAt", o.CreatedAt);
  ReadField(j, "revokedAt", o.RevokedAt);
}

Source SourceFromJson(const Json& j) {
  Source o;
  ReadJson(j, o);
  return o;
}

const db::TableDef& CustomerPhoneTable() {
  static const db::TableDef t = db::Table("caller_id_customer_phones")
      .Col("license_id", "integer").Pk()
      .Col("phone", "text").Pk()
      .Col("customer_id", "text").NotNull().Index()
      .Col("created_at", "datetime")
      .Col("updated_at", "datetime");
  return t;
}

const char* const kCustomerPhoneColumns =
    "license_id, phone, customer_id, created_at, updated_at";
const char* const kCustomerPhoneInsert =
    "INSERT INTO caller_id_customer_phones ("
    "license_id, phone, customer_id, created_at, updated_at) VALUES (?, ?, ?, ?, ?)";

CustomerPhone CustomerPhoneFromRow(const db::Row& r, int offset) {
  CustomerPhone o;
  o.LicenseID = r.Int(offset);
  o.Phone = r.Text(offset + 1);
  o.CustomerID = r.Text(offset + 2);
  o.CreatedAt = r.TimeAt(offset + 3);
  o.UpdatedAt = r.TimeAt(offset + 4);
  return o;
}

db::Params CustomerPhoneParams(CustomerPhone& o) {
  const Time now = Now();
  if (o.CreatedAt == Time{}) o.CreatedAt = now;
  if (o.UpdatedAt == Time{}) o.UpdatedAt = now;
  return {
      o.LicenseID,
      o.Phone,
      o.CustomerID,
      o.CreatedAt,
      o.UpdatedAt,
  };
}

Json ToJson(const CustomerPhone& o) {
  Json j = Json::object();
  j["phone"] = o.Phone;
  j["customerId"] = o.CustomerID;
  j["createdAt"] = FormatRFC3339(o.CreatedAt);
  j["updatedAt"] = FormatRFC3339(o.UpdatedAt);
  return j;
}

void ReadJson(const Json& j, CustomerPhone& o) {
  if (!IsJsonObject(j)) return;
  ReadField(j, "phone", o.Phone);
  ReadField(j, "customerId", o.CustomerID);
  ReadField(j, "createdAt", o.CreatedAt);
  ReadField(j, "updatedAt", o.UpdatedAt);
}

CustomerPhone CustomerPhoneFromJson(const Json& j) {
  CustomerPhone o;
  ReadJson(j, o);
  return o;
}

namespace {

// The characters a phone number may carry as separators, in the order the SQL expression
// removes them.
constexpr char32_t kCallerIDSeparators[] = {U' ', U'(', U')', U'.', U'-', U'/', U'\t', U'\r', U'\n', 0x00A0, 0x202F};
// First code points of the non-ASCII digit families: Arabic-Indic, extended Arabic-Indic, fullwidth.
constexpr char32_t kCallerIDDigitFamilies[] = {0x0660, 0x06F0, 0xFF10};

// Decodes one UTF-8 code point at s[i], advancing i; returns false on malformed input.
bool CallerIDNextCodePoint(std::string_view s, size_t& i, char32_t& cp) {
  unsigned char c = static_cast<unsigned char>(s[i]);
  int n = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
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

}  // namespace

std::string CompactPhone(std::string_view dialled) {
  std::string out;
  size_t i = 0;
  while (i < dialled.size()) {
    char32_t cp;
    if (!CallerIDNextCodePoint(dialled, i, cp)) return {};
    bool separator = false;
    for (char32_t s : kCallerIDSeparators) separator = separator || s == cp;
    if (separator) continue;
    if (cp == U'+') {
      if (!out.empty()) return {};
      out += '+';
      continue;
    }
    if (cp >= U'0' && cp <= U'9') {
      out += static_cast<char>(cp);
      continue;
    }
    bool digit = false;
    for (char32_t first : kCallerIDDigitFamilies)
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
    for (char32_t c : kCallerIDSeparators) cleaned = "replace(" + cleaned + ", char(" + std::to_string(c) + "), '')";
    std::string key;
    for (int pos = -7; pos <= -1; ++pos) {
      const std::string ch = "substr(" + cleaned + ", " + std::to_string(pos) + ", 1)";
      std::string mapped = "CASE";
      for (char32_t first : kCallerIDDigitFamilies)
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
  if (compact.size() <= 6) return {};
  if (StartsWith(compact, "00")) compact = "+" + compact.substr(2);
  const PhoneNumberUtil* util = PhoneNumberUtil::GetInstance();
  PhoneNumber number;
  const std::string regionCode = region.empty() ? std::string("ZZ") : std::string(region);
  if (util->Parse(compact, regionCode, &number) != PhoneNumberUtil::NO_PARSING_ERROR) return {};
  if (!util->IsValidNumber(number)) return {};
  std::string e164;
  util->Format(number, PhoneNumberUtil::E164, &e164);
  return e164;
}

std::string RecognizedPhoneKey(std::string_view dialled, std::string_view region) {
  std::string canonical = CanonicalPhone(dialled, region);
  if (!canonical.empty()) return canonical;
  std::string compact = CompactPhone(dialled);
  if (StartsWith(compact, "00")) compact = "+" + compact.substr(2);
  const size_t digits = StartsWith(compact, "+") ? compact.size() - 1 : compact.size();
  if (digits >= 7 && digits <= 15) return compact;
  return {};
}

std::string callerIDRegion(std::string_view branchCountry) {
  const std::string c = ToUpper(Trim(branchCountry));
  static const std::pair<const char*, const char*> kNames[] = {
      {"KSA", "SA"}, {"SAUDI ARABIA", "SA"}, {"UAE", "AE"}, {"UNITED ARAB EMIRATES", "AE"}, {"OMAN", "OM"},
      {"INDIA", "IN"}, {"QATAR", "QA"}, {"KUWAIT", "KW"}, {"BAHRAIN", "BH"}};
  for (const auto& [name, code] : kNames)
    if (c == name) return code;
  return c;
}

}  // namespace pos::model::callerid
