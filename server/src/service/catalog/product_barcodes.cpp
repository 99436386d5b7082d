// Shop barcodes: every selected product without a barcode gets the next one of the
// form PREFIX-000042, unique across every barcode the database holds.
#include <charconv>
#include <cstdio>
#include <map>
#include <set>
#include <unordered_set>

#include "config/store.h"
#include "repository/relation_loading.h"
#include "service/catalog/product_refusals.h"
#include "service/catalog/product_service.h"
#include "util/strings.h"

namespace pos::service {

namespace product_barcodes {

// The numbers the shop's barcodes are made with: up to nine digits after the prefix.
constexpr int64_t kLastSequenceNumber = 999'999'999;

// Plain decimal text of a JSON number: whole numbers without a point, others in the
// shortest form that reads back, never with an exponent.
std::string NumberText(const Json& v) {
  if (v.is_number_integer()) return v.is_number_unsigned() ? std::to_string(v.get<uint64_t>()) : std::to_string(v.get<int64_t>());
  char buf[512];
  auto res = std::to_chars(buf, buf + sizeof buf, v.get<double>(), std::chars_format::fixed);
  if (res.ec != std::errc()) return {};
  return std::string(buf, res.ptr);
}

const model::ProductVariant* TargetVariant(const model::Product& p) {
  if (!p.ProductVariants || p.ProductVariants->empty()) return nullptr;
  for (const auto& v : *p.ProductVariants)
    if (v.IsDefault) return &v;
  return &p.ProductVariants->front();
}

// The name of a live product of the account, other than exceptProduct, whose own record
// holds code (through idx_products_metadata_barcode).
std::optional<std::string> RecordHolder(db::Database& db, int64_t licenseID, const std::string& code,
                                        const std::string& exceptProduct) {
  static const std::string sql = "SELECT name FROM products WHERE license_id = ? AND " +
                                 model::ProductMetadataBarcodeSQL() +
                                 " = ? AND deleted_at IS NULL AND id <> ? LIMIT 1";
  return db.QueryText(sql, {licenseID, code, exceptProduct});
}

// Which sizes a look for the size holding a code passes over.
enum class OtherThan {
  kProductsSizes,  // every size of the product named
  kSize,           // the one size named
};

// The name of the live product one of whose live sizes holds code, passing over the sizes
// `except` names (through idx_license_barcode).
std::optional<std::string> SizeHolder(db::Database& db, int64_t licenseID, const std::string& code, OtherThan which,
                                      const std::string& except) {
  static const std::string head =
      "SELECT p.name FROM product_variants v JOIN products p ON p.id = v.product_id WHERE v.license_id = ? AND "
      "v.barcode = ? AND v.deleted_at IS NULL AND p.deleted_at IS NULL AND ";
  static const std::string otherProducts = head + "v.product_id <> ? LIMIT 1";
  static const std::string otherSizes = head + "v.id <> ? LIMIT 1";
  return db.QueryText(which == OtherThan::kProductsSizes ? otherProducts : otherSizes, {licenseID, code, except});
}

[[noreturn]] void RefuseTaken(const std::string& code, const std::string& holder) {
  Refuse(ErrorKind::kConflict, product_refusals::BarcodeTaken(code, holder), product_refusals::kBarcodeTakenCode);
}

// Every code the product holds: its record's and its live sizes'.
std::set<std::string> HeldCodes(const model::Product& p) {
  std::set<std::string> codes;
  if (std::string own = metadataBarcode(p.Metadata); !own.empty()) codes.insert(std::move(own));
  if (p.ProductVariants)
    for (const auto& v : *p.ProductVariants)
      if (auto code = sizeBarcode(v.Barcode); code && !v.DeletedAt) codes.insert(std::move(*code));
  return codes;
}

}  // namespace product_barcodes

std::optional<std::string> sizeBarcode(const std::optional<std::string>& barcode) {
  if (!barcode) return std::nullopt;
  std::string code = Trim(*barcode);
  if (code.empty()) return std::nullopt;
  return code;
}

void ProductService::requireOwnBarcodes(const model::Product& p, const model::Product* stored) {
  using product_barcodes::OtherThan;
  const std::set<std::string> before = stored ? product_barcodes::HeldCodes(*stored) : std::set<std::string>{};
  // The product's sizes after the save, each code on one of them only: the sizes it carries,
  // and the stored ones it does not carry, which the save leaves as they are.
  std::map<std::string, const model::ProductVariant*> onSize;
  auto take = [&](const model::ProductVariant& v) {
    auto code = sizeBarcode(v.Barcode);
    if (!code || v.DeletedAt) return;
    auto [it, fresh] = onSize.emplace(*code, &v);
    if (!fresh && it->second != &v) product_barcodes::RefuseTaken(*code, p.Name);
  };
  std::set<std::string> carried;
  if (p.ProductVariants)
    for (const auto& v : *p.ProductVariants) {
      take(v);
      if (!v.ID.empty()) carried.insert(v.ID);
    }
  if (stored && stored->ProductVariants)
    for (const auto& v : *stored->ProductVariants)
      if (!carried.count(v.ID)) take(v);

  std::set<std::string> codes;
  for (const auto& [code, size] : onSize) codes.insert(code);
  if (std::string own = metadataBarcode(p.Metadata); !own.empty()) codes.insert(std::move(own));
  for (const auto& code : codes) {
    // A code the product held before stays its own, even where a file from before this rule
    // shares it with another product; a size's code is never another product's size's (the
    // sizes' unique index would refuse it with no name to give).
    const bool taken = !before.count(code);
    std::optional<std::string> holder;
    if (taken) holder = product_barcodes::RecordHolder(*db_, p.LicenseID, code, p.ID);
    if (!holder && (taken || onSize.count(code)))
      holder = product_barcodes::SizeHolder(*db_, p.LicenseID, code, OtherThan::kProductsSizes, p.ID);
    if (holder) product_barcodes::RefuseTaken(code, *holder);
  }
}

void ProductService::requireOwnSizeBarcode(const model::ProductVariant& v, const model::ProductVariant* stored) {
  const auto code = sizeBarcode(v.Barcode);
  if (!code || (stored && sizeBarcode(stored->Barcode) == code)) return;
  auto holder = product_barcodes::RecordHolder(*db_, v.LicenseID, *code, v.ProductID);
  if (!holder)
    holder = product_barcodes::SizeHolder(*db_, v.LicenseID, *code, product_barcodes::OtherThan::kSize, v.ID);
  if (holder) product_barcodes::RefuseTaken(*code, *holder);
}

std::string barcodePrefix(const std::string& text) {
  std::string out;
  for (char c : ToUpper(text)) {
    if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) out += c;
    if (out.size() == 6) break;
  }
  return out.empty() ? "SHOP" : out;
}

std::string metadataBarcode(const std::string& metadata) {
  Json j = Json::parse(metadata, nullptr, false);
  if (j.is_discarded() || !j.is_object()) return {};
  auto it = j.find("barcode");
  if (it == j.end()) return {};
  if (it->is_string()) return Trim(it->get<std::string>());
  if (it->is_number()) return product_barcodes::NumberText(*it);
  return {};
}

Json ToJson(const ProductBarcodeAssignment& a) {
  return Json{{"productId", a.ProductID}, {"barcode", a.Barcode}, {"generated", a.Generated}};
}

std::vector<ProductBarcodeAssignment> ProductService::GenerateMissingBarcodes(int64_t licenseID,
                                                                             const std::vector<std::string>& ids) {
  RequireActivatedShop();
  validateBulkProductIDs(ids);
  return db_->WithTx([&] {
    // 1. The prefix: the branch name, else the account name.
    std::string source = config::GetConfigValue(*db_, "branch_name").value;
    if (TrimView(source).empty()) source = config::GetConfigValue(*db_, "license_name").value;
    const std::string prefix = barcodePrefix(source) + "-";

    // 2-3. Every barcode in use, anywhere, and the highest number after the prefix.
    std::unordered_set<std::string> inUse;
    auto remember = [&](std::string value) {
      value = Trim(value);
      if (!value.empty()) inUse.insert(std::move(value));
    };
    db_->Query("SELECT barcode FROM product_variants WHERE barcode IS NOT NULL", {},
               [&](const db::Row& r) { remember(r.Text(0)); });
    db_->Query("SELECT metadata FROM products", {}, [&](const db::Row& r) { remember(metadataBarcode(r.Text(0))); });
    int64_t sequence = 0;
    for (const auto& value : inUse) {
      if (!StartsWith(value, prefix)) continue;
      // A number past the sequence's range was typed or imported, never generated: the
      // sequence goes on below it rather than end there.
      if (auto n = ParseInt64(std::string_view(value).substr(prefix.size()));
          n && *n > sequence && *n <= product_barcodes::kLastSequenceNumber)
        sequence = *n;
    }

    // 4. The selected products with their live sizes.
    std::unordered_map<std::string, model::Product> products;
    repository::ForEachChunk(ids, [&](const std::string& in, const db::Params& slice) {
      for (auto& p : products_->Find(licenseID, "p.id IN (" + in + ")", slice,
                                     {.category = false, .inventory = false, .addons = false}))
        products.emplace(p.ID, std::move(p));
    });
    if (products.size() < ids.size()) Fail("one or more products no longer exist");

    // 5. In request order: keep an existing barcode, else write the next free one.
    std::vector<ProductBarcodeAssignment> out;
    for (const auto& id : ids) {
      const model::Product& p = products.at(id);
      const model::ProductVariant* size = product_barcodes::TargetVariant(p);
      std::string barcode = metadataBarcode(p.Metadata);
      if (barcode.empty() && size && size->Barcode) barcode = Trim(*size->Barcode);
      if (!barcode.empty()) {
        out.push_back({id, barcode, false});
        continue;
      }
      std::string candidate;
      do {
        if (sequence >= product_barcodes::kLastSequenceNumber) Fail("barcode sequence is exhausted");
        ++sequence;
        char num[32];
        std::snprintf(num, sizeof num, "%06lld", static_cast<long long>(sequence));
        candidate = prefix + num;
      } while (inUse.count(candidate));

      if (size) {
        // Only where the size still has no barcode: a barcode set meanwhile is never
        // overwritten.
        if (db_->Exec("UPDATE product_variants SET barcode = ?, updated_at = ? WHERE id = ? AND license_id = ? AND "
                      "(barcode IS NULL OR trim(barcode, ' ' || char(9, 10, 13)) = '')",
                      {candidate, clock_.Now(), size->ID, licenseID}) != 1)
          Fail("a product barcode changed; reload products and try again");
      } else {
        model::ProductVariant v;
        v.LicenseID = p.LicenseID;
        v.ProductID = p.ID;
        v.Name = "Default";
        v.IsActive = true;
        v.IsDefault = true;
        v.SellingPrice = p.BasePrice;
        v.Barcode = candidate;
        products_->CreateVariant(v);
      }
      inUse.insert(candidate);
      out.push_back({id, candidate, true});
    }
    return out;
  });
}

}  // namespace pos::service
