/*
 * Turns the events of phone calls into stored rows and manages the sources that send them. Receive
 * authorises a token and passes the event to Ingest, which finds or starts the call's row, merges
 * status, time and number, and saves it under the next revision of the account. Changes hands
 * those revisions to pollers, starting from the cursor Baseline gives. AssignCustomer writes the
 * number links that setCallerIDPhone consults on later calls. Steps that read and then write share
 * one transaction, because revisions are computed as the current maximum plus one.
 */
#include "service/customers/callerid_service.h"

#include <openssl/crypto.h>

#include "config/store.h"
#include "model/fields.h"
#include "repository/customers/customer_repository.h"
#include "security/token.h"
#include "util/errors.h"
#include "util/strings.h"

namespace pos::service {

const char* const kCallerIDInvalidEvent = "invalid caller ID event";
const char* const kCallerIDConflict = "caller ID event conflicts with an existing call";
const char* const kCallerIDSourceCredential = "invalid caller ID source credential";
const char* const kCallerIDSourceName = "source name must contain between 1 and 100 characters";

namespace cid = model::callerid;

namespace callerid_service {

[[noreturn]] void InvalidEvent(const std::string& detail) {
  throw KindError(ErrorKind::kInvalidInput, std::string(kCallerIDInvalidEvent) + ": " + detail);
}
[[noreturn]] void Conflict(const std::string& detail) {
  throw KindError(ErrorKind::kConflict, std::string(kCallerIDConflict) + ": " + detail);
}
[[noreturn]] void BadCredential() { throw KindError(ErrorKind::kUnauthenticated, kCallerIDSourceCredential); }

// The limit counts bytes, not characters. Empty text fails too, so an optional field has to be
// tested for emptiness before it comes here.
bool FieldOk(std::string_view s, size_t maxBytes) {
  return !s.empty() && s.size() <= maxBytes && !HasControlCharacter(s);
}

// A status may only move up this order, which makes the merge independent of arrival order: a late
// ringing (0) cannot reopen a call that has ended (2), while missed (3) replaces ended.
int StatusRank(const std::string& s) {
  if (s == cid::kCallStatusMissed) return 3;
  if (s == cid::kCallStatusEnded) return 2;
  if (s == cid::kCallStatusAnswered) return 1;
  if (s == cid::kCallStatusRinging) return 0;
  return -1;  // a call not stored yet
}

int64_t ClampLimit(int64_t limit) {
  if (limit <= 0) return 50;
  return limit > 200 ? 200 : limit;
}

const std::string& CallSelect() {
  static const std::string sql = std::string("SELECT ") + cid::kCallColumns + " FROM caller_id_calls";
  return sql;
}
const std::string& SourceSelect() {
  static const std::string sql = std::string("SELECT ") + cid::kSourceColumns + " FROM caller_id_sources";
  return sql;
}

std::vector<cid::Call> QueryCalls(db::Database& db, const std::string& sql, const db::Params& params) {
  std::vector<cid::Call> out;
  db.Query(sql, params, [&](const db::Row& r) { out.push_back(cid::CallFromRow(r)); });
  return out;
}

// Counts the UTF-8 bytes that are not continuation bytes (10xxxxxx): "é" is stored as C3 A9 and
// counts as one.
size_t CodePoints(std::string_view s) {
  size_t n = 0;
  for (char c : s)
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;
  return n;
}

}  // namespace callerid_service

Json ToJson(const CallerIDBaseline& b) { return Json{{"cursor", b.Cursor}, {"lastCallId", b.LastCallID}}; }

Json ToJson(const CallerIDCustomerAssignment& a) {
  return Json{{"call", cid::ToJson(a.Call)}, {"customer", model::ToJson(a.Customer)}};
}

Json ToJson(const CallerIDCredential& c) { return Json{{"source", cid::ToJson(c.Source)}, {"token", c.Token}}; }

// ---- calls -----------------------------------------------------------------------

std::string CallerIDService::Region() {
  return cid::callerIDRegion(config::GetConfigValue(*db_, "branch_country").value);
}

// An account without calls gives 0, so its first change gets revision 1. Call this in the same
// transaction as the Save that uses the number, or two writers could take the same one.
int64_t CallerIDService::callerIDRevision(int64_t licenseID) {
  return db_->QueryInt("SELECT COALESCE(MAX(revision), 0) FROM caller_id_calls WHERE license_id = ?", {licenseID})
      .value_or(0);
}

// An ID of 0 marks a call that has no row yet; the insert gives it one. The caller must have set
// Revision before. The update leaves adapter_id, call_id and line alone, since they identify the
// call.
void CallerIDService::Save(cid::Call& call) {
  call.UpdatedAt = clock_.Now();
  if (call.ID == 0) {
    db_->Exec(cid::kCallInsert, cid::CallParams(call, clock_.Now()));
    call.ID = db_->LastInsertRowId();
    return;
  }
  db_->Exec(
      "UPDATE caller_id_calls SET status = ?, answered = ?, phone = ?, normalized_phone = ?, match_status = ?, "
      "customer_id = ?, customer_name = ?, occurred_at = ?, updated_at = ?, revision = ? WHERE id = ? AND "
      "license_id = ?",
      {call.Status, call.Answered, call.Phone, call.NormalizedPhone, call.MatchStatus, call.CustomerID,
       call.CustomerName, call.OccurredAt, call.UpdatedAt, call.Revision, call.ID, call.LicenseID});
}

// Looks only at the links AssignCustomer stored. A link to a deleted customer counts as no match,
// and without a match the call is left untouched.
bool CallerIDService::matchRecognizedCaller(cid::Call& call, const std::string& key) {
  if (key.empty()) return false;
  return db_->QueryRow(
      "SELECT customers.id, customers.name FROM caller_id_customer_phones AS links JOIN customers ON customers.id = "
      "links.customer_id AND customers.license_id = links.license_id WHERE links.license_id = ? AND links.phone = ? "
      "AND customers.deleted_at IS NULL LIMIT 1",
      {call.LicenseID, key}, [&](const db::Row& r) {
        call.CustomerID = r.Text(0);
        call.CustomerName = r.Text(1);
        call.MatchStatus = cid::kMatchStatusMatched;
      });
}

// Returns whether the call was changed, which decides if Ingest issues a new revision. A valid
// number is settled once: another spelling of it returns false and the first spelling stays.
bool CallerIDService::setCallerIDPhone(cid::Call& call, const std::string& phone) {
  const std::string region = Region();
  const std::string e164 = cid::CanonicalPhone(phone, region);
  if (!call.NormalizedPhone.empty()) {
    // Text that yields no canonical number differs from the stored one as well, so it is also a
    // conflict.
    if (e164 != call.NormalizedPhone) callerid_service::Conflict("the caller number changed for this callId");
    return false;
  }
  if (!e164.empty()) {
    call.Phone = phone;
    call.NormalizedPhone = e164;
    // Earlier match results are cleared first, because an unparsed number sent before may already
    // have linked a customer.
    call.MatchStatus = cid::kMatchStatusUnknown;
    call.CustomerID.reset();
    call.CustomerName.clear();
    // A link made by hand takes precedence over the phone numbers in the customer records.
    if (matchRecognizedCaller(call, cid::RecognizedPhoneKey(phone, region))) return true;
    // Customers whose own phone is the same number, found through the phone key index.
    struct Candidate {
      std::string id, name, phone;
    };
    // The query narrows by the last seven digits only, so these are candidates, not matches:
    // +14165550123 and +12125550123 both end in 5550123. The loop below compares the whole
    // canonical number.
    std::vector<Candidate> candidates;
    db_->Query("SELECT id, name, phone FROM customers WHERE license_id = ? AND deleted_at IS NULL AND " +
                   cid::CustomerPhoneKeySQL() + " = ? ORDER BY created_at, id",
               {call.LicenseID, e164.substr(e164.size() - 7)}, [&](const db::Row& r) {
                 candidates.push_back({r.Text(0), r.Text(1), r.Text(2)});
               });
    int found = 0;
    for (const auto& c : candidates) {
      if (cid::CanonicalPhone(c.phone, region) != e164) continue;
      // The first hit is taken provisionally. A second one withdraws it and marks the call
      // ambiguous, and a third could not alter that, so the loop stops.
      if (++found == 1) {
        call.CustomerID = c.id;
        call.CustomerName = c.name;
        call.MatchStatus = cid::kMatchStatusMatched;
      } else {
        call.CustomerID.reset();
        call.CustomerName.clear();
        call.MatchStatus = cid::kMatchStatusAmbiguous;
        break;
      }
    }
    return true;
  }
  // Not a valid number for the region: keep what was sent, still usable for a manual link.
  const std::string compact = cid::CompactPhone(phone);
  // The first text is accepted as it is. After that, another unparsed one replaces it only while
  // the call is still unavailable and the new text keeps something once compacted.
  if (!call.Phone.empty() && (call.MatchStatus != cid::kMatchStatusUnavailable || compact.empty())) return false;
  call.Phone = phone;
  // Seven or more compacted characters make the call unknown; a shorter text leaves the status as
  // it was, unless the stored link below matches it.
  if (compact.size() > 6) call.MatchStatus = cid::kMatchStatusUnknown;
  // The result is not needed: storing the phone was already a change.
  matchRecognizedCaller(call, cid::RecognizedPhoneKey(phone, region));
  return true;
}

// A call is identified by account, adapter and callId. Events may arrive repeatedly or out of
// order, and one that adds nothing returns the stored call unchanged.
cid::Call CallerIDService::Ingest(int64_t licenseID, cid::Event e) {
  // Trimming comes before the checks and the lookup, so stray spaces neither count towards the
  // limits nor split one call into two rows.
  e.AdapterID = Trim(e.AdapterID);
  e.CallID = Trim(e.CallID);
  e.Line = Trim(e.Line);
  e.Phone = Trim(e.Phone);
  if (licenseID < 1 || e.OccurredAt == Time{}) callerid_service::InvalidEvent("license and occurredAt are required");
  if (!callerid_service::FieldOk(e.AdapterID, 128)) callerid_service::InvalidEvent("invalid adapterId");
  if (!callerid_service::FieldOk(e.CallID, 128)) callerid_service::InvalidEvent("invalid callId");
  if (!callerid_service::FieldOk(e.Line, 80)) callerid_service::InvalidEvent("invalid line");
  // An event may leave the phone out; a later event of the same call can still supply it.
  if (!e.Phone.empty() && !callerid_service::FieldOk(e.Phone, 80)) callerid_service::InvalidEvent("invalid phone");
  if (e.Status != cid::kCallStatusRinging && e.Status != cid::kCallStatusAnswered &&
      e.Status != cid::kCallStatusMissed && e.Status != cid::kCallStatusEnded)
    callerid_service::InvalidEvent("unsupported status");

  // Lookup, revision and save form one unit, so two events of a new call cannot both insert it. A
  // conflict thrown inside leaves nothing stored from this event.
  return db_->WithTx([&] {
    cid::Call call;
    bool found =
        db_->QueryRow(callerid_service::CallSelect() + " WHERE license_id = ? AND adapter_id = ? AND call_id = ?",
                      {licenseID, e.AdapterID, e.CallID}, [&](const db::Row& r) { call = cid::CallFromRow(r); });
    bool changed = false;
    if (found) {
      if (call.Line != e.Line) callerid_service::Conflict("callId already belongs to another line");
    } else {
      call.LicenseID = licenseID;
      call.AdapterID = e.AdapterID;
      call.CallID = e.CallID;
      call.Line = e.Line;
      call.OccurredAt = e.OccurredAt;
      // A new call starts as unavailable, which holds until setCallerIDPhone gets a number it can
      // use.
      call.MatchStatus = cid::kMatchStatusUnavailable;
      changed = true;
    }
    // Kept apart from the status, which can hide it: if answered arrives after ended, the status
    // stays ended but Answered still becomes true.
    if (e.Status == cid::kCallStatusAnswered && !call.Answered) {
      call.Answered = true;
      changed = true;
    }
    // The earliest time reported wins: events stamped 10:00:05 and then 10:00:00 leave the call at
    // 10:00:00.
    if (e.OccurredAt < call.OccurredAt) {
      call.OccurredAt = e.OccurredAt;
      changed = true;
    }
    // An equal rank keeps the stored status, so a repeated event is no change.
    const std::string& merged =
        callerid_service::StatusRank(e.Status) > callerid_service::StatusRank(call.Status) ? e.Status : call.Status;
    if (merged != call.Status) {
      call.Status = merged;
      changed = true;
    }
    // The && order matters: text identical to the stored phone skips the region read and the
    // customer search.
    if (!e.Phone.empty() && e.Phone != call.Phone && setCallerIDPhone(call, e.Phone)) changed = true;
    // Returning before a revision is taken keeps repeated events out of the pollers' results.
    if (!changed) return call;
    call.Revision = callerIDRevision(licenseID) + 1;
    Save(call);
    return call;
  });
}

// Both maxima come from one statement, so the cursor and the last id describe the same state of
// the table.
CallerIDBaseline CallerIDService::Baseline(int64_t licenseID) {
  CallerIDBaseline b;
  db_->QueryRow("SELECT COALESCE(MAX(revision), 0), COALESCE(MAX(id), 0) FROM caller_id_calls WHERE license_id = ?",
                {licenseID}, [&](const db::Row& r) {
                  b.Cursor = r.Int(0);
                  b.LastCallID = r.Int(1);
                });
  return b;
}

// To page back, pass the lowest id of the batch just read as before.
std::vector<cid::Call> CallerIDService::List(int64_t licenseID, int64_t before, int64_t limit) {
  if (before > 0)
    return callerid_service::QueryCalls(
        *db_, callerid_service::CallSelect() + " WHERE license_id = ? AND id < ? ORDER BY id DESC LIMIT ?",
        {licenseID, before, callerid_service::ClampLimit(limit)});
  return callerid_service::QueryCalls(*db_,
                                      callerid_service::CallSelect() + " WHERE license_id = ? ORDER BY id DESC LIMIT ?",
                                      {licenseID, callerid_service::ClampLimit(limit)});
}

// Pass the highest revision received as the next after. Ascending order lets a batch cut off by
// the limit be resumed without gaps. A call changed twice between polls appears once, under its
// latest revision.
std::vector<cid::Call> CallerIDService::Changes(int64_t licenseID, int64_t after, int64_t limit) {
  return callerid_service::QueryCalls(
      *db_, callerid_service::CallSelect() + " WHERE license_id = ? AND revision > ? ORDER BY revision ASC LIMIT ?",
      {licenseID, after, callerid_service::ClampLimit(limit)});
}

// Stores the link first, then fills in the customer's missing phone, then matches the waiting
// calls. It all runs in one transaction, so a refusal at any step undoes the earlier ones.
CallerIDCustomerAssignment CallerIDService::AssignCustomer(int64_t licenseID, int64_t callID,
                                                           const std::string& customerID) {
  if (licenseID <= 0 || callID <= 0 || Trim(customerID).empty() || customerID.size() > 100)
    callerid_service::InvalidEvent("choose a customer for this call");
  return db_->WithTx([&] {
    CallerIDCustomerAssignment out;
    if (!db_->QueryRow(callerid_service::CallSelect() + " WHERE license_id = ? AND id = ?", {licenseID, callID},
                       [&](const db::Row& r) { out.Call = cid::CallFromRow(r); }))
      throw NotFoundError();
    if (!db_->QueryRow(std::string("SELECT ") + model::kCustomerColumns +
                           " FROM customers WHERE license_id = ? AND id = ? AND deleted_at IS NULL",
                       {licenseID, customerID}, [&](const db::Row& r) { out.Customer = model::CustomerFromRow(r); }))
      throw NotFoundError();
    // Choosing the customer already on the call passes, so the action can be repeated. An
    // ambiguous call carries no customer and can be assigned to one.
    if (out.Call.CustomerID && !out.Call.CustomerID->empty() && *out.Call.CustomerID != out.Customer.ID)
      callerid_service::Conflict("this call is already assigned to another customer");
    const std::string region = Region();
    // Must be the same key setCallerIDPhone builds, or later calls from this number would miss the
    // link.
    const std::string key = cid::RecognizedPhoneKey(out.Call.Phone, region);
    if (key.empty()) callerid_service::InvalidEvent("this call has no usable phone number");

    // One customer per number and account: an existing link to a live customer wins.
    const Time now = clock_.Now();
    // An existing link survives the insert; reading the row back afterwards tells whether this
    // customer or another one holds the number.
    db_->Exec(
        "INSERT INTO caller_id_customer_phones (license_id, phone, customer_id, created_at, updated_at) "
        "VALUES (?, ?, ?, ?, ?) ON CONFLICT (license_id, phone) DO NOTHING",
        {licenseID, key, out.Customer.ID, now, now});
    std::string linked = db_->QueryText(
                                "SELECT customer_id FROM caller_id_customer_phones WHERE license_id = ? AND "
                                "phone = ?",
                                {licenseID, key})
                             .value_or("");
    // A different holder blocks the assignment only if it is a live customer of this account; a
    // link left by a deleted one is taken over.
    if (linked != out.Customer.ID) {
      if (db_->QueryInt("SELECT 1 FROM customers WHERE license_id = ? AND id = ? AND deleted_at IS NULL",
                        {licenseID, linked}))
        callerid_service::Conflict("this number is already linked to another customer");
      db_->Exec(
          "UPDATE caller_id_customer_phones SET customer_id = ?, updated_at = ? WHERE license_id = ? AND phone = ?",
          {out.Customer.ID, now, licenseID, key});
    }

    // A customer without a phone takes the number, unless any customer row already holds it.
    if (!out.Customer.Phone || Trim(*out.Customer.Phone).empty()) {
      if (!db_->QueryInt("SELECT 1 FROM customers WHERE phone = ? LIMIT 1", {key})) {
        Time stamp = repository::nextCustomerSyncTime(out.Customer.UpdatedAt, now);
        db_->Exec("UPDATE customers SET phone = ?, updated_at = ? WHERE id = ? AND license_id = ?",
                  {key, stamp, out.Customer.ID, licenseID});
        // The customer was read before the update, so the answer is brought in line by hand.
        out.Customer.Phone = key;
        out.Customer.UpdatedAt = stamp;
      }
    }

    // Every unmatched call from the same number is matched now, in id order.
    const std::string e164 = cid::CanonicalPhone(out.Call.Phone, region);
    // Without a canonical number, calls are compared by the exact text that was sent. Calls
    // already matched are not selected and keep their customer.
    std::string where = " WHERE license_id = ? AND match_status IN ('unknown', 'ambiguous', 'unavailable') AND " +
                        std::string(e164.empty() ? "phone = ?" : "normalized_phone = ?") + " ORDER BY id";
    auto pending = callerid_service::QueryCalls(*db_, callerid_service::CallSelect() + where,
                                                {licenseID, e164.empty() ? out.Call.Phone : e164});
    // The maximum is read once and counted up here, giving each call its own revision: from 41,
    // three calls get 42, 43 and 44. Pollers then receive all of them.
    int64_t revision = callerIDRevision(licenseID);
    for (auto& call : pending) {
      call.CustomerID = out.Customer.ID;
      call.CustomerName = out.Customer.Name;
      call.MatchStatus = cid::kMatchStatusMatched;
      call.Revision = ++revision;
      Save(call);
      // The chosen call is normally among the pending ones, so the answer takes over its new
      // customer and revision.
      if (call.ID == out.Call.ID) out.Call = call;
    }
    return out;
  });
}

// ---- sources ---------------------------------------------------------------------

cid::Source authorizeCallerSource(db::Database& db, const std::string& token, const std::string& expectedSourceID) {
  if (token.empty()) callerid_service::BadCredential();
  const std::string verifier = security::HashToken(token);
  std::optional<cid::Source> source;
  // The account comes from the configs table within the query, so a token issued for another
  // account finds no row.
  db.QueryRow(callerid_service::SourceSelect() +
                  " WHERE token_hash = ? AND revoked_at IS NULL AND license_id = (SELECT CAST(TRIM(value) AS INTEGER) "
                  "FROM configs WHERE key = 'license_id')",
              {verifier}, [&](const db::Row& r) { source = cid::SourceFromRow(r); });
  // The lookup is by verifier; the stored verifier is compared again in constant time.
  if (!source || source->TokenHash.size() != verifier.size() ||
      CRYPTO_memcmp(source->TokenHash.data(), verifier.data(), verifier.size()) != 0)
    callerid_service::BadCredential();
  // An empty expectedSourceID accepts whichever source owns the token.
  if (!expectedSourceID.empty() && expectedSourceID != source->ID) callerid_service::BadCredential();
  return *source;
}

// Does not filter on revocation; callers that need a live source have to check that themselves, as
// Rotate does in its update.
cid::Source CallerIDSources::Load(int64_t licenseID, const std::string& sourceID) {
  std::optional<cid::Source> s;
  db_->QueryRow(callerid_service::SourceSelect() + " WHERE license_id = ? AND id = ?", {licenseID, sourceID},
                [&](const db::Row& r) { s = cid::SourceFromRow(r); });
  if (!s) throw NotFoundError();
  return *s;
}

// Authorising and stamping share a transaction, so a source cannot be revoked between the two. The
// id alone is enough for the update because the account was checked with the token.
cid::Source CallerIDSources::Check(const std::string& token, const std::string& expectedSourceID) {
  return db_->WithTx([&] {
    cid::Source s = authorizeCallerSource(*db_, token, expectedSourceID);
    s.LastSeenAt = clock_.Now();
    db_->Exec("UPDATE caller_id_sources SET last_seen_at = ? WHERE id = ?", {*s.LastSeenAt, s.ID});
    return s;
  });
}

// The name is trimmed, then measured in characters: 100 accented letters fit although they take
// 200 bytes. An empty device type means adapter.
CallerIDCredential CallerIDSources::CreateDevice(int64_t licenseID, const std::string& name, bool whatsAppEnabled,
                                                 const std::string& deviceType) {
  std::string trimmed = Trim(name);
  const size_t length = callerid_service::CodePoints(trimmed);
  if (length < 1 || length > 100) throw KindError(ErrorKind::kInvalidInput, kCallerIDSourceName);
  std::string type = deviceType.empty() ? cid::kDeviceTypeAdapter : deviceType;
  if (type != cid::kDeviceTypeAdapter && type != cid::kDeviceTypeAndroid)
    Invalid("device type must be adapter or android");
  CallerIDCredential out;
  out.Token = security::GenerateToken("cid");
  out.Source.LicenseID = licenseID;
  out.Source.Name = trimmed;
  // Only this hash goes into the source record; the token itself leaves through the returned
  // credential.
  out.Source.TokenHash = security::HashToken(out.Token);
  out.Source.WhatsAppEnabled = whatsAppEnabled;
  out.Source.DeviceType = type;
  out.Source.CreatedAt = clock_.Now();
  db_->Exec(cid::kSourceInsert, cid::SourceParams(out.Source, clock_.Now()));
  return out;
}

// Revoked sources are listed too, newest first, with the id settling equal creation times.
std::vector<cid::Source> CallerIDSources::List(int64_t licenseID) {
  std::vector<cid::Source> out;
  db_->Query(callerid_service::SourceSelect() + " WHERE license_id = ? ORDER BY created_at DESC, id ASC", {licenseID},
             [&](const db::Row& r) { out.push_back(cid::SourceFromRow(r)); });
  return out;
}

// A revoked source gets the same NotFoundError as an unknown id, so a new token cannot revive it.
// The token is returned only after the transaction has succeeded.
CallerIDCredential CallerIDSources::Rotate(int64_t licenseID, const std::string& sourceID) {
  CallerIDCredential out;
  out.Token = security::GenerateToken("cid");
  db_->WithTx([&] {
    if (db_->Exec("UPDATE caller_id_sources SET token_hash = ? WHERE license_id = ? AND id = ? AND revoked_at IS NULL",
                  {security::HashToken(out.Token), licenseID, sourceID}) == 0)
      throw NotFoundError();
    out.Source = Load(licenseID, sourceID);
  });
  return out;
}

// No updated row means the account has no such source; one revoked earlier still counts as
// updated.
void CallerIDSources::Revoke(int64_t licenseID, const std::string& sourceID) {
  if (db_->Exec("UPDATE caller_id_sources SET revoked_at = COALESCE(revoked_at, ?) WHERE license_id = ? AND id = ?",
                {clock_.Now(), licenseID, sourceID}) == 0)
    throw NotFoundError();
}

// A source id named in the event must be the token's own, while an empty one is accepted. Either
// way the id is then set from the authorised source, so the call is filed under it. Ingest joins
// this transaction, which keeps the authorisation valid until the call is saved.
cid::Call CallerIDSources::Receive(const std::string& token, cid::Event e) {
  return db_->WithTx([&] {
    cid::Source s = authorizeCallerSource(*db_, token, e.AdapterID);
    e.AdapterID = s.ID;
    return calls_->Ingest(s.LicenseID, e);
  });
}

}  // namespace pos::service
