#pragma once
// The kitchen display service: the kitchen tickets of every order (one per order line, routed
// to a station), the stations and the routing rules that choose them, and the kitchen screens
// that show a station's tickets: their devices, pairing codes and display tokens.
//
// It is also the order engine's KitchenOutputs: inside each order transaction it brings the
// order's tickets in line with its lines and then hands the same transaction to the print-job
// step (KotJobSync), so an order change and everything the kitchen sees of it commit together.
//
// Refusals are plain errors whose texts are fixed (the constants below); the HTTP handlers
// choose the status. A missing ticket, station, rule, device or pairing is the persistence
// layer's NotFoundError. Every management operation refuses while no account is configured.
//
// Display tokens: 32 random bytes as 64 lower-case hexadecimal characters, shown once (to
// the screen that claims a code, or to the manager who creates a device) and never stored
// or logged; a device keeps only the SHA-256 digest, and a presented token is compared with
// it in constant time.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "db/read_connections.h"
#include "db/sqlite.h"
#include "model/kitchen.h"
#include "repository/row_walk.h"
#include "security/attempt_limiter.h"
#include "service/kitchen/kitchen_outputs.h"
#include "service/kitchen/kot_job_sync.h"
#include "util/clock.h"

namespace pos::service {

// Ticket statuses and status changes.
extern const char* const kKitchenInvalidTicketStatus;  // "invalid ticket status"
extern const char* const kKitchenTicketBackwards;      // "ticket cannot return to an earlier or finished status"
extern const char* const kKitchenTicketChanged;        // "ticket changed; refresh the display and try again"
// Screens and pairing.
extern const char* const kKitchenDisplayAccess;        // "display access expired or was revoked; pair this display again"
extern const char* const kKitchenTooManyCodes;         // "too many wrong codes; wait a minute and try again"
extern const char* const kKitchenWrongCode;            // "that code didn't work; check the code on the POS and try again"
extern const char* const kKitchenNoStationChosen;      // "choose which station this screen shows on the POS first"
extern const char* const kKitchenRevisionRequired;     // "ticket revision is required"
extern const char* const kKitchenDisplayStatuses;      // "displays can mark tickets preparing, ready or served"
extern const char* const kKitchenChooseActiveStation;  // "choose an active station from this POS"
extern const char* const kKitchenNoAccount;            // refusal while no account is configured

// Wrong pairing codes: at most this many within the window over the whole server, and fewer
// from one client address, so one device guessing cannot keep every other screen from pairing.
inline constexpr size_t kPairFailuresPerServer = 10;
inline constexpr size_t kPairFailuresPerAddress = 5;

// A device with the token that was made for it (the only place a token is ever held).
struct KitchenDisplayCredential {
  model::KitchenDisplayDevice Device;
  std::string Token;
};

// Where a pairing stands: "pending", "paired" (with the device) or "expired".
struct KitchenDisplayPairingStatus {
  std::string Status;
  std::optional<model::KitchenDisplayDevice> Device;
};

// What a screen shows: its station (none until one is assigned) and that station's tickets.
struct KitchenDisplayView {
  std::optional<model::KitchenStation> Station;
  std::vector<model::KitchenTicket> Tickets;
};

// A walk through a list of kitchen tickets (see repository::RowidWalk), with the list's
// conditions, which each batch checks again.
struct KitchenTicketWalk {
  int64_t LicenseID = 0;
  repository::RowidWalk Rowids;
  std::string Where;
  db::Params Params;
};

class KDSService : public KitchenOutputs {
 public:
  // jobs: the print-job step run after the tickets of each save (none: no print jobs).
  KDSService(std::shared_ptr<db::Database> db, const TimeSource& clock, std::shared_ptr<KotJobSync> jobs = nullptr);

  // ---- the order engine's kitchen outputs (inside the caller's transaction) ----
  void syncKitchenOutputsForOrderTx(db::Database& tx, int64_t licenseID, const std::string& orderID) override;
  void syncKitchenOutputsForSaveTx(db::Database& tx, int64_t licenseID, const std::string& orderID,
                                   bool skipKOT) override;
  // One ticket per line of the order, quantities owed after refunds, changes noted.
  void syncKitchenTicketsForOrderTx(db::Database& tx, int64_t licenseID, const std::string& orderID);

  // ---- tickets ----
  // The account's tickets, of one station when stationID is not blank; with a status exactly
  // that status, else the unfinished ones and those changed within the last 24 hours; first
  // fired first. The list is walked a batch at a time (a status's tickets are every one the
  // shop ever had in it), each batch read on a read-only connection when the service has them.
  KitchenTicketWalk StartTicketWalk(const std::string& stationID, const std::string& status);
  // The next up to count tickets of the walk, each with its station.
  std::vector<model::KitchenTicket> NextTickets(KitchenTicketWalk& walk, size_t count);
  void SetReadConnections(std::shared_ptr<db::ReadConnections> reads) { reads_ = std::move(reads); }
  // A status change from the point of sale (no revision check); actor recorded when given.
  model::KitchenTicket UpdateTicketStatus(const std::string& ticketID, const std::string& status,
                                          const std::optional<std::string>& actor);

  // ---- stations and routing rules ----
  std::vector<model::KitchenStation> ListStations();
  void CreateStation(model::KitchenStation& station);
  void UpdateStation(model::KitchenStation& station);
  void DeleteStation(const std::string& stationID);
  std::vector<model::KitchenRoutingRule> ListRoutingRules();
  void CreateRoutingRule(model::KitchenRoutingRule& rule);
  void UpdateRoutingRule(model::KitchenRoutingRule& rule);
  void DeleteRoutingRule(const std::string& ruleID);

  // ---- display devices and pairing ----
  std::vector<model::KitchenDisplayDevice> ListDisplayDevices();
  KitchenDisplayCredential CreateDisplayDevice(const std::string& name, const std::string& stationID);
  void RevokeDisplayDevice(const std::string& deviceID);
  model::KitchenDisplayDevice UpdateDisplayDevice(const std::string& deviceID, const std::optional<std::string>& name,
                                                  const std::optional<std::string>& stationID);
  model::KitchenDisplayPairing CreateDisplayPairing();
  KitchenDisplayPairingStatus DisplayPairingStatus(const std::string& pairingID);

  // ---- what a kitchen screen calls (authorised by its display token) ----
  // clientAddress: where the claim came from, for the wrong-code limit per address.
  std::string ClaimDisplayPairing(const std::string& code, const std::string& clientAddress);
  KitchenDisplayView DisplayTickets(const std::string& token);
  model::KitchenTicket UpdateDisplayTicketStatus(const std::string& token, const std::string& ticketID,
                                                 const std::string& status, int64_t revision);

 private:
  struct DisplayIdentity {
    model::KitchenDisplayDevice Device;
    std::optional<model::KitchenStation> Station;
  };
  int64_t activeKitchenLicenseID() const;
  void cancelKitchenTicketTx(db::Database& tx, model::KitchenTicket& ticket);
  model::KitchenTicket updateKitchenTicketStatusTx(db::Database& tx, int64_t licenseID,
                                                   const std::optional<std::string>& stationFilter,
                                                   const std::string& ticketID, const std::string& status,
                                                   const std::optional<std::string>& actor,
                                                   std::optional<int64_t> expectedRevision);
  void validateKitchenRoutingReferences(db::Database& tx, int64_t licenseID, const model::KitchenRoutingRule& rule);
  DisplayIdentity authenticateDisplay(db::Database& tx, const std::string& token);
  void markSeen(const model::KitchenDisplayDevice& device);

  std::shared_ptr<db::Database> db_;
  const TimeSource& clock_;
  std::shared_ptr<KotJobSync> jobs_;
  // Times of wrong pairing codes, per server and per client address.
  security::AttemptLimiter pairFailures_;
  std::shared_ptr<db::ReadConnections> reads_;
};

}  // namespace pos::service
