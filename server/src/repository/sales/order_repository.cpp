#include "repository/sales/order_repository.h"

#include <algorithm>
#include <set>
#include <unordered_map>

#include "model/customer.h"
#include "model/fields.h"
#include "model/payment.h"
#include "model/product.h"
#include "model/staff.h"
#include "model/table.h"
#include "repository/relation_loading.h"
#include "repository/saturating_sum.h"
#include "util/checked.h"
#include "util/ids.h"
#include "util/strings.h"

namespace pos::repository {

namespace order_repository {

void AppendIn(std::string& where, db::Params& params, const char* column, const std::vector<std::string>& values) {
  if (values.empty()) return;
  where += " AND ";
  where += column;
  where += " IN (" + Placeholders(values.size()) + ")";
  for (const auto& v : values) params.emplace_back(v);
}

// The filter's conditions, in a fixed order, appended to a WHERE clause.
void AppendOrderFilter(std::string& where, db::Params& params, const OrderFilter& f) {
  AppendIn(where, params, "status", f.Status);
  AppendIn(where, params, "payment_status", f.PaymentStatus);
  if (!f.NotPaymentStatus.empty()) {
    where += " AND payment_status <> ?";
    params.emplace_back(f.NotPaymentStatus);
  }
  AppendIn(where, params, "order_type", f.OrderType);
  AppendIn(where, params, "order_channel", f.Channel);
  if (!f.FromBusinessDate.empty()) {
    where += " AND business_date >= ?";
    params.emplace_back(f.FromBusinessDate);
  }
  if (!f.ToBusinessDate.empty()) {
    where += " AND business_date <= ?";
    params.emplace_back(f.ToBusinessDate);
  }
  if (f.StartDate) {
    where += " AND created_at >= ?";
    params.emplace_back(*f.StartDate);
  }
  if (f.EndDate) {
    where += " AND created_at <= ?";
    params.emplace_back(*f.EndDate);
  }
  if (!f.OpenedBy.empty()) {
    where += " AND opened_by_user_id = ?";
    params.emplace_back(f.OpenedBy);
  }
}

bool IndexExists(db::Database& db, const char* index) {
  return db.QueryInt("SELECT COUNT(*) FROM sqlite_master WHERE type = 'index' AND name = ?", {index}).value_or(0) > 0;
}

// Live orders of one account; the partial pagination index covers exactly these rows.
const char* const kLiveOrdersOfAccount = "license_id = ? AND deleted_at IS NULL";

// The same rows for a read that should find them through another condition's index: nearly
// every row of a shop's database is live and of its one account, yet the planner takes an
// index on either column for a narrow one.
const char* const kLiveOrdersOfAccountUnindexed = "+license_id = ? AND +deleted_at IS NULL";

// The conditions of a filter on dates (business dates and creation times), and the rest.
OrderFilter DatesOf(const OrderFilter& f) {
  OrderFilter dates;
  dates.FromBusinessDate = f.FromBusinessDate;
  dates.ToBusinessDate = f.ToBusinessDate;
  dates.StartDate = f.StartDate;
  dates.EndDate = f.EndDate;
  return dates;
}

OrderFilter WithoutDates(OrderFilter f) {
  f.FromBusinessDate.clear();
  f.ToBusinessDate.clear();
  f.StartDate.reset();
  f.EndDate.reset();
  return f;
}

bool SameDates(const OrderFilter& a, const OrderFilter& b) {
  return a.FromBusinessDate == b.FromBusinessDate && a.ToBusinessDate == b.ToBusinessDate &&
         a.StartDate == b.StartDate && a.EndDate == b.EndDate;
}

}  // namespace order_repository

Json ToJson(const OrderSummary& s) { return Json{{"count", s.Count}, {"balanceAmount", s.BalanceAmount}}; }

Json ToJson(const OrderPage& p) {
  Json items = Json::array();
  for (const auto& o : p.Items) items.push_back(model::ToJson(o));
  Json j{{"items", std::move(items)}, {"total", p.Total}, {"page", p.Page}, {"pageSize", p.PageSize}};
  if (!p.Counts.empty()) {
    Json counts = Json::object();
    for (const auto& [k, v] : p.Counts) counts[k] = v;
    j["counts"] = std::move(counts);
  }
  if (!p.Summaries.empty()) {
    Json sums = Json::object();
    for (const auto& [k, v] : p.Summaries) sums[k] = ToJson(v);
    j["summaries"] = std::move(sums);
  }
  return j;
}

Json ToJson(const CustomerOrderSummary& s) {
  return Json{{"id", s.ID},
              {"orderNumber", s.OrderNumber},
              {"createdAt", FormatRFC3339(s.CreatedAt)},
              {"status", s.Status},
              {"paymentStatus", s.PaymentStatus},
              {"grandTotal", s.GrandTotal}};
}

Json ToJson(const CustomerOrderPage& p) {
  Json items = Json::array();
  for (const auto& s : p.Items) items.push_back(ToJson(s));
  return Json{{"items", std::move(items)}, {"total", p.Total}, {"page", p.Page}, {"pageSize", p.PageSize}};
}

// ---- writes ------------------------------------------------------------------------

void OrderRepository::InsertItem(model::OrderItem& item) {
  db_->Exec(model::kOrderItemInsert, model::OrderItemParams(item, clock_.Now()));  // assigns the item's id
  for (auto& addon : item.Addons) {
    addon.OrderItemID = item.ID;
    db_->Exec(model::kOrderItemAddonInsert, model::OrderItemAddonParams(addon, clock_.Now()));
  }
  for (auto& tax : item.TaxLines) {
    tax.OrderItemID = item.ID;
    db_->Exec(model::kOrderItemTaxInsert, model::OrderItemTaxParams(tax, clock_.Now()));
  }
}

void OrderRepository::Create(model::Order& order) {
  // A completed order (an imported bill) gets its lines while its row still says open, and
  // completes after them: the file's triggers then count its product shares once, not once
  // for each line it gets (each count spreads the order's takings over all of its lines).
  const bool completeAfterLines =
      order.Status == model::kOrderStatusCompleted && order.Items && !order.Items->empty();
  db_->WithTx([&] {
    if (completeAfterLines) order.Status = model::kOrderStatusOpen;
    db::Params row = model::OrderParams(order, clock_.Now());
    if (completeAfterLines) order.Status = model::kOrderStatusCompleted;
    db_->Exec(model::kOrderInsert, row);
    if (order.Items) {
      for (auto& item : *order.Items) {
        item.OrderID = order.ID;
        InsertItem(item);
      }
    }
    if (completeAfterLines)
      db_->Exec("UPDATE orders SET status = ? WHERE id = ? AND license_id = ?", {order.Status, order.ID, static_cast<int64_t>(order.LicenseID)});
  });
}

void OrderRepository::AddItems(int64_t, const std::string& orderID, std::vector<model::OrderItem>& items) {
  db_->WithTx([&] {
    for (auto& item : items) {
      item.OrderID = orderID;
      InsertItem(item);
    }
  });
}

void OrderRepository::ReplaceItems(int64_t, const std::string& orderID, std::vector<model::OrderItem>& items) {
  db_->WithTx([&] {
    std::vector<std::string> ids;
    db_->Query("SELECT id FROM order_items WHERE order_id = ?", {orderID},
               [&](const db::Row& r) { ids.push_back(r.Text(0)); });
    ForEachChunk(ids, [&](const std::string& in, const db::Params& chunk) {
      db_->Exec("DELETE FROM order_item_addons WHERE order_item_id IN (" + in + ")", chunk);
      db_->Exec("DELETE FROM order_item_taxes WHERE order_item_id IN (" + in + ")", chunk);
    });
    db_->Exec("DELETE FROM order_items WHERE order_id = ?", {orderID});
    for (auto& item : items) {
      item.OrderID = orderID;
      InsertItem(item);
    }
  });
}

void OrderRepository::Update(int64_t licenseID, model::Order& order) {
  // Every column but the key and the account: a value that carries another account (or
  // none) must never move the row out of the account it was read in.
  static const std::string sql = [] {
    std::string set;
    for (const auto& col : Split(model::kOrderColumns, ',')) {
      std::string c = Trim(col);
      if (c == "id" || c == "license_id") continue;
      if (!set.empty()) set += ", ";
      set += c + " = ?";
    }
    return "UPDATE orders SET " + set + " WHERE id = ? AND license_id = ? AND deleted_at IS NULL";
  }();
  order.UpdatedAt = clock_.Now();
  db::Params all = model::OrderParams(order, clock_.Now());
  db::Params params;
  params.reserve(all.size() + 1);
  // kOrderColumns starts with id; license_id is the 32nd column.
  static const size_t licenseIndex = [] {
    auto cols = Split(model::kOrderColumns, ',');
    for (size_t i = 0; i < cols.size(); ++i)
      if (Trim(cols[i]) == "license_id") return i;
    return cols.size();
  }();
  for (size_t i = 1; i < all.size(); ++i)
    if (i != licenseIndex) params.push_back(all[i]);
  params.emplace_back(order.ID);
  params.emplace_back(licenseID);
  if (db_->Exec(sql, params) == 0) throw NotFoundError();
}

void OrderRepository::UpdateStatus(int64_t licenseID, const std::string& orderID, const std::string& status) {
  db_->Exec("UPDATE orders SET status = ? WHERE id = ? AND license_id = ? AND deleted_at IS NULL",
            {status, orderID, licenseID});
}

// ---- counters ------------------------------------------------------------------------

int64_t OrderRepository::NextNumber(int64_t licenseID, const std::string& key) {
  // A savepoint inside the caller's transaction (or a transaction of its own): a rolled-back
  // save rolls its number back too, so numbers have no gaps. The connection lock keeps every
  // other writer out between the read and the write.
  return db_->WithTx([&]() -> int64_t {
    std::optional<model::OrderCounter> counter;
    db_->QueryRow(std::string("SELECT ") + model::kOrderCounterColumns +
                      " FROM order_counters WHERE license_id = ? AND business_date = ?",
                  {licenseID, key}, [&](const db::Row& r) { counter = model::OrderCounterFromRow(r); });
    if (!counter) {
      model::OrderCounter fresh;
      fresh.ID = NewUUID();
      fresh.LicenseID = licenseID;
      fresh.BusinessDate = key;
      fresh.NextNumber = 2;
      db_->Exec(model::kOrderCounterInsert, model::OrderCounterParams(fresh, clock_.Now()));
      return 1;
    }
    const int64_t number = counter->NextNumber;
    db_->Exec("UPDATE order_counters SET next_number = ?, updated_at = ? WHERE id = ?",
              {CheckedAdd(number, 1, "order counter is exhausted"), clock_.Now(), counter->ID});
    return number;
  });
}

int64_t OrderRepository::GetNextOrderNumber(int64_t licenseID) { return NextNumber(licenseID, kGlobalCounterKey); }

int64_t OrderRepository::GetNextTokenNumber(int64_t licenseID, const std::string& businessDate) {
  return NextNumber(licenseID, businessDate);
}

// ---- reads ---------------------------------------------------------------------------------

std::vector<model::Order> OrderRepository::ListWhere(const std::string& where, const db::Params& params,
                                                     const std::string& tail) {
  std::vector<model::Order> out;
  db_->Query(std::string("SELECT ") + model::kOrderColumns + " FROM orders WHERE " + where + tail, params,
             [&](const db::Row& r) { out.push_back(model::OrderFromRow(r)); });
  LoadRelations(out);
  return out;
}

model::Order OrderRepository::GetByID(int64_t licenseID, const std::string& id) {
  auto list = ListWhere("id = ? AND license_id = ? AND deleted_at IS NULL", {id, licenseID}, "");
  if (list.empty()) throw NotFoundError();
  return std::move(list.front());
}

std::vector<model::Order> OrderRepository::ListActiveTableOrders(int64_t licenseID) {
  return ListWhere(std::string(order_repository::kLiveOrdersOfAccount) + " AND order_context = ? AND status IN (?, ?)",
                   {licenseID, model::kOrderContextTable, model::kOrderStatusOpen, model::kOrderStatusInProgress},
                   " ORDER BY updated_at DESC, id DESC");
}

std::vector<model::Order> OrderRepository::GetFilteredOrders(int64_t licenseID, const OrderFilter& filter) {
  std::string where = order_repository::kLiveOrdersOfAccount;
  db::Params params{licenseID};
  order_repository::AppendOrderFilter(where, params, filter);
  return ListWhere(where, params, " ORDER BY created_at DESC, id DESC");
}

void OrderRepository::Walk(const std::string& columns, int64_t licenseID, const OrderWalkStep& step,
                           OrderWalkCursor* last, const std::function<void(const db::Row&)>& read) {
  std::string where = order_repository::kLiveOrdersOfAccount;
  db::Params params{licenseID};
  // The walk's upper bound is the cursor or the filter's end, whichever lies first: given
  // both, the planner seeks to the end and passes over every order between it and the
  // cursor on each step.
  OrderFilter filter = step.Filter;
  const bool afterCursor = step.After && (!filter.EndDate || step.After->CreatedAt <= FormatDbTime(*filter.EndDate));
  if (afterCursor) filter.EndDate.reset();
  order_repository::AppendOrderFilter(where, params, filter);
  if (afterCursor) {
    where += " AND (created_at, id) < (?, ?)";
    params.emplace_back(step.After->CreatedAt);
    params.emplace_back(step.After->ID);
  }
  params.emplace_back(step.Limit);
  params.emplace_back(step.Offset);
  // The walk index holds the order and every column the filters name but the opener, so
  // rows a filter leaves out are passed over without reading them (as the order page does).
  const std::string rest =
      " WHERE " + where + " ORDER BY created_at DESC, id DESC LIMIT ? OFFSET ?";
  const std::string select = "SELECT " + columns + ", created_at, id FROM orders";
  const int cursorColumn = static_cast<int>(Split(columns, ',').size());
  const auto each = [&](const db::Row& r) {
    read(r);
    if (last) *last = {r.Text(cursorColumn), r.Text(cursorColumn + 1)};
  };
  try {
    db_->Query(select + " INDEXED BY " + kOrderPageWalkIndex + rest, params, each);
  } catch (const db::SqliteError&) {
    if (order_repository::IndexExists(*db_, kOrderPageWalkIndex)) throw;
    db_->Query(select + rest, params, each);
  }
}

std::vector<model::Order> OrderRepository::WalkOrders(int64_t licenseID, const OrderWalkStep& step,
                                                      OrderWalkCursor* last) {
  std::vector<model::Order> out;
  Walk(model::kOrderColumns, licenseID, step, last, [&](const db::Row& r) { out.push_back(model::OrderFromRow(r)); });
  LoadRelations(out);
  return out;
}

std::vector<OrderFigures> OrderRepository::WalkOrderFigures(int64_t licenseID, const OrderWalkStep& step,
                                                            OrderWalkCursor* last) {
  std::vector<OrderFigures> out;
  Walk("id, order_number, status, payment_status, grand_total, refunded_amount, net_total_amount, opened_by_user_id, "
       "created_at",
       licenseID, step, last, [&](const db::Row& r) {
         out.push_back(
             {r.Text(0), r.Int(1), r.Text(2), r.Text(3), r.Int(4), r.Int(5), r.Int(6), r.Text(7), r.TimeAt(8)});
       });
  return out;
}

std::optional<OrderWalkCursor> OrderRepository::WalkCursorOf(int64_t licenseID, const std::string& orderID) {
  std::optional<OrderWalkCursor> out;
  db_->QueryRow("SELECT created_at, id FROM orders WHERE id = ? AND +license_id = ?", {orderID, licenseID},
                [&](const db::Row& r) { out = OrderWalkCursor{r.Text(0), r.Text(1)}; });
  return out;
}

std::vector<int64_t> OrderRepository::CountEach(int64_t licenseID, const std::vector<const OrderFilter*>& filters) {
  std::vector<int64_t> counts(filters.size(), 0);
  std::vector<bool> counted(filters.size(), false);
  for (size_t first = 0; first < filters.size(); ++first) {
    if (counted[first]) continue;
    // Every filter with these dates is one COUNT(*) FILTER of the same pass over the span.
    const OrderFilter& dates = *filters[first];
    std::vector<size_t> group;
    std::string select;
    db::Params params;
    for (size_t i = first; i < filters.size(); ++i) {
      if (counted[i] || !order_repository::SameDates(*filters[i], dates)) continue;
      counted[i] = true;
      group.push_back(i);
      std::string condition = "1";
      order_repository::AppendOrderFilter(condition, params, order_repository::WithoutDates(*filters[i]));
      select += (select.empty() ? "" : ", ") + std::string("COUNT(*) FILTER (WHERE ") + condition + ")";
    }
    std::string where = order_repository::kLiveOrdersOfAccount;
    params.emplace_back(licenseID);  // the select list's parameters come first in the text
    order_repository::AppendOrderFilter(where, params, order_repository::DatesOf(dates));
    db_->QueryRow("SELECT " + select + " FROM orders WHERE " + where, params, [&](const db::Row& r) {
      for (size_t k = 0; k < group.size(); ++k) counts[group[k]] = r.Int(static_cast<int>(k));
    });
  }
  return counts;
}

OrderPage OrderRepository::ListOrdersPage(int64_t licenseID, const OrderPageQuery& q) {
  if (q.Page < 1 || q.Page > kMaxOrderPage || q.PageSize < 1 || q.PageSize > kMaxOrderPageSize)
    throw Error(kInvalidOrderPagination);
  OrderPage page;
  page.Page = q.Page;
  page.PageSize = q.PageSize;

  // The total and the counts share the page's dates: one pass over the span counts them all.
  std::vector<const OrderFilter*> counted{&q.Filter};
  for (const auto& [name, filter] : q.CountFilters) counted.push_back(&filter);
  const std::vector<int64_t> counts = CountEach(licenseID, counted);
  page.Total = counts[0];
  size_t next = 1;
  for (const auto& [name, filter] : q.CountFilters) page.Counts[name] = counts[next++];

  // The page walks the orders newest first through an index that also holds every column
  // the filters name, so rows the filter leaves out are skipped without reading them; an
  // index on a filter's own column would have to read and sort every row it matches. The
  // planner prefers such an index when a filter narrows by it, so the walk is named. SQLite
  // refuses a statement that names a missing index, though: where the index could not be
  // made (a start-up that failed to create it), the page is read as the planner sees fit.
  std::string where = order_repository::kLiveOrdersOfAccount;
  db::Params params{licenseID};
  order_repository::AppendOrderFilter(where, params, q.Filter);
  params.emplace_back(q.PageSize);
  params.emplace_back((q.Page - 1) * q.PageSize);  // at most 99,999,900: no overflow
  const std::string rest = " WHERE " + where + " ORDER BY created_at DESC, id DESC LIMIT ? OFFSET ?";
  const auto read = [&](const db::Row& r) { page.Items.push_back(model::OrderFromRow(r)); };
  try {
    db_->Query(std::string("SELECT ") + model::kOrderColumns + " FROM orders INDEXED BY " + kOrderPageWalkIndex + rest,
               params, read);
  } catch (const db::SqliteError&) {
    if (order_repository::IndexExists(*db_, kOrderPageWalkIndex)) throw;
    page.Items.clear();
    db_->Query(std::string("SELECT ") + model::kOrderColumns + " FROM orders" + rest, params, read);
  }
  LoadRelations(page.Items);

  for (const auto& [name, filter] : q.SummaryFilters) {
    // A summary is of orders in some status (such as those left open on earlier days): the
    // status index finds them, where the account's indexes would read the whole span.
    std::string w = filter.Status.empty() ? order_repository::kLiveOrdersOfAccount
                                          : order_repository::kLiveOrdersOfAccountUnindexed;
    db::Params p{licenseID};
    order_repository::AppendOrderFilter(w, p, filter);
    OrderSummary s;
    s.Count = db_->QueryInt("SELECT COUNT(*) FROM orders WHERE " + w, p).value_or(0);
    s.BalanceAmount = SaturatingSum(*db_, "SELECT COALESCE(SUM(balance_amount), 0) FROM orders WHERE " + w, p);
    page.Summaries[name] = s;
  }
  return page;
}

CustomerOrderPage OrderRepository::ListCustomerOrdersPage(int64_t licenseID, const std::string& customerID,
                                                          const CustomerOrderPageQuery& q) {
  // "+license_id": the customer's own index narrows far more than the account's.
  std::string where = "+license_id = ? AND deleted_at IS NULL AND customer_id = ?";
  db::Params params{licenseID, customerID};
  if (q.From) {
    where += " AND created_at >= ?";
    params.emplace_back(*q.From);
  }
  if (q.To) {
    where += " AND created_at < ?";
    params.emplace_back(*q.To);
  }
  CustomerOrderPage page;
  page.Page = q.Page;
  page.PageSize = q.PageSize;
  page.Total = db_->QueryInt("SELECT COUNT(*) FROM orders WHERE " + where, params).value_or(0);
  params.emplace_back(q.PageSize);
  params.emplace_back(CheckedMul(q.PageSize, q.Page - 1));
  db_->Query("SELECT id, order_number, created_at, status, payment_status, grand_total FROM orders WHERE " + where +
                 " ORDER BY created_at DESC, id DESC LIMIT ? OFFSET ?",
             params, [&](const db::Row& r) {
               CustomerOrderSummary s;
               s.ID = r.Text(0);
               s.OrderNumber = r.Int(1);
               s.CreatedAt = r.TimeAt(2);
               s.Status = r.Text(3);
               s.PaymentStatus = r.Text(4);
               s.GrandTotal = r.Int(5);
               page.Items.push_back(std::move(s));
             });
  return page;
}

std::vector<model::MostOrderedItem> OrderRepository::GetMostOrderedItems(int64_t licenseID, int64_t limit) {
  std::vector<model::MostOrderedItem> out;
  db_->Query(
      // A real-valued TOTAL: exact for any real shop's counts, and no overflow error over rows
      // stored before quantities were bounded (the cast holds a larger total at int64's limit).
      "SELECT product_id, product_name, CAST(TOTAL(quantity) AS INTEGER) AS total_quantity FROM order_items "
      "WHERE license_id = ? "
      "GROUP BY product_id, product_name ORDER BY total_quantity DESC, product_id, product_name LIMIT ?",
      {licenseID, limit}, [&](const db::Row& r) {
        model::MostOrderedItem m;
        m.ProductID = r.Text(0);
        m.ProductName = r.Text(1);
        m.Quantity = r.Int(2);
        out.push_back(std::move(m));
      });
  return out;
}

// ---- relations -----------------------------------------------------------------------------

// Loads, for a batch of orders, everything an order with relations carries. Each relation is
// one query per chunk of identifiers (never one per order); soft-deleted master records are
// left out, so their relation stays empty.
void OrderRepository::LoadRelations(std::vector<model::Order>& orders) {
  if (orders.empty()) return;
  auto& db = *db_;
  std::vector<std::string> orderIDs;
  std::unordered_map<std::string, model::Order*> byID;
  for (auto& o : orders) {
    orderIDs.push_back(o.ID);
    byID[o.ID] = &o;
    o.Items.emplace();
    o.Payments.emplace();
    o.Refunds.clear();
  }

  // Items in insertion order, then their tax lines and add-ons.
  std::vector<model::OrderItem> items;
  ForEachChunk(orderIDs, [&](const std::string& in, const db::Params& chunk) {
    db.Query(std::string("SELECT ") + model::kOrderItemColumns + " FROM order_items WHERE order_id IN (" + in +
                 ") ORDER BY rowid",
             chunk, [&](const db::Row& r) { items.push_back(model::OrderItemFromRow(r)); });
  });
  std::vector<std::string> itemIDs;
  std::set<std::string> productIDs, variantIDs;
  for (const auto& it : items) {
    itemIDs.push_back(it.ID);
    productIDs.insert(it.ProductID);
    if (it.VariantID && !it.VariantID->empty()) variantIDs.insert(*it.VariantID);
  }
  std::unordered_map<std::string, std::vector<model::OrderItemTax>> taxesByItem;
  std::unordered_map<std::string, std::vector<model::OrderItemAddon>> addonsByItem;
  std::set<std::string> addonIDs;
  ForEachChunk(itemIDs, [&](const std::string& in, const db::Params& chunk) {
    db.Query(std::string("SELECT ") + model::kOrderItemTaxColumns +
                 " FROM order_item_taxes WHERE order_item_id IN (" + in + ") ORDER BY sort_order, id",
             chunk, [&](const db::Row& r) {
               auto t = model::OrderItemTaxFromRow(r);
               taxesByItem[t.OrderItemID].push_back(std::move(t));
             });
    db.Query(std::string("SELECT ") + model::kOrderItemAddonColumns +
                 " FROM order_item_addons WHERE order_item_id IN (" + in + ") ORDER BY rowid",
             chunk, [&](const db::Row& r) {
               auto a = model::OrderItemAddonFromRow(r);
               addonIDs.insert(a.AddonID);
               addonsByItem[a.OrderItemID].push_back(std::move(a));
             });
  });
  auto products = LoadLiveByID<model::Product>(db, "products", model::kProductColumns, productIDs,
                                               model::ProductFromRow);
  auto variants = LoadLiveByID<model::ProductVariant>(db, "product_variants", model::kProductVariantColumns,
                                                      variantIDs, model::ProductVariantFromRow);
  auto productAddons = LoadLiveByID<model::ProductAddon>(db, "product_addons", model::kProductAddonColumns, addonIDs,
                                                         model::ProductAddonFromRow);
  for (auto& it : items) {
    if (auto p = products.find(it.ProductID); p != products.end()) it.Product = p->second;
    if (it.VariantID)
      if (auto v = variants.find(*it.VariantID); v != variants.end()) it.Variant = v->second;
    if (auto t = taxesByItem.find(it.ID); t != taxesByItem.end()) it.TaxLines = std::move(t->second);
    if (auto a = addonsByItem.find(it.ID); a != addonsByItem.end()) {
      it.Addons = std::move(a->second);
      for (auto& addon : it.Addons)
        if (auto pa = productAddons.find(addon.AddonID); pa != productAddons.end()) addon.Addon = pa->second;
    }
    if (auto o = byID.find(it.OrderID); o != byID.end()) o->second->Items->push_back(std::move(it));
  }

  // Payments in insertion order; refunds by creation time, each with its lines.
  ForEachChunk(orderIDs, [&](const std::string& in, const db::Params& chunk) {
    db.Query(std::string("SELECT ") + model::kPaymentColumns + " FROM payments WHERE order_id IN (" + in +
                 ") ORDER BY rowid",
             chunk, [&](const db::Row& r) {
               auto p = model::PaymentFromRow(r);
               if (auto o = byID.find(p.OrderID); o != byID.end()) o->second->Payments->push_back(std::move(p));
             });
  });
  std::vector<model::OrderRefund> refunds;
  ForEachChunk(orderIDs, [&](const std::string& in, const db::Params& chunk) {
    db.Query(std::string("SELECT ") + model::kOrderRefundColumns + " FROM order_refunds WHERE order_id IN (" + in +
                 ") ORDER BY created_at, rowid",
             chunk, [&](const db::Row& r) { refunds.push_back(model::OrderRefundFromRow(r)); });
  });
  LoadRefundLines(db, refunds);
  for (auto& rf : refunds)
    if (auto o = byID.find(rf.OrderID); o != byID.end()) o->second->Refunds.push_back(std::move(rf));

  // Customer, table and the three staff members.
  std::set<std::string> customerIDs, tableIDs, staffIDs;
  for (const auto& o : orders) {
    if (o.CustomerID && !o.CustomerID->empty()) customerIDs.insert(*o.CustomerID);
    if (o.TableID && !o.TableID->empty()) tableIDs.insert(*o.TableID);
    if (!o.OpenedByUserID.empty()) staffIDs.insert(o.OpenedByUserID);
    if (o.ClosedByUserID && !o.ClosedByUserID->empty()) staffIDs.insert(*o.ClosedByUserID);
    if (o.DeliveryPersonID && !o.DeliveryPersonID->empty()) staffIDs.insert(*o.DeliveryPersonID);
  }
  auto customers = LoadLiveByID<model::Customer>(db, "customers", model::kCustomerColumns, customerIDs,
                                                 model::CustomerFromRow);
  auto tables = LoadLiveByID<model::Table>(db, "tables", model::kTableColumns, tableIDs, model::TableFromRow);
  auto staff = LoadLiveByID<model::Staff>(db, "staffs", model::kStaffColumns, staffIDs, model::StaffFromRow);
  auto find = [](const auto& map, const std::optional<std::string>& id) {
    using Ptr = typename std::decay_t<decltype(map)>::mapped_type;
    if (!id) return Ptr{};
    auto it = map.find(*id);
    return it == map.end() ? Ptr{} : it->second;
  };
  for (auto& o : orders) {
    o.Customer = find(customers, o.CustomerID);
    o.Table = find(tables, o.TableID);
    o.OpenedByUser = find(staff, std::optional<std::string>(o.OpenedByUserID));
    o.ClosedByUser = find(staff, o.ClosedByUserID);
    o.DeliveryPerson = find(staff, o.DeliveryPersonID);
  }
}

}  // namespace pos::repository
