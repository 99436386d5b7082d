/*
 * Builds financial commits as JSON: an envelope with its hash, and the payloads of the events that
 * go inside. The builders return their Json by value, so a test alters a payload first and then
 * passes it to SignedEnvelope or DeviceChain::Next, which hash it through the service's own
 * FinancialFeedCommitHash. A member changed in the finished envelope leaves payloadHash as it was.
 * DeviceChain keeps the sequence number and previous hash between envelopes, and moves on only
 * when the test calls Advance.
 */
#pragma once
// Signed financial commits as a companion device writes them: envelopes with their hash
// chain, and valid payloads of every event that tests change one member at a time.
#include <cstdint>
#include <string>

#include "service/financial/financial_commit.h"
#include "test_server.h"

namespace pos::test {

// The envelope of a commit, signed over its canonical text. The payload is written out as
// given (nlohmann keeps its member order and integers as written).
inline Json SignedEnvelope(const std::string& commitID, const std::string& key, const std::string& eventType,
                           int64_t sequence, const std::string& previousHash, const Json& payload,
                           const std::string& occurredAt = "2026-12-15T09:30:00Z",
                           const std::string& businessDate = "2026-12-15") {
  service::FinancialFeedCommit c;
  c.SchemaVersion = 1;
  c.CommitID = commitID;
  c.IdempotencyKey = key;
  c.EventType = eventType;
  c.OriginDeviceSequence = sequence;
  c.PreviousCommitHash = previousHash;
  c.BusinessDate = businessDate;
  c.OccurredAt = occurredAt;
  // The hash input takes the payload as dumped text, while the envelope below embeds the same Json
  // value, so both carry the same members.
  c.Payload = payload.dump();
  // Every value here repeats one set in c above. The schema version is written out twice, so both
  // places must change together, or the envelope would show a commit other than the one hashed.
  return Json{{"schemaVersion", 1},
              {"commitId", commitID},
              {"idempotencyKey", key},
              {"payloadHash", service::FinancialFeedCommitHash(c)},
              {"eventType", eventType},
              {"originDeviceSequence", sequence},
              {"previousCommitHash", previousHash},
              {"businessDate", businessDate},
              {"occurredAt", occurredAt},
              {"payload", payload}};
}

// One device's chain: each Next() envelope follows the last one signed.
struct DeviceChain {
  // Prefix of the commit ids and idempotency keys. Two chains with the same device produce the
  // same ids, for example "d1-c1" and "d1-k1" twice.
  std::string device;
  // Sequence of the last envelope given to Advance; 0 before the first, so the first envelope
  // carries 1.
  int64_t sequence = 0;
  // Empty until the first Advance, so the first envelope of a chain has an empty
  // previousCommitHash.
  std::string lastHash;
  // Counts envelopes built, not accepted, so it can run ahead of sequence.
  int counter = 0;

  explicit DeviceChain(std::string deviceID) : device(std::move(deviceID)) {}

  // The next envelope of the chain; Advance() once it was accepted.
  Json Next(const std::string& eventType, const Json& payload, const std::string& occurredAt = "2026-12-15T09:30:00Z") {
    // Raised on every call, so ids are not reused within a chain. Two calls without Advance
    // between them give c1 and c2, both with sequence 1 and the same previous hash: rivals for one
    // place in the chain.
    ++counter;
    return SignedEnvelope(device + "-c" + std::to_string(counter), device + "-k" + std::to_string(counter), eventType,
                          sequence + 1, lastHash, payload, occurredAt);
  }
  // Reads the position from the envelope itself rather than from counter, so envelopes that were
  // built and dropped leave no gap. Both members must be present, because operator[] on a const
  // Json cannot add a missing key.
  void Advance(const Json& envelope) {
    sequence = envelope["originDeviceSequence"].get<int64_t>();
    lastHash = envelope["payloadHash"].get<std::string>();
  }
};

// The default time is one minute before the default occurredAt of an envelope. The coordinates are
// floating point, unlike the integer money amounts.
inline Json Location(const std::string& capturedAt = "2026-12-15T09:29:00Z") {
  return Json{{"latitude", 25.2},
              {"longitude", 55.27},
              {"accuracyMeters", 12.5},
              {"capturedAt", capturedAt},
              {"permissionState", "granted"},
              {"provider", "gps"}};
}

// openedAt carries an offset: 08:00 at +04:00 is 04:00 UTC, while the other builders write UTC
// times. The note has two spaces at each end, so a comparison with a stored value must take into
// account what the receiver does with them.
inline Json ShiftOpened(const std::string& shiftID, const std::string& staffID, const std::string& device,
                        int64_t openingCash, int64_t license = 1001) {
  return Json{{"shiftId", shiftID},          {"licenseId", license}, {"originDeviceId", device},
              {"staffId", staffID},          {"openingCash", openingCash},
              {"openedAt", "2026-12-15T08:00:00+04:00"}, {"note", "  float counted  "}};
}

// The variance is derived, so it agrees with the two amounts until a test overwrites it: 5000
// expected and 4800 counted give -200, a shortage being negative.
inline Json ShiftClosed(const std::string& shiftID, const std::string& staffID, const std::string& device,
                        int64_t expected, int64_t counted, int64_t license = 1001) {
  return Json{{"shiftId", shiftID},     {"licenseId", license},  {"originDeviceId", device},
              {"staffId", staffID},     {"expectedCash", expected}, {"countedCash", counted},
              {"varianceAmount", counted - expected}, {"closedAt", "2026-12-15T20:00:00Z"}, {"note", ""}};
}

// The amount goes in with the sign it is given, and type is not checked against it. The time is
// fixed, so movements of one shift differ in time only if the test changes it.
inline Json CashAdjusted(const std::string& movementID, const std::string& shiftID, const std::string& staffID,
                         const std::string& device, const std::string& type, int64_t amount, int64_t license = 1001) {
  return Json{{"movementId", movementID}, {"shiftId", shiftID}, {"licenseId", license}, {"originDeviceId", device},
              {"type", type},             {"amount", amount},   {"createdById", staffID}, {"reason", "float top-up"},
              {"occurredAt", "2026-12-15T10:00:00Z"}};
}

// A bill of two lines: 2 x product at 1000 with add-ons 200 and 300 (5% tax of 120 on top),
// and 1 x product at 700 less a discount of 100 (no tax), paid 2000 in cash (tendered 2100)
// and the rest by card. Grand total: 3000 + 120 + 700 - 100 = 3720.
inline Json Bill(const std::string& billID, const std::string& productA, const std::string& productB,
                 const std::string& staffID, const std::string& shiftID, const std::string& device,
                 int64_t license = 1001) {
  Json items = Json::array();
  // The add-on total is per unit: 200 + 300 = 500, and 2 x (1000 + 500) = 3000. The tax of 120
  // stays out of lineTotal and is added only in the bill's grand total.
  items.push_back({{"itemId", billID + "-i1"},
                   {"productId", productA},
                   {"productName", "Latte"},
                   {"quantity", 2},
                   {"unitPrice", 1000},
                   {"addonTotal", 500},
                   {"lineSubtotal", 3000},
                   {"discountAmount", 0},
                   {"taxAmount", 120},
                   {"lineTotal", 3000},
                   {"addons", {{{"addonId", "a-oat"}, {"name", "Oat milk"}, {"price", 200}},
                               {{"addonId", "a-shot"}, {"name", "Extra shot"}, {"price", 300}}}},
                   {"taxLines", {{{"taxId", "vat"}, {"name", "VAT"}, {"rate", "5"}, {"amount", 120}}}}});
  // Here the discount is already taken off lineTotal, 700 - 100 = 600, while lineSubtotal keeps
  // the 700. The empty arrays keep addons and taxLines present as lists.
  items.push_back({{"itemId", billID + "-i2"},
                   {"productId", productB},
                   {"productName", "Cake"},
                   {"quantity", 1},
                   {"unitPrice", 700},
                   {"addonTotal", 0},
                   {"lineSubtotal", 700},
                   {"discountAmount", 100},
                   {"taxAmount", 0},
                   {"lineTotal", 600},
                   {"addons", Json::array()},
                   {"taxLines", Json::array()}});
  // The totals are literals that must agree with the lines: the subtotal is 3000 + 700 = 3700
  // before discount, and the payments are 2000 + 1720 = 3720, leaving a balance of 0. The cash
  // movement holds the 2000 kept in the drawer, not the 2100 tendered. A test that changes one
  // amount to get another valid bill must adjust the rest as well.
  return Json{{"billId", billID},
              {"sourceBillNumber", "T1-0001"},
              {"licenseId", license},
              {"branchId", "main"},
              {"originDeviceId", device},
              {"staffId", staffID},
              {"shiftId", shiftID},
              {"orderType", "takeaway"},
              {"currency", "AED"},
              {"currencyMultiplier", 100},
              {"taxMethod", "exclusive"},
              {"subtotalAmount", 3700},
              {"discountAmount", 100},
              {"taxAmount", 120},
              {"roundingAmount", 0},
              {"grandTotalAmount", 3720},
              {"paidAmount", 3720},
              {"balanceAmount", 0},
              {"items", items},
              {"taxLines", {{{"taxId", "vat"}, {"name", "VAT"}, {"rate", "5"}, {"amount", 120}}}},
              {"payments",
               {{{"paymentId", billID + "-p1"}, {"method", "cash"}, {"status", "completed"}, {"kind", "payment"},
                 {"amount", 2000}, {"tenderedAmount", 2100}, {"changeAmount", 100}},
                {{"paymentId", billID + "-p2"}, {"method", "card"}, {"status", "completed"}, {"kind", "payment"},
                 {"amount", 1720}, {"tenderedAmount", 1720}, {"changeAmount", 0}, {"transactionRef", billID + "-rrn"}}}},
              {"cashMovement",
               {{"movementId", billID + "-m"}, {"shiftId", shiftID}, {"type", "sale"}, {"amount", 2000},
                {"referenceId", billID}, {"createdById", staffID}}},
              {"location", Location()}};
}

// A correction of a bill without lines or payments yet: the caller adds them.
inline Json Correction(const std::string& correctionID, const std::string& billID, const std::string& mode,
                       const std::string& staffID, const std::string& shiftID, const std::string& device,
                       int64_t refund, int64_t license = 1001) {
  // The whole refund is put down as subtotal with no tax, so a test that wants a tax share must
  // lower subtotalAmount by it: a refund of 630 with 30 tax has a subtotal of 600. The location is
  // captured one minute before correctedAt.
  return Json{{"correctionId", correctionID},
              {"originalBillId", billID},
              {"licenseId", license},
              {"branchId", "main"},
              {"originDeviceId", device},
              {"staffId", staffID},
              {"shiftId", shiftID},
              {"mode", mode},
              {"reason", " guest complaint "},
              {"refundAmount", refund},
              {"subtotalAmount", refund},
              {"taxAmount", 0},
              {"discountAmount", 0},
              {"roundingAmount", 0},
              {"correctedAt", "2026-12-15T11:00:00Z"},
              {"payments", Json::array()},
              {"location", Location("2026-12-15T10:59:00Z")}};
}

// An entry for the payments list of a Correction. The kind "refund" marks the direction, so the
// amount is passed as a plain figure; for the card payment of Bill "b1" the original id is
// "b1-p2". Unlike the payments in Bill, it has no tendered or change amount.
inline Json Reversal(const std::string& paymentID, const std::string& originalPaymentID, const std::string& method,
                     int64_t amount) {
  return Json{{"paymentId", paymentID}, {"originalPaymentId", originalPaymentID}, {"method", method},
              {"status", "completed"},  {"kind", "refund"},                     {"amount", amount}};
}

}  // namespace pos::test
