/*
 * Turns the HTTP requests for vendors, purchases, tax lists and image uploads into service calls
 * and answers with the results as JSON. Creates and edits go through ReadBody, after which an edit
 * takes its id from the route, and the record the service returns is what gets answered. Apart
 * from the list streaming and the cloud call, the handlers hold no state of their own and catch
 * nothing: a refusal leaves them as an exception for the shared error mapping. Purchases are
 * streamed in batches, while the vendor and tax lists are built whole in memory first.
 */
#include "api/handlers/catalog/purchasing_handler.h"

#include "api/dto/catalog_dto.h"
#include "api/handlers/body.h"
#include "api/handlers/cloud_relay.h"
#include "api/handlers/request.h"
#include "api/handlers/time_field.h"
#include "api/response/envelope.h"
#include "api/response/list_stream.h"
#include "config/store.h"
#include "httpclient/client.h"
#include "model/fields.h"
#include "util/errors.h"
#include "util/strings.h"
#include "util/timeutil.h"

namespace pos::api::handlers {

namespace purchasing_handler {

constexpr const char* kInvalidBody = "invalid request body";

// The vendor and purchase bodies are read by their own readers over the body object.
template <class T>
T ReadBody(const http::Ctx& c, std::optional<T> (*reader)(Body&)) {
  // The reader reports bad fields by returning no value while the details stay in the body. Refuse
  // therefore has to leave by an exception, because the last line moves out of the optional and
  // needs a value there.
  Body body = Body::Read(c, kInvalidBody);
  std::optional<T> out = reader(body);
  if (!out) body.Refuse();
  return std::move(*out);
}

}  // namespace purchasing_handler

// ---- vendors ----

void VendorHandler::ListVendors(http::Ctx& c) {
  Json list = Json::array();
  for (const auto& v : vendors_->GetAll()) list.push_back(dto::VendorResponse(v));
  response::JSON(c, 200, list);
}

void VendorHandler::GetVendor(http::Ctx& c) {
  // Reading one vendor answers 404 for every refusal, with the refusal's own text.
  auto vendor = RefusalsAs(ErrorKind::kNotFound, [&] { return vendors_->GetByID(c.Param("id")); });
  response::JSON(c, 200, dto::VendorResponse(vendor));
}

void VendorHandler::CreateVendor(http::Ctx& c) {
  auto v = purchasing_handler::ReadBody(c, dto::ReadVendorRequest);
  response::JSON(c, 201, dto::VendorResponse(vendors_->Create(v)));
}

void VendorHandler::UpdateVendor(http::Ctx& c) {
  auto v = purchasing_handler::ReadBody(c, dto::ReadVendorRequest);
  // Set after the body is read, so the route alone decides which vendor is changed, whatever id
  // the reader left in the record.
  v.ID = c.Param("id");
  response::JSON(c, 200, dto::VendorResponse(vendors_->Update(v)));
}

void VendorHandler::DeleteVendor(http::Ctx& c) {
  vendors_->Delete(c.Param("id"));
  response::JSON(c, 200, Json{{"message", "Vendor deleted successfully"}});
}

// ---- purchases ----

void PurchaseHandler::ListPurchases(http::Ctx& c) {
  // The walk keeps the reading position between batches. It is held by shared_ptr, and the
  // callback has its own copy of the service pointer, so both stay alive even if rows are produced
  // after this handler has returned.
  auto walk = std::make_shared<repository::RowidWalk>(purchases_->StartWalk());
  response::JSONList(c, [purchases = purchases_, walk](response::ListRows& rows) {
    // Purchases (with their lines) a streamed list reads at a time.
    constexpr size_t kPurchaseBatch = 200;
    // Each call adds one batch and returns true as long as the walk has more to give, which asks
    // for another call. For 450 purchases the batches are 200, 200 and 50.
    for (const auto& p : purchases->NextInWalk(*walk, kPurchaseBatch)) rows.Add(dto::PurchaseResponse(p));
    return !walk->Done();
  });
}

void PurchaseHandler::GetPurchase(http::Ctx& c) {
  // Reading one purchase answers 404 for every refusal, with the refusal's own text.
  auto purchase = RefusalsAs(ErrorKind::kNotFound, [&] { return purchases_->GetByID(c.Param("id")); });
  response::JSON(c, 200, dto::PurchaseResponse(purchase));
}

void PurchaseHandler::CreatePurchase(http::Ctx& c) {
  auto p = purchasing_handler::ReadBody(c, dto::ReadPurchaseRequest);
  response::JSON(c, 201, dto::PurchaseResponse(purchases_->Create(std::move(p))));
}

void PurchaseHandler::UpdatePurchase(http::Ctx& c) {
  auto p = purchasing_handler::ReadBody(c, dto::ReadPurchaseRequest);
  // As with vendors, the route's id replaces whatever the body gave.
  p.ID = c.Param("id");
  response::JSON(c, 200, dto::PurchaseResponse(purchases_->Update(std::move(p))));
}

void PurchaseHandler::SetPurchaseStatus(http::Ctx& c) {
  Body body = Body::Read(c, purchasing_handler::kInvalidBody);
  // Both fields are read before ok() is asked, so a malformed body is refused as such before the
  // status value is judged.
  const std::string status = body.Str("status");
  const std::optional<std::string> receivedText = body.OptStr("receivedAt");
  if (!body.ok()) body.Refuse();
  // Only receiving is a status change of its own; other changes go through an edit.
  if (status != model::kPurchaseStatusReceived) Fail("only received can be set as a purchase's status");
  // An absent receivedAt and an empty one are treated alike: both reach the time reader as empty
  // text.
  const std::optional<Time> receivedAt = ReadTimeField(
      receivedText.value_or(""), "receivedAt", [](const std::string& t) { return ParseTime(t); },
      "receivedAt is not a valid time");
  response::JSON(c, 200, dto::PurchaseResponse(purchases_->Receive(c.Param("id"), receivedAt)));
}

void PurchaseHandler::DeletePurchase(http::Ctx& c) {
  purchases_->Delete(c.Param("id"));
  response::JSON(c, 200, Json{{"message", "Purchase deleted successfully"}});
}

// ---- taxes ----

void TaxHandler::ListTaxes(http::Ctx& c) {
  Json list = Json::array();
  // Only the service read runs inside HideRefusals; the conversion to JSON happens outside it.
  for (const auto& t : HideRefusals([&] { return taxes_->ListTaxes(); })) list.push_back(model::ToJson(t));
  response::JSON(c, 200, list);
}

void TaxHandler::ListTaxGroups(http::Ctx& c) {
  Json list = Json::array();
  for (const auto& g : HideRefusals([&] { return taxes_->ListTaxGroups(); })) list.push_back(model::ToJson(g));
  response::JSON(c, 200, list);
}

// ---- image upload preparation ----

void CreateImageUpload(http::Ctx& c) {
  // Checked before the body is read, so a till without a device session gets this answer even when
  // its body is malformed. A token of blanks only counts as none.
  if (TrimView(config::GetPOSDeviceToken()).empty()) Refuse(ErrorKind::kUnauthenticated, "Device session unavailable");
  Body body = Body::Read(c, "Invalid image details");
  std::string contentType = body.Str("contentType");
  int64_t size = body.Int("size");
  body.Check();
  // The limit is inclusive: 10485760 bytes pass and 10485761 are refused. This judges the declared
  // size, since the image itself does not come through this handler.
  if (size < 1 || size > 10 * 1024 * 1024) Invalid("Choose an image up to 10 MB");
  // The comparison is exact, so "image/PNG" or a type with parameters after it is refused.
  if (contentType != "image/jpeg" && contentType != "image/png" && contentType != "image/webp" &&
      contentType != "image/gif")
    Invalid("Choose a JPEG, PNG, WebP, or GIF image");

  const char* unreachable = "Unable to prepare image upload. Check your connection and try again.";
  httpclient::Client cloud(httpclient::GetCloudBackendURL(), std::chrono::seconds(15));
  Json request{{"contentType", contentType}, {"size", size}};
  Json answer;
  // The cloud refused with its own JSON answer: the client shows that answer.
  RelayCloudCall(
      {unreachable},
      [](const httpclient::ErrorResponse& e) {
        // Parsing with exceptions turned off yields a discarded value for text that is not JSON.
        // That, or JSON other than an object, becomes an empty string, which tells RelayCloudCall
        // not to pass the refusal on; as no `refused` text is set above, the client then gets 503
        // with the unreachable message.
        Json refusal = Json::parse(e.Body, nullptr, false);
        return refusal.is_discarded() || !refusal.is_object() ? std::string() : refusal.dump();
      },
      [&] { cloud.Post("/pos/images/upload", &request, &answer); });
  // Members are looked up only in an object; for anything else both iterators are end(), and the
  // first test below stops before they are used.
  auto success = answer.is_object() ? answer.find("success") : answer.end();
  auto data = answer.is_object() ? answer.find("data") : answer.end();
  // Only a boolean true with non-null data counts as success: {"success": true, "data": null} and
  // {"success": 1, "data": {}} both give 502.
  if (!answer.is_object() || success == answer.end() || !success->is_boolean() || !success->get<bool>() ||
      data == answer.end() || data->is_null())
    return response::Error(c, 502, "Invalid image upload response");
  // The cloud's object is sent whole, with its own success and data members, so it goes out
  // through Send and not through response::JSON.
  c.Send(200, answer.dump(), "application/json");
}

}  // namespace pos::api::handlers
