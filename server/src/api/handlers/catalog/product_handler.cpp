/*
 * Answers requests on products, their sizes (variants) and add-ons, and on stock movements, bulk
 * changes and spreadsheet import, through one product service. A body is read and refused if bad
 * before the service is asked to write. The default size's fields travel in the product's own
 * body: they are gathered into DefaultSizeFields and laid over the variant marked IsDefault.
 * Creating or updating a product ends in StoredProduct, which answers with the product as read
 * back, while variant and add-on writes answer with the object handed to the service.
 */
#include "api/handlers/catalog/product_handler.h"

#include "api/dto/catalog_dto.h"
#include "api/handlers/body.h"
#include "api/handlers/request.h"
#include "api/response/envelope.h"
#include "api/response/list_stream.h"
#include "model/fields.h"
#include "model/staff.h"
#include "util/log.h"
#include "util/strings.h"

namespace pos::api::handlers {

namespace product_handler {

// What a create or update request gives for the default size.
struct DefaultSizeFields {
  // An empty optional means the request did not give the field, which an update must tell apart
  // from a given 0 or "".
  std::optional<int64_t> price, costPrice, stock, minStockAlert;
  std::optional<std::string> unit, barcode;
};

// A blank identifier means none, so that a reference column never holds "".
std::optional<std::string> OptID(const std::optional<std::string>& id) {
  // Absent and blank both come out as nullopt, so an update has to test the original optional
  // first to tell keeping a reference from clearing it.
  if (!id) return std::nullopt;
  std::string t = Trim(*id);
  if (t.empty()) return std::nullopt;
  return t;
}

// The default size of a new product, or of a product that has none.
model::ProductVariant NewDefaultSize(int64_t licenseID, int64_t sellingPrice) {
  model::ProductVariant v;
  v.Name = "Default";
  v.LicenseID = licenseID;
  v.IsActive = true;
  // UpdateProduct finds the size by this flag; without it the next update would add another one.
  v.IsDefault = true;
  v.SellingPrice = sellingPrice;
  return v;
}

// Lays the given fields over v and leaves the rest alone, so the same code serves a fresh size and
// a stored one.
void ApplyDefaultSizeFields(model::ProductVariant& v, const DefaultSizeFields& f, int64_t licenseID) {
  if (f.price) v.SellingPrice = *f.price;
  if (f.costPrice) v.CostPrice = *f.costPrice;
  // A blank unit is ignored, whereas a blank barcode below clears the stored one.
  if (f.unit && !TrimView(*f.unit).empty()) v.Unit = Trim(*f.unit);
  if (f.barcode) {
    std::string b = Trim(*f.barcode);
    v.Barcode = b.empty() ? std::nullopt : std::optional<std::string>(b);
  }
  // An inventory record is made only when there is something to put in it. With minStockAlert 5
  // alone, a size without a record gets one whose Stock keeps the model's default, and a size that
  // has one keeps its stock.
  if (f.stock || f.minStockAlert) {
    if (!v.Inventory) {
      v.Inventory = std::make_shared<model::Inventory>();
      v.Inventory->LicenseID = licenseID;
      v.Inventory->VariantID = v.ID;
    }
    if (f.stock) v.Inventory->Stock = *f.stock;
    if (f.minStockAlert) v.Inventory->MinStockAlert = *f.minStockAlert;
  }
}

// The body is not const here because a read may mark it as bad. The fields must not be used until
// the caller has run Check.
DefaultSizeFields ReadDefaultSizeFields(Body& b) {
  DefaultSizeFields f;
  f.price = b.OptInt("price");
  f.costPrice = b.OptInt("costPrice");
  f.stock = b.OptInt("stock");
  f.minStockAlert = b.OptInt("minStockAlert");
  f.unit = b.OptStr("unit");
  f.barcode = b.OptStr("barcode");
  return f;
}

// A list of texts under key; the body's refusal when it is not one. Absent or null is empty.
std::vector<std::string> IDList(const Body& b, const char* key) {
  std::vector<std::string> out;
  const Json* list = b.Raw(key);
  if (!list) return out;
  if (!list->is_array()) b.Refuse();
  for (const auto& e : *list) {
    // The refusal is immediate, unlike that of the typed reads, so ["a", 3] does not yield a
    // shortened list.
    if (!e.is_string()) b.Refuse();
    out.push_back(e.get<std::string>());
  }
  return out;
}

Json ListJson(const std::vector<model::Product>& list) {
  Json a = Json::array();
  for (const auto& p : list) a.push_back(model::ToJson(p));
  return a;
}

constexpr const char* kInvalidBody = "Invalid request body";

// Products read and written per step of the list's answer.
constexpr size_t kListPage = 100;

// The paged list's bounds, as every paged list of the server has them.
constexpr int64_t kMaxPage = 1000000;
constexpr int64_t kMaxPageSize = 100;
constexpr int64_t kDefaultPageSize = 50;
// The text repeats kMaxPageSize, so the two must change together.
constexpr const char* kPagingError = "Page must be positive and pageSize must be between 1 and 100";

}  // namespace product_handler

// A given mode wins over track, which counts only when the mode is absent or blank: true then
// gives track and false gives inherit. The ignore mode therefore has to be asked for by name. The
// text is trimmed and lowercased before it is compared, so the model's constants must be lower
// case to match.
std::string ResolveInventoryMode(const std::optional<std::string>& mode, bool track) {
  if (!mode || TrimView(*mode).empty()) return track ? model::kInventoryModeTrack : model::kInventoryModeInherit;
  std::string m = ToLower(Trim(*mode));
  if (m != model::kInventoryModeTrack && m != model::kInventoryModeInherit && m != model::kInventoryModeIgnore)
    Fail("invalid inventory mode");
  return m;
}

// Looks the product up by the ID in the written object, so a create must have left the new ID
// there.
Json ProductHandler::StoredProduct(int64_t licenseID, const model::Product& written) {
  // The write has succeeded: a failed read-back must not turn it into a refusal, so the
  // product is then answered as it was written.
  try {
    return model::ToJson(products_->GetWithVariants(licenseID, written.ID));
  } catch (const std::exception& e) {
    logx::Printf("product %s re-read after write failed: %s", written.ID.c_str(), e.what());
    return model::ToJson(written);
  }
}

void ProductHandler::ListProducts(http::Ctx& c) {
  const int64_t license = SignedInAccount(c);
  // A catalogue of thousands of products, each with its category, sizes and add-ons, is
  // megabytes of text: written as it is read, a page of products at a time, with no tree of
  // the whole list in between (the same text as the tree's).
  std::optional<int64_t> after = 0;
  // The callback holds its own copies of the service pointer, the account and the cursor, and uses
  // neither the handler nor the request. It is mutable because each call moves the cursor on.
  response::JSONList(c, [products = products_, license, after](response::ListRows& rows) mutable {
    const auto page = HideRefusals([&] { return products->GetAllPage(license, *after, product_handler::kListPage); });
    std::string text;
    for (const auto& p : page.products) {
      text.clear();
      model::AppendJson(text, p);
      rows.AddText(text);
    }
    after = page.nextAfter;
    // False ends the list once there is no next cursor, which also keeps *after above from reading
    // an empty optional.
    return after.has_value();
  });
}

void ProductHandler::ListProductsPage(http::Ctx& c) {
  const int64_t license = SignedInAccount(c);
  const std::string pageText = c.Query("page"), sizeText = c.Query("pageSize");
  // An absent or empty parameter takes the default, but text that is not a number is refused.
  const auto page = pageText.empty() ? std::optional<int64_t>(1) : ParseInt64(pageText);
  const auto size = sizeText.empty() ? std::optional<int64_t>(product_handler::kDefaultPageSize) : ParseInt64(sizeText);
  if (!page || !size || *page < 1 || *page > product_handler::kMaxPage || *size < 1 ||
      *size > product_handler::kMaxPageSize)
    Invalid(product_handler::kPagingError);
  std::optional<std::string> category;
  if (std::string id = c.Query("categoryId"); !id.empty()) category = id;
  // Turns the page into an offset: page 3 with pageSize 50 skips (3 - 1) * 50 = 100 products. At
  // the upper bounds that is 999999 * 100 = 99999900, far within int64.
  const auto found =
      HideRefusals([&] { return products_->GetPageByName(license, category, (*page - 1) * *size, *size); });
  response::JSON(c, 200,
                 Json{{"items", product_handler::ListJson(found.products)},
                      {"total", found.total},
                      {"page", *page},
                      {"pageSize", *size}});
}

void ProductHandler::SearchProducts(http::Ctx& c) {
  const int64_t license = SignedInAccount(c);
  std::optional<std::string> category;
  if (std::string id = c.Query("categoryId"); !id.empty()) category = id;
  response::JSON(
      c, 200,
      product_handler::ListJson(HideRefusals([&] { return products_->Search(license, c.Query("q"), category); })));
}

void ProductHandler::GetProduct(http::Ctx& c) {
  const int64_t license = SignedInAccount(c);
  std::string id = c.Param("id");
  if (id.empty()) Invalid("Product ID is required");
  auto product = HideRefusals([&] { return NotFoundAs("Product not found", [&] { return products_->GetWithVariants(license, id); }); });
  response::JSON(c, 200, model::ToJson(product));
}

void ProductHandler::GetStockMovements(http::Ctx& c) {
  const int64_t license = SignedInAccount(c);
  // Unlike in the paged list, text that is not a number falls back to the default: limit=abc reads
  // as 100.
  const int64_t limit = ParseInt64(c.Query("limit")).value_or(100);
  const int64_t offset = ParseInt64(c.Query("offset")).value_or(0);
  Json list = Json::array();
  for (const auto& m : products_->GetStockMovements(license, c.Param("id"), limit, offset))
    list.push_back(service::ToJson(m));
  response::JSON(c, 200, list);
}

void ProductHandler::CreateProduct(http::Ctx& c) {
  const int64_t license = SignedInAccount(c);
  Body body = Body::Read(c, product_handler::kInvalidBody);
  model::Product p;
  p.Name = body.Str("name");
  p.CategoryID = product_handler::OptID(body.OptStr("categoryId"));
  p.BasePrice = body.Int("basePrice");
  const bool track = body.Bool("trackInventory");
  auto mode = body.OptStr("inventoryMode");
  p.ImageURL = body.OptStr("imageUrl");
  p.TaxGroupID = product_handler::OptID(body.OptStr("taxGroupId"));
  product_handler::DefaultSizeFields size = product_handler::ReadDefaultSizeFields(body);
  // Points into body, so body must stay alive until MetadataText has used it. It is nullptr when
  // metadata is absent or null, and MetadataText is then called with that.
  const Json* metadata = body.Raw("metadata");
  if (metadata && !metadata->is_object()) body.Refuse();
  body.Check();

  // Has to follow Check: a mode of the wrong type reads as absent and would otherwise quietly
  // become a default mode.
  p.InventoryMode = ResolveInventoryMode(mode, track);
  // Derived from the resolved mode, so the two cannot disagree: trackInventory true sent with a
  // different mode ends up false.
  p.TrackInventory = p.InventoryMode == model::kInventoryModeTrack;
  p.LicenseID = license;
  p.IsActive = true;
  p.Metadata = dto::MetadataText(metadata);
  model::ProductVariant v = product_handler::NewDefaultSize(license, size.price.value_or(0));
  product_handler::ApplyDefaultSizeFields(v, size, license);
  // ProductVariants is optional, so emplace creates the list first. Create thus gets a product
  // with exactly one size.
  p.ProductVariants.emplace().push_back(std::move(v));
  products_->Create(p);
  response::JSON(c, 201, StoredProduct(license, p));
}

void ProductHandler::GenerateMissingBarcodes(http::Ctx& c) {
  const int64_t license = SignedInAccount(c);
  Body body = Body::Read(c, product_handler::kInvalidBody);
  // No Check follows, as IDList refuses a bad list itself and nothing else is read.
  auto ids = product_handler::IDList(body, "productIds");
  Json list = Json::array();
  for (const auto& a : products_->GenerateMissingBarcodes(license, ids)) list.push_back(service::ToJson(a));
  response::JSON(c, 200, list);
}

void ProductHandler::SetInventoryMode(http::Ctx& c) {
  const int64_t license = SignedInAccount(c);
  Body body = Body::Read(c, product_handler::kInvalidBody);
  auto ids = product_handler::IDList(body, "productIds");
  // ResolveInventoryMode is not used here, so no default is filled in: a missing mode reaches the
  // service as "".
  std::string mode = ToLower(Trim(body.Str("inventoryMode")));
  body.Check();
  response::JSON(c, 200, Json{{"updated", products_->SetInventoryMode(license, ids, mode)}});
}

void ProductHandler::DeleteProducts(http::Ctx& c) {
  const int64_t license = SignedInAccount(c);
  Body body = Body::Read(c, product_handler::kInvalidBody);
  auto ids = product_handler::IDList(body, "productIds");
  response::JSON(c, 200, Json{{"deleted", products_->DeleteMany(license, ids)}});
}

void ProductHandler::UpdateProduct(http::Ctx& c) {
  const int64_t license = SignedInAccount(c);
  std::string id = c.Param("id");
  if (id.empty()) Invalid("Product ID is required");
  Body body = Body::Read(c, product_handler::kInvalidBody);
  auto name = body.OptStr("name");
  auto categoryID = body.OptStr("categoryId");
  auto basePrice = body.OptInt("basePrice");
  auto imageURL = body.OptStr("imageUrl");
  auto isActive = body.OptBool("isActive");
  auto track = body.OptBool("trackInventory");
  auto mode = body.OptStr("inventoryMode");
  auto taxGroupID = body.OptStr("taxGroupId");
  auto stockReason = body.OptStr("stockReason");
  auto stockNote = body.OptStr("stockNote");
  product_handler::DefaultSizeFields size = product_handler::ReadDefaultSizeFields(body);
  const Json* metadata = body.Raw("metadata");
  if (metadata && !metadata->is_object()) body.Refuse();
  // The body is checked in full before the product is loaded, so a bad body is refused as such
  // even when the ID is unknown.
  body.Check();

  model::Product p =
      RefusalsAs(ErrorKind::kNotFound, "Product not found", [&] { return products_->GetWithVariants(license, id); });
  if (name) p.Name = *name;
  // A given but blank ID clears the category; an absent or null one keeps it.
  if (categoryID) p.CategoryID = product_handler::OptID(categoryID);
  if (basePrice) p.BasePrice = *basePrice;
  if (imageURL) p.ImageURL = *imageURL;
  if (metadata) p.Metadata = dto::MetadataText(metadata);
  if (isActive) p.IsActive = *isActive;
  if (taxGroupID) p.TaxGroupID = product_handler::OptID(taxGroupID);
  // With neither field given the stored mode stays. trackInventory false on its own sets inherit.
  if (mode || track) {
    p.InventoryMode = ResolveInventoryMode(mode, track.value_or(false));
    p.TrackInventory = p.InventoryMode == model::kInventoryModeTrack;
  }

  // Only for a product without a list: emplace on an existing one would throw away the sizes just
  // loaded.
  if (!p.ProductVariants) p.ProductVariants.emplace();
  // If several sizes are marked as default, the first is the one updated. def points into the
  // vector, and push_back may move its elements, so the pointer is taken after the push and
  // nothing may be added while it is in use.
  model::ProductVariant* def = nullptr;
  for (auto& v : *p.ProductVariants)
    if (v.IsDefault) {
      def = &v;
      break;
    }
  if (!def) {
    // BasePrice already holds this request's value. With basePrice 300 and no price the new size
    // sells at 300; with price 450 the next step makes it 450.
    p.ProductVariants->push_back(product_handler::NewDefaultSize(p.LicenseID, p.BasePrice));
    def = &p.ProductVariants->back();
  }
  product_handler::ApplyDefaultSizeFields(*def, size, p.LicenseID);

  service::StockAdjustment adjustment;
  // The staff ID comes from SignedInStaff, not from the body. A missing reason or note is passed
  // on as "".
  adjustment.StaffID = SignedInStaff(c).ID;
  adjustment.Reason = Trim(stockReason.value_or(""));
  adjustment.Note = Trim(stockNote.value_or(""));
  products_->UpdateWithStockAdjustment(p, adjustment);
  response::JSON(c, 200, StoredProduct(license, p));
}

void ProductHandler::DeleteProduct(http::Ctx& c) {
  const int64_t license = SignedInAccount(c);
  std::string id = c.Param("id");
  if (id.empty()) Invalid("Product ID is required");
  HideRefusals([&] { NotFoundAs("Product not found", [&] { products_->Delete(license, id); }); });
  response::JSON(c, 200, Json{{"message", "Product deleted successfully"}});
}

void ProductHandler::GetProductsByCategory(http::Ctx& c) {
  const int64_t license = SignedInAccount(c);
  std::string id = c.Param("categoryId");
  if (id.empty()) Invalid("Category ID is required");
  response::JSON(c, 200,
                 product_handler::ListJson(HideRefusals([&] { return products_->GetByCategory(license, id); })));
}

void ProductHandler::ImportProducts(http::Ctx& c) {
  const int64_t license = SignedInAccount(c);
  if (!c.raw().has_file("file")) Invalid("File is required");
  const auto file = c.raw().get_file_value("file");
  auto result = products_->ImportFromExcel(license, file.content);
  Json errors = Json::array();
  // Failed rows are part of a normal 200 answer, so a client has to look at failed and errors to
  // notice them.
  for (const auto& e : result.Errors) errors.push_back(Json{{"row", e.Row}, {"message", e.Message}});
  response::JSON(c, 200, Json{{"success", result.Imported}, {"failed", result.Failed}, {"errors", std::move(errors)}});
}

void ProductHandler::CreateVariant(http::Ctx& c) {
  const int64_t license = SignedInAccount(c);
  Body body = Body::Read(c, product_handler::kInvalidBody);
  model::ProductVariant v;
  // The parent product comes from the route; a productId in the body is ignored.
  v.ProductID = c.Param("productId");
  v.Name = body.Str("name");
  v.SKU = body.OptStr("sku");
  v.Barcode = body.OptStr("barcode");
  v.ImageURL = body.OptStr("imageUrl");
  v.SellingPrice = body.Int("sellingPrice");
  v.CostPrice = body.Int("costPrice");
  v.WholesalePrice = body.Int("wholesalePrice");
  // Stays optional, so that no discount price differs from one of 0; the prices above read as 0
  // when absent.
  v.DiscountPrice = body.OptInt("discountPrice");
  v.IsActive = body.OptBool("isActive").value_or(true);
  v.IsDefault = body.Bool("isDefault");
  v.Unit = body.Str("unit");
  if (v.Unit.empty()) v.Unit = "pcs";
  v.UnitValue = body.OptInt("unitValue");
  body.Check();
  products_->CreateVariant(license, v);
  response::JSON(c, 201, model::ToJson(v));
}

void ProductHandler::UpdateVariant(http::Ctx& c) {
  const int64_t license = SignedInAccount(c);
  Body body = Body::Read(c, product_handler::kInvalidBody);
  // The body must be a JSON object before this lookup, but its types are checked after it, so an
  // unknown variant answers not found even when a field has the wrong type.
  model::ProductVariant v = RefusalsAs(ErrorKind::kNotFound, "Variant not found",
                                       [&] { return products_->GetVariantByID(license, c.Param("id")); });
  if (auto s = body.OptStr("name")) v.Name = *s;
  if (auto s = body.OptStr("sku")) v.SKU = *s;
  if (auto s = body.OptStr("barcode")) v.Barcode = *s;
  if (auto s = body.OptStr("imageUrl")) v.ImageURL = *s;
  if (auto n = body.OptInt("sellingPrice")) v.SellingPrice = *n;
  if (auto n = body.OptInt("costPrice")) v.CostPrice = *n;
  if (auto n = body.OptInt("wholesalePrice")) v.WholesalePrice = *n;
  // Null reads as absent and keeps the stored discount price; a given 0 replaces it.
  if (auto n = body.OptInt("discountPrice")) v.DiscountPrice = *n;
  if (auto b = body.OptBool("isActive")) v.IsActive = *b;
  if (auto b = body.OptBool("isDefault")) v.IsDefault = *b;
  if (auto s = body.OptStr("unit")) v.Unit = *s;
  if (auto n = body.OptInt("unitValue")) v.UnitValue = *n;
  body.Check();
  products_->UpdateVariant(license, v);
  response::JSON(c, 200, model::ToJson(v));
}

void ProductHandler::DeleteVariant(http::Ctx& c) {
  const int64_t license = SignedInAccount(c);
  products_->DeleteVariant(license, c.Param("id"));
  response::JSON(c, 200, Json{{"message", "Variant deleted successfully"}});
}

void ProductHandler::CreateAddon(http::Ctx& c) {
  const int64_t license = SignedInAccount(c);
  Body body = Body::Read(c, product_handler::kInvalidBody);
  model::ProductAddon a;
  a.ProductID = c.Param("productId");
  a.Name = body.Str("name");
  a.Description = body.OptStr("description");
  a.Price = body.Int("price");
  // Bool would read an absent field as false and create the add-on inactive, hence the optional
  // read with true as its default.
  a.IsActive = body.OptBool("isActive").value_or(true);
  a.DisplayOrder = body.Int("displayOrder");
  body.Check();
  products_->CreateAddon(license, a);
  response::JSON(c, 201, model::ToJson(a));
}

void ProductHandler::UpdateAddon(http::Ctx& c) {
  const int64_t license = SignedInAccount(c);
  Body body = Body::Read(c, product_handler::kInvalidBody);
  // The stored add-on is the base, so fields the request leaves out go back to the service with
  // their old values.
  model::ProductAddon a = RefusalsAs(ErrorKind::kNotFound, "Addon not found",
                                     [&] { return products_->GetAddonByID(license, c.Param("id")); });
  if (auto s = body.OptStr("name")) a.Name = *s;
  if (auto s = body.OptStr("description")) a.Description = *s;
  if (auto n = body.OptInt("price")) a.Price = *n;
  if (auto b = body.OptBool("isActive")) a.IsActive = *b;
  if (auto n = body.OptInt("displayOrder")) a.DisplayOrder = *n;
  body.Check();
  products_->UpdateAddon(license, a);
  response::JSON(c, 200, model::ToJson(a));
}

void ProductHandler::DeleteAddon(http::Ctx& c) {
  const int64_t license = SignedInAccount(c);
  products_->DeleteAddon(license, c.Param("id"));
  response::JSON(c, 200, Json{{"message", "Addon deleted successfully"}});
}

}  // namespace pos::api::handlers
