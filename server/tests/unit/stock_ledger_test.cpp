// The stock ledger against a real database: orders, refunds and purchases booking
// only the difference, negative stock, inventory modes, the catalogue's own account
// checks, and the query plans of the catalogue's and the ledger's important reads.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdlib>
#include <functional>
#include <set>
#include <sstream>

#include "config/store.h"
#include "db/migrate.h"
#include "repository/catalog/purchase_repository.h"
#include "service/catalog/category_service.h"
#include "service/catalog/inventory_service.h"
#include "service/catalog/product_service.h"
#include "service/catalog/purchase_service.h"
#include "test_server.h"
#include "util/checked.h"

namespace pos::service {
namespace {

// The account that every helper below writes under unless told otherwise. SetUp stores the same
// number as license_id, so the services accept calls made for it.
constexpr int64_t kLedgerShop = 1001;

// Gives each test a fresh database file and a product service over it. The order and refund
// helpers insert rows with plain SQL, so nothing reaches the ledger until a test calls Sync; that
// lets a test change an order step by step and see what each synchronisation books.
class StockLedgerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Set before the database is opened and removed in TearDown, so the value does not carry over
    // into other tests of the same process.
    setenv("POS_LOCAL_SECRET_KEY", "stock-ledger-test", 1);
    db = db::Database::Open((dir.path() / "pos.db").string());
    db::CheckVersionAndMigrate(*db, SystemTime());
    config::Init(*db, SystemTime());
    // Without an account in the configuration the catalogue services refuse their calls with
    // "license ID is not configured", as EveryOperationNeedsAnActivatedShop shows.
    config::UpdateConfig(*db, "license_id", std::to_string(kLedgerShop));
    // The staff member that AddOrder and AddRefund name as the one who opened the order or made
    // the refund. The ledger writes the same id into a movement's created_by.
    db->Exec("INSERT INTO staffs (id, license_id, name, password, role, status) VALUES ('staff-1', ?, 'Ann', '', "
             "'cashier', 'active')",
             {kLedgerShop});
    products = std::make_shared<ProductService>(db, std::make_shared<repository::ProductRepository>(db),
                                                std::make_shared<repository::CategoryRepository>(db));
  }
  void TearDown() override { unsetenv("POS_LOCAL_SECRET_KEY"); }

  // An upsert, so a test can switch a setting back and forth. The ledger calls that follow see the
  // new value.
  void SetConfig(const std::string& key, const std::string& value) {
    db->Exec("INSERT INTO configs (key, value) VALUES (?, ?) ON CONFLICT(key) DO UPDATE SET value = excluded.value",
             {key, value});
  }

  // A product with one default size holding stock; returns the product.
  model::Product AddProduct(const std::string& mode, int64_t stock, int64_t licenseID = kLedgerShop) {
    // The counter keeps names distinct when a test makes several products.
    model::Product p;
    p.LicenseID = licenseID;
    p.Name = "Product " + std::to_string(++counter);
    p.InventoryMode = mode;
    model::ProductVariant v;
    v.LicenseID = licenseID;
    v.Name = "Default";
    v.IsDefault = true;
    v.Inventory = std::make_shared<model::Inventory>();
    v.Inventory->Stock = stock;
    // Product variants are optional, so emplace makes the empty list before the size is added. The
    // size is copied in, but the copy shares the Inventory object through its pointer.
    p.ProductVariants.emplace().push_back(v);
    // Create fills in the ids on p itself; the tests read p.ID and the size's ID straight from the
    // returned product.
    products->Create(p);
    return p;
  }
  // Needs a product whose variant list is set and not empty, as AddProduct returns it.
  static std::string SizeOf(const model::Product& p) { return p.ProductVariants->front().ID; }

  // A size without an inventory record gives -999, which cannot be mistaken for a real count of 0
  // or for the small negative counts these tests expect.
  int64_t Stock(const std::string& variantID) {
    return db->QueryInt("SELECT stock FROM inventories WHERE variant_id = ?", {variantID}).value_or(-999);
  }
  // Counts the whole ledger, whatever the product or type. Tests take the number beforehand and
  // compare, since setting up products may add movements of its own.
  int64_t Movements() { return db->QueryInt("SELECT COUNT(*) FROM inventory_movements").value_or(0); }

  void AddOrder(const std::string& id, const std::string& status) {
    db->Exec("INSERT INTO orders (id, order_number, order_type, order_channel, order_context, status, payment_status, "
             "subtotal_amount, grand_total, start_time, license_id, shift_id, opened_by_user_id) VALUES (?, ?, "
             "'in_shop', 'pos', 'counter', ?, 'unpaid', 0, 0, '2026-01-01 00:00:00.000000000+00:00', ?, 'shift-1', "
             "'staff-1')",
             {id, ++counter, status, kLedgerShop});
  }
  // With withSize false the line's variant_id is NULL, and the ledger has to work out the
  // product's default size itself.
  void AddLine(const std::string& order, const std::string& line, const model::Product& p, int64_t qty,
               bool withSize = true) {
    db->Exec("INSERT INTO order_items (id, order_id, product_id, variant_id, quantity, price, sale_price, total, "
             "product_name, license_id) VALUES (?, ?, ?, ?, ?, 0, 0, 0, 'x', ?)",
             {line, order, p.ID, withSize ? db::Value(SizeOf(p)) : db::Value(), qty, kLedgerShop});
  }
  // Adds one refund with a single line. The id comes from the counter and doubles as the
  // idempotency key, so several refunds of the same order line stay separate rows whose quantities
  // add up.
  void AddRefund(const std::string& order, const std::string& line, int64_t qty, const std::string& status) {
    std::string id = "refund-" + std::to_string(++counter);
    db->Exec("INSERT INTO order_refunds (id, order_id, license_id, shift_id, created_by_user_id, mode, status, reason, "
             "idempotency_key, total_amount) VALUES (?, ?, ?, 'shift-1', 'staff-1', 'item_return', ?, 'r', ?, 0)",
             {id, order, kLedgerShop, status, id});
    db->Exec("INSERT INTO order_refund_lines (id, refund_id, order_item_id, license_id, quantity, total_amount) "
             "VALUES (?, ?, ?, ?, ?, 0)",
             {id + "-line", id, line, kLedgerShop, qty});
  }
  // Changes the order row only; stock moves at the next Sync.
  void SetStatus(const std::string& order, const std::string& status) {
    db->Exec("UPDATE orders SET status = ? WHERE id = ?", {status, order});
  }
  // What the callers do: the synchronisation inside their own transaction.
  void Sync(const std::string& order) {
    // The transaction matters when the ledger refuses a sale: the error leaves WithTx and nothing
    // of the attempt stays behind, which OnlyTakingStockAwayCanBeRefused checks.
    db->WithTx([&] { syncOrderInventoryTx(*db, kLedgerShop, order, Now()); });
  }

  // Declared first and so destroyed last, after the service and the database handle that use the
  // file inside it.
  test::TempDir dir;
  std::shared_ptr<db::Database> db;
  std::shared_ptr<ProductService> products;
  // Shared by product names, order numbers and refund ids. It only rises, so no two rows of a test
  // clash.
  int counter = 0;
};

// The ledger works out what a line should have consumed by now and books the gap to what it has
// booked already. For the 3 teas sold from 10 that is 0 while open, 3 once completed, 2 after one
// is returned, and 0 after more returns or a void.
TEST_F(StockLedgerTest, OrderLinesFollowStatusAndCompletedRefunds) {
  auto tea = AddProduct("track", 10);
  auto cake = AddProduct("track", 10);
  const int64_t opening = Movements();
  AddOrder("o1", "open");
  AddLine("o1", "l1", tea, 3);
  AddLine("o1", "l2", cake, 2, /*withSize=*/false);  // the product's default size
  // An open order consumes nothing, so no movement may appear.
  Sync("o1");
  EXPECT_EQ(Movements(), opening);

  SetStatus("o1", "completed");
  Sync("o1");
  // The second run finds -3 and -2 already booked and adds nothing; the count below therefore
  // rises by two, not four.
  Sync("o1");
  EXPECT_EQ(Stock(SizeOf(tea)), 7);
  EXPECT_EQ(Stock(SizeOf(cake)), 8);
  EXPECT_EQ(Movements(), opening + 2);
  // Quantity -3 picks out the tea line, as the cake line booked -2. The reference joins order id
  // and line id, which is how a later run finds the bookings of that line.
  auto note = db->QueryText("SELECT note || '|' || type || '|' || created_by || '|' || reference FROM "
                            "inventory_movements WHERE quantity = -3");
  EXPECT_EQ(note, "order sale sync|SALE|staff-1|order-item:o1:l1");

  AddRefund("o1", "l1", 1, "pending");  // only completed refunds count
  Sync("o1");
  EXPECT_EQ(Stock(SizeOf(tea)), 7);
  AddRefund("o1", "l1", 1, "completed");
  Sync("o1");
  EXPECT_EQ(Stock(SizeOf(tea)), 8);
  // One tea came back, so the gap is +1 and is booked as a RETURN, with a different note from the
  // sale's.
  EXPECT_EQ(db->QueryText("SELECT note FROM inventory_movements WHERE type = 'RETURN'"), "order inventory sync");
  AddRefund("o1", "l1", 5, "completed");  // more returned than sold: consumes nothing, never less
  // Completed returns are now 1 + 5 = 6 against 3 sold. Consumption stops at 0 instead of -3, so
  // only +2 is booked: 8 becomes 10, where an unlimited return would give 13.
  Sync("o1");
  EXPECT_EQ(Stock(SizeOf(tea)), 10);

  SetStatus("o1", "voided");
  // The tea line already stands at zero, so the void only gives back the 2 cakes.
  Sync("o1");
  EXPECT_EQ(Stock(SizeOf(tea)), 10);
  EXPECT_EQ(Stock(SizeOf(cake)), 10);
  // All bookings of the order cancel out. The LIKE pattern keeps movements from other sources out
  // of the sum.
  EXPECT_EQ(db->QueryInt("SELECT SUM(quantity) FROM inventory_movements WHERE reference LIKE 'order-item:%'"), 0);
}

// A product set to "inherit" follows the shop's setting. The value is read without regard to case
// or surrounding blanks, and a missing or unknown word counts as off.
TEST_F(StockLedgerTest, InventoryModes) {
  struct Case {
    const char* stored;  // inventory_enabled_by_default; nullptr: no row
    bool tracks;
  } cases[] = {{nullptr, false}, {"1", true}, {" TRUE ", true}, {"yes", true}, {"no", false}, {"maybe", false}};
  for (const auto& c : cases) {
    // Clears the value of the previous case, so that the nullptr case really runs without a row.
    db->Exec("DELETE FROM configs WHERE key = 'inventory_enabled_by_default'");
    if (c.stored) SetConfig("inventory_enabled_by_default", c.stored);
    model::Product p;
    p.InventoryMode = "inherit";
    EXPECT_EQ(productTracksInventory(*db, p), c.tracks) << (c.stored ? c.stored : "(none)");
  }
  model::Product odd;
  // An empty mode falls back to the product's own TrackInventory flag. The shop's setting is still
  // "maybe" from the last case, which counts as off, so the true result can only come from the
  // flag.
  odd.InventoryMode = "";
  odd.TrackInventory = true;
  EXPECT_TRUE(productTracksInventory(*db, odd));
}

// What a completed sale of 2 books in each mode: a SALE of -2 where the product keeps
// stock, nothing where it does not.
TEST_F(StockLedgerTest, SalesBookOnlyWhereTheProductKeepsStock) {
  // "track" and "ignore" are paired with the opposite shop default to show that a product's own
  // mode wins; only "inherit" changes with the default.
  struct Case {
    const char* mode;
    const char* shopDefault;  // inventory_enabled_by_default
    bool books;
  } cases[] = {{"track", "false", true},
               {"inherit", "true", true},
               {"inherit", "false", false},
               {"ignore", "true", false}};
  for (const auto& c : cases) {
    SetConfig("inventory_enabled_by_default", c.shopDefault);
    auto p = AddProduct(c.mode, 5);
    // Each case has its own order, so the reference looked up below matches that case's movement
    // alone.
    const std::string order = "o-" + std::to_string(++counter);
    AddOrder(order, "completed");
    AddLine(order, order + "-l1", p, 2);
    Sync(order);
    const std::string what = std::string(c.mode) + " with default " + c.shopDefault;
    EXPECT_EQ(Stock(SizeOf(p)), c.books ? 3 : 5) << what;
    // The query gives no value when no row matches, so the two cases that book nothing are checked
    // against nullopt.
    EXPECT_EQ(db->QueryText("SELECT type || ' ' || quantity || ' ' || stock_after FROM inventory_movements "
                            "WHERE reference = ?",
                            {"order-item:" + order + ":" + order + "-l1"}),
              c.books ? std::optional<std::string>("SALE -2 3") : std::nullopt)
        << what;
  }

  // A line of a product that keeps no stock is never booked, not even given back
  // after the product changes its mode.
  auto ignored = AddProduct("ignore", 5);
  auto tracked = AddProduct("track", 5);
  AddOrder("o1", "completed");
  AddLine("o1", "l1", ignored, 2);
  AddLine("o1", "l2", tracked, 2);
  Sync("o1");
  EXPECT_EQ(Stock(SizeOf(ignored)), 5);
  EXPECT_EQ(Stock(SizeOf(tracked)), 3);
  // Written straight to the table after the sale was booked. The void that follows would return 2
  // and bring the stock to 5, but the product no longer keeps stock, so its count stays at 3.
  db->Exec("UPDATE products SET inventory_mode = 'ignore' WHERE id = ?", {tracked.ID});
  SetStatus("o1", "voided");
  Sync("o1");
  EXPECT_EQ(Stock(SizeOf(tracked)), 3);
}

// The check concerns the direction of a change, not just its result: a movement that lowers stock
// below zero needs allow_negative_inventory, while one that raises it passes even if the count
// stays negative.
TEST_F(StockLedgerTest, OnlyTakingStockAwayCanBeRefused) {
  auto tea = AddProduct("track", 3);
  AddOrder("o1", "completed");
  AddLine("o1", "l1", tea, 5);
  const int64_t before = Movements();
  try {
    Sync("o1");
    FAIL() << "expected a refusal";
  } catch (const Error& e) {
    EXPECT_EQ(std::string(e.what()), "insufficient stock for variant " + SizeOf(tea));
  }
  // Stock and ledger are both as before: the refused sale left neither a lowered count nor a
  // movement.
  EXPECT_EQ(Stock(SizeOf(tea)), 3);
  EXPECT_EQ(Movements(), before);

  SetConfig("allow_negative_inventory", "true");
  // The same order goes through once the flag is on: 3 - 5 = -2. The earlier refusal left nothing
  // that would change the amount.
  Sync("o1");
  EXPECT_EQ(Stock(SizeOf(tea)), -2);

  // With the flag off again, a return still goes through although the stock stays
  // below zero; a further sale does not.
  SetConfig("allow_negative_inventory", "false");
  AddRefund("o1", "l1", 1, "completed");
  Sync("o1");
  EXPECT_EQ(Stock(SizeOf(tea)), -1);
  AddOrder("o2", "completed");
  AddLine("o2", "l2", tea, 1);
  // One more sale would take -1 to -2, so it is refused.
  EXPECT_THROW(Sync("o2"), Error);
  EXPECT_EQ(Stock(SizeOf(tea)), -1);
  // A void gives the sold stock back, and a received purchase adds to it, both while
  // the count is below zero and the flag is off.
  auto other = AddProduct("track", 0);
  SetConfig("allow_negative_inventory", "true");
  AddOrder("o3", "completed");
  AddLine("o3", "l3", other, 4);
  Sync("o3");
  SetConfig("allow_negative_inventory", "false");
  // Bypasses the ledger, so the count is -6 while the order's own booking is -4. The void gives
  // back the booked 4 and ends at -2, still below zero.
  db->Exec("UPDATE inventories SET stock = -6 WHERE variant_id = ?", {SizeOf(other)});  // sold elsewhere meanwhile
  SetStatus("o3", "voided");
  EXPECT_NO_THROW(Sync("o3"));
  EXPECT_EQ(Stock(SizeOf(other)), -2);
  model::Purchase pur;
  // The purchase is never saved; the synchronisation works from this object, so the id is set by
  // hand.
  pur.ID = "pur-negative";
  pur.LicenseID = kLedgerShop;
  pur.Status = "received";
  // The item names no size, so the one unit goes to the product's default size and lifts it from
  // -2 to -1.
  pur.Items.emplace().push_back({.ProductID = other.ID, .ProductName = "Other", .Quantity = 1});
  EXPECT_NO_THROW(db->WithTx([&] { syncPurchaseInventoryTx(*db, pur, Now()); }));
  EXPECT_EQ(Stock(SizeOf(other)), -1);

  // Setting a count by hand follows the same rule: up is always fine, down below
  // zero only with the flag.
  auto set = [&](int64_t target) {
    db->WithTx([&] {
      setVariantStockAbsoluteTx(*db, kLedgerShop, SizeOf(tea), target, "r", "n", std::nullopt, "", "", Now());
    });
  };
  // Tea stands at -1 and the flag is off here. Going to 0 raises the count and passes; going on to
  // -4 lowers it below zero and is refused until the flag is set.
  EXPECT_NO_THROW(set(0));
  EXPECT_THROW(set(-4), Error);
  SetConfig("allow_negative_inventory", "true");
  EXPECT_NO_THROW(set(-4));
  EXPECT_EQ(Stock(SizeOf(tea)), -4);
}

TEST_F(StockLedgerTest, DefaultSizeAndAbsoluteSettings) {
  auto p = AddProduct("track", 0);
  // No size marked default: the earliest created one, deleted sizes included.
  db->Exec("UPDATE product_variants SET is_default = 0, deleted_at = created_at WHERE id = ?", {SizeOf(p)});
  model::ProductVariant later;
  later.ProductID = p.ID;
  later.Name = "Later";
  products->CreateVariant(kLedgerShop, later);
  DefaultVariantCache cache;
  // The first size wins although it is deleted and a live one exists, because it was created
  // earlier.
  EXPECT_EQ(resolveDefaultVariantID(*db, kLedgerShop, p.ID, cache), SizeOf(p));
  EXPECT_THROW(resolveDefaultVariantID(*db, kLedgerShop, "no-product", cache), NotFoundError);

  // Setting the number a size already has writes nothing but creates its record.
  const int64_t before = Movements();
  db->WithTx([&] {
    setVariantStockAbsoluteTx(*db, kLedgerShop, later.ID, 0, "ref", "default", std::nullopt, " ", " ", Now());
  });
  // Stock would return -999 if there were no record, so 0 proves that the call created one.
  EXPECT_EQ(Stock(later.ID), 0);
  EXPECT_EQ(Movements(), before);
  db->WithTx([&] {
    setVariantStockAbsoluteTx(*db, kLedgerShop, later.ID, 4, "ref", "default", std::nullopt, " ", " ", Now());
  });
  // The change from 0 to 4 is booked with stock_after 4. The blank reason is stored as NULL, which
  // COALESCE makes visible as "(none)".
  EXPECT_EQ(db->QueryText("SELECT note || '|' || COALESCE(reason, '(none)') || '|' || stock_after FROM "
                          "inventory_movements WHERE reference = 'ref'"),
            "default|(none)|4");
}

// Like orders, purchases book the gap between what they should have added and what is already in
// the ledger, but items of the same size are added together first.
TEST_F(StockLedgerTest, PurchasesBookTheirDifference) {
  auto beans = AddProduct("track", 0);
  model::Purchase pur;
  pur.ID = "PUR1";
  pur.LicenseID = kLedgerShop;
  pur.Status = "received";
  pur.CreatedBy = "staff-1";
  pur.Items.emplace();
  // Two items of the same product: 2 + 3 = 5 must arrive as a single PURCHASE movement, also after
  // the second synchronisation.
  for (double q : {2.0, 3.0}) {
    model::PurchaseItem item;
    item.ProductID = beans.ID;
    item.Quantity = q;
    pur.Items->push_back(item);
  }
  auto sync = [&] { db->WithTx([&] { syncPurchaseInventoryTx(*db, pur, Now()); }); };
  sync();
  sync();
  EXPECT_EQ(Stock(SizeOf(beans)), 5);
  EXPECT_EQ(db->QueryInt("SELECT COUNT(*) FROM inventory_movements WHERE type = 'PURCHASE'"), 1);
  pur.Status = "cancelled";
  // A cancelled purchase should have added nothing, so the gap is 0 - 5 = -5, booked as an
  // ADJUSTMENT and not as a negative PURCHASE.
  sync();
  EXPECT_EQ(Stock(SizeOf(beans)), 0);
  EXPECT_EQ(db->QueryText("SELECT note FROM inventory_movements WHERE type = 'ADJUSTMENT' AND quantity = -5"),
            "purchase reversal sync");

  // Another purchase whose id holds LIKE wildcards never sees PUR1's bookings.
  model::Purchase other = pur;
  other.ID = "PUR%";
  other.Status = "cancelled";
  // This cancelled purchase has no bookings of its own and so nothing to reverse; the number of
  // movements must not change.
  const int64_t before = Movements();
  db->WithTx([&] { syncPurchaseInventoryTx(*db, other, Now()); });
  EXPECT_EQ(Movements(), before);

  auto ignored = AddProduct("ignore", 0);
  pur.Status = "received";
  (*pur.Items)[0].ProductID = ignored.ID;
  // A received purchase for a product that keeps no stock is an error, whereas an order line of
  // such a product is passed over silently.
  EXPECT_THROW(sync(), Error);
}

// Calls the service as one account with ids that belong to another. Each call must fail as if the
// row did not exist, and the other account's product must come through unchanged.
TEST_F(StockLedgerTest, CatalogueStaysInsideItsAccount) {
  auto mine = AddProduct("track", 0);
  auto theirs = AddProduct("track", 0, 2002);
  model::ProductAddon theirAddon;
  theirAddon.LicenseID = 2002;
  theirAddon.ProductID = theirs.ID;
  theirAddon.Name = "Ice";
  repository::ProductRepository(db).CreateAddon(theirAddon);

  // Turns a call into its error message, or "(accepted)" if nothing was thrown, so that a call
  // wrongly let through shows up as a plain text mismatch.
  auto refusal = [](const std::function<void()>& fn) {
    try {
      fn();
    } catch (const Error& e) {
      return std::string(e.what());
    }
    return std::string("(accepted)");
  };
  model::ProductVariant size;
  size.ProductID = theirs.ID;
  size.Name = "Large";
  model::ProductVariant theirSize = theirs.ProductVariants->front();
  model::ProductAddon addon = theirAddon;
  addon.Price = 1;
  struct Case {
    const char* what;
    std::function<void()> call;
    std::string message;
  } cases[] = {
      {"add a size", [&] { products->CreateVariant(kLedgerShop, size); }, "parent product not found"},
      {"edit a size", [&] { products->UpdateVariant(kLedgerShop, theirSize); }, "variant not found"},
      {"delete a size", [&] { products->DeleteVariant(kLedgerShop, theirSize.ID); }, "variant not found"},
      {"read a size", [&] { products->GetVariantByID(kLedgerShop, theirSize.ID); }, "record not found"},
      {"edit an add-on", [&] { products->UpdateAddon(kLedgerShop, addon); }, "addon not found"},
      {"delete an add-on", [&] { products->DeleteAddon(kLedgerShop, addon.ID); }, "addon not found"},
      {"read an add-on", [&] { products->GetAddonByID(kLedgerShop, addon.ID); }, "record not found"},
      {"read the product", [&] { products->GetWithVariants(kLedgerShop, theirs.ID); }, "record not found"},
  };
  for (const auto& c : cases) EXPECT_EQ(refusal(c.call), c.message) << c.what;

  // Nothing of theirs changed: the deletes above reached no row.
  EXPECT_THROW(products->Delete(kLedgerShop, theirs.ID), NotFoundError);
  // Read as the owning account, to see the size and the add-on that the refused deletes were aimed
  // at.
  auto still = products->GetWithVariants(2002, theirs.ID);
  EXPECT_EQ(still.ProductVariants->size(), 1u);
  EXPECT_EQ(still.ProductAddons->size(), 1u);
  EXPECT_NO_THROW(products->GetWithVariants(kLedgerShop, mine.ID));
  // A mixed list is not refused as a whole: the caller's own product is deleted, the other is
  // skipped, and the result counts only the one.
  EXPECT_EQ(products->DeleteMany(kLedgerShop, {mine.ID, theirs.ID}), 1);
}

TEST_F(StockLedgerTest, EveryOperationNeedsAnActivatedShop) {
  // Made while the shop still has its account; the next line takes it away.
  auto p = AddProduct("track", 0);
  // A stored 0 counts as no account, so GetLicenseID returns nothing.
  config::UpdateConfig(*db, "license_id", "0");
  ASSERT_FALSE(config::GetLicenseID());
  CategoryService categories(std::make_shared<repository::CategoryRepository>(db));
  model::Category c;
  c.Name = "Drinks";
  for (const auto& call : std::vector<std::function<void()>>{
           [&] { products->GetAll(kLedgerShop); },
           [&] { products->GetWithVariants(kLedgerShop, p.ID); },
           [&] { products->Update(p); },
           [&] { products->DeleteMany(kLedgerShop, {p.ID}); },
           [&] { products->ImportFromExcel(kLedgerShop, "x"); },
           [&] { categories.GetAll(kLedgerShop); },
           [&] { categories.Create(c); },
       }) {
    // The same message is expected throughout, even for the import, whose "x" is no workbook: the
    // account is checked before the content matters. ADD_FAILURE records a call that got through
    // and lets the remaining ones run.
    try {
      call();
      ADD_FAILURE() << "accepted without an account";
    } catch (const Error& e) {
      EXPECT_STREQ(e.what(), "license ID is not configured");
    }
  }
}

// The plan of every statement fn runs.
struct CataloguePlan {
  // The statement with its ? placeholders, not the bound values, so markers such as "p.category_id
  // = ?" can be found in it.
  std::string sql;
  std::string steps;  // the plan's details, one per line
};

// SQLite calls this as a statement starts, with the statement in p and the set from CataloguePlans
// in ctx. The set keeps one copy of a text however often it runs.
int CataloguePlanTrace(unsigned, void* ctx, void* p, void*) {
  static_cast<std::set<std::string>*>(ctx)->insert(sqlite3_sql(static_cast<sqlite3_stmt*>(p)));
  return 0;
}

// Explains a statement without running it. Column 3 of each EXPLAIN QUERY PLAN row is the readable
// detail. If the text cannot be prepared, the expectation fails, st stays null and the result is
// empty; finalizing a null statement does nothing.
std::string CataloguePlanOf(db::Database& db, const std::string& sql) {
  std::string steps;
  sqlite3_stmt* st = nullptr;
  EXPECT_EQ(sqlite3_prepare_v2(db.raw(), ("EXPLAIN QUERY PLAN " + sql).c_str(), -1, &st, nullptr), SQLITE_OK) << sql;
  while (st && sqlite3_step(st) == SQLITE_ROW)
    steps += std::string(reinterpret_cast<const char*>(sqlite3_column_text(st, 3))) + "\n";
  sqlite3_finalize(st);
  return steps;
}

std::vector<CataloguePlan> CataloguePlans(db::Database& db, const std::function<void()>& fn) {
  std::set<std::string> statements;
  sqlite3_trace_v2(db.raw(), SQLITE_TRACE_STMT, &CataloguePlanTrace, &statements);
  fn();
  // Tracing ends before the plans are read, because the EXPLAIN statements run on the same
  // connection and would be collected too. It also keeps SQLite from holding a pointer to the
  // local set after the return.
  sqlite3_trace_v2(db.raw(), 0, nullptr, nullptr);
  std::vector<CataloguePlan> plans;
  for (const auto& sql : statements) plans.push_back({sql, CataloguePlanOf(db, sql)});
  return plans;
}

// No statement fn runs reads a whole table, and each statement holding a marker runs
// with a plan that names every wanted index and none of the unwanted steps. In a
// shop's database nearly every row belongs to the one account, so a step narrowed by
// the account alone would be a full scan in disguise: the wanted indexes say which
// narrower index each important read must take.
void ExpectCataloguePlans(db::Database& db, const char* what, const std::function<void()>& fn,
                          const std::vector<std::pair<std::string, std::vector<std::string>>>& wanted,
                          const std::vector<std::string>& unwanted = {}) {
  auto plans = CataloguePlans(db, fn);
  // SQLite starts a step with SCAN when it goes through a whole table or index and with SEARCH
  // when it narrows by a key. SCAN CONSTANT ROW reads no table and is let through.
  for (const auto& p : plans) {
    std::istringstream lines(p.steps);
    for (std::string step; std::getline(lines, step);)
      EXPECT_FALSE(step.rfind("SCAN ", 0) == 0 && step != "SCAN CONSTANT ROW") << what << ": " << step << "\n" << p.sql;
  }
  for (const auto& [marker, indexes] : wanted) {
    // Without this flag a marker that matches no statement, say after a query is reworded, would
    // pass with nothing checked.
    bool found = false;
    for (const auto& p : plans) {
      if (p.sql.find(marker) == std::string::npos) continue;
      found = true;
      // Plain text search over the whole plan, so an entry may be an index name or a piece of the
      // constraint such as "(license_id=? AND category_id=?)".
      for (const auto& ix : indexes)
        EXPECT_NE(p.steps.find(ix), std::string::npos) << what << " lacks " << ix << ":\n" << p.sql << "\n" << p.steps;
      for (const auto& u : unwanted)
        EXPECT_EQ(p.steps.find(u), std::string::npos) << what << " has " << u << ":\n" << p.sql << "\n" << p.steps;
    }
    EXPECT_TRUE(found) << what << ": no statement holds " << marker;
  }
}

// Sets up one linked row of each kind, then runs the reads through the real services and
// repositories, so the plans belong to the statements they actually send.
TEST_F(StockLedgerTest, ImportantReadsUseTheirIndexes) {
  model::Category drinks;
  drinks.LicenseID = kLedgerShop;
  drinks.Name = "Drinks";
  repository::CategoryRepository categories(db);
  categories.Create(drinks);
  auto tea = AddProduct("track", 10);
  // Only the row gets the category; the tea object in memory does not, which is why coded sets
  // CategoryID again below.
  db->Exec("UPDATE products SET category_id = ? WHERE id = ?", {drinks.ID, tea.ID});
  db->Exec("INSERT INTO suppliers (id, license_id, name) VALUES ('VEN', ?, 'Fresh Farms')", {kLedgerShop});
  repository::PurchaseRepository purchases(db);
  model::Purchase pur;
  pur.LicenseID = kLedgerShop;
  pur.PurchaseNo = "PO-1";
  pur.VendorID = "VEN";
  pur.VendorName = "Fresh Farms";
  pur.Status = "received";
  pur.Items.emplace().push_back({.ProductID = tea.ID, .ProductName = "Tea", .Quantity = 2});
  purchases.Create(pur);
  AddOrder("o1", "completed");
  AddLine("o1", "l1", tea, 1);

  // A size by a scanned barcode or SKU: the lookup the schema's unique indexes serve.
  for (const auto& [column, index] : {std::pair<std::string, std::string>{"barcode", "idx_license_barcode"},
                                      {"sku", "idx_license_sku"}}) {
    // Only explained, never run, so the literal 'x' need not match a size.
    const std::string sql = "SELECT id, product_id FROM product_variants WHERE license_id = 1001 AND " + column +
                            " = 'x' AND deleted_at IS NULL";
    EXPECT_NE(CataloguePlanOf(*db, sql).find("USING INDEX " + index), std::string::npos) << CataloguePlanOf(*db, sql);
  }

  // A product saved with a code finds the product already holding it, in a record or on a size,
  // through an index each.
  model::Product coded = tea;
  coded.CategoryID = drinks.ID;
  // The code is put both in the product's metadata and on its size, so that Update runs both
  // lookups.
  coded.Metadata = R"({"barcode":"629100"})";
  coded.ProductVariants->front().Barcode = "629100";
  ExpectCataloguePlans(*db, "codes a product takes", [&] { products->Update(coded); },
                       {{"json_valid(metadata)", {"idx_products_metadata_barcode"}},
                        {"v.barcode = ?", {"idx_license_barcode"}}});
  model::ProductVariant size = coded.ProductVariants->front();
  // An empty id makes this a new size. It needs a barcode of its own, since 629100 is now taken,
  // and it lets go of the inventory object it shares with the copied size.
  size.ID.clear();
  size.Name = "Large";
  size.IsDefault = false;
  size.Barcode = "629101";
  size.Inventory.reset();
  ExpectCataloguePlans(*db, "a size's code", [&] { products->CreateVariant(kLedgerShop, size); },
                       {{"json_valid(metadata)", {"idx_products_metadata_barcode"}},
                        {"v.barcode = ?", {"idx_license_barcode"}}});

  ExpectCataloguePlans(*db, "products of a category",
                       [&] { repository::ProductRepository(db).GetByCategory(kLedgerShop, drinks.ID); },
                       {{"p.category_id = ?", {"idx_license_category"}},
                        {"JOIN product_variants v", {"idx_variant_license_product", "idx_license_variant"}},
                        {"JOIN product_addons a", {"idx_addon_license_product"}},
                        {"GROUP BY category_id", {"(license_id=? AND category_id=?)"}}});
  ExpectCataloguePlans(*db, "categories with their counts", [&] { categories.GetAll(kLedgerShop); },
                       {{"GROUP BY category_id", {"(license_id=? AND category_id=?)"}}});
  ExpectCataloguePlans(*db, "stock movements of a product",
                       [&] { products->GetStockMovements(kLedgerShop, tea.ID, 100, 0); },
                       {{"FROM product_variants v",
                         {"idx_variant_license_product", "idx_license_variant", "(inventory_id=?"}}});
  // TEMP B-TREE in a plan means SQLite sorts the rows itself. Its absence shows that the index
  // already delivers the purchases in the order asked for.
  ExpectCataloguePlans(*db, "purchases of the account", [&] { purchases.GetAll(kLedgerShop); },
                       {{"FROM purchases WHERE license_id = ?", {"idx_purchases_license_id_created_at"}}},
                       {"TEMP B-TREE"});
  // Earlier bookings are found by a range on the reference, which an index can serve and in which
  // % has no special meaning.
  ExpectCataloguePlans(*db, "purchase booking", [&] { db->WithTx([&] { syncPurchaseInventoryTx(*db, pur, Now()); }); },
                       {{"reference >= ?", {"idx_inventory_movements_reference"}}});
  // The text in brackets requires the search to narrow by reference, not merely to mention the
  // index.
  ExpectCataloguePlans(*db, "order booking", [&] { Sync("o1"); },
                       {{"WHERE inventory_id = ? AND reference = ?", {"idx_inventory_movements_reference (reference=?)"}}});
}

// Halves round away from zero: 5 % of 3150 is 157.5 and gives 158, and -3150 gives -158. 50 % of 1
// is 0.5 and gives 1, while 49.9 % gives 0.
TEST(CatalogueHelpersTest, PercentBarcodePrefixAndMetadata) {
  struct Pct {
    int64_t amount;
    double rate;
    int64_t want;
  } pcts[] = {{3150, 5, 158}, {-3150, 5, -158}, {1000, 0, 0}, {999, 0.1, 1}, {1, 50, 1}, {1, 49.9, 0}, {3000, 10, 300}};
  for (const auto& c : pcts) EXPECT_EQ(PercentOf(c.amount, c.rate), c.want) << c.amount << " " << c.rate;
  // Twice the largest int64_t does not fit, and this must throw rather than wrap around.
  EXPECT_THROW(PercentOf(INT64_MAX, 200), OverflowError);

  // Keeps Latin letters and digits, in upper case and at most six: "Blue Bay Cafe" gives BLUEBA.
  // If none are left, as with blanks or an Arabic name, the prefix is SHOP.
  struct Prefix {
    const char* text;
    const char* want;
  } prefixes[] = {{"Blue Bay Cafe", "BLUEBA"}, {"", "SHOP"}, {"  ", "SHOP"}, {"مقهى", "SHOP"}, {"a-1 b2", "A1B2"}};
  for (const auto& c : prefixes) EXPECT_EQ(barcodePrefix(c.text), c.want) << c.text;

  // Text is trimmed and numbers are written out in full, so 1e20 becomes 21 digits without an
  // exponent. Other types, a missing key and invalid JSON give an empty code instead of an error.
  struct Meta {
    const char* json;
    const char* want;
  } metas[] = {{R"({"barcode":" 12 "})", "12"},
               {R"({"barcode":123})", "123"},
               {R"({"barcode":6291041500213})", "6291041500213"},
               {R"({"barcode":12.5})", "12.5"},
               {R"({"barcode":1e20})", "100000000000000000000"},
               {R"({"barcode":true})", ""},
               {R"({"code":"1"})", ""},
               {"not json", ""}};
  for (const auto& c : metas) EXPECT_EQ(metadataBarcode(c.json), c.want) << c.json;

  EXPECT_NO_THROW(validateBulkProductIDs(std::vector<std::string>(1, "a")));
  std::vector<std::string> many;
  // A list of 10000 distinct ids must still be accepted.
  for (int i = 0; i < 10000; ++i) many.push_back(std::to_string(i));
  EXPECT_NO_THROW(validateBulkProductIDs(many));
}

}  // namespace
}  // namespace pos::service
