#pragma once
// Orders with their items, item taxes and add-ons, number counters and waiter edits.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/schema.h"
#include "model/types.h"
#include "model/customer.h"
#include "model/payment.h"
#include "model/product.h"
#include "model/staff.h"
#include "model/table.h"
#include "util/json.h"
#include "util/timeutil.h"

namespace pos::model {

// One tax applied to an order item, name and rate copied at the time of sale.
struct OrderItemTax {
  std::string ID;
  std::string OrderItemID;
  std::string TaxID;
  std::string TaxName;
  double Rate = 0;
  int64_t Amount = 0;
  int64_t SortOrder = 0;
  FlexibleInt LicenseID;
  Time CreatedAt{};
};

const db::TableDef& OrderItemTaxTable();
const Record<OrderItemTax>& OrderItemTaxRecord();  // its fields; everything below derives from them
extern const char* const kOrderItemTaxColumns;  // 9 columns, in table order
inline constexpr int kOrderItemTaxColumnCount = 9;
extern const char* const kOrderItemTaxInsert;
OrderItemTax OrderItemTaxFromRow(const db::Row& r, int offset = 0);
// Values for kOrderItemTaxColumns, in order; fills ID when it is empty, CreatedAt when zero.
db::Params OrderItemTaxParams(OrderItemTax& o, Time now);
Json ToJson(const OrderItemTax& o);
void ReadJson(const Json& j, OrderItemTax& o);
OrderItemTax OrderItemTaxFromJson(const Json& j);

// One add-on chosen on an order item, name and price copied.
struct OrderItemAddon {
  std::string ID;
  std::string OrderItemID;
  std::string AddonID;
  int64_t Quantity = 1;
  int64_t Price = 0;
  int64_t Total = 0;
  std::string AddonName;
  FlexibleInt LicenseID;
  Time CreatedAt{};

  // Related records, present only when the reading code loaded them.
  std::shared_ptr<model::ProductAddon> Addon;
};

const db::TableDef& OrderItemAddonTable();
const Record<OrderItemAddon>& OrderItemAddonRecord();  // its fields; everything below derives from them
extern const char* const kOrderItemAddonColumns;  // 9 columns, in table order
inline constexpr int kOrderItemAddonColumnCount = 9;
extern const char* const kOrderItemAddonInsert;
OrderItemAddon OrderItemAddonFromRow(const db::Row& r, int offset = 0);
// Values for kOrderItemAddonColumns, in order; fills ID when it is empty, CreatedAt when zero.
db::Params OrderItemAddonParams(OrderItemAddon& o, Time now);
Json ToJson(const OrderItemAddon& o);
void ReadJson(const Json& j, OrderItemAddon& o);
OrderItemAddon OrderItemAddonFromJson(const Json& j);

// One line of an order. UnitCost is never sent.
struct OrderItem {
  std::string ID;
  std::string OrderID;
  std::string ProductID;
  std::optional<std::string> VariantID;
  int64_t Quantity = 1;
  int64_t Price = 0;
  int64_t SalePrice = 0;
  std::optional<int64_t> UnitCost;
  int64_t Total = 0;
  int64_t TaxAmount = 0;
  int64_t DiscountAmount = 0;
  std::optional<std::string> ItemNotes;
  std::string ProductName;
  std::optional<std::string> VariantName;
  FlexibleInt LicenseID;
  Time CreatedAt{};

  // Related records, present only when the reading code loaded them.
  std::shared_ptr<model::Product> Product;
  std::shared_ptr<model::ProductVariant> Variant;
  std::vector<model::OrderItemAddon> Addons;
  std::vector<model::OrderItemTax> TaxLines;

  // The request gave the item's price.
  bool PriceProvided = false;

  // Filled when the order is written as JSON.
  int64_t SubtotalAmount = 0;

  // Filled when the order is written as JSON.
  int64_t TotalAmount = 0;
};

const db::TableDef& OrderItemTable();
const Record<OrderItem>& OrderItemRecord();  // its fields; everything below derives from them
extern const char* const kOrderItemColumns;  // 16 columns, in table order
inline constexpr int kOrderItemColumnCount = 16;
extern const char* const kOrderItemInsert;
OrderItem OrderItemFromRow(const db::Row& r, int offset = 0);
// Values for kOrderItemColumns, in order; fills ID when it is empty, CreatedAt when zero.
db::Params OrderItemParams(OrderItem& o, Time now);
Json ToJson(const OrderItem& o);
void ReadJson(const Json& j, OrderItem& o);
OrderItem OrderItemFromJson(const Json& j);

// Money an order gives back by one payment method (never cash: the change covers cash).
struct OrderMethodRefund {
  std::string PaymentMethod;
  int64_t Amount = 0;
};

const Record<OrderMethodRefund>& OrderMethodRefundRecord();  // JSON only
Json ToJson(const OrderMethodRefund& o);
void ReadJson(const Json& j, OrderMethodRefund& o);

// One sale. Soft-deleted. LicenseID accepts a number or a numeric text in JSON.
struct Order {
  std::string ID;
  int64_t OrderNumber = 0;
  int64_t TokenNumber = 0;
  std::string TokenID;
  std::string BusinessDate;
  std::optional<std::string> CustomerID;
  std::string OrderType;
  std::string OrderChannel;
  std::string OrderContext;
  std::optional<std::string> TableID;
  std::string Status;
  std::string PaymentStatus;
  std::optional<int64_t> GuestCount;
  std::string TaxMethod;
  std::optional<bool> RoundingApplied;
  int64_t RoundingUnit = 0;
  std::optional<double> DiscountPercent;
  int64_t TaxAmount = 0;
  int64_t DiscountAmount = 0;
  int64_t RoundingAmount = 0;
  int64_t DeliveryFee = 0;
  int64_t SubtotalAmount = 0;
  int64_t GrandTotal = 0;
  std::string RefundStatus = "none";
  int64_t RefundedAmount = 0;
  int64_t NetTotalAmount = 0;
  int64_t PaidAmount = 0;
  int64_t BalanceAmount = 0;
  int64_t ChangeAmount = 0;
  Time StartTime{};
  std::optional<Time> EndTime;
  FlexibleInt LicenseID;
  std::string ShiftID;
  std::optional<std::string> DeviceID;
  std::optional<std::string> SourceBillNumber;
  std::optional<std::string> FinancialCommitID;
  int64_t Revision = 1;
  std::optional<int64_t> CompanionLicenseID;
  std::optional<std::string> CreationDeviceID;
  std::optional<std::string> CreationIdempotencyKey;
  std::optional<std::string> CreationRequestHash;
  std::string OpenedByUserID;
  std::optional<std::string> ClosedByUserID;
  std::optional<std::string> OrderNotes;
  std::optional<std::string> DeliveryPersonID;
  std::optional<Time> CancelledAt;
  std::optional<std::string> CancelledByUserID;
  std::optional<std::string> CancellationReason;
  std::optional<Time> VoidedAt;
  std::optional<std::string> VoidedByUserID;
  std::optional<std::string> VoidReason;
  Time CreatedAt{};
  Time UpdatedAt{};
  std::optional<Time> DeletedAt;

  // Related records, present only when the reading code loaded them.
  std::shared_ptr<model::Customer> Customer;
  std::shared_ptr<model::Table> Table;
  std::optional<std::vector<model::OrderItem>> Items;
  std::optional<std::vector<model::Payment>> Payments;
  std::vector<model::OrderRefund> Refunds;
  std::shared_ptr<model::Staff> OpenedByUser;
  std::shared_ptr<model::Staff> ClosedByUser;
  std::shared_ptr<model::Staff> DeliveryPerson;

  // Derived when the order is written as JSON: the subtotal without its tax.
  int64_t SubtotalExTaxAmount = 0;

  // In a quote of an edit: what saving it refunds by each method other than cash, in the
  // order the refunds are written (the cash it hands back is ChangeAmount). A card refund
  // happens on the card terminal, so the till must be told before the save says it happened.
  std::vector<OrderMethodRefund> EditRefunds;

  // The grand total the caller of a save expects; pricing compares it with the computed one.
  std::optional<int64_t> ExpectedGrandTotal;

  // Handed to the kitchen-output refresh of a save.
  bool SkipKOT = false;
};

const db::TableDef& OrderTable();
const Record<Order>& OrderRecord();  // its fields; everything below derives from them
extern const char* const kOrderColumns;  // 54 columns, in table order
inline constexpr int kOrderColumnCount = 54;
extern const char* const kOrderInsert;
Order OrderFromRow(const db::Row& r, int offset = 0);
// Values for kOrderColumns, in order; fills ID when it is empty, CreatedAt and UpdatedAt when they are zero.
db::Params OrderParams(Order& o, Time now);
Json ToJson(const Order& o);
void ReadJson(const Json& j, Order& o);
Order OrderFromJson(const Json& j);

// The next number of one of an account's sequences ("GLOBAL" for order numbers, the business
// date for token numbers). No hook: its writer sets ID.
struct OrderCounter {
  std::string ID;
  int64_t LicenseID = 0;
  std::string BusinessDate;
  int64_t NextNumber = 0;
  Time CreatedAt{};
  Time UpdatedAt{};
};

const db::TableDef& OrderCounterTable();
const Record<OrderCounter>& OrderCounterRecord();  // its fields; everything below derives from them
extern const char* const kOrderCounterColumns;  // 6 columns, in table order
inline constexpr int kOrderCounterColumnCount = 6;
extern const char* const kOrderCounterInsert;
OrderCounter OrderCounterFromRow(const db::Row& r, int offset = 0);
// Values for kOrderCounterColumns, in order; fills CreatedAt and UpdatedAt when they are zero.
db::Params OrderCounterParams(OrderCounter& o, Time now);
Json ToJson(const OrderCounter& o);
void ReadJson(const Json& j, OrderCounter& o);
OrderCounter OrderCounterFromJson(const Json& j);

// An assignment of an order to a staff member; the table exists, nothing writes it yet.
struct OrderAssignment {
  std::string ID;
  std::string OrderID;
  std::string StaffID;
  std::string Purpose;
  std::string Status;
  int64_t LicenseID = 0;
  std::optional<std::string> ShiftID;
  Time AssignedAt{};
  std::optional<Time> AcceptedAt;
  std::optional<Time> StartedAt;
  std::optional<Time> CompletedAt;
  std::optional<Time> CancelledAt;
  std::optional<std::string> CancelledBy;
  std::optional<std::string> CancelReason;
  Time CreatedAt{};
  Time UpdatedAt{};
};

const db::TableDef& OrderAssignmentTable();
const Record<OrderAssignment>& OrderAssignmentRecord();  // its fields; everything below derives from them
extern const char* const kOrderAssignmentColumns;  // 16 columns, in table order
inline constexpr int kOrderAssignmentColumnCount = 16;
extern const char* const kOrderAssignmentInsert;
OrderAssignment OrderAssignmentFromRow(const db::Row& r, int offset = 0);
// Values for kOrderAssignmentColumns, in order; fills ID when it is empty, CreatedAt and UpdatedAt when they are zero.
db::Params OrderAssignmentParams(OrderAssignment& o, Time now);
Json ToJson(const OrderAssignment& o);
void ReadJson(const Json& j, OrderAssignment& o);
OrderAssignment OrderAssignmentFromJson(const Json& j);

// Delivery details of an order; the table exists, nothing writes it yet.
struct OrderDelivery {
  std::string ID;
  std::string OrderID;
  int64_t LicenseID = 0;
  std::string ShiftID;
  std::optional<std::string> DriverID;
  std::string Address;
  std::string Phone;
  std::optional<double> Latitude;
  std::optional<double> Longitude;
  std::string Status;
  int64_t CashToCollect = 0;
  int64_t CashCollected = 0;
  std::optional<Time> AssignedAt;
  std::optional<Time> PickedUpAt;
  std::optional<Time> DeliveredAt;
  std::optional<Time> SettledAt;
  std::optional<std::string> SettledBy;
  int64_t SettledAmount = 0;
  std::optional<std::string> DeliveryNotes;
  Time CreatedAt{};
  Time UpdatedAt{};
};

const db::TableDef& OrderDeliveryTable();
const Record<OrderDelivery>& OrderDeliveryRecord();  // its fields; everything below derives from them
extern const char* const kOrderDeliveryColumns;  // 21 columns, in table order
inline constexpr int kOrderDeliveryColumnCount = 21;
extern const char* const kOrderDeliveryInsert;
OrderDelivery OrderDeliveryFromRow(const db::Row& r, int offset = 0);
// Values for kOrderDeliveryColumns, in order; fills ID when it is empty, CreatedAt and UpdatedAt when they are zero.
db::Params OrderDeliveryParams(OrderDelivery& o, Time now);
Json ToJson(const OrderDelivery& o);
void ReadJson(const Json& j, OrderDelivery& o);
OrderDelivery OrderDeliveryFromJson(const Json& j);

// One idempotent waiter edit from a companion device: the request hash a replay must match
// and the order revision before and after.
struct CompanionOrderMutation {
  std::string ID;
  int64_t LicenseID = 0;
  std::string DeviceID;
  std::string IdempotencyKey;
  std::string RequestHash;
  std::string MutationType;
  std::string OrderID;
  std::string StaffID;
  int64_t CompanionLicenseID = 0;
  std::optional<std::string> Reason;
  int64_t ExpectedRevision = 0;
  int64_t ResultRevision = 0;
  Time CreatedAt{};
};

const db::TableDef& CompanionOrderMutationTable();
const Record<CompanionOrderMutation>& CompanionOrderMutationRecord();  // its fields; everything below derives from them
extern const char* const kCompanionOrderMutationColumns;  // 13 columns, in table order
inline constexpr int kCompanionOrderMutationColumnCount = 13;
extern const char* const kCompanionOrderMutationInsert;
CompanionOrderMutation CompanionOrderMutationFromRow(const db::Row& r, int offset = 0);
// Values for kCompanionOrderMutationColumns, in order; fills ID when it is empty, CreatedAt when zero.
db::Params CompanionOrderMutationParams(CompanionOrderMutation& o, Time now);
Json ToJson(const CompanionOrderMutation& o);
void ReadJson(const Json& j, CompanionOrderMutation& o);
CompanionOrderMutation CompanionOrderMutationFromJson(const Json& j);

// Values of orders.order_type.
inline constexpr const char* kOrderTypeInShop = "in_shop";
inline constexpr const char* kOrderTypePickup = "pickup";
inline constexpr const char* kOrderTypeDelivery = "delivery";

// Values of orders.order_channel.
inline constexpr const char* kOrderChannelQR = "qr";
inline constexpr const char* kOrderChannelPOS = "pos";
inline constexpr const char* kOrderChannelKiosk = "kiosk";
inline constexpr const char* kOrderChannelOnline = "online";
inline constexpr const char* kOrderChannelWaiter = "waiter";
inline constexpr const char* kOrderChannelThirdParty = "third_party";
// Written from a bill that a companion device sold on its own (always in the counter context).
inline constexpr const char* kOrderChannelCompanion = "companion";

// Values of orders.order_context.
inline constexpr const char* kOrderContextTable = "table";
inline constexpr const char* kOrderContextCounter = "counter";
inline constexpr const char* kOrderContextCurbside = "curbside";

// Values of orders.status.
inline constexpr const char* kOrderStatusOpen = "open";
inline constexpr const char* kOrderStatusInProgress = "in_progress";
inline constexpr const char* kOrderStatusCompleted = "completed";
inline constexpr const char* kOrderStatusCancelled = "cancelled";
inline constexpr const char* kOrderStatusVoided = "voided";

// Values of orders.payment_status.
inline constexpr const char* kOrderPaymentStatusUnpaid = "unpaid";
inline constexpr const char* kOrderPaymentStatusPartiallyPaid = "partially_paid";
inline constexpr const char* kOrderPaymentStatusPaid = "paid";
inline constexpr const char* kOrderPaymentStatusRefunded = "refunded";
inline constexpr const char* kOrderPaymentStatusVoided = "voided";

// Values of orders.refund_status.
inline constexpr const char* kOrderRefundStatusNone = "none";
inline constexpr const char* kOrderRefundStatusPartial = "partial";
inline constexpr const char* kOrderRefundStatusFull = "full";

inline constexpr const char* kTaxMethodInclusive = "inclusive";
inline constexpr const char* kTaxMethodExclusive = "exclusive";

// The tax method pricing and reports use for a stored order: the stored value when it is
// exactly "inclusive" or "exclusive"; otherwise "inclusive" when tax was charged and the
// grand total equals max(0, fee + subtotal + rounding - order and loaded item discounts),
// else "exclusive".
std::string PricingTaxMethod(const Order& o);

}  // namespace pos::model
