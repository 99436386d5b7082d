#pragma once
// The back-office routes of vendors, stock purchases and the tax lists.
#include <memory>

#include "api/http/router.h"
#include "service/catalog/purchase_service.h"
#include "service/catalog/tax_service.h"
#include "service/catalog/vendor_service.h"

namespace pos::api::handlers {

class VendorHandler {
 public:
  explicit VendorHandler(std::shared_ptr<service::VendorService> vendors) : vendors_(std::move(vendors)) {}
  void ListVendors(http::Ctx& c);
  void GetVendor(http::Ctx& c);
  void CreateVendor(http::Ctx& c);
  void UpdateVendor(http::Ctx& c);
  void DeleteVendor(http::Ctx& c);

 private:
  std::shared_ptr<service::VendorService> vendors_;
};

class PurchaseHandler {
 public:
  explicit PurchaseHandler(std::shared_ptr<service::PurchaseService> purchases) : purchases_(std::move(purchases)) {}
  void ListPurchases(http::Ctx& c);
  void GetPurchase(http::Ctx& c);
  void CreatePurchase(http::Ctx& c);
  void UpdatePurchase(http::Ctx& c);
  // Body {status: "received", receivedAt?}: receives the stored purchase.
  void SetPurchaseStatus(http::Ctx& c);
  void DeletePurchase(http::Ctx& c);

 private:
  std::shared_ptr<service::PurchaseService> purchases_;
};

// The taxes and tax groups of the branch the configuration names (branch_id).
class TaxHandler {
 public:
  explicit TaxHandler(std::shared_ptr<service::TaxService> taxes) : taxes_(std::move(taxes)) {}
  void ListTaxes(http::Ctx& c);
  void ListTaxGroups(http::Ctx& c);

 private:
  std::shared_ptr<service::TaxService> taxes_;
};

// POST /products/image-upload and /categories/image-upload: checks the declared
// image and asks the cloud account for an upload address, relaying its answer.
void CreateImageUpload(http::Ctx& c);

}  // namespace pos::api::handlers
