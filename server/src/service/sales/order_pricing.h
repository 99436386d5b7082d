#pragma once
// Order pricing: unit prices, add-ons and line totals from the catalogue, the taxes of each
// line (tax-inclusive or tax-exclusive) and their split over several taxes, the order totals
// with discounts, cash rounding and the delivery fee, and the guard against a total that
// changed since the client last showed it.
//
// These routines never store anything: they fill in the in-memory order records and the
// caller saves them. Those that read the database do so through the handle they are given
// and are meant to run inside the caller's transaction (Database::WithTx), so one order is
// priced against one consistent view of the catalogue, the tax groups and the configuration.
//
// Money is int64 minor units with checked arithmetic (an overflow throws OverflowError).
// Rates and the discount percentage are reals in percent; every product of an amount and a
// rate is computed exactly in 128-bit integers after converting the percentage to a whole
// number of billionths of a percent (nearest), then rounded once as stated at each step.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "db/sqlite.h"
#include "model/order.h"
#include "model/product.h"
#include "repository/catalog/product_repository.h"
#include "repository/catalog/tax_repository.h"

namespace pos::service {

// A tax that applies to a line, in application order.
struct resolvedTax {
  std::string ID;  // empty for the single configured tax
  std::string Name;
  double Rate = 0;  // percent
  int64_t SortOrder = 0;
};

// The catalogue reads pricing needs, scoped to one account: a product, variant or add-on of
// another account, or a deleted one, is not found.
class PricingCatalog {
 public:
  PricingCatalog(std::shared_ptr<db::Database> db, int64_t licenseID) : products_(std::move(db)), licenseID_(licenseID) {}
  // The live product with its live variants in storage order; NotFoundError when none.
  model::Product GetWithVariants(const std::string& productID);
  // The live products among ids with their live sizes, as GetWithVariants reads each, in one
  // read for all of them; an id without a live product is left out.
  std::vector<model::Product> GetManyWithVariants(const std::vector<std::string>& productIDs);
  model::ProductVariant GetVariantByID(const std::string& variantID);
  model::ProductAddon GetAddonByID(const std::string& addonID);

 private:
  repository::ProductRepository products_;
  int64_t licenseID_;
};

// Refusal texts the clients show.
inline constexpr const char* kManualPriceNotAllowedNew = "Manual price change is not allowed";
inline constexpr const char* kManualPriceNotAllowedStored = "manual price change is not allowed";
inline constexpr const char* kBothDiscounts = "choose discountAmount or discountPercent, not both";
inline constexpr const char* kDeliveryFeeRefused = "delivery fee requires an online delivery order";
inline constexpr int64_t kMaxDeliveryFee = 10'000'000;

// The configured tax method of new orders, lower-cased as stored; "exclusive" when missing.
std::string getTaxMethodStatic(const std::shared_ptr<db::Database>& db);

// Whether a line may carry a price other than the catalogue price.
bool allowManualPriceChange(const std::shared_ptr<db::Database>& db);

// Throws when the stored order may no longer be changed (final status, or refunded).
void ensureOrderEditable(const model::Order& order);

// Prices lines in place. storedItems, when given, are the order's stored lines: a line with
// the identifier, product and variant of a stored line is repriced as that stored line, and
// every other line gets a fresh identifier. Without storedItems a line keeps a non-empty
// identifier. The first refusal ends the call.
void prepareItems(const std::shared_ptr<db::Database>& db, int64_t licenseID, const std::string& orderID,
                  std::vector<model::OrderItem>& items, const std::string& taxMethod,
                  const std::vector<model::OrderItem>* storedItems = nullptr);

// Reprices a requested line that matches a stored line: the stored price, names, notes and
// discount stay (a different price is a manual price), and its stored tax lines stay while
// its total is unchanged.
void prepareSavedItem(const std::shared_ptr<db::Database>& db, PricingCatalog& products, int64_t licenseID,
                      const std::string& orderID, model::OrderItem& item, const model::OrderItem& stored,
                      const std::string& taxMethod);

// The taxes of a line: the product's tax group when usable (even with no taxes), else the
// default tax group when usable and not empty, else the single configured tax when enabled
// with a positive rate, else none.
std::vector<resolvedTax> resolveItemTaxes(const std::shared_ptr<db::Database>& db, repository::TaxRepository& taxes,
                                          const std::string& defaultTaxGroupID,
                                          const std::optional<std::string>& productTaxGroupID);

// The group's live, active taxes in sort order; nullopt when the group cannot be read, does
// not exist or is inactive.
std::optional<std::vector<resolvedTax>> loadTaxesForGroup(repository::TaxRepository& taxes,
                                                           const std::string& taxGroupID);

struct ItemTax {
  int64_t Amount = 0;
  std::vector<model::OrderItemTax> Lines;
};

// The tax of a line amount and its split over the taxes. Inclusive ("inclusive" exactly):
// tax = A - round-half-up(A x 100 / (100 + S)); otherwise tax = round-half-up(A x S / 100),
// with S the sum of the rates. The tax is split in proportion to the rates by largest
// remainder: each share is the floor of its exact part and the units left over go to the
// largest remainders (earlier taxes first on ties), so the shares are never negative and
// always add up to the tax. No tax lines when there are no taxes, A <= 0 or S <= 0.
ItemTax computeItemTax(const std::string& lineID, int64_t licenseID, int64_t amount, const std::string& taxMethod,
                       const std::vector<resolvedTax>& taxes);

// Fills the order's subtotal, tax, discount, rounding and grand total from its lines. An order
// imported from a companion device's signed bill (one with a financial commit id) keeps its
// stored figures.
void calculateOrderTotals(const std::shared_ptr<db::Database>& db, model::Order& order);

// Throws "order total changed from %d to %d; refresh the quote before payment" when the
// client's expected grand total differs from the computed one.
void checkExpectedGrandTotal(const model::Order& order, std::optional<int64_t> expected);

// The order's cash rounding unit: its own once set, else the configured currency multiplier
// (a positive integer), else 100.
int64_t cashRoundingUnit(const std::shared_ptr<db::Database>& db, const model::Order& order);

// A rounding amount a client sends must be smaller in size than one rounding unit, so that a
// client can never set an arbitrary total through it.
void checkClientRoundingAmount(const std::shared_ptr<db::Database>& db, const model::Order& order, int64_t amount);

}  // namespace pos::service
