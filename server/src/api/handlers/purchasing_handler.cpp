/*
 * Answers the vendor, purchase and tax routes and forwards image upload preparation to the cloud
 * backend. Each class method turns the request into an id or a model, calls its service and writes
 * the result as JSON. Service exceptions are caught in the method itself, so the status depends on
 * the route: 404 when one record is fetched, 400 for other vendor and purchase work, and an
 * internal error for taxes. The image upload function checks the device session and the stated
 * image details before it makes its cloud call, then passes the cloud's answer through.
 */
#include "api/handlers/purchasing_handler.h"

#include "api/dto/catalog_dto.h"
#include "api/handlers/body.h"
#include "api/response/envelope.h"
#include "config/store.h"
#include "httpclient/client.h"
#include "model/fields.h"
#include "util/strings.h"

namespace pos::api::handlers {

// ---- vendors ----

void VendorHandler::ListVendors(http::Ctx& c) {
  try {
    // Built as an array from the start, so having no vendors answers [] and not null.
    Json list = Json::array();
    for (const auto& v : vendors_->GetAll()) list.push_back(dto::VendorResponse(v));
    response::JSON(c, 200, list);
  } catch (const std::exception& e) {
    response::Error(c, 400, e.what());
  }
}

void VendorHandler::GetVendor(http::Ctx& c) {
  try {
    response::JSON(c, 200, dto::VendorResponse(vendors_->GetByID(c.Param("id"))));
  } catch (const std::exception& e) {
    response::Error(c, 404, e.what());
  }
}

void VendorHandler::CreateVendor(http::Ctx& c) {
  auto body = Body::Of(c);
  std::optional<model::Supplier> v;
  if (body) v = dto::ReadVendorRequest(*body);
  // v is empty both when the body cannot be read and when the reader rejects it, so one check
  // covers both cases before the service is called.
  if (!v) return response::Error(c, 400, "invalid request body");
  try {
    response::JSON(c, 201, dto::VendorResponse(vendors_->Create(*v)));
  } catch (const std::exception& e) {
    response::Error(c, 400, e.what());
  }
}

void VendorHandler::UpdateVendor(http::Ctx& c) {
  auto body = Body::Of(c);
  std::optional<model::Supplier> v;
  if (body) v = dto::ReadVendorRequest(*body);
  if (!v) return response::Error(c, 400, "invalid request body");
  // The id in the path replaces any id the reader took from the body, so the record changed is the
  // one the URL names.
  v->ID = c.Param("id");
  try {
    response::JSON(c, 200, dto::VendorResponse(vendors_->Update(*v)));
  } catch (const std::exception& e) {
    response::Error(c, 400, e.what());
  }
}

void VendorHandler::DeleteVendor(http::Ctx& c) {
  // On false the error has already been answered, so returning at once avoids writing a second
  // answer.
  if (!response::RanOr400(c, [&] { vendors_->Delete(c.Param("id")); })) return;
  response::JSON(c, 200, Json{{"message", "Vendor deleted successfully"}});
}

// ---- purchases ----

void PurchaseHandler::ListPurchases(http::Ctx& c) {
  try {
    Json list = Json::array();
    for (const auto& p : purchases_->GetAll()) list.push_back(dto::PurchaseResponse(p));
    response::JSON(c, 200, list);
  } catch (const std::exception& e) {
    response::Error(c, 400, e.what());
  }
}

void PurchaseHandler::GetPurchase(http::Ctx& c) {
  try {
    response::JSON(c, 200, dto::PurchaseResponse(purchases_->GetByID(c.Param("id"))));
  } catch (const std::exception& e) {
    response::Error(c, 404, e.what());
  }
}

void PurchaseHandler::CreatePurchase(http::Ctx& c) {
  auto body = Body::Of(c);
  std::optional<model::Purchase> p;
  if (body) p = dto::ReadPurchaseRequest(*body);
  if (!p) return response::Error(c, 400, "invalid request body");
  try {
    // The purchase is given away by the move, so p must not be read after this call.
    response::JSON(c, 201, dto::PurchaseResponse(purchases_->Create(std::move(*p))));
  } catch (const std::exception& e) {
    response::Error(c, 400, e.what());
  }
}

void PurchaseHandler::UpdatePurchase(http::Ctx& c) {
  auto body = Body::Of(c);
  std::optional<model::Purchase> p;
  if (body) p = dto::ReadPurchaseRequest(*body);
  if (!p) return response::Error(c, 400, "invalid request body");
  // Has to come before the move below, which takes the whole purchase with its id.
  p->ID = c.Param("id");
  try {
    response::JSON(c, 200, dto::PurchaseResponse(purchases_->Update(std::move(*p))));
  } catch (const std::exception& e) {
    response::Error(c, 400, e.what());
  }
}

void PurchaseHandler::DeletePurchase(http::Ctx& c) {
  if (!response::RanOr400(c, [&] { purchases_->Delete(c.Param("id")); })) return;
  response::JSON(c, 200, Json{{"message", "Purchase deleted successfully"}});
}

// ---- taxes ----

void TaxHandler::ListTaxes(http::Ctx& c) {
  try {
    std::string branch = Trim(config::GetConfigValue(*db_, "branch_id").value);
    Json list = Json::array();
    // A blank branch_id, or one of spaces only, counts as no branch: the service is not asked and
    // the answer is 200 with [].
    if (!branch.empty())
      for (const auto& t : taxes_->ListTaxes(branch)) list.push_back(model::ToJson(t));
    response::JSON(c, 200, list);
  } catch (const std::exception&) {
    // The exception's text is dropped here, while the vendor and purchase routes send it to the
    // caller.
    response::InternalError(c);
  }
}

void TaxHandler::ListTaxGroups(http::Ctx& c) {
  try {
    std::string branch = Trim(config::GetConfigValue(*db_, "branch_id").value);
    Json list = Json::array();
    if (!branch.empty())
      for (const auto& g : taxes_->ListTaxGroups(branch)) list.push_back(model::ToJson(g));
    response::JSON(c, 200, list);
  } catch (const std::exception&) {
    response::InternalError(c);
  }
}

// ---- image upload preparation ----

void CreateImageUpload(http::Ctx& c) {
  if (TrimView(config::GetPOSDeviceToken()).empty()) return response::Error(c, 401, "Device session unavailable");
  auto body = Body::Of(c);
  if (!body) return response::Error(c, 400, "Invalid image details");
  std::string contentType = body->Str("contentType");
  int64_t size = body->Int("size");
  if (!body->ok()) return response::Error(c, 400, "Invalid image details");
  // Both ends are inclusive: 1 and 10485760 bytes (10 * 1024 * 1024) pass, 0 and 10485761 are
  // refused.
  if (size < 1 || size > 10 * 1024 * 1024) return response::Error(c, 400, "Choose an image up to 10 MB");
  if (contentType != "image/jpeg" && contentType != "image/png" && contentType != "image/webp" &&
      contentType != "image/gif")
    return response::Error(c, 400, "Choose a JPEG, PNG, WebP, or GIF image");

  const char* unreachable = "Unable to prepare image upload. Check your connection and try again.";
  httpclient::Client cloud(httpclient::GetCloudBackendURL(), std::chrono::seconds(15));
  Json request{{"contentType", contentType}, {"size", size}};
  Json answer;
  try {
    cloud.Post("/pos/images/upload", &request, &answer);
  } catch (const httpclient::ErrorResponse& e) {
    // The cloud refused with its own JSON answer: the client shows that answer.
    Json refusal = Json::parse(e.Body, nullptr, false);
    // Parsing with exceptions off matters inside a catch block, because a throw here would not
    // reach the handler below. A refusal that is not a JSON object, such as an HTML error page,
    // becomes the 503 text.
    if (refusal.is_discarded() || !refusal.is_object()) return response::Error(c, 503, unreachable);
    return c.Send(e.StatusCode, refusal.dump(), "application/json");
  } catch (const std::exception&) {
    return response::Error(c, 503, unreachable);
  }
  auto success = answer.is_object() ? answer.find("success") : answer.end();
  auto data = answer.is_object() ? answer.find("data") : answer.end();
  // The type test comes first so that the end() iterators of a non-object are never dereferenced.
  // Success must be a real boolean true and data must be present: {"success":true,"data":null}
  // gives 502.
  if (!answer.is_object() || success == answer.end() || !success->is_boolean() || !success->get<bool>() ||
      data == answer.end() || data->is_null())
    return response::Error(c, 502, "Invalid image upload response");
  c.Send(200, answer.dump(), "application/json");
}

}  // namespace pos::api::handlers
