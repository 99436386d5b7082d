/*
 * Prices the lines of an order and adds them up into its totals. prepareItems gives each line its
 * price, names, cost and tax, from the catalogue for new lines and from the stored line for known
 * ones; resolveItemTaxes picks the rates and computeItemTax applies them. calculateOrderTotals
 * then sums the lines and works out discount, rounding and grand total, so it relies on add-on
 * totals and tax amounts being filled in already. Items and order are changed in place, and a
 * refusal is thrown, which can leave them partly priced.
 */
#include "service/sales/order_pricing.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <map>
#include <numeric>
#include <unordered_map>

#include "config/store.h"
#include "service/limits.h"
#include "util/checked.h"
#include "util/ids.h"
#include "util/strings.h"

namespace pos::service {

namespace order_pricing {

using Int128 = __int128;

// Percentages become whole billionths of a percent, so 100 % is 10^11.
constexpr int64_t kPercentScale = 1'000'000'000;
// 128 bits are needed because an amount times 10^11 leaves the 64-bit range once the amount passes
// about 92 million.
constexpr Int128 kHundredPercent = Int128(100) * kPercentScale;
// Anything beyond a million percent is not a rate but a broken value.
constexpr double kMaxPercent = 1e6;

// For example, 8.25 becomes 8,250,000,000. The limit on the input keeps the result within 10^15,
// well inside 64 bits, and the finite test is needed because NaN would slip through the
// comparison.
int64_t ScaledPercent(double percent, const char* what) {
  if (!std::isfinite(percent) || std::fabs(percent) > kMaxPercent) throw OverflowError(what);
  return std::llround(percent * static_cast<double>(kPercentScale));
}

// num / den rounded to the nearest integer with halves up; num >= 0, den > 0.
Int128 DivHalfUp(Int128 num, Int128 den) { return (2 * num + den) / (2 * den); }

// num / den rounded to the nearest integer with halves away from zero; den > 0.
Int128 DivHalfAway(Int128 num, Int128 den) { return num >= 0 ? DivHalfUp(num, den) : -DivHalfUp(-num, den); }

int64_t ToInt64(Int128 v, const char* what = "amount is too large") {
  if (v > Int128(INT64_MAX) || v < Int128(INT64_MIN)) throw OverflowError(what);
  return static_cast<int64_t>(v);
}

// A configuration value; a missing or unreadable one reads as not found.
config::Lookup Config(const std::shared_ptr<db::Database>& db, const std::string& key) {
  // As a failed read looks the same as a missing key, callers go on with their defaults, such as
  // exclusive tax, no manual prices or a rounding unit of 100.
  try {
    return config::GetConfigValue(*db, key);
  } catch (const std::exception&) {
    return {};
  }
}

// A real written in full (white space around it allowed); nullopt for anything else.
std::optional<double> ParseReal(const std::string& text) {
  std::string t = Trim(text);
  if (t.empty()) return std::nullopt;
  char* end = nullptr;
  double v = std::strtod(t.c_str(), &end);
  // strtod stops at the first character it cannot use, so the end must be the end of the text:
  // "8.5%" is refused. The finite test refuses "inf" and "nan", which strtod does read.
  if (end != t.c_str() + t.size() || !std::isfinite(v)) return std::nullopt;
  return v;
}

// An unset variant and an empty one give the same key, so a line without a size matches its stored
// line in either form.
std::string VariantKey(const std::optional<std::string>& v) { return v.value_or(""); }

}  // namespace order_pricing

// ---- catalogue reads -------------------------------------------------------------------------

model::Product PricingCatalog::GetWithVariants(const std::string& productID) {
  // The lookup is bound to the licence of this catalogue, and the parts that pricing does not use
  // are switched off.
  auto found = products_.Find(licenseID_, "p.id = ?", {productID},
                              {.category = false, .inventory = false, .addons = false});
  if (found.empty()) throw NotFoundError();
  return std::move(found.front());
}

// Nothing here checks that each id came back; prepareItems looks up the absent ones singly.
std::vector<model::Product> PricingCatalog::GetManyWithVariants(const std::vector<std::string>& productIDs) {
  return products_.FindWithSizes(licenseID_, productIDs);
}

model::ProductVariant PricingCatalog::GetVariantByID(const std::string& variantID) {
  return products_.GetVariantByID(licenseID_, variantID);
}

model::ProductAddon PricingCatalog::GetAddonByID(const std::string& addonID) {
  return products_.GetAddonByID(licenseID_, addonID);
}

// ---- configuration -------------------------------------------------------------------------

std::string getTaxMethodStatic(const std::shared_ptr<db::Database>& db) {
  auto v = order_pricing::Config(db, "tax_method");
  if (!v.found) return model::kTaxMethodExclusive;
  // The value is lower-cased but not checked. computeItemTax treats whatever is not the inclusive
  // method as exclusive.
  return ToLower(v.value);
}

bool allowManualPriceChange(const std::shared_ptr<db::Database>& db) {
  auto v = order_pricing::Config(db, "allow_manual_price_change");
  if (!v.found) return false;
  std::string lower = ToLower(v.value);
  // Any other text means no, so manual prices have to be switched on explicitly.
  return lower == "true" || lower == "yes" || v.value == "1";
}

int64_t cashRoundingUnit(const std::shared_ptr<db::Database>& db, const model::Order& order) {
  // A unit already kept on the order wins, so a later change of the setting does not alter how
  // that order is rounded. A setting that is not a positive whole number is passed over for 100.
  if (order.RoundingUnit >= 1) return order.RoundingUnit;
  auto v = order_pricing::Config(db, "currency_multiplier");
  if (v.found)
    if (auto n = ParseInt64(Trim(v.value)); n && *n > 0) return *n;
  return 100;
}

void checkClientRoundingAmount(const std::shared_ptr<db::Database>& db, const model::Order& order, int64_t amount) {
  const int64_t unit = cashRoundingUnit(db, order);
  // Rounding must stay smaller than one whole unit: with a unit of 100 the range is -99 to 99, and
  // with a unit of 1 only 0 passes.
  if (amount <= -unit || amount >= unit)
    Fail("rounding amount must be between " + std::to_string(-(unit - 1)) + " and " + std::to_string(unit - 1));
}

// ---- editability ---------------------------------------------------------------------------

void ensureOrderEditable(const model::Order& order) {
  if (order.Status == model::kOrderStatusCompleted || order.Status == model::kOrderStatusCancelled ||
      order.Status == model::kOrderStatusVoided)
    Fail("cannot modify order in '" + order.Status + "' status");
  // Checked apart from the status, so an order that is still open is locked too once its refund
  // status is no longer none.
  if (order.RefundStatus != model::kOrderRefundStatusNone) Fail("cannot modify a refunded order");
}

// ---- taxes ---------------------------------------------------------------------------------

std::optional<std::vector<resolvedTax>> loadTaxesForGroup(repository::TaxRepository& taxes,
                                                           const std::string& taxGroupID) {
  model::TaxGroup group;
  try {
    group = taxes.GetTaxGroupWithTaxes(taxGroupID);
  } catch (const std::exception&) {
    // No value means the group cannot be used, while an empty list means an active group without
    // active taxes. resolveItemTaxes depends on this difference.
    return std::nullopt;
  }
  if (!group.IsActive) return std::nullopt;
  std::vector<resolvedTax> out;
  for (const auto& link : group.Taxes) {
    if (!link.Tax || !link.Tax->IsActive) continue;
    out.push_back({link.Tax->ID, link.Tax->Name, link.Tax->Rate, link.SortOrder});
  }
  return out;
}

std::vector<resolvedTax> resolveItemTaxes(const std::shared_ptr<db::Database>& db, repository::TaxRepository& taxes,
                                          const std::string& defaultTaxGroupID,
                                          const std::optional<std::string>& productTaxGroupID) {
  // The product's own group is final once it loads, even when it holds no active tax: that is how
  // a product is made tax-free. Only a group that is unreadable or inactive falls through to the
  // default.
  if (productTaxGroupID && !TrimView(*productTaxGroupID).empty())
    if (auto group = loadTaxesForGroup(taxes, *productTaxGroupID)) return *group;
  // The default group, unlike the product's, must bring at least one tax; otherwise the single
  // configured rate below is tried.
  if (!defaultTaxGroupID.empty())
    if (auto group = loadTaxesForGroup(taxes, defaultTaxGroupID); group && !group->empty()) return *group;

  auto enabled = order_pricing::Config(db, "enable_tax");
  if (!enabled.found || !(ToLower(enabled.value) == "true" || enabled.value == "1")) return {};
  auto rateText = order_pricing::Config(db, "tax_rate");
  if (!rateText.found || TrimView(rateText.value).empty()) return {};
  auto rate = order_pricing::ParseReal(rateText.value);
  if (!rate || *rate <= 0) return {};
  auto name = order_pricing::Config(db, "tax_name");
  std::string taxName = name.found && !TrimView(name.value).empty() ? name.value : "Tax";
  // The configured rate does not come from a tax group, so its tax ID is empty.
  return {resolvedTax{"", taxName, *rate, 0}};
}

// Rounds the tax of a line once, over the sum of its rates, and then splits that figure over the
// taxes. The split lines therefore add up exactly to Amount, which rounding each tax by itself
// would not ensure.
ItemTax computeItemTax(const std::string& lineID, int64_t licenseID, int64_t amount, const std::string& taxMethod,
                       const std::vector<resolvedTax>& taxes) {
  ItemTax out;
  if (taxes.empty() || amount <= 0) return out;
  std::vector<int64_t> scaled;
  int64_t sum = 0;
  for (const auto& t : taxes) {
    scaled.push_back(order_pricing::ScaledPercent(t.Rate, "tax rate is out of range"));
    sum = CheckedAdd(sum, scaled.back(), "tax rate is out of range");
  }
  // Besides ending the case without tax, this ensures that at least one rate is positive, so
  // weightSum below cannot be zero.
  if (sum <= 0) return out;

  const order_pricing::Int128 a = amount;
  int64_t tax;
  // At 10 percent, an inclusive 1000 has a net part of 909.09, rounded to 909, and so a tax of 91.
  // An exclusive 1000 gets a tax of 100 on top; an exclusive 1050 at 5 percent gives 52.5, rounded
  // up to 53.
  if (taxMethod == model::kTaxMethodInclusive) {
    // The amount already holds the tax: take the net part back out, rounded half up.
    const order_pricing::Int128 net =
        order_pricing::DivHalfUp(a * order_pricing::kHundredPercent, order_pricing::kHundredPercent + sum);
    tax = order_pricing::ToInt64(a - net);
  } else {
    tax = order_pricing::ToInt64(order_pricing::DivHalfUp(a * sum, order_pricing::kHundredPercent),
                                 "tax amount is too large");
  }

  // Split by largest remainder over the rates (a negative rate takes no share).
  std::vector<order_pricing::Int128> weight(taxes.size());
  order_pricing::Int128 weightSum = 0;
  for (size_t i = 0; i < taxes.size(); ++i) {
    // A negative rate still lowers the tax through sum: rates of 10 and -2 tax at 8 percent, and
    // the first tax carries the whole amount.
    weight[i] = std::max<int64_t>(scaled[i], 0);
    weightSum += weight[i];
  }
  std::vector<int64_t> share(taxes.size());
  std::vector<order_pricing::Int128> remainder(taxes.size());
  int64_t given = 0;
  for (size_t i = 0; i < taxes.size(); ++i) {
    // Each share is rounded down first, and the remainder records how much was cut off.
    const order_pricing::Int128 exact = order_pricing::Int128(tax) * weight[i];
    share[i] = static_cast<int64_t>(exact / weightSum);  // at most tax
    remainder[i] = exact % weightSum;
    given += share[i];
  }
  std::vector<size_t> order(taxes.size());
  std::iota(order.begin(), order.end(), size_t{0});
  // The stable sort lets equal remainders keep the order of the taxes, so the same line is split
  // the same way each time.
  std::stable_sort(order.begin(), order.end(), [&](size_t x, size_t y) { return remainder[x] > remainder[y]; });
  // The units lost by rounding down are fewer than the taxes, so k stays within the list. A tax of
  // 5 over two equal rates gives 2 and 2 with one unit left; the first tax takes it, making 3 and
  // 2.
  for (int64_t left = tax - given, k = 0; left > 0; --left, ++k) ++share[order[static_cast<size_t>(k)]];

  out.Amount = tax;
  // A tax whose share is 0 still gets its line, so the rates that applied stay on record.
  // prepareSavedItem reads them back from there.
  for (size_t i = 0; i < taxes.size(); ++i) {
    model::OrderItemTax line;
    line.OrderItemID = lineID;
    line.TaxID = taxes[i].ID;
    line.TaxName = taxes[i].Name;
    line.Rate = taxes[i].Rate;
    line.Amount = share[i];
    line.SortOrder = taxes[i].SortOrder;
    line.LicenseID = licenseID;
    out.Lines.push_back(std::move(line));
  }
  return out;
}

// ---- lines -----------------------------------------------------------------------------------

namespace order_pricing {

std::string DefaultTaxGroup(const std::shared_ptr<db::Database>& db) {
  auto v = Config(db, "default_tax_group_id");
  // An empty result stands for no default group, which resolveItemTaxes tests for.
  return v.found ? Trim(v.value) : std::string();
}

}  // namespace order_pricing

// Prices a line that is already stored. The agreed price, cost, names, discount and notes come
// from the stored line and overwrite what the request sent, so later catalogue changes do not
// reach it. Quantity, add-ons and, where allowed, the price can change.
void prepareSavedItem(const std::shared_ptr<db::Database>& db, PricingCatalog& products, int64_t licenseID,
                      const std::string& orderID, model::OrderItem& item, const model::OrderItem& stored,
                      const std::string& taxMethod) {
  if (item.Quantity <= 0) Fail("item quantity must be greater than zero");
  CheckAtMost("item quantity", item.Quantity, kMaxQuantity);
  CheckAtMost("item price", item.Price, kMaxUnitPrice);
  int64_t price = stored.Price;
  // A price counts as sent when it is flagged or not zero. With 500 stored, an unflagged 0 keeps
  // 500, while a flagged 0 is a change to free and needs the manual price setting.
  if ((item.PriceProvided || item.Price != 0) && item.Price != stored.Price) {
    if (!allowManualPriceChange(db)) Fail(kManualPriceNotAllowedStored);
    price = item.Price;
  }
  if (price < 0) Fail("item price cannot be negative");

  item.Price = price;
  item.SalePrice = price;
  item.UnitCost = stored.UnitCost;
  item.ProductName = stored.ProductName;
  item.VariantName = stored.VariantName;
  item.DiscountAmount = stored.DiscountAmount;
  item.ItemNotes = stored.ItemNotes;
  item.LicenseID = licenseID;
  item.OrderID = orderID;
  int64_t total = CheckedMul(price, item.Quantity);

  for (auto& addon : item.Addons) {
    if (addon.Quantity <= 0) Fail("addon quantity must be greater than zero");
    CheckAtMost("addon quantity", addon.Quantity, kMaxQuantity);
    // An add-on already on the line keeps its row ID and its stored price and name; only one that
    // is new to the line is priced from the catalogue and checked against the product.
    auto known = std::find_if(stored.Addons.begin(), stored.Addons.end(),
                              [&](const model::OrderItemAddon& s) { return s.AddonID == addon.AddonID; });
    if (known != stored.Addons.end()) {
      addon.ID = known->ID;
      addon.Price = known->Price;
      addon.AddonName = known->AddonName;
    } else {
      model::ProductAddon catalogAddon = products.GetAddonByID(addon.AddonID);
      if (catalogAddon.ProductID != item.ProductID) Fail("addon does not belong to this product");
      addon.ID.clear();  // a new add-on row, identified when it is stored
      addon.Price = catalogAddon.Price;
      addon.AddonName = catalogAddon.Name;
    }
    addon.OrderItemID = item.ID;
    addon.LicenseID = licenseID;
    addon.Total = CheckedMul(addon.Price, addon.Quantity);
    total = CheckedAdd(total, addon.Total);
  }
  item.Total = total;

  // With an unchanged total the stored tax is kept as it is, even if the tax setup has changed
  // since.
  if (item.Total == stored.Total) {
    item.TaxAmount = stored.TaxAmount;
    item.TaxLines = stored.TaxLines;
    return;
  }
  std::vector<resolvedTax> taxes;
  // A changed total is taxed at the rates recorded on the line, not at today's. Only a line stored
  // without tax lines has its taxes resolved anew.
  if (!stored.TaxLines.empty()) {
    for (const auto& t : stored.TaxLines) taxes.push_back({t.TaxID, t.TaxName, t.Rate, t.SortOrder});
  } else {
    model::Product product = products.GetWithVariants(item.ProductID);
    repository::TaxRepository taxRepo(db);
    taxes = resolveItemTaxes(db, taxRepo, order_pricing::DefaultTaxGroup(db), product.TaxGroupID);
  }
  auto tax = computeItemTax(item.ID, licenseID, item.Total, taxMethod, taxes);
  item.TaxAmount = tax.Amount;
  item.TaxLines = std::move(tax.Lines);
}

void prepareItems(const std::shared_ptr<db::Database>& db, int64_t licenseID, const std::string& orderID,
                  std::vector<model::OrderItem>& items, const std::string& taxMethod,
                  const std::vector<model::OrderItem>* storedItems) {
  PricingCatalog catalog(db, licenseID);
  repository::TaxRepository taxes(db);
  const std::string defaultGroup = order_pricing::DefaultTaxGroup(db);
  // The map points into storedItems, so that list must not change while the lines are priced.
  std::unordered_map<std::string, const model::OrderItem*> storedByID;
  if (storedItems)
    for (const auto& s : *storedItems) storedByID.emplace(s.ID, &s);
  // Read at the first new line that carries a manual price, then reused, so a cart without one
  // never reads the setting here.
  std::optional<bool> manualAllowed;
  // A cart names the same products and tax groups again and again (a best seller on several
  // lines): each is read once per pricing.
  std::unordered_map<std::string, model::Product> products;
  // The key is optional, so products without a tax group share one entry too.
  std::map<std::optional<std::string>, std::vector<resolvedTax>> taxesOfGroup;
  // The products of every line in one read, instead of one read for each. A product this read
  // did not bring (none by that id, or the read failed) is looked up again on its own line,
  // so that its refusal comes where it came before: after the refusals of the lines above it.
  {
    std::vector<std::string> wanted;
    wanted.reserve(items.size());
    for (const auto& item : items)
      if (!item.ProductID.empty()) wanted.push_back(item.ProductID);
    try {
      for (auto& product : catalog.GetManyWithVariants(wanted)) {
        // The key is copied before product is moved from, since its ID could not be relied on
        // afterwards.
        std::string id = product.ID;
        products.emplace(std::move(id), std::move(product));
      }
    } catch (const std::exception&) {
      products.clear();
    }
  }

  for (auto& item : items) {
    if (storedItems && !item.ID.empty()) {
      auto it = storedByID.find(item.ID);
      // The ID alone is not enough: a line whose product or size was changed is priced as a new
      // one, at catalogue prices and with a new ID.
      if (it != storedByID.end() && it->second->ProductID == item.ProductID &&
          order_pricing::VariantKey(it->second->VariantID) == order_pricing::VariantKey(item.VariantID)) {
        prepareSavedItem(db, catalog, licenseID, orderID, item, *it->second, taxMethod);
        continue;
      }
    }
    // A new line: an identifier that matched no stored line is not kept.
    if (storedItems) item.ID.clear();
    // Without stored items, an ID already on the line is kept; with them, it has just been cleared
    // and is made here.
    if (item.ID.empty()) item.ID = NewUUID();
    if (item.ProductID.empty()) Fail("product ID is required for all items");
    if (item.Quantity < 1) Fail("item quantity must be greater than zero");
    CheckAtMost("item quantity", item.Quantity, kMaxQuantity);
    CheckAtMost("item price", item.Price, kMaxUnitPrice);
    item.LicenseID = licenseID;
    item.OrderID = orderID;

    auto known = products.find(item.ProductID);
    if (known == products.end()) {
      try {
        known = products.emplace(item.ProductID, catalog.GetWithVariants(item.ProductID)).first;
      } catch (const std::exception& e) {
        throw Error(Wrap("failed to fetch product " + item.ProductID, e));
      }
    }
    // References into an unordered_map survive later insertions, so this one stays valid for the
    // rest of the line.
    const model::Product& product = known->second;
    int64_t catalogPrice = product.BasePrice;
    std::optional<int64_t> cost;
    std::optional<std::string> variantName;
    if (item.VariantID && !item.VariantID->empty()) {
      // A live size of the product is among the product's own; any other is looked up, so that
      // a size of another product, a deleted one or none at all is refused as before.
      const model::ProductVariant* own = nullptr;
      if (product.ProductVariants)
        for (const auto& v : *product.ProductVariants)
          if (v.ID == *item.VariantID) own = &v;
      model::ProductVariant variant;
      if (own) {
        variant = *own;
      } else {
        try {
          variant = catalog.GetVariantByID(*item.VariantID);
        } catch (const std::exception& e) {
          throw Error(Wrap("failed to fetch variant " + *item.VariantID, e));
        }
      }
      // Applies to both sources of the variant, the product's own list and the single lookup.
      if (variant.ProductID != product.ID || variant.LicenseID != licenseID)
        Fail("variant does not belong to this product");
      catalogPrice = variant.SellingPrice;
      cost = variant.CostPrice;
      variantName = variant.Name;
    } else if (product.ProductVariants) {
      // With no size chosen, the first default size sets price, cost and name. If none is marked
      // as default, the base price stands and the cost stays unknown.
      for (const auto& v : *product.ProductVariants) {
        if (!v.IsDefault) continue;
        catalogPrice = v.SellingPrice;
        cost = v.CostPrice;
        variantName = v.Name;
        break;
      }
    }

    // A price the request left out, or the catalogue price itself, is never a manual price;
    // an explicit 0 is one unless the catalogue price is 0 too.
    if ((!item.PriceProvided && item.Price == 0) || item.Price == catalogPrice) {
      item.Price = catalogPrice;
    } else {
      if (!manualAllowed) manualAllowed = allowManualPriceChange(db);
      if (!*manualAllowed) Fail(kManualPriceNotAllowedNew);
    }
    // Needed here as well as for manual prices, because the price may have come from the
    // catalogue.
    if (item.Price < 0) Fail("item price cannot be negative");
    item.SalePrice = item.Price;
    // A cost of zero or less is kept as unknown, not as a cost of 0.
    item.UnitCost = cost && *cost > 0 ? cost : std::nullopt;
    item.ProductName = product.Name;
    item.VariantName = variantName;

    int64_t addonsTotal = 0;
    for (auto& addon : item.Addons) {
      if (addon.ID.empty()) addon.ID = NewUUID();
      if (addon.Quantity < 1) Fail("addon quantity must be greater than zero");
      CheckAtMost("addon quantity", addon.Quantity, kMaxQuantity);
      model::ProductAddon catalogAddon;
      try {
        catalogAddon = catalog.GetAddonByID(addon.AddonID);
      } catch (const std::exception& e) {
        throw Error(Wrap("failed to fetch addon " + addon.AddonID, e));
      }
      if (catalogAddon.ProductID != product.ID) Fail("addon does not belong to this product");
      addon.OrderItemID = item.ID;
      addon.LicenseID = licenseID;
      // A price sent with an add-on is overwritten, so the manual price setting concerns only the
      // item's own price.
      addon.Price = catalogAddon.Price;
      addon.AddonName = catalogAddon.Name;
      addon.Total = CheckedMul(addon.Price, addon.Quantity);
      addonsTotal = CheckedAdd(addonsTotal, addon.Total);
    }
    // Add-on quantities count for the whole line and are not multiplied by the item quantity: 2
    // items at 500 with one add-on of 50 make 1050.
    item.Total = CheckedAdd(CheckedMul(item.Price, item.Quantity), addonsTotal);

    auto group = taxesOfGroup.find(product.TaxGroupID);
    if (group == taxesOfGroup.end())
      group = taxesOfGroup.emplace(product.TaxGroupID, resolveItemTaxes(db, taxes, defaultGroup, product.TaxGroupID))
                  .first;
    auto lineTax = computeItemTax(item.ID, licenseID, item.Total, taxMethod, group->second);
    item.TaxAmount = lineTax.Amount;
    item.TaxLines = std::move(lineTax.Lines);
  }
}

// ---- order totals --------------------------------------------------------------------------

void calculateOrderTotals(const std::shared_ptr<db::Database>& db, model::Order& order) {
  // An order imported from a companion device's signed bill keeps the device's figures: they
  // were checked to add up when it was accepted, and its item discounts are also summed in its
  // order discount, which a recomputation here would take twice.
  if (order.FinancialCommitID && !order.FinancialCommitID->empty()) return;
  if (order.DiscountAmount < 0 || order.DeliveryFee < 0) Fail("discount and delivery fee cannot be negative");
  CheckAtMost("discountAmount", order.DiscountAmount, kMaxAmount);
  // Must be settled before inclusive is read below: an order without one of the two known methods
  // gets one from PricingTaxMethod.
  if (order.TaxMethod != model::kTaxMethodInclusive && order.TaxMethod != model::kTaxMethodExclusive)
    order.TaxMethod = model::PricingTaxMethod(order);
  const bool inclusive = order.TaxMethod == model::kTaxMethodInclusive;

  int64_t subtotal = 0, tax = 0, itemDiscounts = 0;
  if (order.Items) {
    for (auto& item : *order.Items) {
      // Line totals are worked out again here, but TaxAmount is only summed, never recomputed. A
      // changed price, quantity or add-on must therefore go through prepareItems first.
      int64_t total = CheckedMul(item.Price, item.Quantity);
      for (const auto& addon : item.Addons) total = CheckedAdd(total, addon.Total);
      item.Total = total;
      subtotal = CheckedAdd(subtotal, total);
      tax = CheckedAdd(tax, item.TaxAmount);
      itemDiscounts = CheckedAdd(itemDiscounts, item.DiscountAmount);
    }
  }
  order.SubtotalAmount = subtotal;
  order.TaxAmount = tax;

  // Under inclusive pricing the line totals already hold the tax.
  const int64_t base = inclusive ? subtotal : CheckedAdd(subtotal, tax);
  // A percentage replaces whatever fixed discount the order carried: 10 percent of a base of 1050
  // sets it to 105. Under exclusive pricing the base includes the tax.
  if (order.DiscountPercent) {
    const double percent = *order.DiscountPercent;
    if (!std::isfinite(percent) || percent < 0 || percent > 100) Fail("discount percent must be between 0 and 100");
    // base x percent / 100, rounded once, halves away from zero.
    order.DiscountAmount = order_pricing::ToInt64(order_pricing::DivHalfAway(
        order_pricing::Int128(base) * order_pricing::ScaledPercent(percent, "discount percent is out of range"),
        order_pricing::kHundredPercent));
  }
  const int64_t due = CheckedSub(CheckedSub(base, order.DiscountAmount), itemDiscounts);

  // Three cases: unset keeps the rounding amount the order came with, false clears it, and true
  // computes it from the amount due.
  if (order.RoundingApplied) {
    order.RoundingAmount = 0;
    if (*order.RoundingApplied) {
      // The unit is fixed on first use and kept with the order for later recalculations.
      if (order.RoundingUnit < 1) order.RoundingUnit = cashRoundingUnit(db, order);
      order.RoundingAmount = -(due % order.RoundingUnit);  // towards zero to a whole unit
    }
  }
  // The delivery fee is added last, so neither the percentage nor the rounding touches it: 1234
  // due with a unit of 100 rounds by -34 to 1200, and a fee of 250 makes 1450.
  const int64_t grand = CheckedAdd(CheckedAdd(due, order.RoundingAmount), order.DeliveryFee);
  // Discounts larger than the base end at a total of 0 instead of a negative one.
  order.GrandTotal = std::max<int64_t>(grand, 0);
}

void checkExpectedGrandTotal(const model::Order& order, std::optional<int64_t> expected) {
  // Without an expected figure there is nothing to compare. GrandTotal must be freshly calculated
  // before this call, or the comparison is made against an old total.
  if (!expected || *expected == order.GrandTotal) return;
  Fail("order total changed from " + std::to_string(*expected) + " to " + std::to_string(order.GrandTotal) +
       "; refresh the quote before payment");
}

}  // namespace pos::service
