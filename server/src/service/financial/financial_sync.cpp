/*
 * Moves financial commits between the till's ledger and the sync server, in both directions. The
 * importer reads the feed page by page from a stored cursor, applies each new commit in its own
 * transaction and then acknowledges the position reached. The publisher takes commits accepted
 * over the local network, checks each against its ledger row, posts it and stores the server's
 * receipt. Both talk to the server through an exchange's Send and keep their progress in the
 * database, so a run that fails midway is continued by the next one.
 */
#include "service/financial/financial_sync.h"

#include <algorithm>
#include <set>

#include "service/financial/financial_ledger.h"
#include "util/json.h"
#include "util/raw_json.h"
#include "util/strings.h"

namespace pos::service {

namespace financial_sync {

// ---- reading the sync server's answers -------------------------------------------------------

[[noreturn]] void Undecodable(const char* what, const std::string& why) {
  Fail(std::string("decode ") + what + ": " + why);
}

// A missing number reads as 0, and the callers' checks build on that: a page without "after"
// matches only a request from cursor 0. The value is parsed from the number's own text, so a large
// sequence loses no digits in a double.
int64_t RawInt(const RawJson* v, const char* what) {
  if (!v || v->IsNull()) return 0;
  auto n = v->kind == RawJson::Kind::kNumber ? ParseInt64(v->text) : std::nullopt;
  if (!n) Undecodable(what, "a member is not a 64-bit integer");
  return *n;
}

// Missing reads as false, so an answer without "success" is refused and a page without "hasMore"
// ends the run.
bool RawBool(const RawJson* v, const char* what) {
  if (!v || v->IsNull()) return false;
  if (v->kind != RawJson::Kind::kBool) Undecodable(what, "a member is not a boolean");
  return v->boolean;
}

RawJson ParseAnswer(const std::string& text, const char* what) {
  try {
    RawJson j = ParseRawJson(text);
    if (j.kind != RawJson::Kind::kObject) Undecodable(what, "the answer is not a JSON object");
    return j;
  } catch (const RawJsonError& e) {
    Undecodable(what, e.what());
  }
}

// ---- writing the bridge's request ---------------------------------------------------------------

// A compact object whose members are written in the order given.
class OrderedObject {
 public:
  // The json argument goes in unescaped and must be one complete JSON value. The first call writes
  // the opening brace, later calls a comma.
  OrderedObject& Raw(const char* name, const std::string& json) {
    out_ += out_.empty() ? "{" : ",";
    out_ += CanonicalJsonString(name);
    out_ += ':';
    out_ += json;
    return *this;
  }
  OrderedObject& Str(const char* name, const std::string& v) { return Raw(name, CanonicalJsonString(v)); }
  OrderedObject& Int(const char* name, int64_t v) { return Raw(name, std::to_string(v)); }
  // Needs at least one member before it, because the opening brace comes from the first Raw call.
  std::string Done() const { return out_ + "}"; }

 private:
  std::string out_;
};

// The device and companion identifiers come from the ledger row and stand beside the commit, not
// in it. The payload goes in through Raw as the envelope holds it; Str would turn the object into
// a quoted string.
std::string BridgeRequestBody(const model::FinancialOriginLedger& row, const FinancialFeedCommit& e) {
  const std::string commit = OrderedObject()
                                 .Int("schemaVersion", e.SchemaVersion)
                                 .Str("commitId", e.CommitID)
                                 .Str("idempotencyKey", e.IdempotencyKey)
                                 .Str("payloadHash", e.PayloadHash)
                                 .Str("eventType", e.EventType)
                                 .Int("originDeviceSequence", e.OriginDeviceSequence)
                                 .Str("previousCommitHash", e.PreviousCommitHash)
                                 .Str("businessDate", e.BusinessDate)
                                 .Str("occurredAt", e.OccurredAt)
                                 .Raw("payload", e.Payload)
                                 .Done();
  return OrderedObject()
      .Str("originDeviceId", row.OriginDeviceID)
      .Int("companionLicenseId", row.CompanionLicenseID)
      .Raw("commit", commit)
      .Done();
}

}  // namespace financial_sync

// ---- the session of a job run ------------------------------------------------------------------

std::string BackupSessionExchange::Send(const std::string& method, const std::string& url, const std::string& body) {
  // A cancelled job stops before the next request goes out. The failure then takes the same way as
  // a failed request, so importer and publisher record it as their last error.
  if (ctx_.Done()) Fail(ctx_.Err());
  SyncRequest request;
  request.method = method;
  request.url = url;
  request.body = body;
  if (!body.empty()) request.headers = {{"Content-Type", "application/json"}};
  // An empty body, as in the feed's GET, goes unsigned; the acknowledgement and the bridge's
  // commits have bodies and are signed.
  return session_.doText(ctx_, request, body.empty() ? BodySigning::kUnsigned : BodySigning::kSigned);
}

void RunFinancialBridge(const Context& ctx, backupSession& session, std::shared_ptr<FinancialLedger> ledger,
                        int64_t licenseID) {
  BackupSessionExchange exchange(ctx, session);
  FinancialBridgePublisher(std::move(ledger), licenseID, exchange).Run();
}

void RunFinancialFeedImport(const Context& ctx, backupSession& session, std::shared_ptr<FinancialLedger> ledger,
                            int64_t licenseID, const std::string& consumerDeviceID) {
  BackupSessionExchange exchange(ctx, session);
  FinancialFeedImporter(std::move(ledger), licenseID, consumerDeviceID, exchange).Run();
}

// ---- feed importer -----------------------------------------------------------------------------

FinancialFeedImporter::Page FinancialFeedImporter::fetchPage(int64_t cursor) {
  // The cursor is the last sequence already passed: from cursor 40 the request says after=40, and
  // Run expects 41 as the first new commit.
  const std::string url = session_.BaseURL() + "/v1/licenses/" + std::to_string(licenseID_) +
                          "/financial/feed?after=" + std::to_string(cursor) +
                          "&limit=" + std::to_string(limits_.pageSize);
  const std::string text = session_.Send("GET", url, "");
  const RawJson answer = financial_sync::ParseAnswer(text, "financial feed page");
  if (!financial_sync::RawBool(answer.Find("success"), "financial feed page"))
    Fail("financial feed response was not successful");
  Page page;
  const RawJson* data = answer.Find("data");
  if (data && !data->IsNull()) {
    if (data->kind != RawJson::Kind::kObject)
      financial_sync::Undecodable("financial feed page", "data is not an object");
    page.after = financial_sync::RawInt(data->Find("after"), "financial feed page");
    page.nextServerSequence = financial_sync::RawInt(data->Find("nextServerSequence"), "financial feed page");
    page.hasMore = financial_sync::RawBool(data->Find("hasMore"), "financial feed page");
    if (const RawJson* items = data->Find("items"); items && !items->IsNull()) {
      if (items->kind != RawJson::Kind::kArray)
        financial_sync::Undecodable("financial feed page", "items is not a list");
      for (const auto& item : items->items) {
        // One unreadable item fails the whole page before any of its commits is applied, as Run
        // gets a page only once it is complete.
        try {
          page.items.push_back(ReadFinancialCommit(item, text, EnvelopeMembers::kFeed));
        } catch (const Error& e) {
          financial_sync::Undecodable("financial feed page", e.what());
        }
      }
    }
  }
  // The server must echo the requested position; otherwise Run would measure the items of another
  // page against its own expected sequence.
  if (page.after != cursor)
    Fail("financial feed cursor mismatch: requested " + std::to_string(cursor) + ", received " +
         std::to_string(page.after));
  return page;
}

// Runs outside the commits' transactions, so a failed acknowledgement undoes nothing. The next run
// acknowledges the stored position again, even when its page brings no new commits.
void FinancialFeedImporter::ack(int64_t sequence, const std::string& commitID, const std::string& payloadHash) {
  const std::string url =
      session_.BaseURL() + "/v1/licenses/" + std::to_string(licenseID_) + "/financial/feed/ack";
  const std::string body = financial_sync::OrderedObject()
                               .Str("lastCommitId", commitID)
                               .Str("lastPayloadHash", payloadHash)
                               .Int("lastServerSequence", sequence)
                               .Done();
  const RawJson answer =
      financial_sync::ParseAnswer(session_.Send("POST", url, body), "financial feed acknowledgement");
  if (!financial_sync::RawBool(answer.Find("success"), "financial feed acknowledgement"))
    Fail("financial feed acknowledgement was not successful");
}

// Projection, published mark, import row and cursor move share one transaction and stand or fall
// together. A FinancialCommitRefused tells Run to hold back one device; any other exception ends
// the run.
void FinancialFeedImporter::applyCommit(FinancialFeedCommit c, int64_t expectedSequence, bool advanceCursor) {
  if (c.SchemaVersion != 1 || c.CommitID.empty() || c.OriginDeviceID.empty() || c.ServerSequence <= 0 ||
      c.OriginDeviceSequence <= 0)
    Fail("financial commit envelope is incomplete");
  // Hashed as delivered: the previous hash keeps its letter case here.
  if (!IEquals(FinancialFeedCommitHash(c), c.PayloadHash)) Fail("financial commit canonical hash mismatch");
  // Lowered because the hash is compared exactly with the stored import row further down: a commit
  // delivered once with AB12 and once with ab12 must count as the same.
  c.PayloadHash = ToLower(c.PayloadHash);

  auto& financial = ledger_->financial();
  ledger_->database().WithTx([&] {
    model::FinancialImportState state = ledger_->loadFinancialImportStateTx(licenseID_, consumerDeviceID_);
    const Time now = ledger_->clock().Now();
    // The cursor follows the commits applied without a break; it moves past one that an
    // earlier run applied while an older commit of another device was held back.
    const auto advance = [&] {
      // Moves one step at a time. With the cursor at 7 and commit 8 refused, an applied 9 leaves
      // it at 7. Once a later run gets 8 accepted, 9 is found in the import ledger and takes the
      // cursor from 8 to 9.
      if (!advanceCursor || state.LastServerSequence != c.ServerSequence - 1) return;
      state.ConsumerDeviceID = consumerDeviceID_;
      state.LastServerSequence = c.ServerSequence;
      state.LastCommitID = c.CommitID;
      state.LastPayloadHash = c.PayloadHash;
      state.LastSyncedAt = now;
      state.LastError.clear();
      state.UpdatedAt = now;
      financial.SaveImportState(state);
    };
    // Must come before the gap check, since a commit delivered again may lie below the expected
    // sequence. The same identifier with another hash or server sequence is no replay and ends the
    // run.
    if (auto existing = financial.FindImport(licenseID_, c.CommitID)) {
      if (existing->PayloadHash == c.PayloadHash && existing->ServerSequence == c.ServerSequence) return advance();
      Fail("existing financial import ledger conflicts with feed");
    }
    // A new commit must carry exactly the expected number. INT64_MAX is turned away because Run
    // adds one to the sequence of a commit it has handled.
    if (expectedSequence == INT64_MAX || c.ServerSequence != expectedSequence)
      Fail("financial server sequence gap: expected " + std::to_string(expectedSequence) + ", got " +
           std::to_string(c.ServerSequence));

    FinancialAcceptance accepted;
    try {
      accepted = ledger_->applyOriginCommitTx(licenseID_, kFinancialTransportCloud, 0, c);
    } catch (const Fault& e) {
      // The storage's own failure ends the run; a constraint it caught is the commit's refusal.
      if (!e.Refusal()) throw;
      // Thrown out of the WithTx block, so that whatever was already projected for the commit is
      // rolled back before Run goes on with other devices.
      throw FinancialCommitRefused(e.Refusal());
    } catch (const Error& e) {
      throw FinancialCommitRefused(e.what());
    }
    // The commit came over the local network first and now returns in the feed, which shows that
    // the server has it. Its origin row is marked as published here without a bridge receipt. An
    // acceptance time that cannot be read is replaced by the till's clock and does not refuse the
    // commit.
    if (accepted.row.FirstAcceptedTransport == kFinancialTransportLAN && !accepted.row.CloudPublishedAt) {
      const auto cloudAccepted = ParseRFC3339Strict(c.AcceptedAt, nullptr);
      financial.MarkOriginPublished(accepted.row.ID, std::nullopt, now, cloudAccepted.value_or(now), c.ServerSequence);
    }
    model::FinancialImportLedger imported;
    imported.CommitID = c.CommitID;
    imported.LicenseID = licenseID_;
    imported.ServerSequence = c.ServerSequence;
    imported.OriginDeviceID = c.OriginDeviceID;
    imported.OriginDeviceSequence = c.OriginDeviceSequence;
    imported.IdempotencyKey = c.IdempotencyKey;
    imported.PreviousCommitHash = ToLower(c.PreviousCommitHash);
    imported.PayloadHash = c.PayloadHash;
    imported.SchemaVersion = c.SchemaVersion;
    imported.EventType = c.EventType;
    imported.BusinessDate = c.BusinessDate;
    // Time and envelope come from the origin row, so both ledgers agree even when the local
    // network delivered the commit first.
    imported.OccurredAt = accepted.row.OccurredAt;
    imported.EnvelopeJSON = accepted.row.EnvelopeJSON;
    imported.ImportedAt = now;
    imported.CreatedAt = now;
    // Written even when the cursor stays behind a refused commit; by this row the next run
    // recognises the commit and does not apply it twice.
    financial.InsertImport(imported);
    advance();
  });
}

void FinancialFeedImporter::recordError(const std::string& error) {
  try {
    // Loaded afresh, because saving an older copy would put the cursor back behind commits applied
    // since.
    model::FinancialImportState state = ledger_->loadFinancialImportStateTx(licenseID_, consumerDeviceID_);
    state.LastError = CutFinancialError(error);
    state.UpdatedAt = ledger_->clock().Now();
    ledger_->financial().SaveImportState(state);
  } catch (const std::exception&) {
    // The run's own error goes back to the loop, which records it in its job state.
  }
}

// Three positions run side by side: the page cursor, the expected sequence and the stored cursor.
// They part at a refusal: with 8 refused and 9 and 10 of other devices applied, the run expects 11
// while the stored cursor stays at 7.
void FinancialFeedImporter::Run() {
  model::FinancialImportState start = ledger_->loadFinancialImportStateTx(licenseID_, consumerDeviceID_);
  int64_t cursor = start.LastServerSequence;  // where the next page starts
  int64_t expected = cursor + 1;              // the server sequence the feed must deliver next
  // A refused commit holds back the later commits of its own device, whose chain follows it,
  // and lets every other device's commits through; the stored cursor stays at the refused one,
  // so that the next run delivers it again (and skips what this run applied after it).
  std::set<std::string> heldDevices;
  // Held until the last page is done, so that other devices' commits get in before the run reports
  // its failure.
  std::string firstRefusal;
  for (int64_t pages = 0;; ++pages) {
    // Bounds one run; what the earlier pages applied stays, and the next run starts from the
    // stored cursor.
    if (pages >= limits_.maxPages) Fail("financial feed exceeded the maximum pages in one run");
    Page page;
    try {
      page = fetchPage(cursor);
    } catch (const std::exception& e) {
      recordError(e.what());
      throw;
    }
    for (auto& item : page.items) {
      // Copied first, because the item is moved into applyCommit and the error texts still need
      // these values.
      const std::string commitID = item.CommitID;
      const std::string device = item.OriginDeviceID;
      const int64_t sequence = item.ServerSequence;
      const auto where = [&] {
        return "apply financial commit " + commitID + " at server sequence " + std::to_string(sequence) + ": ";
      };
      // Commits of a held device are not applied, but their numbers still count; without that the
      // next device's commit would look like a gap.
      if (heldDevices.count(device)) {
        if (sequence > expected) {
          const std::string gap = "financial server sequence gap: expected " + std::to_string(expected) + ", got " +
                                  std::to_string(sequence);
          recordError(gap);
          Fail(where() + gap);
        }
        if (sequence == expected) ++expected;
        continue;
      }
      try {
        applyCommit(std::move(item), expected, heldDevices.empty());
        // A commit delivered again below the position is skipped and moves nothing.
        expected = std::max(expected, sequence + 1);
      } catch (const FinancialCommitRefused& e) {
        recordError(e.what());
        if (firstRefusal.empty()) firstRefusal = where() + e.what();
        heldDevices.insert(device);
        // Steps past the refused number, so that after a refused 8 the following 9 is in order.
        expected = sequence + 1;
      } catch (const std::exception& e) {
        // Gaps, hash mismatches and storage failures concern more than one device's chain, so the
        // run stops here.
        recordError(e.what());
        Fail(where() + e.what());
      }
    }
    // Read again after the page, since applyCommit and recordError have saved their own copies
    // meanwhile. At 0 no commit was ever passed and there is none to acknowledge.
    model::FinancialImportState state = ledger_->loadFinancialImportStateTx(licenseID_, consumerDeviceID_);
    if (state.LastServerSequence > 0) {
      try {
        ack(state.LastServerSequence, state.LastCommitID, state.LastPayloadHash);
      } catch (const std::exception& e) {
        recordError(e.what());
        throw;
      }
      state.LastAckedAt = ledger_->clock().Now();
      // While a device is held back, the refusal text that recordError stored stays visible.
      if (heldDevices.empty()) state.LastError.clear();
      state.UpdatedAt = ledger_->clock().Now();
      ledger_->financial().SaveImportState(state);
    }
    if (!page.hasMore) {
      state.LastSyncedAt = ledger_->clock().Now();
      if (heldDevices.empty()) state.LastError.clear();
      state.UpdatedAt = ledger_->clock().Now();
      ledger_->financial().SaveImportState(state);
      // The state is saved before this, so the failed run still keeps its sync time and its
      // position.
      if (!firstRefusal.empty()) Fail(firstRefusal);
      return;
    }
    // Without this check a server that keeps reporting more data from the same position would have
    // the same page fetched until the page limit.
    if (page.items.empty() || page.nextServerSequence <= page.after)
      Fail("financial feed reported more data without advancing");
    // Follows the server's position and not the stored cursor, which may be standing still at a
    // refused commit.
    cursor = page.nextServerSequence;
  }
}

// ---- bridge publisher ---------------------------------------------------------------------------

void validateBridgeLedgerEnvelope(const model::FinancialOriginLedger& row, const FinancialFeedCommit& e) {
  // The row and its envelope hold the same facts twice. The request is built from both and the
  // receipt is compared with the row, so they must agree before anything is sent. Hashes may
  // differ in letter case.
  if (e.CommitID != row.CommitID || e.IdempotencyKey != row.IdempotencyKey ||
      e.OriginDeviceSequence != row.OriginDeviceSequence || e.SchemaVersion != row.SchemaVersion ||
      e.EventType != row.EventType || e.BusinessDate != row.BusinessDate ||
      !IEquals(e.PreviousCommitHash, row.PreviousCommitHash) || !IEquals(e.PayloadHash, row.PayloadHash))
    Fail("immutable envelope does not match origin ledger");
  // Over the members as stored: the previous hash as the device delivered it, which is what it
  // signed.
  if (!IEquals(FinancialFeedCommitHash(e), row.PayloadHash)) Fail("immutable envelope canonical hash mismatch");
}

// Best effort: a failure to store the note must not replace the publishing error that Run is about
// to report.
void FinancialBridgePublisher::recordError(const model::FinancialOriginLedger& row, const std::string& error) {
  try {
    ledger_->financial().NoteOriginPublishError(row.ID, CutFinancialError(error));
  } catch (const std::exception&) {
  }
}

void FinancialBridgePublisher::publishOne(const model::FinancialOriginLedger& row) {
  // Commits accepted from the feed carry 0 here; the bridge request has to name a real companion.
  if (row.CompanionLicenseID < 1) Fail("origin ledger is missing companion license identity");
  FinancialFeedCommit envelope;
  try {
    const RawJson parsed = ParseRawJson(row.EnvelopeJSON);
    envelope = ReadFinancialCommit(parsed, row.EnvelopeJSON, EnvelopeMembers::kStored);
  } catch (const std::exception& e) {
    Fail(std::string("decode immutable envelope: ") + e.what());
  }
  validateBridgeLedgerEnvelope(row, envelope);
  const std::string body = financial_sync::BridgeRequestBody(row, envelope);

  auto& financial = ledger_->financial();
  try {
    // Counted before sending, so that an attempt whose answer never arrives is counted too.
    financial.CountPublishAttempt(row.ID);
  } catch (const std::exception& e) {
    Fail(std::string("record cloud publication attempt: ") + e.what());
  }
  const std::string url =
      session_.BaseURL() + "/v1/licenses/" + std::to_string(licenseID_) + "/financial/bridge/commits";
  const std::string answer = session_.Send("POST", url, body);

  const Json receipt = Json::parse(answer, nullptr, false);
  const auto conflicting = [] { Fail("cloud returned a conflicting financial receipt"); };
  // Only a JSON true passes; a missing member, 1 or "true" does not. Text that is no JSON comes
  // back as discarded instead of throwing, and ends in the same error.
  if (receipt.is_discarded() || !receipt.is_object() || receipt.value("success", Json(false)) != Json(true))
    conflicting();
  const Json data = receipt.value("data", Json::object());
  if (!data.is_object()) conflicting();
  // A missing member or one of another type reads as "" or 0, which the check of status and server
  // sequence below refuses.
  const auto text = [&](const char* key) -> std::string {
    auto it = data.find(key);
    return it != data.end() && it->is_string() ? it->get<std::string>() : std::string();
  };
  const auto integer = [&](const char* key) -> int64_t {
    auto it = data.find(key);
    return it != data.end() && it->is_number_integer() ? it->get<int64_t>() : 0;
  };
  const std::string status = text("status");
  const int64_t serverSequence = integer("serverSequence");
  const auto acceptedAt = ParseRFC3339Strict(text("acceptedAt"), nullptr);
  // The receipt must name this very commit. "alreadyAccepted" is a success as well: if an earlier
  // run sent the commit but failed before storing the receipt, the row is still pending and is
  // sent again.
  if ((status != "accepted" && status != "alreadyAccepted") || text("commitId") != row.CommitID ||
      text("idempotencyKey") != row.IdempotencyKey || !IEquals(text("payloadHash"), row.PayloadHash) ||
      integer("originDeviceSequence") != row.OriginDeviceSequence || serverSequence <= 0 || !acceptedAt ||
      *acceptedAt == Time{})
    conflicting();

  bool changed = false;
  try {
    changed = financial.MarkOriginPublished(row.ID, row.PayloadHash, ledger_->clock().Now(), *acceptedAt,
                                            serverSequence);
  } catch (const std::exception& e) {
    Fail(std::string("persist cloud financial receipt: ") + e.what());
  }
  // No change can mean that the feed importer marked the row between the request and this point.
  // That is fine if it stored the same server sequence; a different one, or a row still
  // unpublished, is an error.
  if (changed) return;
  auto now = financial.FindOriginByID(licenseID_, row.ID);
  if (now && now->CloudPublishedAt && now->CloudServerSequence == serverSequence) return;
  Fail("financial origin ledger changed during publication");
}

void FinancialBridgePublisher::Run() {
  if (session_.BaseURL().empty() || session_.AccessToken().empty() || licenseID_ <= 0)
    Fail("financial bridge publisher configuration is incomplete");
  for (int64_t batch = 1;; ++batch) {
    std::vector<model::FinancialOriginLedger> rows;
    try {
      // No cursor is needed, since publishOne has marked the rows of the previous batch as
      // published.
      rows = ledger_->financial().ListPendingLAN(licenseID_, limits_.pageSize);
    } catch (const std::exception& e) {
      Fail(std::string("load pending LAN financial commits: ") + e.what());
    }
    for (const auto& row : rows) {
      try {
        publishOne(row);
      } catch (const std::exception& e) {
        recordError(row, e.what());
        // Stops at the first failure, so that no later row of the batch is sent ahead of the
        // failed one in this run.
        Fail("publish LAN financial commit " + row.CommitID + ": " + e.what());
      }
    }
    // A short batch means nothing is left: with a page size of 100, 37 rows end the run, while
    // exactly 100 lead to another query that may find none.
    if (static_cast<int64_t>(rows.size()) < limits_.pageSize) return;
    if (batch >= limits_.maxPages) Fail("financial bridge exceeded the maximum batches in one run");
  }
}

}  // namespace pos::service
