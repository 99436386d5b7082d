// The product spreadsheet import: columns found by their header names, rows
// grouped into products with one or more sizes, each product created through the
// normal creation path in its own transaction.
#include <cstring>
#include <map>
#include <optional>

#include "config/store.h"
#include "service/catalog/catalog_names.h"
#include "service/catalog/product_service.h"
#include "service/limits.h"
#include "util/checked.h"
#include "util/errors.h"
#include "util/log.h"
#include "util/strings.h"
#include "util/xlsx.h"

namespace pos::service {

namespace product_import {

// The values index both kColumns and the vector that MapHeaders returns, so a new column needs its
// entry at the same position in kColumns. kColumnCount must stay last, since it sizes both.
enum Column {
  kName,
  kPrice,
  kVariant,
  kBarcode,
  kCostPrice,
  kCategory,
  kBrand,
  kStock,
  kMinStock,
  kWeight,
  kUnit,
  kImage,
  kTrackInventory,
  kBasePrice,
  kColumnCount
};

// Aliases are compared for exact equality with NormalizeHeader's output, so one written with a
// capital, a hyphen or a double space would never match.
struct ColumnDef {
  const char* name;
  std::vector<const char*> aliases;  // normalised header texts
};

const ColumnDef kColumns[kColumnCount] = {
    {"Name", {"name", "product name", "item name", "label", "product"}},
    {"Price", {"price", "selling price", "sale price", "rate", "mrp"}},
    {"Variant", {"variant", "variant name"}},
    {"Barcode", {"barcode", "bar code", "sku", "code", "upc", "ean"}},
    {"Cost Price", {"cost", "cost price", "purchase price", "buy price"}},
    {"Category", {"category", "category name", "department", "group"}},
    {"Brand", {"brand", "make", "manufacturer"}},
    {"Stock", {"stock", "quantity", "qty", "on hand", "opening stock"}},
    {"Min Stock", {"min stock", "minimum stock", "alert level", "reorder level", "min qty"}},
    {"Weight", {"weight", "mass", "net weight"}},
    {"Unit", {"unit", "uom", "measure", "unit name"}},
    {"Image", {"image", "image url", "photo", "image link"}},
    {"Track Inventory", {"track inventory", "inventory tracking", "track stock", "manage stock"}},
    {"Base Price", {"base price", "min price", "default price", "price floor"}},
};

using Row = std::vector<std::string>;

// An empty string stands for a column the sheet lacks (index -1) and for a row shorter than its
// header, so callers need not tell either from a blank cell.
std::string Cell(const Row& row, const std::vector<int>& columns, Column c) {
  int i = columns[c];
  if (i < 0 || static_cast<size_t>(i) >= row.size()) return {};
  return row[i];
}

std::string Trimmed(const Row& row, const std::vector<int>& columns, Column c) { return Trim(Cell(row, columns, c)); }
// A name cell (a product's or its category's) as names are stored: without blanks of any kind
// around it, so that rows whose names differ only by them make one product and one category.
std::string NameCell(const Row& row, const std::vector<int>& columns, Column c) {
  return std::string(TrimBlanksView(Cell(row, columns, c)));
}

// An exact decimal number: value = mantissa / 10^scale.
struct Decimal {
  // Carries the sign too: -12.5 is mantissa -125 with scale 1.
  __int128 mantissa = 0;
  int scale = 0;
};

// mantissa * factor / 10^scale rounded half away from zero; nullopt past int64.
std::optional<int64_t> ScaleRound(const Decimal& d, int64_t factor) {
  // The same limit serves both signs, so INT64_MIN itself is refused.
  const __int128 limit = static_cast<__int128>(INT64_MAX);
  __int128 n = d.mantissa * factor;  // |mantissa| < 10^30 and factor <= 100000: no overflow
  __int128 div = 1;
  // ParseFloat counts every fraction digit against its cap of 30, so div reaches 10^30 at most and
  // fits.
  for (int i = 0; i < d.scale; ++i) div *= 10;
  // Division truncates toward zero. For 12.345 and factor 100, n is 1234500 and div 1000, giving q
  // 1234 and r 500; twice r reaches div, so the result is 1235.
  __int128 q = n / div, r = n % div;
  if (r < 0) r = -r;
  // The direction comes from n, not q, because q may be 0: -0.5 with factor 1 gives q 0 and r 5 of
  // 10, and must become -1.
  if (r * 2 >= div) q += n < 0 ? -1 : 1;
  if (q > limit || q < -limit) return std::nullopt;
  return static_cast<int64_t>(q);
}

// A cell as an error quotes it: its first characters only, so that a row's error never
// carries a whole cell (a cell holds up to 32,767 characters, and fifty errors are answered).
constexpr size_t kQuotedCellLength = 80;
std::string QuotedCell(const std::string& text) {
  size_t characters = 0, cut = 0;
  for (; cut < text.size(); ++cut) {
    // UTF-8 continuation bytes are not counted, so the cut falls on the first byte of a character
    // and never splits one.
    if ((static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) continue;
    // Stops at the start of the 81st character. A text of exactly 80 runs to its end and is quoted
    // without the ellipsis.
    if (characters++ == kQuotedCellLength) break;
  }
  return cut < text.size() ? Quote(text.substr(0, cut) + "…") : Quote(text);
}

// ---- value formats ----

std::string NormalizeHeader(const std::string& text) {
  // Each run of characters other than ASCII letters and digits becomes one space, written only
  // once another letter or digit follows, so none is left at either end: "Cost-Price (AED)" gives
  // "cost price aed" and "Price*" gives "price".
  std::string out;
  bool pendingSpace = false;
  for (char c : ToLower(Trim(text))) {
    if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
      if (pendingSpace && !out.empty()) out += ' ';
      pendingSpace = false;
      out += c;
    } else {
      pendingSpace = true;
    }
  }
  return out;
}

// A number cell: thousands separators and currency marks removed, then an optional
// sign, digits and an optional fraction. Exponents and other forms are refused, so
// nothing but a plain finite decimal ever becomes a price or a count.
std::optional<Decimal> ParseFloat(const std::string& text) {
  std::string s = Trim(text);
  std::string cleaned;
  // Marks are dropped wherever they stand, not only in front. A comma is a grouping mark and not a
  // decimal point, so "1,250.50" becomes 1250.50 and "12,50" becomes 1250.
  for (size_t i = 0; i < s.size();) {
    bool skipped = false;
    for (const char* mark : {",", "AED", "aed", "$", "\u20ac", "\u00a3"}) {
      size_t n = std::strlen(mark);
      if (s.compare(i, n, mark) == 0) {
        i += n;
        skipped = true;
        break;
      }
    }
    if (!skipped) cleaned += s[i++];
  }
  // Trimmed again because removing a mark can uncover a blank: "AED 12" leaves " 12", whose space
  // the digit loop would refuse.
  s = Trim(cleaned);
  size_t i = 0;
  bool negative = false;
  // The sign is read after the marks are gone, so "-$5" and "$-5" both give -5.
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
  Decimal d;
  int digits = 0;
  bool point = false;
  for (; i < s.size(); ++i) {
    char c = s[i];
    // A second point skips this branch and fails the digit check below, so "1.2.3" is not a
    // number.
    if (c == '.' && !point) {
      point = true;
      continue;
    }
    if (c < '0' || c > '9') return std::nullopt;
    // Zeros before the point do not use up the digit cap. Zeros after it must be counted, as they
    // set the scale: "0.05" is mantissa 5 with scale 2.
    if (d.mantissa == 0 && c == '0' && !point) continue;  // leading zeros
    // This cap is what keeps ScaleRound's multiplication and its power of ten within 128 bits;
    // raising it means checking both again.
    if (++digits > 30) return std::nullopt;
    d.mantissa = d.mantissa * 10 + (c - '0');
    if (point) ++d.scale;
  }
  // At least one digit must have been seen (leading zeros count).
  if (s.empty() || s.find_first_of("0123456789") == std::string::npos) return std::nullopt;
  if (negative) d.mantissa = -d.mantissa;
  return d;
}

// A cell's number times factor, rounded half away from zero: nullopt when the cell
// is not a number; a result past 64 bits is refused as "<what> "<cell>" is too large".
std::optional<int64_t> Scaled(const std::string& text, int64_t factor, const char* what) {
  // Not a number and too large are kept apart: the first is returned for the caller to judge, the
  // second throws here.
  auto d = ParseFloat(text);
  if (!d) return std::nullopt;
  auto v = ScaleRound(*d, factor);
  if (!v) Fail(std::string(what) + " " + QuotedCell(Trim(text)) + " is too large");
  return v;
}

// A whole count: blank is 0; otherwise a whole number (2.0 is one, 2.5 is refused rather than
// stored rounded, as a purchase refuses it).
std::optional<int64_t> ParseInt(const std::string& text, const char* what) {
  if (TrimView(text).empty()) return 0;
  auto d = ParseFloat(text);
  if (!d) return std::nullopt;
  __int128 unit = 1;
  for (int i = 0; i < d->scale; ++i) unit *= 10;
  // 2.5 is mantissa 25 with unit 10 and leaves 5, so it is refused; 2.0 is 20 and leaves 0.
  if (d->mantissa % unit != 0) Fail(std::string(what) + " " + QuotedCell(Trim(text)) + " must be a whole number");
  return Scaled(text, 1, what);
}

// Any other text reads as false without an error, including words that are neither yes nor no.
bool ParseBool(const std::string& text) {
  std::string s = ToLower(Trim(text));
  return s == "1" || s == "y" || s == "on" || s == "yes" || s == "true";
}

// Gives the header position of each Column, or -1 where no header cell matches.
std::vector<int> MapHeaders(const Row& header) {
  std::vector<int> columns(kColumnCount, -1);
  std::vector<std::string> normalised;
  for (const auto& cell : header) normalised.push_back(NormalizeHeader(cell));
  for (int c = 0; c < kColumnCount; ++c) {
    // The leftmost matching cell wins: with both "SKU" and "Barcode" in the header, the one
    // further left is read and the other ignored.
    for (size_t i = 0; i < normalised.size() && columns[c] < 0; ++i)
      for (const char* alias : kColumns[c].aliases)
        if (normalised[i] == alias) {
          columns[c] = static_cast<int>(i);
          break;
        }
  }
  return columns;
}

// Groups of row positions (into rows), one per product, in order of first row.
std::vector<std::vector<size_t>> GroupRows(const std::vector<Row>& rows, const std::vector<int>& columns) {
  std::vector<std::vector<size_t>> groups;
  std::map<std::pair<std::string, std::string>, size_t> byKey;
  // Position 0 is the header. Groups keep positions in rows rather than copies, so errors can
  // still name the row after blank ones are skipped.
  for (size_t r = 1; r < rows.size(); ++r) {
    bool blank = true;
    for (const auto& cell : rows[r]) blank = blank && TrimView(cell).empty();
    if (blank) continue;
    // A row without a variant is a product of its own, even when another row has the same name and
    // category.
    const bool sized = columns[kVariant] >= 0 && !Trimmed(rows[r], columns, kVariant).empty();
    if (!sized) {
      groups.push_back({r});
      continue;
    }
    // Size rows need not be adjacent, but name and category must match exactly, letter case
    // included. A size row with its category left blank does not join the product that has one.
    auto key = std::make_pair(NameCell(rows[r], columns, kName), NameCell(rows[r], columns, kCategory));
    if (auto it = byKey.find(key); it != byKey.end()) {
      groups[it->second].push_back(r);
    } else {
      // The size before the push is the index the new group is about to get.
      byKey.emplace(key, groups.size());
      groups.push_back({r});
    }
  }
  return groups;
}

// Turns one row into a size, throwing without a row number, which importProductGroup adds.
// ProductID is not set here, and IsDefault is left to the caller, who knows the row's place in the
// group.
model::ProductVariant ParseVariant(int64_t licenseID, const Row& row, const std::vector<int>& columns,
                                   int64_t multiplier) {
  model::ProductVariant v;
  v.LicenseID = licenseID;
  const std::string priceText = Trimmed(row, columns, kPrice);
  auto price = Scaled(priceText, multiplier, "price");
  // Blank, non-numeric and negative prices are all refused; zero is accepted.
  if (!price || *price < 0) Fail("invalid price " + QuotedCell(priceText));
  v.SellingPrice = *price;
  v.Name = Trimmed(row, columns, kVariant);
  if (v.Name.empty()) v.Name = "Default";
  v.Unit = Trimmed(row, columns, kUnit);
  if (v.Unit.empty()) v.Unit = "pcs";
  // A blank or non-numeric cost leaves CostPrice at its default; only a number too large refuses
  // the row.
  if (auto cost = Scaled(Cell(row, columns, kCostPrice), multiplier, "cost price")) v.CostPrice = *cost;
  if (std::string barcode = Trimmed(row, columns, kBarcode); !barcode.empty()) v.Barcode = barcode;
  const std::string stockText = Cell(row, columns, kStock);
  const std::string minText = Cell(row, columns, kMinStock);
  // A stock record is made when either cell is filled, the blank one counting as 0. With both
  // blank the size gets none, which differs from a stock of 0.
  if (!TrimView(stockText).empty() || !TrimView(minText).empty()) {
    auto stock = ParseInt(stockText, "stock value");
    if (!stock) Fail("invalid stock value " + QuotedCell(Trim(stockText)));
    auto minStock = ParseInt(minText, "min stock value");
    if (!minStock) Fail("invalid min stock value " + QuotedCell(Trim(minText)));
    v.Inventory = std::make_shared<model::Inventory>();
    v.Inventory->LicenseID = licenseID;
    v.Inventory->Stock = *stock;
    v.Inventory->MinStockAlert = *minStock;
  }
  v.IsActive = true;
  return v;
}

// A product-level value held across the rows of one product.
struct Held {
  std::optional<std::string> text;
  // The first value stays and later ones must equal it exactly. Callers skip blank cells, so it is
  // enough to fill in one row of a product.
  void Hold(const std::string& value, int row, const char* column, const std::string& product) {
    if (text && *text != value)
      Fail("row " + std::to_string(row) + " has a conflicting " + column + " for " + QuotedCell(product));
    text = value;
  }
};

}  // namespace product_import

// Reads and checks the whole group before the transaction opens, so a bad cell fails the product
// before anything is written. The group must not be empty: name and category come from its first
// row.
void ProductService::importProductGroup(int64_t licenseID, const std::vector<product_import::Row>& rows,
                                        const std::vector<size_t>& group, const std::vector<int>& columns) {
  const product_import::Row& first = rows[group.front()];
  model::Product p;
  p.Name = CatalogName(product_import::Cell(first, columns, product_import::kName), "row missing product name");
  CheckPlainText("name", p.Name);
  const int64_t multiplier = config::GetCurrencyMultiplier();

  p.ProductVariants.emplace();
  std::vector<std::string> sizeNames;
  product_import::Held brand, weight, image, track, basePrice;
  for (size_t r : group) {
    // Position 0 is row 1, the header.
    const int rowNumber = static_cast<int>(r) + 1;
    const product_import::Row& row = rows[r];
    model::ProductVariant v;
    try {
      v = product_import::ParseVariant(licenseID, row, columns, multiplier);
    } catch (const std::exception& e) {
      Fail("row " + std::to_string(rowNumber) + ": " + e.what());
    }
    // Size names are compared in lower case, so "Large" and "large" clash within one product.
    const std::string lower = ToLower(v.Name);
    for (const auto& seen : sizeNames)
      if (seen == lower) Fail("row " + std::to_string(rowNumber) + " repeats variant " + product_import::QuotedCell(v.Name));
    sizeNames.push_back(lower);
    // Must run before the push: the list is empty only for the first row, which makes exactly one
    // size the default.
    v.IsDefault = p.ProductVariants->empty();
    p.ProductVariants->push_back(std::move(v));

    if (auto s = product_import::Trimmed(row, columns, product_import::kBrand); !s.empty())
      brand.Hold(s, rowNumber, "Brand", p.Name);
    if (auto s = product_import::Trimmed(row, columns, product_import::kWeight); !s.empty())
      weight.Hold(s, rowNumber, "Weight", p.Name);
    if (auto s = product_import::Trimmed(row, columns, product_import::kImage); !s.empty())
      image.Hold(s, rowNumber, "Image", p.Name);
    // Held as yes or no rather than as typed, so "Yes" in one row and "1" in another do not
    // conflict.
    if (auto s = product_import::Trimmed(row, columns, product_import::kTrackInventory); !s.empty())
      track.Hold(product_import::ParseBool(s) ? "yes" : "no", rowNumber, "Track Inventory", p.Name);
    if (auto s = product_import::Trimmed(row, columns, product_import::kBasePrice); !s.empty()) {
      std::optional<int64_t> money;
      try {
        money = product_import::Scaled(s, multiplier, "base price");
      } catch (const std::exception& e) {
        Fail("row " + std::to_string(rowNumber) + ": " + e.what());
      }
      // Compared after scaling, so "10" and "10.00" agree. A cell that is not a number is passed
      // over.
      if (money) basePrice.Hold(std::to_string(*money), rowNumber, "Base Price", p.Name);
    }
  }

  p.LicenseID = licenseID;
  p.IsActive = true;
  // The first size's price serves unless a Base Price cell replaces it below.
  p.BasePrice = p.ProductVariants->front().SellingPrice;
  Json metadata = Json::object();
  if (brand.text) metadata["brand"] = *brand.text;
  if (weight.text) metadata["weight"] = *weight.text;
  p.Metadata = metadata.dump();
  // Only an explicit yes turns tracking on; filled stock cells alone leave the mode at ignore.
  const bool tracks = track.text && *track.text == "yes";
  p.TrackInventory = tracks;
  p.InventoryMode = tracks ? model::kInventoryModeTrack : model::kInventoryModeIgnore;
  if (basePrice.text) p.BasePrice = std::stoll(*basePrice.text);
  if (image.text) p.ImageURL = *image.text;

  const std::string category = product_import::NameCell(first, columns, product_import::kCategory);
  const bool sized = columns[product_import::kVariant] >= 0 &&
                     !product_import::Trimmed(first, columns, product_import::kVariant).empty();
  // Category and product share one transaction, so a category created here is not left behind when
  // its product fails.
  db_->WithTx([&] {
    if (!category.empty()) {
      try {
        // Only NotFoundError leads to a new category; any other failure leaves the transaction and
        // fails the product. Later groups naming the same category find the one made here.
        p.CategoryID = categories_->GetByName(licenseID, category).ID;
      } catch (const NotFoundError&) {
        model::Category c;
        c.LicenseID = licenseID;
        c.Name = category;
        categories_->Create(c);
        p.CategoryID = c.ID;
      }
    } else if (sized && db_->QueryInt("SELECT 1 FROM products WHERE license_id = ? AND category_id IS NULL AND name = ? "
                                      "AND deleted_at IS NULL LIMIT 1",
                                      {licenseID, p.Name})) {
      // Reached only by sized rows without a category, when a product of that exact name that is
      // not deleted has none either. Sizes are not added to the existing product.
      Fail("uncategorized product " + product_import::QuotedCell(p.Name) + " already exists");
    }
    createProductTx(p);
  });
}

namespace product_import {
// The storage's own words stay in the log; the person reads the refusal, or plain words.
std::string productImportErrorMessage(const std::exception& e) {
  if (const auto* fault = dynamic_cast<const Fault*>(&e))
    return fault->Refusal() ? fault->Refusal() : "the product could not be stored";
  return e.what();
}
}  // namespace product_import

// Problems with the workbook as a whole throw, and nothing is imported. Once the groups are being
// imported, a failure counts against its own product only, and those stored before it stay.
ProductImportResult ProductService::ImportFromExcel(int64_t licenseID, const std::string& workbook) {
  RequireActivatedShop();
  xlsx::Workbook book = [&] {
    try {
      return xlsx::Workbook::Open(workbook);
    } catch (const xlsx::LimitError&) {
      // Caught ahead of the general handler, which would wrap its text as a failure to open.
      throw;  // its text already says which limit
    } catch (const std::exception& e) {
      throw Error(Wrap("failed to open excel", e));
    }
  }();
  auto sheets = book.SheetNames();
  if (sheets.empty()) Fail("excel file does not contain any sheets");
  std::vector<product_import::Row> rows;
  for (const auto& name : sheets) {
    xlsx::Rows candidate;
    try {
      candidate = book.ReadRows(name);
    } catch (const xlsx::LimitError&) {
      // Unlike an unreadable sheet, an exceeded limit ends the import instead of moving on to the
      // next sheet.
      throw;
    } catch (const std::exception&) {
      continue;  // an unreadable sheet is passed over
    }
    bool any = false;
    for (const auto& row : candidate)
      for (const auto& cell : row) any = any || !TrimView(cell).empty();
    // The first sheet with any text is used and later ones are not read, even if this one turns
    // out to lack the needed columns.
    if (any) {
      rows = std::move(candidate);
      break;
    }
  }
  // Also covers a workbook whose sheets are all blank or unreadable, since rows then stays empty.
  if (rows.size() < 2) Fail("excel file is empty or missing data rows");

  // The header must be the sheet's first row; a title line above it would be taken for the header.
  const std::vector<int> columns = product_import::MapHeaders(rows.front());
  if (columns[product_import::kName] < 0) Fail("mandatory 'Name' column missing");
  if (columns[product_import::kPrice] < 0) Fail("mandatory 'Price' column missing");

  ProductImportResult result;
  for (const auto& group : product_import::GroupRows(rows, columns)) {
    try {
      importProductGroup(licenseID, rows, group, columns);
      ++result.Imported;
    } catch (const std::exception& e) {
      logx::Printf("[IMPORT ERROR] Product starting at row %d: %s", static_cast<int>(group.front()) + 1,
                   EscapeControl(e.what()).c_str());
      // Failed counts rows while Imported counts products: a product of three sizes adds 3 here
      // when it fails and 1 there when it is stored.
      result.Failed += static_cast<int64_t>(group.size());
      // Past the limit, further failures are still logged and counted but not listed.
      if (result.Errors.size() < kMaxProductImportErrors)
        result.Errors.push_back({static_cast<int64_t>(group.front()) + 1, product_import::productImportErrorMessage(e)});
    }
  }
  return result;
}

}  // namespace pos::service
