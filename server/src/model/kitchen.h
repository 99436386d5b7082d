#pragma once
// Kitchen stations, routing, tickets, displays and the kitchen-ticket print queue.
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

namespace pos::model {

struct KitchenStation;

// An add-on line on a kitchen ticket (JSON text in kitchen_tickets.addons).
struct KitchenTicketAddon {
  std::string Name;
  int64_t Quantity = 0;
};
const Record<KitchenTicketAddon>& KitchenTicketAddonRecord();  // its fields; the JSON forms below derive from them
Json ToJson(const KitchenTicketAddon& o);
void ReadJson(const Json& j, KitchenTicketAddon& o);

// A kitchen-ticket printer (JSON text in kot_configs.printers and kot_print_jobs.printer).
struct KOTPrinter {
  std::string ID;
  std::string Name;
  std::string ConnectionType;
  std::string Address;
  int64_t Port = 0;
  int64_t PaperWidth = 0;
  int64_t Copies = 0;
  bool IsActive = false;
};
const Record<KOTPrinter>& KOTPrinterRecord();  // its fields; the JSON forms below derive from them
Json ToJson(const KOTPrinter& o);
void ReadJson(const Json& j, KOTPrinter& o);

// A kitchen-ticket route (JSON text in kot_configs.routes).
struct KOTRoutingRule {
  std::string ID;
  std::string Name;
  std::string Scope;
  std::optional<std::string> ProductID;
  std::vector<std::string> CategoryIDs;
  std::vector<std::string> PrinterIDs;
  bool Excluded = false;
  int64_t Priority = 0;
  bool IsActive = false;
};
const Record<KOTRoutingRule>& KOTRoutingRuleRecord();  // its fields; the JSON forms below derive from them
Json ToJson(const KOTRoutingRule& o);
void ReadJson(const Json& j, KOTRoutingRule& o);

// An add-on on a kitchen-ticket item.
struct KOTAddon {
  std::string Name;
  double Quantity = 0;
};
const Record<KOTAddon>& KOTAddonRecord();  // its fields; the JSON forms below derive from them
Json ToJson(const KOTAddon& o);
void ReadJson(const Json& j, KOTAddon& o);

// A line of a kitchen-ticket document; Change is "add" or "remove" on change tickets.
struct KOTItem {
  std::string ProductID;
  std::string ProductName;
  std::optional<std::string> VariantName;
  std::optional<std::string> ItemNotes;
  std::vector<KOTAddon> Addons;
  int64_t Quantity = 0;
  std::string Change;
};
const Record<KOTItem>& KOTItemRecord();  // its fields; the JSON forms below derive from them
Json ToJson(const KOTItem& o);
void ReadJson(const Json& j, KOTItem& o);

// A kitchen-ticket document (JSON text in kot_print_jobs.ticket and inside a destination).
struct KOTTicket {
  std::string OrderID;
  int64_t OrderNumber = 0;
  int64_t TokenNumber = 0;
  std::string OrderType;
  std::optional<std::string> TableID;
  std::optional<std::string> TableNumber;
  std::optional<std::string> OrderNotes;
  std::string Instruction;
  std::vector<KOTItem> Items;
};
const Record<KOTTicket>& KOTTicketRecord();  // its fields; the JSON forms below derive from them
Json ToJson(const KOTTicket& o);
void ReadJson(const Json& j, KOTTicket& o);

// A printer with the ticket it gets (JSON text in kot_order_states.destinations).
struct KOTDestination {
  KOTPrinter Printer;
  KOTTicket Ticket;
};
const Record<KOTDestination>& KOTDestinationRecord();  // its fields; the JSON forms below derive from them
Json ToJson(const KOTDestination& o);
void ReadJson(const Json& j, KOTDestination& o);

// A kitchen preparation station whose screens show tickets. Soft-deleted.
struct KitchenStation {
  std::string ID;
  int64_t LicenseID = 0;
  std::string Name;
  std::optional<std::string> Description;
  std::optional<std::string> Color;
  int64_t DisplayOrder = 0;
  bool IsActive = true;
  Time CreatedAt{};
  Time UpdatedAt{};
  std::optional<Time> DeletedAt;
};

const db::TableDef& KitchenStationTable();
const Record<KitchenStation>& KitchenStationRecord();  // its fields; everything below derives from them
extern const char* const kKitchenStationColumns;  // 10 columns, in table order
inline constexpr int kKitchenStationColumnCount = 10;
extern const char* const kKitchenStationInsert;
KitchenStation KitchenStationFromRow(const db::Row& r, int offset = 0);
// Values for kKitchenStationColumns, in order; fills ID when it is empty, CreatedAt and UpdatedAt when they are zero.
db::Params KitchenStationParams(KitchenStation& o, Time now);
Json ToJson(const KitchenStation& o);
void ReadJson(const Json& j, KitchenStation& o);
KitchenStation KitchenStationFromJson(const Json& j);

// Sends a product, a category or a list of categories to a station, or excludes them.
// Soft-deleted.
struct KitchenRoutingRule {
  std::string ID;
  int64_t LicenseID = 0;
  std::string StationID;
  std::optional<std::string> ProductID;
  std::optional<std::string> CategoryID;
  std::vector<std::string> CategoryIDs;
  bool Excluded = false;
  int64_t Priority = 100;
  bool IsActive = true;
  Time CreatedAt{};
  Time UpdatedAt{};
  std::optional<Time> DeletedAt;

  // Related records, present only when the reading code loaded them.
  std::shared_ptr<model::KitchenStation> Station;
};

const db::TableDef& KitchenRoutingRuleTable();
const Record<KitchenRoutingRule>& KitchenRoutingRuleRecord();  // its fields; everything below derives from them
extern const char* const kKitchenRoutingRuleColumns;  // 12 columns, in table order
inline constexpr int kKitchenRoutingRuleColumnCount = 12;
extern const char* const kKitchenRoutingRuleInsert;
KitchenRoutingRule KitchenRoutingRuleFromRow(const db::Row& r, int offset = 0);
// Values for kKitchenRoutingRuleColumns, in order; fills ID when it is empty, CreatedAt and UpdatedAt when they are zero.
db::Params KitchenRoutingRuleParams(KitchenRoutingRule& o, Time now);
Json ToJson(const KitchenRoutingRule& o);
void ReadJson(const Json& j, KitchenRoutingRule& o);
KitchenRoutingRule KitchenRoutingRuleFromJson(const Json& j);

// The kitchen ticket of one order item at one station; at most one per order item.
// Soft-deleted.
struct KitchenTicket {
  std::string ID;
  int64_t LicenseID = 0;
  std::string StationID;
  std::string OrderID;
  std::string OrderItemID;
  std::string Status;
  int64_t Quantity = 1;
  int64_t PreparedQuantity = 0;
  int64_t ServedQuantity = 0;
  int64_t Revision = 1;
  int64_t OrderNumber = 0;
  int64_t TokenNumber = 0;
  std::optional<std::string> TableName;
  std::vector<KitchenTicketAddon> Addons;
  std::optional<std::string> ChangeNote;
  std::optional<std::string> LastActorID;
  std::string ProductID;
  std::string ProductName;
  std::optional<std::string> VariantName;
  std::string OrderType;
  std::optional<std::string> TableID;
  std::optional<std::string> OrderNotes;
  std::optional<std::string> ItemNotes;
  Time FiredAt{};
  std::optional<Time> StartedAt;
  std::optional<Time> ReadyAt;
  std::optional<Time> ServedAt;
  std::optional<Time> CancelledAt;
  Time CreatedAt{};
  Time UpdatedAt{};
  std::optional<Time> DeletedAt;

  // Related records, present only when the reading code loaded them.
  std::shared_ptr<model::KitchenStation> Station;
};

const db::TableDef& KitchenTicketTable();
const Record<KitchenTicket>& KitchenTicketRecord();  // its fields; everything below derives from them
extern const char* const kKitchenTicketColumns;  // 31 columns, in table order
inline constexpr int kKitchenTicketColumnCount = 31;
extern const char* const kKitchenTicketInsert;
KitchenTicket KitchenTicketFromRow(const db::Row& r, int offset = 0);
// Values for kKitchenTicketColumns, in order; fills ID when it is empty, CreatedAt and UpdatedAt when they are zero.
db::Params KitchenTicketParams(KitchenTicket& o, Time now);
Json ToJson(const KitchenTicket& o);
void ReadJson(const Json& j, KitchenTicket& o);
KitchenTicket KitchenTicketFromJson(const Json& j);

// A paired kitchen screen bound to a station; revoked by RevokedAt.
struct KitchenDisplayDevice {
  std::string ID;
  int64_t LicenseID = 0;
  std::string StationID;
  std::string Name;
  std::string TokenHash;
  std::optional<Time> RevokedAt;
  std::optional<Time> LastSeenAt;
  Time CreatedAt{};

  // Filled by the display service when it lists devices.
  bool Online = false;
};

const db::TableDef& KitchenDisplayDeviceTable();
const Record<KitchenDisplayDevice>& KitchenDisplayDeviceRecord();  // its fields; everything below derives from them
extern const char* const kKitchenDisplayDeviceColumns;  // 8 columns, in table order
inline constexpr int kKitchenDisplayDeviceColumnCount = 8;
extern const char* const kKitchenDisplayDeviceInsert;
KitchenDisplayDevice KitchenDisplayDeviceFromRow(const db::Row& r, int offset = 0);
// Values for kKitchenDisplayDeviceColumns, in order; fills ID when it is empty, CreatedAt when zero.
db::Params KitchenDisplayDeviceParams(KitchenDisplayDevice& o, Time now);
Json ToJson(const KitchenDisplayDevice& o);
void ReadJson(const Json& j, KitchenDisplayDevice& o);
KitchenDisplayDevice KitchenDisplayDeviceFromJson(const Json& j);

// A pending pairing code for a kitchen screen.
struct KitchenDisplayPairing {
  std::string ID;
  int64_t LicenseID = 0;
  std::string Code;
  Time ExpiresAt{};
  std::optional<std::string> DeviceID;
  Time CreatedAt{};
};

const db::TableDef& KitchenDisplayPairingTable();
const Record<KitchenDisplayPairing>& KitchenDisplayPairingRecord();  // its fields; everything below derives from them
extern const char* const kKitchenDisplayPairingColumns;  // 6 columns, in table order
inline constexpr int kKitchenDisplayPairingColumnCount = 6;
extern const char* const kKitchenDisplayPairingInsert;
KitchenDisplayPairing KitchenDisplayPairingFromRow(const db::Row& r, int offset = 0);
// Values for kKitchenDisplayPairingColumns, in order; fills ID when it is empty, CreatedAt when zero.
db::Params KitchenDisplayPairingParams(KitchenDisplayPairing& o, Time now);
Json ToJson(const KitchenDisplayPairing& o);
void ReadJson(const Json& j, KitchenDisplayPairing& o);
KitchenDisplayPairing KitchenDisplayPairingFromJson(const Json& j);

// The kitchen-ticket printing configuration of one account (key: the account).
struct KOTConfig {
  int64_t LicenseID = 0;
  int64_t Revision = 0;
  std::vector<KOTPrinter> Printers;
  std::vector<KOTRoutingRule> Routes;
  Time CreatedAt{};
  Time UpdatedAt{};
};

const db::TableDef& KOTConfigTable();
const Record<KOTConfig>& KOTConfigRecord();  // its fields; everything below derives from them
extern const char* const kKOTConfigColumns;  // 6 columns, in table order
inline constexpr int kKOTConfigColumnCount = 6;
extern const char* const kKOTConfigInsert;
KOTConfig KOTConfigFromRow(const db::Row& r, int offset = 0);
// Values for kKOTConfigColumns, in order; fills CreatedAt and UpdatedAt when they are zero.
db::Params KOTConfigParams(KOTConfig& o, Time now);
Json ToJson(const KOTConfig& o);
void ReadJson(const Json& j, KOTConfig& o);
KOTConfig KOTConfigFromJson(const Json& j);

// The last kitchen-ticket destinations computed for one order. Its JSON uses the field names.
struct KOTOrderState {
  std::string ID;
  int64_t LicenseID = 0;
  std::string OrderID;
  int64_t Revision = 0;
  std::vector<KOTDestination> Destinations;
  std::vector<std::string> UnroutedKeys;
  Time CreatedAt{};
  Time UpdatedAt{};
};

const db::TableDef& KOTOrderStateTable();
const Record<KOTOrderState>& KOTOrderStateRecord();  // its fields; everything below derives from them
extern const char* const kKOTOrderStateColumns;  // 8 columns, in table order
inline constexpr int kKOTOrderStateColumnCount = 8;
extern const char* const kKOTOrderStateInsert;
KOTOrderState KOTOrderStateFromRow(const db::Row& r, int offset = 0);
// Values for kKOTOrderStateColumns, in order; fills ID when it is empty, CreatedAt and UpdatedAt when they are zero.
db::Params KOTOrderStateParams(KOTOrderState& o, Time now);
Json ToJson(const KOTOrderState& o);
void ReadJson(const Json& j, KOTOrderState& o);
KOTOrderState KOTOrderStateFromJson(const Json& j);

// One kitchen ticket to print on one printer, in a queue that print workers claim with a lease.
struct KOTPrintJob {
  std::string ID;
  int64_t LicenseID = 0;
  std::string OrderID;
  std::string PrinterID;
  int64_t Sequence = 0;
  std::string IdempotencyKey;
  std::string Kind;
  std::string Status;
  KOTPrinter Printer;
  KOTTicket Ticket;
  int64_t Attempts = 0;
  std::string WorkerID;
  std::string LeaseToken;
  std::optional<Time> LeaseExpiresAt;
  std::optional<Time> CompletedAt;
  std::string Error;
  std::string Reason;
  std::optional<std::string> OriginalJobID;
  std::string RequestedBy;
  Time CreatedAt{};
  Time UpdatedAt{};
};

const db::TableDef& KOTPrintJobTable();
const Record<KOTPrintJob>& KOTPrintJobRecord();  // its fields; everything below derives from them
extern const char* const kKOTPrintJobColumns;  // 21 columns, in table order
inline constexpr int kKOTPrintJobColumnCount = 21;
extern const char* const kKOTPrintJobInsert;
KOTPrintJob KOTPrintJobFromRow(const db::Row& r, int offset = 0);
// Values for kKOTPrintJobColumns, in order; fills ID when it is empty, CreatedAt and UpdatedAt when they are zero.
db::Params KOTPrintJobParams(KOTPrintJob& o, Time now);
Json ToJson(const KOTPrintJob& o);
void ReadJson(const Json& j, KOTPrintJob& o);
KOTPrintJob KOTPrintJobFromJson(const Json& j);

// Values of kitchen_tickets.status.
inline constexpr const char* kKitchenTicketStatusNew = "new";
inline constexpr const char* kKitchenTicketStatusPreparing = "preparing";
inline constexpr const char* kKitchenTicketStatusReady = "ready";
inline constexpr const char* kKitchenTicketStatusServed = "served";
inline constexpr const char* kKitchenTicketStatusCancelled = "cancelled";

// Values of kot_print_jobs.status.
inline constexpr const char* kKOTJobStatusPending = "pending";
inline constexpr const char* kKOTJobStatusLeased = "leased";
inline constexpr const char* kKOTJobStatusPrinted = "printed";
inline constexpr const char* kKOTJobStatusFailed = "failed";
inline constexpr const char* kKOTJobStatusUnknown = "unknown";
inline constexpr const char* kKOTJobStatusCancelled = "cancelled";

// Values of kot_print_jobs.kind.
inline constexpr const char* kKOTJobKindNew = "new";
inline constexpr const char* kKOTJobKindChange = "change";
inline constexpr const char* kKOTJobKindCancel = "cancel";
inline constexpr const char* kKOTJobKindReprint = "reprint";

}  // namespace pos::model
