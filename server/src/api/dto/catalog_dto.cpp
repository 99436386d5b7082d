/*
 * Translates vendors and purchases between their wire form and the stored models, and turns
 * product metadata into text. The two readers pull typed values out of a Body, which remembers a
 * wrong type until ok() is asked, so a record may only be handed on after that check. The two
 * response builders go the other way and fill gaps with empty texts or null so that keys never
 * disappear.
 */
#include "api/dto/catalog_dto.h"

#include "api/handlers/time_field.h"
#include "util/timeutil.h"

namespace pos::api::dto {

std::optional<model::Supplier> ReadVendorRequest(handlers::Body& body) {
  model::Supplier v;
  v.ID = body.Str("id");
  v.Name = body.Str("name");
  v.Phone = body.Str("phone");
  v.ContactName = body.Str("contactPerson");
  v.Email = body.Str("email");
  v.Address = body.Str("address");
  v.TaxNumber = body.Str("taxNumber");
  v.Notes = body.Str("notes");
  // Only a missing flag becomes true; an explicit false is kept.
  v.IsActive = body.OptBool("isActive").value_or(true);
  if (!body.ok()) return std::nullopt;
  return v;
}

// The wire name contactPerson maps to ContactName, as in ReadVendorRequest. The optional texts may
// be unset in a stored record even though that reader always sets them.
Json VendorResponse(const model::Supplier& v) {
  return Json{{"id", v.ID},
              {"name", v.Name},
              {"contactPerson", v.ContactName.value_or("")},
              {"phone", v.Phone},
              {"email", v.Email.value_or("")},
              {"address", v.Address.value_or("")},
              {"taxNumber", v.TaxNumber.value_or("")},
              {"notes", v.Notes.value_or("")},
              {"createdAt", FormatRFC3339Millis(v.CreatedAt)},
              {"isActive", v.IsActive}};
}

// Totals and tax amounts are copied as sent; nothing is added up from the lines here.
std::optional<model::Purchase> ReadPurchaseRequest(handlers::Body& body) {
  model::Purchase p;
  p.ID = body.Str("id");
  p.PurchaseNo = body.Str("purchaseNo");
  p.VendorID = body.Str("vendorId");
  p.VendorName = body.Str("vendorName");
  p.Subtotal = body.Int("subtotal");
  p.TaxRate = body.Real("taxRate");
  p.TaxAmount = body.Int("taxAmount");
  p.TotalAmount = body.Int("totalAmount");
  p.Notes = body.Str("notes");
  p.Status = body.Str("status");
  p.CreatedBy = body.OptStr("createdBy");
  // A date that does not exist is refused, never rolled over. A receivedAt that is no time at
  // all is refused too, never dropped: the purchase would be stored as received at no time. An
  // unreadable createdAt leaves the creation time to the store, as it always has.
  const auto readTime = [](const std::string& text, const char* field, const char* unreadable) {
    return handlers::ReadTimeField(
        text, field, [](const std::string& t) { return ParseTime(t); }, unreadable);
  };
  // An unreadable text or a zero time leaves CreatedAt as a new Purchase has it.
  if (auto t = readTime(body.Str("createdAt"), "createdAt", nullptr); t && *t != Time{}) p.CreatedAt = *t;
  p.ReceivedAt = readTime(body.OptStr("receivedAt").value_or(""), "receivedAt", "receivedAt is not a valid time");
  // Sets the list before looking at the body, so a request without "items" yields an empty list,
  // not an unset one.
  p.Items.emplace();
  if (const Json* items = body.Raw("items")) {
    if (!items->is_array()) return std::nullopt;
    for (const auto& raw : *items) {
      // Each line is written back to text and parsed as a Body of its own, which gives its fields
      // the same type checks as the outer request.
      auto line = handlers::Body::Parse(raw.dump());
      if (!line) return std::nullopt;
      model::PurchaseItem item;
      item.ProductID = line->Str("productId");
      item.ProductName = line->Str("productName");
      item.Quantity = line->Real("quantity");
      item.UnitPrice = line->Int("unitPrice");
      item.TaxRate = line->Real("taxRate");
      item.TaxAmount = line->Int("taxAmount");
      item.Total = line->Int("total");
      // A line keeps its own error state, which body.ok() below does not see, so it has to be
      // checked here.
      if (!line->ok()) return std::nullopt;
      p.Items->push_back(std::move(item));
    }
  }
  if (!body.ok()) return std::nullopt;
  return p;
}

Json PurchaseResponse(const model::Purchase& p) {
  Json items = Json::array();
  // An unset list and an empty one both go out as [].
  if (p.Items)
    for (const auto& i : *p.Items)
      items.push_back(Json{{"productId", i.ProductID},
                           {"productName", i.ProductName},
                           {"quantity", i.Quantity},
                           {"unitPrice", i.UnitPrice},
                           {"taxRate", i.TaxRate},
                           {"taxAmount", i.TaxAmount},
                           {"total", i.Total}});
  return Json{{"id", p.ID},
              {"purchaseNo", p.PurchaseNo},
              {"vendorId", p.VendorID},
              {"vendorName", p.VendorName},
              {"items", items},
              {"subtotal", p.Subtotal},
              {"taxRate", p.TaxRate},
              {"taxAmount", p.TaxAmount},
              {"totalAmount", p.TotalAmount},
              {"notes", p.Notes.value_or("")},
              {"status", p.Status},
              {"createdAt", FormatRFC3339Millis(p.CreatedAt)},
              {"receivedAt", p.ReceivedAt ? Json(FormatRFC3339Millis(*p.ReceivedAt)) : Json(nullptr)},
              {"createdBy", p.CreatedBy ? Json(*p.CreatedBy) : Json(nullptr)}};
}

std::string MetadataText(const Json* metadata) {
  if (!metadata || !metadata->is_object() || metadata->empty()) return "{}";
  // Sorting makes equal objects give equal text: {"b":1,"a":2} and {"a":2,"b":1} both become
  // {"a":2,"b":1}.
  return nlohmann::json(*metadata).dump();  // keys sorted, as stored elsewhere
}

}  // namespace pos::api::dto
