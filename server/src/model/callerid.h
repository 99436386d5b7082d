#pragma once
// Caller ID: calls, sources, and the phone keys linked to customers.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/schema.h"
#include "model/types.h"
#include "util/json.h"
#include "util/timeutil.h"

namespace pos::model::callerid {

// One report of a source about a call (not stored).
struct Event {
  std::string AdapterID;
  std::string CallID;
  std::string Line;
  std::string Status;
  std::string Phone;
  Time OccurredAt{};
};
const Record<Event>& EventRecord();  // its fields; the JSON forms below derive from them
Json ToJson(const Event& o);
void ReadJson(const Json& j, Event& o);

// One call of one source, merged from all events of that call. Revision is the account-wide
// change counter: every insert or change of a call takes the next number.
struct Call {
  int64_t ID = 0;
  int64_t LicenseID = 0;
  std::string AdapterID;
  std::string CallID;
  std::string Line;
  std::string Status;
  bool Answered = false;
  std::string Phone;
  std::string NormalizedPhone;
  std::string MatchStatus;
  std::optional<std::string> CustomerID;
  std::string CustomerName;
  Time OccurredAt{};
  Time UpdatedAt{};
  int64_t Revision = 0;
};

const db::TableDef& CallTable();
const Record<Call>& CallRecord();  // its fields; everything below derives from them
extern const char* const kCallColumns;  // 15 columns, in table order
inline constexpr int kCallColumnCount = 15;
extern const char* const kCallInsert;
Call CallFromRow(const db::Row& r, int offset = 0);
// Values for kCallColumns, in order; fills UpdatedAt when zero.
db::Params CallParams(Call& o, Time now);
Json ToJson(const Call& o);
void ReadJson(const Json& j, Call& o);
Call CallFromJson(const Json& j);

// A registered caller-ID adapter or paired helper phone.
struct Source {
  std::string ID;
  int64_t LicenseID = 0;
  std::string Name;
  std::string TokenHash;
  bool WhatsAppEnabled = false;
  std::string DeviceType = "adapter";
  std::optional<Time> LastSeenAt;
  Time CreatedAt{};
  std::optional<Time> RevokedAt;
};

const db::TableDef& SourceTable();
const Record<Source>& SourceRecord();  // its fields; everything below derives from them
extern const char* const kSourceColumns;  // 9 columns, in table order
inline constexpr int kSourceColumnCount = 9;
extern const char* const kSourceInsert;
Source SourceFromRow(const db::Row& r, int offset = 0);
// Values for kSourceColumns, in order; fills ID when it is empty, CreatedAt when zero.
db::Params SourceParams(Source& o, Time now);
Json ToJson(const Source& o);
void ReadJson(const Json& j, Source& o);
Source SourceFromJson(const Json& j);

// A phone key that staff linked to one customer; one customer per key and account.
struct CustomerPhone {
  int64_t LicenseID = 0;
  std::string Phone;
  std::string CustomerID;
  Time CreatedAt{};
  Time UpdatedAt{};
};

const db::TableDef& CustomerPhoneTable();
const Record<CustomerPhone>& CustomerPhoneRecord();  // its fields; everything below derives from them
extern const char* const kCustomerPhoneColumns;  // 5 columns, in table order
inline constexpr int kCustomerPhoneColumnCount = 5;
extern const char* const kCustomerPhoneInsert;
CustomerPhone CustomerPhoneFromRow(const db::Row& r, int offset = 0);
// Values for kCustomerPhoneColumns, in order; fills CreatedAt and UpdatedAt when they are zero.
db::Params CustomerPhoneParams(CustomerPhone& o, Time now);
Json ToJson(const CustomerPhone& o);
void ReadJson(const Json& j, CustomerPhone& o);
CustomerPhone CustomerPhoneFromJson(const Json& j);

// Values of caller_id_calls.status.
inline constexpr const char* kCallStatusRinging = "ringing";
inline constexpr const char* kCallStatusAnswered = "answered";
inline constexpr const char* kCallStatusMissed = "missed";
inline constexpr const char* kCallStatusEnded = "ended";

// Values of caller_id_calls.match_status.
inline constexpr const char* kMatchStatusMatched = "matched";
inline constexpr const char* kMatchStatusAmbiguous = "ambiguous";
inline constexpr const char* kMatchStatusUnknown = "unknown";
inline constexpr const char* kMatchStatusUnavailable = "unavailable";

// Values of caller_id_sources.device_type.
inline constexpr const char* kDeviceTypeAdapter = "adapter";
inline constexpr const char* kDeviceTypeAndroid = "android";

// Compact form of a dialled number: separators (space ( ) . - / tab CR LF, no-break and narrow
// no-break space) dropped, Arabic-Indic, extended Arabic-Indic and fullwidth digits mapped to
// ASCII, "+" kept only as the first character. Empty when the text is not a phone number.
std::string CompactPhone(std::string_view dialled);

// The SQL expression over customers.phone that gives its last 7 characters once the same
// separators are removed and the digit families mapped to ASCII (NULL for a NULL phone); the
// caller-ID customer phone index and the matching query must use exactly this text.
const std::string& CustomerPhoneKeySQL();

// The E.164 form of a dialled number valid for the region (an ISO 3166 code; empty for none),
// or empty. A compact number of 6 characters or fewer is never valid; a leading "00" is read
// as "+".
std::string CanonicalPhone(std::string_view dialled, std::string_view region);

// The key calls and customers are matched by: the E.164 number when there is one, else the
// compact number (leading "00" read as "+") when it has 7 to 15 digits, else empty.
std::string RecognizedPhoneKey(std::string_view dialled, std::string_view region);

// What a typed phone, or the start of one, begins with in the international form phones are
// stored in: the E.164 number when the text is a whole number valid for the region; "+" and the
// digits when it starts with "+" or "00"; the region's country code and the digits after its
// national prefix when it starts with that prefix ("050" gives "+97150" in AE). Empty for text
// that is not digits and phone separators, or gives no international form (digits without a
// national prefix, or no region).
std::string PhoneSearchPrefix(std::string_view typed, std::string_view region);

// The region of the configured branch country: common names of the shop's markets map to
// their codes ("UAE" to "AE", "KSA" to "SA", ...); anything else is used trimmed and
// upper-cased, so a two-letter code works and an empty value gives no region.
std::string callerIDRegion(std::string_view branchCountry);

}  // namespace pos::model::callerid
