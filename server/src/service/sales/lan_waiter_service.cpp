/*
 * Turns a waiter device's requests into order-engine calls. Each write passes the same stages in
 * order: authorize the session, trim and check the input, hash the checked request, then call the
 * engine inside Mutating, which translates its exceptions into LANWaiterError. The order matters,
 * because the hash has to cover the trimmed key and ids, and nothing may read the principal before
 * authorize has ruled out null. HashWriter builds the JSON text behind the hashes, with ChangeHash
 * adding the order and line ids for changes to an existing order. The service itself keeps no
 * state between requests.
 */
#include "service/sales/lan_waiter_service.h"

#include "model/staff.h"
#include "security/token.h"
#include "service/sales/order_service.h"
#include "service/staff/permission_service.h"
#include "util/strings.h"

namespace pos::service {

namespace lan_waiter_service {

// Counted in bytes, so a key with multi-byte UTF-8 characters reaches the limit with fewer than
// 128 characters.
constexpr size_t kMaxRequestKeyBytes = 128;
// Upper bound, inclusive, for the guest count in Update and the quantity in UpdateItem.
constexpr int64_t kMaxChangeCount = 999;

[[noreturn]] void Unprocessable(const char* code, const char* message) { throw LANWaiterError(422, code, message); }

// Expects a key that is already trimmed; a key of blanks alone then arrives empty and is refused.
bool KeyFits(const std::string& key) { return !key.empty() && key.size() <= kMaxRequestKeyBytes; }

// ---- the request hash's compact JSON ----------------------------------------------------------

class HashWriter {
 public:
  // Goes through Raw, which sets first_, so the first key of the new object gets no comma.
  HashWriter& Open() { return Raw('{'); }
  // Does not use Raw: the closed object is a finished value of the enclosing one, so first_ must
  // be false for the next key there to get its comma.
  HashWriter& Close() {
    out_ += '}';
    first_ = false;
    return *this;
  }
  // Writes the separator, name and colon, and must be followed by exactly one value: Value, a
  // nested Open and Close, or an array.
  HashWriter& Key(const char* name) {
    if (!first_) out_ += ',';
    out_ += WaiterHashString(name);
    out_ += ':';
    first_ = true;
    return *this;
  }
  HashWriter& Str(const char* name, const std::string& value) {
    Key(name);
    return Value(WaiterHashString(value));
  }
  // An absent value writes neither key nor null, while a present empty one writes the key with "".
  // The two therefore hash differently.
  HashWriter& OptStr(const char* name, const std::optional<std::string>& value) {
    return value ? Str(name, *value) : *this;
  }
  HashWriter& Int(const char* name, int64_t value) {
    Key(name);
    return Value(std::to_string(value));
  }
  HashWriter& True(const char* name) {
    Key(name);
    return Value("true");
  }
  HashWriter& OptInt(const char* name, const std::optional<int64_t>& value) {
    return value ? Int(name, *value) : *this;
  }
  // Lines and addons are written in the order sent, so the same lines in another order give
  // another hash. One line of product P1, quantity 2, without options becomes
  // "items":[{"productId":"P1","quantity":2}].
  HashWriter& Items(const char* name, const std::vector<LANWaiterItemInput>& items) {
    Key(name);
    Raw('[');
    for (size_t i = 0; i < items.size(); ++i) {
      if (i) out_ += ',';
      const auto& it = items[i];
      first_ = true;
      Open().Str("productId", it.ProductID).OptStr("variantId", it.VariantID).Int("quantity", it.Quantity);
      // Absent addons leave the key out; a present empty list is written as "addons":[].
      if (it.Addons) {
        Key("addons");
        Raw('[');
        for (size_t a = 0; a < it.Addons->size(); ++a) {
          if (a) out_ += ',';
          first_ = true;
          Open().Str("addonId", (*it.Addons)[a].AddonID).Int("quantity", (*it.Addons)[a].Quantity).Close();
        }
        out_ += ']';
        // The array was a complete value, so a following itemNotes key needs a comma.
        first_ = false;
      }
      OptStr("itemNotes", it.ItemNotes).Close();
    }
    out_ += ']';
    first_ = false;
    return *this;
  }
  std::string Digest() const { return security::Sha256Hex(out_); }
  const std::string& text() const { return out_; }

 private:
  // For opening characters only, since it marks the next key as the first one.
  HashWriter& Raw(char c) {
    out_ += c;
    first_ = true;
    return *this;
  }
  HashWriter& Value(const std::string& v) {
    out_ += v;
    first_ = false;
    return *this;
  }
  std::string out_;
  bool first_ = true;
};

// The wrapper of the hashes of changes to an existing order: keys in ascending order.
template <class WriteRequest>
std::string ChangeHash(const std::optional<std::string>& itemID, const std::string& orderID, WriteRequest write) {
  HashWriter w;
  w.Open();
  // The item id goes first to keep the wrapper's keys ascending: itemId, orderId, request.
  if (itemID) w.Str("itemId", *itemID);
  w.Str("orderId", orderID).Key("request");
  // The callback has to write one whole object as the value of "request". Cancelling order o1 with
  // key k1 at revision 3 for "late" gives
  // {"orderId":"o1","request":{"idempotencyKey":"k1","expectedRevision":3,"reason":"late"}}.
  write(w);
  w.Close();
  return w.Digest();
}

// ---- conversion and error sorting ------------------------------------------------------------

std::vector<model::OrderItem> ConvertItems(std::vector<LANWaiterItemInput>& inputs) {
  std::vector<model::OrderItem> items;
  items.reserve(inputs.size());
  for (const auto& in : inputs) {
    model::OrderItem item;
    // Trimmed text goes into the new item and the input stays as sent. The callers hash that input
    // afterwards, so spaces around a product id count in the hash but not in the order.
    item.ProductID = Trim(in.ProductID);
    // One bad line throws and so refuses the whole request; no partial list is returned.
    if (item.ProductID.empty() || in.Quantity <= 0)
      Unprocessable("INVALID_WAITER_ITEM", "every waiter item requires a product and positive quantity");
    if (in.ItemNotes && !TrimView(*in.ItemNotes).empty()) item.ItemNotes = Trim(*in.ItemNotes);
    // value_or returns a vector by value, which lives until the loop ends; absent addons simply
    // give no rounds.
    for (const auto& a : in.Addons.value_or(std::vector<LANWaiterAddonInput>{})) {
      model::OrderItemAddon addon;
      addon.AddonID = Trim(a.AddonID);
      if (addon.AddonID.empty() || a.Quantity <= 0)
        Unprocessable("INVALID_WAITER_ADDON", "every waiter addon requires an ID and positive quantity");
      addon.Quantity = a.Quantity;
      item.Addons.push_back(std::move(addon));
    }
    item.VariantID = in.VariantID;
    item.Quantity = in.Quantity;
    items.push_back(std::move(item));
  }
  return items;
}

bool TextContains(const std::string& text, const char* word) { return text.find(word) != std::string::npos; }

// Runs one order-engine call and sorts its refusals: a stale revision, the words of a
// conflict (a reused key, a revision that moved during the write, an order that is not a
// table order), everything else a rejection. A fault of this program or its storage is no
// refusal: it goes on to be answered 503 when the storage cannot be written (the device
// keeps the order and sends it again) and 500 otherwise, its text never shown to the device.
template <class Call>
LANWaiterOrderReceipt Mutating(Call&& call) {
  WaiterOrderResult result;
  try {
    // Handlers are tried from top to bottom, so the specific types must stay above Error. A
    // LANWaiterError is itself an Error and would otherwise be sorted a second time by its text.
    result = call();
  } catch (const OrderRevisionConflict& e) {
    // Current travels along as CurrentRevision, which tells the device what to name in its next
    // attempt.
    throw LANWaiterError(409, "ORDER_REVISION_CONFLICT", e.what(), e.Current);
  } catch (const LANWaiterError&) {
    throw;
  } catch (const StatusError& e) {
    // The till's own refusals with a status (another staff member's shift is 403).
    if (e.status() == 403) throw LANWaiterError(403, "WAITER_SHIFT_FORBIDDEN", "order must be opened on your own shift");
    // A 409 keeps its status and any other becomes 422: a 404 from the engine reaches the device
    // as 422 WAITER_ORDER_REJECTED.
    throw LANWaiterError(e.status() == 409 ? 409 : 422, e.status() == 409 ? "WAITER_ORDER_CONFLICT" : "WAITER_ORDER_REJECTED",
                         e.what());
  } catch (const Fault& e) {
    const char* refusal = e.Refusal();
    // Without a refusal text this is a real fault, passed on unchanged for the outer layer to
    // answer.
    if (!refusal) throw;
    throw LANWaiterError(422, "WAITER_ORDER_REJECTED", refusal);
  } catch (const Error& e) {
    // The storage could not take the order (the disk is full, the file read-only): no verdict
    // on the order, which the device sends again later.
    if (const auto* kind = dynamic_cast<const KindError*>(&e); kind && kind->kind() == ErrorKind::kUnavailable) throw;
    const std::string text = e.what();
    // Depends on the wording of the engine's messages, matched case-sensitively anywhere in the
    // text. Rewording one there can move it between 409 and 422.
    if (TextContains(text, "idempotency") || TextContains(text, "revision") || TextContains(text, "table"))
      throw LANWaiterError(409, "WAITER_ORDER_CONFLICT", text);
    throw LANWaiterError(422, "WAITER_ORDER_REJECTED", text);
  }
  // A replayed result is a success as well; only the status word tells the device that its earlier
  // attempt had already been taken.
  return {result.replayed ? "alreadyAccepted" : "accepted", std::move(result.order)};
}

}  // namespace lan_waiter_service

std::string WaiterHashString(const std::string& text) {
  static const char* kHex = "0123456789abcdef";
  std::string out = "\"";
  for (size_t i = 0; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    // Inside the switch, continue moves the loop to the next byte, so an escaped character is not
    // copied again below.
    switch (c) {
      case '"': out += "\\\""; continue;
      case '\\': out += "\\\\"; continue;
      case '\n': out += "\\n"; continue;
      case '\r': out += "\\r"; continue;
      case '\t': out += "\\t"; continue;
      default: break;
    }
    if (c < 0x20 || c == '<' || c == '>' || c == '&') {
      out += "\\u00";
      out += kHex[c >> 4];
      out += kHex[c & 0xF];
      continue;
    }
    // U+2028 and U+2029 (E2 80 A8 / E2 80 A9) end lines in some readers of JSON.
    if (c == 0xE2 && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x80 &&
        (static_cast<unsigned char>(text[i + 2]) == 0xA8 || static_cast<unsigned char>(text[i + 2]) == 0xA9)) {
      out += static_cast<unsigned char>(text[i + 2]) == 0xA8 ? "\\u2028" : "\\u2029";
      // Skips the two remaining bytes of the sequence; the loop's own increment skips the first.
      i += 2;
      continue;
    }
    // Other bytes are copied as they are, so UTF-8 text stays unescaped and is not checked for
    // validity.
    out += static_cast<char>(c);
  }
  out += '"';
  return out;
}

// Has no orderId wrapper, since the order does not exist yet. Key names and their order are part
// of the hash: changing either gives a different hash for the same request, and a retry would no
// longer match the one kept from before.
std::string WaiterCreateHash(const LANWaiterCreateRequest& r) {
  lan_waiter_service::HashWriter w;
  w.Open()
      .Str("idempotencyKey", r.IdempotencyKey)
      .Str("tableId", r.TableID)
      .Int("guestCount", r.GuestCount)
      .Str("shiftId", r.ShiftID)
      .OptStr("orderNotes", r.OrderNotes)
      .Items("items", r.Items)
      .Close();
  return w.Digest();
}

std::string WaiterAddItemsHash(const std::string& orderID, const LANWaiterAddItemsRequest& r) {
  return lan_waiter_service::ChangeHash(std::nullopt, orderID, [&](lan_waiter_service::HashWriter& w) {
    w.Open().Str("idempotencyKey", r.IdempotencyKey).Int("expectedRevision", r.ExpectedRevision).Items("items", r.Items);
    w.Close();
  });
}

// Just the fields being changed are written. Clearing the notes adds "orderNotes":"", which sets
// it apart from a request that leaves the notes alone.
std::string WaiterUpdateHash(const std::string& orderID, const LANWaiterUpdateRequest& r) {
  return lan_waiter_service::ChangeHash(std::nullopt, orderID, [&](lan_waiter_service::HashWriter& w) {
    w.Open()
        .Str("idempotencyKey", r.IdempotencyKey)
        .Int("expectedRevision", r.ExpectedRevision)
        .OptInt("guestCount", r.GuestCount)
        .OptStr("orderNotes", r.OrderNotes)
        .OptStr("tableId", r.TableID)
        .Close();
  });
}

std::string WaiterUpdateItemHash(const std::string& orderID, const std::string& itemID,
                                 const LANWaiterUpdateItemRequest& r) {
  return lan_waiter_service::ChangeHash(itemID, orderID, [&](lan_waiter_service::HashWriter& w) {
    w.Open()
        .Str("idempotencyKey", r.IdempotencyKey)
        .Int("expectedRevision", r.ExpectedRevision)
        .OptInt("quantity", r.Quantity)
        .OptStr("itemNotes", r.ItemNotes);
    // False and absent are both left out, matching UpdateItem, which treats them alike.
    if (r.Remove.value_or(false)) w.True("remove");
    w.OptStr("reason", r.Reason).Close();
  });
}

std::string WaiterCancelHash(const std::string& orderID, const LANWaiterCancelRequest& r) {
  return lan_waiter_service::ChangeHash(std::nullopt, orderID, [&](lan_waiter_service::HashWriter& w) {
    w.Open()
        .Str("idempotencyKey", r.IdempotencyKey)
        .Int("expectedRevision", r.ExpectedRevision)
        .Str("reason", r.Reason)
        .Close();
  });
}

// ---- operations ------------------------------------------------------------------------------

void LANWaiterService::authorize(const AuthPrincipal* p, const char* permission) {
  // The null test comes first and guards the reads after it. Past this check callers may
  // dereference the principal and rely on a device id, a staff id and a positive companion
  // license.
  if (!p || p->ClientKind != model::kClientKindCompanionLAN || p->DeviceID.empty() || p->CompanionLicenseID <= 0 ||
      p->Staff.ID.empty())
    throw LANWaiterError(401, "LAN_DEVICE_SESSION_REQUIRED", "a device-bound Companion LAN session is required");
  bool allowed = false;
  try {
    // A failed lookup counts as a denial: the device gets 403 and the exception goes no further.
    allowed = permissions_->HasPermission(p->LicenseID, p->Staff.ID, permission);
  } catch (const std::exception&) {
    allowed = false;
  }
  if (!allowed)
    throw LANWaiterError(403, "WAITER_PERMISSION_DENIED", "cashier is not allowed to manage table orders");
}

std::vector<model::Order> LANWaiterService::ListActive(const AuthPrincipal* principal) {
  authorize(principal, "orders.read");
  return orders_->ListActiveTableOrders(principal->LicenseID);
}

LANWaiterOrderReceipt LANWaiterService::Create(const AuthPrincipal* principal, LANWaiterCreateRequest r) {
  authorize(principal, "orders.write");
  // Trimmed in place before the hash is taken, so a retry that differs only in spaces around these
  // three fields still has the same hash.
  r.IdempotencyKey = Trim(r.IdempotencyKey);
  r.TableID = Trim(r.TableID);
  r.ShiftID = Trim(r.ShiftID);
  if (!lan_waiter_service::KeyFits(r.IdempotencyKey) || r.TableID.empty() || r.ShiftID.empty() || r.GuestCount <= 0 ||
      r.Items.empty())
    lan_waiter_service::Unprocessable("INVALID_WAITER_ORDER",
                                      "table, guest count, shift, items, and idempotency key are required");
  // Conversion also validates the lines, so it runs before the hash and the engine call.
  std::vector<model::OrderItem> items = lan_waiter_service::ConvertItems(r.Items);
  const std::string hash = WaiterCreateHash(r);

  model::Order order;
  order.OrderType = model::kOrderTypeInShop;
  order.OrderChannel = model::kOrderChannelWaiter;
  order.OrderContext = model::kOrderContextTable;
  order.TableID = r.TableID;
  order.GuestCount = r.GuestCount;
  // The staff member, license and companion license come from the session; the request has no
  // fields for them.
  order.OpenedByUserID = principal->Staff.ID;
  order.ShiftID = r.ShiftID;
  // Blank notes leave the order without notes, although the hash still covers them as sent.
  if (r.OrderNotes && !TrimView(*r.OrderNotes).empty()) order.OrderNotes = Trim(*r.OrderNotes);
  order.LicenseID = principal->LicenseID;
  order.CompanionLicenseID = principal->CompanionLicenseID;
  order.Items = std::move(items);
  // The device books on shifts as the till does: on the staff member's own shift, or on any
  // shift for one who may close any.
  ShiftActor actor{principal->Staff.ID, false};
  try {
    // Decides between own shift and any shift. A failed lookup narrows the actor to their own
    // shift instead of refusing the order.
    actor.AnyShift = permissions_->HasPermission(principal->LicenseID, principal->Staff.ID, "shifts.close.any");
  } catch (const std::exception&) {
    actor.AnyShift = false;
  }
  // The lambda captures by reference and may move the order out, because Mutating calls it once
  // and before returning.
  return lan_waiter_service::Mutating([&] {
    return orders_->CreateWaiterOrder(std::move(order), principal->DeviceID, r.IdempotencyKey, hash, actor);
  });
}

LANWaiterOrderReceipt LANWaiterService::AddItems(const AuthPrincipal* principal, const std::string& orderID,
                                                 LANWaiterAddItemsRequest r) {
  authorize(principal, "orders.write");
  const std::string id = Trim(orderID);
  r.IdempotencyKey = Trim(r.IdempotencyKey);
  // ExpectedRevision defaults to 0, so a request that never set it is refused here along with
  // negative values.
  if (id.empty() || !lan_waiter_service::KeyFits(r.IdempotencyKey) || r.ExpectedRevision <= 0 || r.Items.empty())
    lan_waiter_service::Unprocessable("INVALID_WAITER_MUTATION",
                                      "order, expected revision, items, and idempotency key are required");
  std::vector<model::OrderItem> items = lan_waiter_service::ConvertItems(r.Items);
  const std::string hash = WaiterAddItemsHash(id, r);
  return lan_waiter_service::Mutating([&] {
    return orders_->AddWaiterItems(id, std::move(items), principal->DeviceID, r.ExpectedRevision, r.IdempotencyKey,
                                   hash, principal->Staff.ID, principal->CompanionLicenseID);
  });
}

LANWaiterOrderReceipt LANWaiterService::Update(const AuthPrincipal* principal, const std::string& orderID,
                                               LANWaiterUpdateRequest r) {
  authorize(principal, "orders.write");
  const std::string id = Trim(orderID);
  r.IdempotencyKey = Trim(r.IdempotencyKey);
  // Presence is what counts as a change, so empty notes alone are enough to pass.
  if (id.empty() || !lan_waiter_service::KeyFits(r.IdempotencyKey) || r.ExpectedRevision <= 0 ||
      (!r.GuestCount && !r.OrderNotes && !r.TableID))
    lan_waiter_service::Unprocessable(
        "INVALID_WAITER_MUTATION",
        "order, expected revision, idempotency key, and at least one order change are required");
  if (r.GuestCount && (*r.GuestCount < 1 || *r.GuestCount > lan_waiter_service::kMaxChangeCount))
    lan_waiter_service::Unprocessable("INVALID_GUEST_COUNT", "guest count must be between 1 and 999");
  // Unlike in Create, blank notes stay present as an empty text, which is how a device clears
  // them.
  if (r.OrderNotes) r.OrderNotes = Trim(*r.OrderNotes);
  if (r.TableID) {
    r.TableID = Trim(*r.TableID);
    if (r.TableID->empty())
      lan_waiter_service::Unprocessable("INVALID_DESTINATION_TABLE", "destination table is required");
  }
  const std::string hash = WaiterUpdateHash(id, r);
  // Absent fields are handed over as absent, so the engine can tell them from changes; Kind names
  // the sort of change.
  WaiterOrderMutation m;
  m.Kind = "metadata";
  m.GuestCount = r.GuestCount;
  m.OrderNotes = r.OrderNotes;
  m.TableID = r.TableID;
  m.StaffID = principal->Staff.ID;
  m.CompanionLicenseID = principal->CompanionLicenseID;
  return lan_waiter_service::Mutating([&] {
    return orders_->MutateWaiterOrder(id, principal->DeviceID, r.IdempotencyKey, hash, r.ExpectedRevision,
                                      std::move(m));
  });
}

LANWaiterOrderReceipt LANWaiterService::UpdateItem(const AuthPrincipal* principal, const std::string& orderID,
                                                   const std::string& itemID, LANWaiterUpdateItemRequest r) {
  authorize(principal, "orders.write");
  const std::string id = Trim(orderID);
  const std::string item = Trim(itemID);
  r.IdempotencyKey = Trim(r.IdempotencyKey);
  if (id.empty() || item.empty() || !lan_waiter_service::KeyFits(r.IdempotencyKey) || r.ExpectedRevision <= 0)
    lan_waiter_service::Unprocessable("INVALID_WAITER_MUTATION",
                                      "order, item, expected revision, and idempotency key are required");
  WaiterOrderMutation m;
  // Removing and changing exclude each other. A removal needs a reason that is not blank and no
  // quantity or notes; a change needs at least one of those two.
  if (r.Remove.value_or(false)) {
    if (r.Quantity || r.ItemNotes)
      lan_waiter_service::Unprocessable("INVALID_WAITER_MUTATION",
                                        "an item removal cannot also change quantity or notes");
    if (!r.Reason || TrimView(*r.Reason).empty())
      lan_waiter_service::Unprocessable("ITEM_REMOVAL_REASON_REQUIRED",
                                        "a reason is required to remove an item already sent to the kitchen");
    m.Kind = "remove_item";
  } else {
    if (!r.Quantity && !r.ItemNotes)
      lan_waiter_service::Unprocessable("INVALID_WAITER_MUTATION", "quantity or item notes are required");
    m.Kind = "update_item";
  }
  // In effect checks changes only, as a removal with a quantity has been refused above. Taking a
  // line to 0 is refused too; that calls for Remove.
  if (r.Quantity && (*r.Quantity < 1 || *r.Quantity > lan_waiter_service::kMaxChangeCount))
    lan_waiter_service::Unprocessable("INVALID_ITEM_QUANTITY", "item quantity must be between 1 and 999");
  if (r.ItemNotes) r.ItemNotes = Trim(*r.ItemNotes);
  // A reason may accompany a plain change as well; it is then hashed and passed on, even when
  // empty.
  if (r.Reason) r.Reason = Trim(*r.Reason);
  const std::string hash = WaiterUpdateItemHash(id, item, r);
  m.ItemID = item;
  m.Quantity = r.Quantity;
  m.ItemNotes = r.ItemNotes;
  m.Reason = r.Reason;
  m.StaffID = principal->Staff.ID;
  m.CompanionLicenseID = principal->CompanionLicenseID;
  return lan_waiter_service::Mutating([&] {
    return orders_->MutateWaiterOrder(id, principal->DeviceID, r.IdempotencyKey, hash, r.ExpectedRevision,
                                      std::move(m));
  });
}

LANWaiterOrderReceipt LANWaiterService::Cancel(const AuthPrincipal* principal, const std::string& orderID,
                                               LANWaiterCancelRequest r) {
  authorize(principal, "orders.write");
  const std::string id = Trim(orderID);
  r.IdempotencyKey = Trim(r.IdempotencyKey);
  // Trimming comes before the check, so a reason made of blanks is refused as missing.
  r.Reason = Trim(r.Reason);
  if (id.empty() || !lan_waiter_service::KeyFits(r.IdempotencyKey) || r.ExpectedRevision <= 0 || r.Reason.empty())
    lan_waiter_service::Unprocessable("INVALID_WAITER_CANCELLATION",
                                      "order, expected revision, idempotency key, and reason are required");
  const std::string hash = WaiterCancelHash(id, r);
  // Only the reason and the actor's ids are filled in; the order and its expected revision go to
  // the engine as separate arguments.
  WaiterOrderMutation m;
  m.Kind = "cancel";
  m.Reason = r.Reason;
  m.StaffID = principal->Staff.ID;
  m.CompanionLicenseID = principal->CompanionLicenseID;
  return lan_waiter_service::Mutating([&] {
    return orders_->MutateWaiterOrder(id, principal->DeviceID, r.IdempotencyKey, hash, r.ExpectedRevision,
                                      std::move(m));
  });
}

}  // namespace pos::service
