// Kitchen screens: display devices, pairing codes, display tokens, and what a screen reads and
// changes with its token.

#include "config/store.h"
#include "model/record.h"
#include "security/pin.h"
#include "security/token.h"
#include "service/kitchen/kitchen_service.h"
#include "service/limits.h"
#include "util/ids.h"
#include "util/strings.h"

namespace pos::service {

namespace kitchen_displays {

// Counted from the creation of the code, which can be claimed only while its expiry lies in the
// future.
constexpr auto kPairingValidity = std::chrono::minutes(10);
// Counted from the expiry, not the creation: a pairing row stays for at least 24 hours and 10
// minutes, so its status can still be asked for after the code has run out.
constexpr auto kPairingPurgeAfter = std::chrono::hours(24);
// Draws made before giving up when each candidate equals a code that is still open.
constexpr int kCodeDraws = 20;
// Must stay well above kSeenEvery: the stored time of a screen that polls steadily can lag by
// nearly 15 seconds, and 45 leaves room for slow or missed polls.
constexpr auto kOnlineWithin = std::chrono::seconds(45);
constexpr auto kSeenEvery = std::chrono::seconds(15);
// Measured from a ticket's last update. Tickets that are new, preparing or ready are shown
// whatever their age.
constexpr auto kFinishedTicketsShown = std::chrono::hours(2);

// 32 random bytes as 64 lower-case hexadecimal characters.
std::string NewDisplayToken() {
  auto bytes = RandomBytes(32);
  return HexEncode(bytes.data(), bytes.size());
}

// A uniformly drawn six-digit code, leading zeros kept.
std::string NewPairingCode() {
  constexpr uint64_t kRange = 1000000;
  constexpr uint64_t kSpan = uint64_t{1} << 32;
  // 2^32 is 4294967296 and leaves 967296 over when divided by 1000000, so the limit is 4294000000.
  // Below it each code has exactly 4294 draws that lead to it.
  constexpr uint64_t kLimit = kSpan - kSpan % kRange;  // draws at or above would favour low codes
  for (;;) {
    auto b = RandomBytes(4);
    const uint64_t v = (uint64_t{b[0]} << 24) | (uint64_t{b[1]} << 16) | (uint64_t{b[2]} << 8) | uint64_t{b[3]};
    if (v >= kLimit) continue;
    std::string code = std::to_string(v % kRange);
    // A draw of 1000042 leaves 42, which is padded to "000042".
    return std::string(6 - code.size(), '0') + code;
  }
}

// Expects trimmed text, so a name of nothing but spaces arrives empty and is refused.
bool ValidScreenName(const std::string& trimmed) {
  const size_t n = TextLength(trimmed);
  return n >= 1 && n <= 120;
}

bool IsActiveKitchenStation(db::Database& tx, int64_t license, const std::string& stationID) {
  return tx
      .QueryInt("SELECT 1 FROM kitchen_stations WHERE id = ? AND license_id = ? AND is_active = 1 AND "
                "deleted_at IS NULL",
                {stationID, license})
      .has_value();
}

// Ends in a space so that callers can append their WHERE clause directly.
const std::string& SelectDevices() {
  static const std::string sql =
      std::string("SELECT ") + model::kKitchenDisplayDeviceColumns + " FROM kitchen_display_devices ";
  return sql;
}

// Gives nothing when the id is unknown or belongs to another license. With onlyActive a revoked
// device counts as unknown too; without it the row is returned in either state.
std::optional<model::KitchenDisplayDevice> ReadDisplayDevice(db::Database& tx, int64_t license, const std::string& id,
                                                      bool onlyActive) {
  std::optional<model::KitchenDisplayDevice> out;
  tx.QueryRow(SelectDevices() + "WHERE license_id = ? AND id = ?" + (onlyActive ? " AND revoked_at IS NULL" : ""),
              {license, id}, [&](const db::Row& r) { out = model::KitchenDisplayDeviceFromRow(r); });
  return out;
}

// Writes within the caller's transaction. An empty stationID means the screen has no station yet,
// and an empty lastSeen that it has not been used.
model::KitchenDisplayDevice InsertDisplayDevice(db::Database& tx, int64_t license, const std::string& stationID,
                                         const std::string& name, const std::string& token, Time now,
                                         std::optional<Time> lastSeen) {
  model::KitchenDisplayDevice d;
  d.LicenseID = license;
  d.StationID = stationID;
  d.Name = name;
  // Only the digest goes into the row. The plain token exists in the caller's hands alone and
  // cannot be read back later, so a lost one means a new device.
  d.TokenHash = security::Sha256Hex(token);
  d.LastSeenAt = lastSeen;
  tx.Exec(model::kKitchenDisplayDeviceInsert, model::KitchenDisplayDeviceRecord().Params(d, now));
  return d;
}

}  // namespace kitchen_displays

// ---- management ------------------------------------------------------------------------------

std::vector<model::KitchenDisplayDevice> KDSService::ListDisplayDevices() {
  const int64_t license = activeKitchenLicenseID();
  std::vector<model::KitchenDisplayDevice> out;
  db_->Query(kitchen_displays::SelectDevices() + "WHERE license_id = ? ORDER BY created_at DESC, id ASC", {license},
             [&](const db::Row& r) { out.push_back(model::KitchenDisplayDeviceFromRow(r)); });
  const Time now = clock_.Now();
  // Online is worked out on each listing from one clock reading. A screen last seen 45 seconds ago
  // is online, one seen 46 seconds ago is not, and a revoked or never used one is offline.
  for (auto& d : out) d.Online = !d.RevokedAt && d.LastSeenAt && now - *d.LastSeenAt <= kitchen_displays::kOnlineWithin;
  return out;
}

// Creates a screen directly, without a pairing code. Unlike a claimed screen it must start with an
// active station, and it shows as offline until its token is first used.
KitchenDisplayCredential KDSService::CreateDisplayDevice(const std::string& name, const std::string& stationID) {
  const int64_t license = activeKitchenLicenseID();
  const std::string trimmedName = Trim(name);
  const std::string station = Trim(stationID);
  if (!kitchen_displays::ValidScreenName(trimmedName)) Fail("display name must contain 1 to 120 characters");
  bool active = false;
  try {
    active = !station.empty() && kitchen_displays::IsActiveKitchenStation(*db_, license, station);
  } catch (const std::exception&) {
    // A lookup that fails is treated like a station that is not active, so the caller gets the
    // same message.
    active = false;
  }
  if (!active) Fail(kKitchenChooseActiveStation);
  KitchenDisplayCredential out;
  out.Token = kitchen_displays::NewDisplayToken();
  const Time now = clock_.Now();
  out.Device = db_->WithTx([&] {
    return kitchen_displays::InsertDisplayDevice(*db_, license, station, trimmedName, out.Token, now, std::nullopt);
  });
  return out;
}

// The row is kept and only marked. authenticateDisplay skips marked rows, so the token stops
// working with the next request.
void KDSService::RevokeDisplayDevice(const std::string& deviceID) {
  const int64_t license = activeKitchenLicenseID();
  const int64_t changed = db_->WithTx([&] {
    return db_->Exec("UPDATE kitchen_display_devices SET revoked_at = ? WHERE license_id = ? AND id = ?",
                     {clock_.Now(), license, deviceID});
  });
  // No row changed means the id is unknown under this license.
  if (changed == 0) throw NotFoundError();
}

// An absent argument leaves its column alone, while an empty station text takes the station away
// from the screen. The checks, the update and the final read share one transaction, so the
// returned device is the one this call stored.
model::KitchenDisplayDevice KDSService::UpdateDisplayDevice(const std::string& deviceID,
                                                            const std::optional<std::string>& name,
                                                            const std::optional<std::string>& stationID) {
  const int64_t license = activeKitchenLicenseID();
  return db_->WithTx([&] {
    auto device = kitchen_displays::ReadDisplayDevice(*db_, license, deviceID, true);
    if (!device) throw NotFoundError();
    std::optional<std::string> newName, newStation;
    if (name) {
      newName = Trim(*name);
      if (!kitchen_displays::ValidScreenName(*newName)) Fail("screen name must contain 1 to 120 characters");
    }
    if (stationID) {
      newStation = Trim(*stationID);
      // Empty is let through on purpose: it clears the station and has nothing to look up.
      if (!newStation->empty() && !kitchen_displays::IsActiveKitchenStation(*db_, license, *newStation))
        Fail(kKitchenChooseActiveStation);
    }
    if (!newName && !newStation) return *device;
    // COALESCE keeps the old value only for NULL. An absent station keeps the column, whereas an
    // empty string is not NULL and overwrites it.
    db_->Exec("UPDATE kitchen_display_devices SET name = COALESCE(?, name), station_id = COALESCE(?, station_id) "
              "WHERE license_id = ? AND id = ? AND revoked_at IS NULL",
              {newName, newStation, license, deviceID});
    device = kitchen_displays::ReadDisplayDevice(*db_, license, deviceID, false);
    if (!device) throw NotFoundError();
    return *device;
  });
}

// Issues a code for a new screen to type in. No device exists yet; ClaimDisplayPairing creates it
// and links it to this row.
model::KitchenDisplayPairing KDSService::CreateDisplayPairing() {
  const int64_t license = activeKitchenLicenseID();
  const Time now = clock_.Now();
  return db_->WithTx([&] {
    // Clears old rows of every license, since the condition looks at the expiry alone.
    db_->Exec("DELETE FROM kitchen_display_pairings WHERE expires_at < ?",
              {now - kitchen_displays::kPairingPurgeAfter});
    std::string code;
    for (int draw = 0; draw < kitchen_displays::kCodeDraws && code.empty(); ++draw) {
      std::string candidate = kitchen_displays::NewPairingCode();
      // A candidate clashes only with an unclaimed, unexpired code of this license, so used or
      // expired codes can be drawn again. In SQLite the unary plus keeps the license term from
      // choosing the index, leaving that to the other terms.
      if (!db_->QueryInt("SELECT 1 FROM kitchen_display_pairings WHERE +license_id = ? AND code = ? AND "
                         "device_id IS NULL AND expires_at > ?",
                         {license, candidate, now}))
        code = std::move(candidate);
    }
    if (code.empty()) Fail("could not create a pairing code; try again");
    model::KitchenDisplayPairing p;
    p.LicenseID = license;
    p.Code = code;
    p.ExpiresAt = now + kitchen_displays::kPairingValidity;
    db_->Exec(model::kKitchenDisplayPairingInsert, model::KitchenDisplayPairingRecord().Params(p, now));
    return p;
  });
}

KitchenDisplayPairingStatus KDSService::DisplayPairingStatus(const std::string& pairingID) {
  const int64_t license = activeKitchenLicenseID();
  std::optional<model::KitchenDisplayPairing> pairing;
  db_->QueryRow(std::string("SELECT ") + model::kKitchenDisplayPairingColumns +
                    " FROM kitchen_display_pairings WHERE license_id = ? AND id = ?",
                {license, pairingID}, [&](const db::Row& r) { pairing = model::KitchenDisplayPairingFromRow(r); });
  if (!pairing) throw NotFoundError();
  KitchenDisplayPairingStatus out;
  // Checked before the expiry, so a pairing claimed in time stays "paired" after its ten minutes
  // have passed.
  if (pairing->DeviceID && !pairing->DeviceID->empty()) {
    out.Status = "paired";
    // Revoked devices are read too, so a pairing whose screen was revoked later still answers with
    // that device.
    auto device = kitchen_displays::ReadDisplayDevice(*db_, license, *pairing->DeviceID, false);
    if (!device) throw NotFoundError();
    out.Device = std::move(device);
    return out;
  }
  out.Status = clock_.Now() > pairing->ExpiresAt ? "expired" : "pending";
  return out;
}

// ---- kitchen screens -------------------------------------------------------------------------

std::string KDSService::ClaimDisplayPairing(const std::string& code, const std::string& clientAddress) {
  // The attempt is reserved before the code is looked at, so parallel guesses count too; it
  // stays counted unless the code worked or the claim could not be judged.
  auto reservation = pairFailures_.Reserve(
      {{"kds-pair", kPairFailuresPerServer}, {"kds-pair@" + clientAddress, kPairFailuresPerAddress}});
  if (!reservation) Fail(kKitchenTooManyCodes);
  // Holds the reservation for the rest of the call. Each exit below that should not count as a
  // wrong guess has to say so through Uncounted or Succeeded.
  security::AttemptLimiter::Attempt attempt(pairFailures_, std::move(*reservation));

  int64_t license = 0;
  try {
    license = activeKitchenLicenseID();
  } catch (...) {
    // Without a license no code can be judged, so the screen's attempt is given back.
    attempt.Uncounted();
    throw;
  }
  std::string digits;
  // Spaces anywhere are dropped, so "123 456" is read as "123456".
  for (char c : code)
    if (!IsSpace(c)) digits.push_back(c);
  bool wellFormed = digits.size() == 6;
  for (char c : digits) wellFormed = wellFormed && c >= '0' && c <= '9';
  // A malformed code leaves without Uncounted and so uses up an attempt like any wrong one.
  if (!wellFormed) Fail(kKitchenWrongCode);

  const Time now = clock_.Now();
  bool wrongCode = false;
  std::string token;
  try {
    // Creating the device and claiming the code belong in one transaction: if the claim fails, the
    // throw also undoes the new device, and no screen is left without a pairing.
    token = db_->WithTx([&] {
      std::optional<std::string> pairingID;
      db_->QueryRow("SELECT id FROM kitchen_display_pairings WHERE +license_id = ? AND code = ? AND device_id IS NULL "
                    "AND expires_at > ? ORDER BY created_at DESC LIMIT 1",
                    {license, digits, now}, [&](const db::Row& r) { pairingID = r.Text(0); });
      if (!pairingID) {
        // Tells the outer handler that the code was at fault. The exception alone does not
        // separate this from a storage failure.
        wrongCode = true;
        Fail(kKitchenWrongCode);
      }
      // Revoked screens are counted as well. With three rows, one of them revoked, the new screen
      // is named "Kitchen screen 4".
      const int64_t devices =
          db_->QueryInt("SELECT COUNT(*) FROM kitchen_display_devices WHERE license_id = ?", {license}).value_or(0);
      // Two rows are enough to tell a single station from several. With exactly one, the screen is
      // assigned to it at once; with none or more, it starts without a station and one is chosen
      // later through UpdateDisplayDevice.
      std::vector<std::string> stations;
      db_->Query("SELECT id FROM kitchen_stations WHERE license_id = ? AND is_active = 1 AND deleted_at IS NULL "
                 "ORDER BY display_order ASC, name ASC, id ASC LIMIT 2",
                 {license}, [&](const db::Row& r) { stations.push_back(r.Text(0)); });
      std::string newToken = kitchen_displays::NewDisplayToken();
      auto device =
          kitchen_displays::InsertDisplayDevice(*db_, license, stations.size() == 1 ? stations[0] : std::string(),
                                                "Kitchen screen " + std::to_string(devices + 1), newToken, now, now);
      // The condition on device_id lets a code be claimed once: a second claim changes 0 rows and
      // fails here. The device has to be inserted first because its id is what gets written.
      if (db_->Exec("UPDATE kitchen_display_pairings SET device_id = ? WHERE id = ? AND device_id IS NULL",
                    {device.ID, *pairingID}) != 1) {
        wrongCode = true;  // another screen claimed it first
        Fail(kKitchenWrongCode);
      }
      return newToken;
    });
  } catch (...) {
    // A storage failure says nothing about the code, so the attempt is returned and a fault of the
    // server cannot lock a kitchen out.
    if (!wrongCode) attempt.Uncounted();
    throw;
  }
  // Reached only after the transaction has ended without an error.
  attempt.Succeeded();
  return token;
}

// Takes the database handle so that a caller can run it inside its own transaction. An unknown
// token, a revoked screen and a station out of use all fail with the same message.
KDSService::DisplayIdentity KDSService::authenticateDisplay(db::Database& tx, const std::string& token) {
  auto license = config::GetLicenseID();
  // Tokens are 64 characters long, so any other length is refused before hashing or querying.
  if (!license || token.size() != 64) Fail(kKitchenDisplayAccess);
  const std::string digest = security::Sha256Hex(token);
  std::optional<model::KitchenDisplayDevice> device;
  tx.QueryRow(kitchen_displays::SelectDevices() + "WHERE license_id = ? AND token_hash = ? AND revoked_at IS NULL",
              {*license, digest}, [&](const db::Row& r) { device = model::KitchenDisplayDeviceFromRow(r); });
  if (!device || !security::ConstantTimeEquals(device->TokenHash, digest)) Fail(kKitchenDisplayAccess);
  DisplayIdentity out{std::move(*device), std::nullopt};
  // A screen without a station is still a valid identity. Callers must test Station before using
  // it.
  if (out.Device.StationID.empty()) return out;
  tx.QueryRow(std::string("SELECT ") + model::kKitchenStationColumns +
                  " FROM kitchen_stations WHERE id = ? AND license_id = ? AND is_active = 1 AND deleted_at IS NULL",
              {out.Device.StationID, *license},
              [&](const db::Row& r) { out.Station = model::KitchenStationFromRow(r); });
  // A station was assigned but is now inactive or deleted. This refuses the screen, unlike having
  // no station at all.
  if (!out.Station) Fail(kKitchenDisplayAccess);
  return out;
}

void KDSService::markSeen(const model::KitchenDisplayDevice& device) {
  const Time now = clock_.Now();
  // Limits the writes of a polling screen: one that asks every 5 seconds is stored about every 15.
  // A screen never seen before is stored at once.
  if (device.LastSeenAt && now - *device.LastSeenAt < kitchen_displays::kSeenEvery) return;
  try {
    db_->ExecBookkeeping("UPDATE kitchen_display_devices SET last_seen_at = ? WHERE id = ?", {now, device.ID});
  } catch (const std::exception&) {
    // A screen that cannot be marked seen still gets its tickets.
  }
}

KitchenDisplayView KDSService::DisplayTickets(const std::string& token) {
  DisplayIdentity who = authenticateDisplay(*db_, token);
  // Comes before the station check, so a screen still waiting for its station already shows as
  // online.
  markSeen(who.Device);
  KitchenDisplayView out;
  // The empty view, with no Station set, is how the screen learns that none has been chosen.
  if (!who.Station) return out;
  static const std::string sql = std::string("SELECT ") + model::kKitchenTicketColumns +
                                 " FROM kitchen_tickets WHERE +license_id = ? AND station_id = ? AND deleted_at IS NULL "
                                 "AND (status IN ('new', 'preparing', 'ready') OR updated_at >= ?) "
                                 "ORDER BY fired_at ASC, id ASC";
  db_->Query(sql, {who.Device.LicenseID, who.Station->ID, clock_.Now() - kitchen_displays::kFinishedTicketsShown},
             [&](const db::Row& r) { out.Tickets.push_back(model::KitchenTicketFromRow(r)); });
  // Moved only after the query above has used the station's id.
  out.Station = std::move(who.Station);
  return out;
}

// A screen can move a ticket to preparing, ready or served, but not back to new. Revision and
// status are checked first, so a malformed request costs no transaction.
model::KitchenTicket KDSService::UpdateDisplayTicketStatus(const std::string& token, const std::string& ticketID,
                                                           const std::string& status, int64_t revision) {
  if (revision <= 0) Fail(kKitchenRevisionRequired);
  if (status != model::kKitchenTicketStatusPreparing && status != model::kKitchenTicketStatusReady &&
      status != model::kKitchenTicketStatusServed)
    Fail(kKitchenDisplayStatuses);
  return db_->WithTx([&] {
    // The token is checked inside the transaction, so the station that limits the change is read
    // together with the ticket update.
    DisplayIdentity who = authenticateDisplay(*db_, token);
    if (!who.Station) Fail(kKitchenNoStationChosen);
    // The station and license come from the token and not from the request. The "display:" prefix
    // marks the change as made by a screen and names which one.
    return updateKitchenTicketStatusTx(*db_, who.Device.LicenseID, who.Station->ID, ticketID, status,
                                       std::string("display:") + who.Device.ID, revision);
  });
}

}  // namespace pos::service
