/*
 * Lets waiter devices list, open, change and cancel orders through the waiter service. Every route
 * runs inside Answer, which demands a device session, hands its principal to the operation and
 * maps exceptions to answers. The routes that change an order parse the body, wrap it in a
 * StrictObject that rejects unknown keys, and fill a typed request before calling the service.
 * Each of them carries an idempotency key, and all but Create also an expected revision.
 */
#include "api/handlers/sales/lan_waiter_handler.h"

#include "api/response/envelope.h"
#include "api/response/errors.h"
#include "util/log.h"

namespace pos::api::handlers {

namespace lan_waiter_handler {

using service::LANWaiterAddonInput;
using service::LANWaiterItemInput;

constexpr const char* kInvalidBody = "Invalid request body";

// The body was not strictly one request record.
struct BadBody {};

// Reads the fields of one JSON object strictly: every key must be one the record knows,
// each value of its own type; null counts as absent.
class StrictObject {
 public:
  // Rejecting unknown keys stops a misspelt optional field from being silently lost: "itemNote" in
  // place of "itemNotes" fails the whole body. The object test comes first because key() is only
  // valid when iterating an object.
  StrictObject(const Json& j, std::initializer_list<const char*> known) : j_(j) {
    if (!j_.is_object()) throw BadBody{};
    for (auto it = j_.begin(); it != j_.end(); ++it) {
      bool ok = false;
      for (const char* k : known) ok = ok || it.key() == k;
      if (!ok) throw BadBody{};
    }
  }
  const Json* Find(const char* key) const {
    auto it = j_.find(key);
    if (it == j_.end() || it->is_null()) return nullptr;
    return &*it;
  }
  std::optional<std::string> OptStr(const char* key) const {
    const Json* v = Find(key);
    if (!v) return std::nullopt;
    if (!v->is_string()) throw BadBody{};
    return v->get<std::string>();
  }
  // Gives "" for a missing field, so use OptStr where the service must tell missing from empty.
  std::string Str(const char* key) const { return OptStr(key).value_or(""); }
  std::optional<int64_t> OptInt(const char* key) const {
    const Json* v = Find(key);
    if (!v) return std::nullopt;
    // is_number_integer is also true for unsigned values, hence the second test. Parsed text such
    // as -3 is signed and returns here, while 3 is stored unsigned and goes to the next check.
    if (v->is_number_integer() && !v->is_number_unsigned()) return v->get<int64_t>();
    // 9223372036854775807 passes and one more is refused, since the cast could not hold it. A
    // number like 2.0 is a float, matches neither branch and spoils the body.
    if (v->is_number_unsigned() && v->get<uint64_t>() <= static_cast<uint64_t>(INT64_MAX))
      return static_cast<int64_t>(v->get<uint64_t>());
    throw BadBody{};
  }
  int64_t Int(const char* key) const { return OptInt(key).value_or(0); }
  std::optional<bool> OptBool(const char* key) const {
    const Json* v = Find(key);
    if (!v) return std::nullopt;
    if (!v->is_boolean()) throw BadBody{};
    return v->get<bool>();
  }
  // An array of objects read by `read`; absent gives nullopt.
  template <class T, class Read>
  std::optional<std::vector<T>> OptArray(const char* key, Read read) const {
    const Json* v = Find(key);
    if (!v) return std::nullopt;
    if (!v->is_array()) throw BadBody{};
    std::vector<T> out;
    // One bad element throws and discards the whole array. An empty array gives an empty vector,
    // not nullopt.
    for (const auto& e : *v) out.push_back(read(e));
    return out;
  }

 private:
  // A reference, not a copy: the Json must outlive this object, which is why the handlers keep the
  // parsed body in a local of their own.
  const Json& j_;
};

LANWaiterAddonInput ReadAddon(const Json& j) {
  StrictObject o(j, {"addonId", "quantity"});
  return {o.Str("addonId"), o.Int("quantity")};
}

LANWaiterItemInput ReadItem(const Json& j) {
  StrictObject o(j, {"productId", "variantId", "quantity", "addons", "itemNotes"});
  LANWaiterItemInput in;
  in.ProductID = o.Str("productId");
  in.VariantID = o.OptStr("variantId");
  in.Quantity = o.Int("quantity");
  in.Addons = o.OptArray<LANWaiterAddonInput>("addons", ReadAddon);
  in.ItemNotes = o.OptStr("itemNotes");
  return in;
}

// Missing items and an empty list both come out as an empty vector here, while ReadItem keeps that
// difference for addons.
std::vector<LANWaiterItemInput> ReadItems(const StrictObject& o) {
  return o.OptArray<LANWaiterItemInput>("items", ReadItem).value_or(std::vector<LANWaiterItemInput>{});
}

// Exactly one JSON value (white space may follow it); anything after it spoils the body.
Json ParseBody(const std::string& body) {
  Json j = Json::parse(body, nullptr, false);
  // With exceptions off a syntax error yields a discarded value, and turning it into BadBody gives
  // it the same 400 as a wrong field.
  if (j.is_discarded()) throw BadBody{};
  return j;
}

// The status comes from the service's error, and the same text is sent under both error and
// message. no-store keeps caches from holding on to a refusal.
void AnswerError(http::Ctx& c, const service::LANWaiterError& e) {
  c.SetHeader("Cache-Control", "no-store");
  Json body{{"success", false},
            {"code", e.Code},
            {"error", e.Message},
            {"message", e.Message},
            {"currentRevision", e.CurrentRevision}};
  c.Send(e.Status, body.dump(), "application/json");
}

// Runs one waiter operation and answers it: the service's refusals in their flat body, a
// malformed body 400 and anything unforeseen 500, both in the envelope.
template <class Run>
void Answer(http::Ctx& c, Run&& run) {
  try {
    // Checked before run, so an operation can rely on having a principal, and no body is parsed
    // for a device without a session.
    if (!c.GetAuthMeta()) {
      response::Error(c, 401, "Missing authenticated device session");
      return;
    }
    run(*c.GetAuthMeta());
  } catch (const BadBody&) {
    // BadBody does not derive from std::exception, so without this handler it would escape Answer
    // altogether.
    response::Error(c, 400, kInvalidBody);
  } catch (const service::LANWaiterError& e) {
    AnswerError(c, e);
  } catch (const std::exception& e) {
    // A storage that cannot be written answers 503 with its words, as on every other route:
    // a device retries a 503 and drops an order refused otherwise.
    if (response::AnswerFor(std::current_exception()).status == 503) {
      response::AnswerError(c, std::current_exception());
      return;
    }
    // The log receives the exception's text and the route pattern; the device gets only the fixed
    // message.
    logx::Printf("Waiter order failed: %s %s: %s", c.Method().c_str(), c.RoutePattern().c_str(), e.what());
    response::Error(c, 500, "Waiter order failed");
  }
}

Json Receipt(const service::LANWaiterOrderReceipt& r) {
  return Json{{"status", r.Status}, {"order", model::ToJson(r.Order)}};
}

}  // namespace lan_waiter_handler

void LANWaiterHandler::ListActive(http::Ctx& c) {
  lan_waiter_handler::Answer(c, [&](const service::AuthPrincipal& p) {
    Json list = Json::array();
    for (const auto& o : waiter_->ListActive(&p)) list.push_back(model::ToJson(o));
    response::JSON(c, 200, list);
  });
}

void LANWaiterHandler::Create(http::Ctx& c) {
  lan_waiter_handler::Answer(c, [&](const service::AuthPrincipal& p) {
    Json j = lan_waiter_handler::ParseBody(c.Body());
    lan_waiter_handler::StrictObject o(j,
                                       {"idempotencyKey", "tableId", "guestCount", "shiftId", "orderNotes", "items"});
    service::LANWaiterCreateRequest r;
    r.IdempotencyKey = o.Str("idempotencyKey");
    r.TableID = o.Str("tableId");
    // A missing guestCount becomes 0 here, while Update reads it as optional.
    r.GuestCount = o.Int("guestCount");
    r.ShiftID = o.Str("shiftId");
    r.OrderNotes = o.OptStr("orderNotes");
    r.Items = lan_waiter_handler::ReadItems(o);
    // All fields are read before this call, so a body that turns out malformed has not caused any
    // part of an order to be created.
    response::JSON(c, 200, lan_waiter_handler::Receipt(waiter_->Create(&p, std::move(r))));
  });
}

void LANWaiterHandler::AddItems(http::Ctx& c) {
  lan_waiter_handler::Answer(c, [&](const service::AuthPrincipal& p) {
    Json j = lan_waiter_handler::ParseBody(c.Body());
    lan_waiter_handler::StrictObject o(j, {"idempotencyKey", "expectedRevision", "items"});
    service::LANWaiterAddItemsRequest r;
    r.IdempotencyKey = o.Str("idempotencyKey");
    // A missing expectedRevision reaches the service as 0, in the same way as on the other
    // changing routes.
    r.ExpectedRevision = o.Int("expectedRevision");
    r.Items = lan_waiter_handler::ReadItems(o);
    response::JSON(c, 200, lan_waiter_handler::Receipt(waiter_->AddItems(&p, c.Param("id"), std::move(r))));
  });
}

void LANWaiterHandler::Update(http::Ctx& c) {
  lan_waiter_handler::Answer(c, [&](const service::AuthPrincipal& p) {
    Json j = lan_waiter_handler::ParseBody(c.Body());
    lan_waiter_handler::StrictObject o(j,
                                       {"idempotencyKey", "expectedRevision", "guestCount", "orderNotes", "tableId"});
    service::LANWaiterUpdateRequest r;
    r.IdempotencyKey = o.Str("idempotencyKey");
    r.ExpectedRevision = o.Int("expectedRevision");
    // nullopt tells the service that the field was not sent. JSON null counts as not sent too, so
    // null cannot stand for an emptied note, whereas "" arrives as an empty string.
    r.GuestCount = o.OptInt("guestCount");
    r.OrderNotes = o.OptStr("orderNotes");
    r.TableID = o.OptStr("tableId");
    response::JSON(c, 200, lan_waiter_handler::Receipt(waiter_->Update(&p, c.Param("id"), std::move(r))));
  });
}

void LANWaiterHandler::UpdateItem(http::Ctx& c) {
  lan_waiter_handler::Answer(c, [&](const service::AuthPrincipal& p) {
    Json j = lan_waiter_handler::ParseBody(c.Body());
    lan_waiter_handler::StrictObject o(
        j, {"idempotencyKey", "expectedRevision", "quantity", "itemNotes", "remove", "reason"});
    service::LANWaiterUpdateItemRequest r;
    r.IdempotencyKey = o.Str("idempotencyKey");
    r.ExpectedRevision = o.Int("expectedRevision");
    r.Quantity = o.OptInt("quantity");
    r.ItemNotes = o.OptStr("itemNotes");
    // Kept optional so that a missing remove can be told from an explicit false.
    r.Remove = o.OptBool("remove");
    r.Reason = o.OptStr("reason");
    response::JSON(
        c, 200, lan_waiter_handler::Receipt(waiter_->UpdateItem(&p, c.Param("id"), c.Param("itemId"), std::move(r))));
  });
}

void LANWaiterHandler::Cancel(http::Ctx& c) {
  lan_waiter_handler::Answer(c, [&](const service::AuthPrincipal& p) {
    Json j = lan_waiter_handler::ParseBody(c.Body());
    lan_waiter_handler::StrictObject o(j, {"idempotencyKey", "expectedRevision", "reason"});
    service::LANWaiterCancelRequest r;
    r.IdempotencyKey = o.Str("idempotencyKey");
    r.ExpectedRevision = o.Int("expectedRevision");
    // Read as a plain string, so a missing reason arrives as "", unlike in UpdateItem, where it
    // stays nullopt.
    r.Reason = o.Str("reason");
    response::JSON(c, 200, lan_waiter_handler::Receipt(waiter_->Cancel(&p, c.Param("id"), std::move(r))));
  });
}

}  // namespace pos::api::handlers
