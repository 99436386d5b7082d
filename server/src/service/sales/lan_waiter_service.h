#pragma once
// The waiter API of companion devices (phones and tablets on the shop's network): a waiter
// signed in on a device lists the open table orders, opens one, adds lines, changes the
// guest count, notes or table, changes or removes a line, and cancels an order.
//
// Every write carries an idempotency key chosen by the device and a hash of the request, so
// that a retried request is answered with the first result and a key reused for other
// content is a conflict; every change of an existing order names the revision it was made
// against. The order engine keeps the keys, hashes and revisions (OrderService's waiter
// writes); this service checks the device session and the staff member's permission, checks
// and converts the device's input, computes the request hash and sorts the engine's refusals
// into the waiter API's codes.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "model/order.h"
#include "service/staff/auth_service.h"
#include "util/errors.h"

namespace pos::service {

class OrderService;
class PermissionService;

struct LANWaiterAddonInput {
  std::string AddonID;
  int64_t Quantity = 0;
};

struct LANWaiterItemInput {
  std::string ProductID;
  std::optional<std::string> VariantID;
  int64_t Quantity = 0;
  std::optional<std::vector<LANWaiterAddonInput>> Addons;
  std::optional<std::string> ItemNotes;
};

struct LANWaiterCreateRequest {
  std::string IdempotencyKey;
  std::string TableID;
  int64_t GuestCount = 0;
  std::string ShiftID;
  std::optional<std::string> OrderNotes;
  std::vector<LANWaiterItemInput> Items;
};

struct LANWaiterAddItemsRequest {
  std::string IdempotencyKey;
  int64_t ExpectedRevision = 0;
  std::vector<LANWaiterItemInput> Items;
};

// An absent key leaves its field unchanged; a present one (an empty string too) is a change.
struct LANWaiterUpdateRequest {
  std::string IdempotencyKey;
  int64_t ExpectedRevision = 0;
  std::optional<int64_t> GuestCount;
  std::optional<std::string> OrderNotes;
  std::optional<std::string> TableID;
};

struct LANWaiterUpdateItemRequest {
  std::string IdempotencyKey;
  int64_t ExpectedRevision = 0;
  std::optional<int64_t> Quantity;
  std::optional<std::string> ItemNotes;
  std::optional<bool> Remove;
  std::optional<std::string> Reason;
};

struct LANWaiterCancelRequest {
  std::string IdempotencyKey;
  int64_t ExpectedRevision = 0;
  std::string Reason;
};

// The answer of every accepted write: "accepted" for a new change, "alreadyAccepted" for a
// repeat of one, with the order as it now stands.
struct LANWaiterOrderReceipt {
  std::string Status;
  model::Order Order;
};

// A refusal of the waiter API: its HTTP status, upper-case code and message, and for a
// revision conflict the revision the device has to name next.
class LANWaiterError : public Error {
 public:
  LANWaiterError(int status, std::string code, std::string message, int64_t currentRevision = 0)
      : Error(message), Status(status), Code(std::move(code)), Message(std::move(message)),
        CurrentRevision(currentRevision) {}
  int Status;
  std::string Code;
  std::string Message;
  int64_t CurrentRevision;
};

class LANWaiterService {
 public:
  LANWaiterService(std::shared_ptr<OrderService> orders, std::shared_ptr<PermissionService> permissions)
      : orders_(std::move(orders)), permissions_(std::move(permissions)) {}

  // principal is the request's authenticated session, or nullptr when there is none.
  std::vector<model::Order> ListActive(const AuthPrincipal* principal);
  LANWaiterOrderReceipt Create(const AuthPrincipal* principal, LANWaiterCreateRequest request);
  LANWaiterOrderReceipt AddItems(const AuthPrincipal* principal, const std::string& orderID,
                                 LANWaiterAddItemsRequest request);
  LANWaiterOrderReceipt Update(const AuthPrincipal* principal, const std::string& orderID,
                               LANWaiterUpdateRequest request);
  LANWaiterOrderReceipt UpdateItem(const AuthPrincipal* principal, const std::string& orderID,
                                   const std::string& itemID, LANWaiterUpdateItemRequest request);
  LANWaiterOrderReceipt Cancel(const AuthPrincipal* principal, const std::string& orderID,
                               LANWaiterCancelRequest request);

 private:
  void authorize(const AuthPrincipal* principal, const char* permission);
  std::shared_ptr<OrderService> orders_;
  std::shared_ptr<PermissionService> permissions_;
};

// The request hashes: lower-case hex SHA-256 of the compact JSON of the request as the
// operation checked it. Keys are written in a fixed order; optional keys are left out only
// when absent (a present empty text is part of the request), `remove` only when false.
std::string WaiterCreateHash(const LANWaiterCreateRequest& request);
std::string WaiterAddItemsHash(const std::string& orderID, const LANWaiterAddItemsRequest& request);
std::string WaiterUpdateHash(const std::string& orderID, const LANWaiterUpdateRequest& request);
std::string WaiterUpdateItemHash(const std::string& orderID, const std::string& itemID,
                                 const LANWaiterUpdateItemRequest& request);
std::string WaiterCancelHash(const std::string& orderID, const LANWaiterCancelRequest& request);

// A JSON string as the hashes write it: standard escaping, with <, > and & (and the two
// line separators U+2028 and U+2029) written as \u escapes.
std::string WaiterHashString(const std::string& text);

}  // namespace pos::service
