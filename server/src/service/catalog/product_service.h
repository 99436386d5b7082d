#pragma once
// The product catalogue: products with their sizes (variants) and add-ons, the
// stock numbers typed into the product editor, bulk operations, barcodes, stock
// history and the spreadsheet import. Every write runs in one transaction; stock
// changes go through the stock ledger (inventory_service.h).
//
// Every operation works in the account its caller gives (a product carries its own),
// and refuses with "license ID is not configured" while the shop has no account.
// Reads and writes by identifier treat a record of another account as missing, so a
// shop never reaches another's catalogue.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "db/read_connections.h"
#include "db/sqlite.h"
#include "model/product.h"
#include "repository/catalog/category_repository.h"
#include "repository/catalog/product_repository.h"
#include "util/clock.h"
#include "util/json.h"

namespace pos::service {

// The context of a stock number typed into the product editor.
struct StockAdjustment {
  std::optional<std::string> StaffID;  // the acting staff member, recorded as the author
  std::string Reason;                  // empty or one of IsStockAdjustmentReason
  std::string Note;
};

// One product of a barcode request and its barcode after the call.
struct ProductBarcodeAssignment {
  std::string ProductID;
  std::string Barcode;
  bool Generated = false;  // made by this call
};
Json ToJson(const ProductBarcodeAssignment& a);

// One stock movement as the product's stock history shows it.
struct StockMovementView {
  std::string ID;
  std::string Type;
  int64_t Quantity = 0;
  int64_t StockAfter = 0;
  std::optional<std::string> Reason, Note, Reference, CreatedBy, StaffName, VariantName;
  Time CreatedAt{};
};
Json ToJson(const StockMovementView& m);

// Counts of a spreadsheet import.
// One product of a workbook that was not imported: the sheet row it starts at
// (counted from 1, the header being row 1) and why, in words fit for the person.
struct ProductImportRowError {
  int64_t Row = 0;
  std::string Message;
};

// At most this many row errors are answered; the count of failed rows is always whole.
inline constexpr size_t kMaxProductImportErrors = 50;

struct ProductImportResult {
  int64_t Imported = 0;  // products created
  int64_t Failed = 0;    // rows of the products that failed
  std::vector<ProductImportRowError> Errors;  // the first kMaxProductImportErrors failures, in sheet order
};

class ProductService {
 public:
  ProductService(std::shared_ptr<db::Database> db, std::shared_ptr<repository::ProductRepository> products,
                 std::shared_ptr<repository::CategoryRepository> categories, const TimeSource& clock = SystemTime())
      : db_(std::move(db)), products_(std::move(products)), categories_(std::move(categories)), clock_(clock) {}

  // Creates the product with its sizes, stock records and add-ons; a stock record's
  // Stock is the size's opening stock, booked as an ADJUSTMENT "opening stock".
  void Create(model::Product& p);
  void CreateAddon(int64_t licenseID, model::ProductAddon& a);
  void CreateVariant(int64_t licenseID, model::ProductVariant& v);
  void Delete(int64_t licenseID, const std::string& id);
  void DeleteAddon(int64_t licenseID, const std::string& id);
  // Soft-deletes the account's live products among ids; returns how many.
  int64_t DeleteMany(int64_t licenseID, const std::vector<std::string>& ids);
  void DeleteVariant(int64_t licenseID, const std::string& id);
  // Gives every selected product without a barcode the next shop barcode.
  std::vector<ProductBarcodeAssignment> GenerateMissingBarcodes(int64_t licenseID, const std::vector<std::string>& ids);
  model::ProductAddon GetAddonByID(int64_t licenseID, const std::string& id);
  std::vector<model::Product> GetAll(int64_t licenseID);
  // GetAll a page at a time on a read connection (a catalogue of thousands is answered as it
  // is read): the page after rowid `after`, 0 for the first.
  repository::ProductRepository::Page GetAllPage(int64_t licenseID, int64_t after, size_t count);
  // A page of the products by name on a read connection (see ProductRepository::GetPageByName).
  repository::ProductRepository::NamePage GetPageByName(int64_t licenseID, const std::optional<std::string>& categoryID,
                                                        int64_t offset, int64_t count);
  std::vector<model::Product> GetByCategory(int64_t licenseID, const std::string& categoryID);
  model::Product GetByID(int64_t licenseID, const std::string& id);
  std::vector<StockMovementView> GetStockMovements(int64_t licenseID, const std::string& productID, int64_t limit,
                                                   int64_t offset);
  model::ProductVariant GetVariantByID(int64_t licenseID, const std::string& id);
  model::Product GetWithVariants(int64_t licenseID, const std::string& id);
  // Reads an .xlsx workbook and creates one product per group of rows, each in its
  // own transaction; a failing product is logged and counted, the rest go on.
  ProductImportResult ImportFromExcel(int64_t licenseID, const std::string& workbook);
  std::vector<model::Product> Search(int64_t licenseID, const std::string& text,
                                     const std::optional<std::string>& categoryID);
  // Sets mode and the matching track flag on the account's live products among ids.
  int64_t SetInventoryMode(int64_t licenseID, const std::vector<std::string>& ids, const std::string& mode);
  void Update(model::Product& p);
  void UpdateAddon(int64_t licenseID, model::ProductAddon& a);
  void UpdateVariant(int64_t licenseID, model::ProductVariant& v);
  // Saves the whole product as edited (sizes, stock records, add-ons) and books each
  // stock number that changed as an ADJUSTMENT under "product-edit:<id>". A changed
  // number needs a reason: without one the save fails with "stock changes need a
  // reason" and nothing is written.
  void UpdateWithStockAdjustment(model::Product& p, const StockAdjustment& adjustment);
  // Read-only connections for the stock history (a best seller's grows with every sale).
  void SetReadConnections(std::shared_ptr<db::ReadConnections> reads) { reads_ = std::move(reads); }

 private:
  // The catalogue works in the caller's account, and only while the shop has one.
  static void RequireActivatedShop();
  // The body of Create, on the caller's transaction.
  void createProductTx(model::Product& p);
  // The product a new size or add-on is added to must exist in the account.
  void RequireOwnParent(int64_t licenseID, const std::string& productID);
  // One code names one product. A product being saved may not take a code that another live
  // product of its account holds, in that product's record or on one of its live sizes, nor
  // give one code to two of its own sizes; stored is the product as it was before an edit, and
  // a code it already held stays its own (a file from before this rule may share it).
  // Refused with product_refusals::BarcodeTaken naming the holder, on the caller's transaction.
  void requireOwnBarcodes(const model::Product& p, const model::Product* stored);
  // The same for one size being added or changed (stored: the size as it was): its code may be
  // its own product's record's, never another product's nor another size's.
  void requireOwnSizeBarcode(const model::ProductVariant& v, const model::ProductVariant* stored);
  void importProductGroup(int64_t licenseID, const std::vector<std::vector<std::string>>& rows,
                          const std::vector<size_t>& group, const std::vector<int>& columns);

  std::shared_ptr<db::Database> db_;
  std::shared_ptr<repository::ProductRepository> products_;
  std::shared_ptr<repository::CategoryRepository> categories_;
  const TimeSource& clock_;  // stamps of bulk changes, barcodes and stock bookings
  std::shared_ptr<db::ReadConnections> reads_;
};

// ---- checks and helpers shared by the catalogue ----

void validateVariantPricing(const model::ProductVariant& v);
void validateAddonPricing(const model::ProductAddon& a);
// 1 to 10000 identifiers, none blank, none repeated.
void validateBulkProductIDs(const std::vector<std::string>& ids);
// Up to six ASCII letters and digits of the text, upper-cased; "SHOP" when none.
std::string barcodePrefix(const std::string& text);
// The "barcode" of a product's metadata JSON: a text trimmed, a number in plain
// decimal notation; empty otherwise.
std::string metadataBarcode(const std::string& metadata);
// A size's code as it is compared and stored: trimmed, nothing when blank.
std::optional<std::string> sizeBarcode(const std::optional<std::string>& barcode);
// For every incoming size carrying a stock record: remembers its requested stock by
// size id and puts the stored stock (0 for a new size) back into the record.
std::unordered_map<std::string, int64_t> normalizeVariantStocks(const model::Product& stored,
                                                                model::Product& incoming);

}  // namespace pos::service
