#pragma once
// The product routes: products with their default size and stock, bulk actions,
// barcodes, the spreadsheet import, stock history, sizes and add-ons.
#include <memory>

#include "api/http/router.h"
#include "service/catalog/product_service.h"

namespace pos::api::handlers {

class ProductHandler {
 public:
  explicit ProductHandler(std::shared_ptr<service::ProductService> products) : products_(std::move(products)) {}

  void ListProducts(http::Ctx& c);
  // One page of the products in name order (query page, pageSize, categoryId), for a screen
  // that shows the first of a long list before the whole of it has come.
  void ListProductsPage(http::Ctx& c);
  void SearchProducts(http::Ctx& c);
  void GetProduct(http::Ctx& c);
  void GetStockMovements(http::Ctx& c);
  void CreateProduct(http::Ctx& c);
  void GenerateMissingBarcodes(http::Ctx& c);
  void SetInventoryMode(http::Ctx& c);
  void DeleteProducts(http::Ctx& c);
  void UpdateProduct(http::Ctx& c);
  void DeleteProduct(http::Ctx& c);
  void GetProductsByCategory(http::Ctx& c);
  void ImportProducts(http::Ctx& c);
  void CreateVariant(http::Ctx& c);
  void UpdateVariant(http::Ctx& c);
  void DeleteVariant(http::Ctx& c);
  void CreateAddon(http::Ctx& c);
  void UpdateAddon(http::Ctx& c);
  void DeleteAddon(http::Ctx& c);

 private:
  // The stored product as answered after a write; the written record when it cannot
  // be read back.
  Json StoredProduct(int64_t licenseID, const model::Product& written);
  std::shared_ptr<service::ProductService> products_;
};

// Inventory mode of a create or update request: a blank mode follows the track flag
// ("track" or "inherit"); otherwise the mode, trimmed and lower-cased, must be one of
// the three. Throws "invalid inventory mode".
std::string ResolveInventoryMode(const std::optional<std::string>& mode, bool track);

}  // namespace pos::api::handlers
