// The tables page against the real server: a manager lays out a new section
// with four tables through the page's forms, starts an order on one of them
// from its orders dialog, the till saves it, and the plan shows that table
// occupied and the other three free, also on a page opened afresh.
#include <gtest/gtest.h>

#include <QJsonArray>

#include "db/main_db.h"
#include "posapi/dining_store.h"
#include "posapi/pos_catalogue.h"
#include "posapi/pos_orders.h"
#include "services/auth_repository.h"
#include "services/billing_stores.h"
#include "services/order_submission_service.h"
#include "services/shift_service.h"
#include "tables/table_forms.h"
#include "tables/table_orders_controller.h"
#include "tables/tables_page_controller.h"
#include "test_support.h"

using namespace rv;
using namespace rv::test;

namespace tables_server {

template <class T>
T* openedDialog(AppServices& services, const char* component, const char* key) {
  UiService& ui = services.ui();
  if (!spinUntil([&] { return ui.dialogComponents().value(ui.dialogCount() - 1) == component; })) return nullptr;
  auto* model = ui.dialogModel();
  const QVariantMap properties = model->data(model->index(model->rowCount() - 1), DialogStackModel::PropertiesRole).toMap();
  return qobject_cast<T*>(qvariant_cast<QObject*>(properties.value(key)));
}

// Presses the form's save and waits for the server's answer; closes the dialog once saved.
bool saveForm(AppServices& services, TableFormBase* form) {
  bool finished = false;
  QObject::connect(form, &TableFormBase::finished, [&] { finished = true; });
  form->save();
  spinUntil([&] { return finished || !form->busy(); });
  if (finished) services.ui().closeTopDialog();
  else ADD_FAILURE() << form->errorMessage().toStdString();
  return finished;
}

const FloorNodeRow* nodeNamed(TablesPageController& page, const QString& number) {
  for (const auto& n : page.floor()->nodeRows())
    if (n.number == number) return &n;
  return nullptr;
}

TEST(TablesAgainstServer, ASectionOfFourTablesWithAnOrderSeatedFromThePlan) {
  TempAppData appData;
  ServerProcess shop(demoAccount());
  useServerPort(shop.port());
  std::unique_ptr<AppServices> services = AppServices::forProduction();
  const AuthSession session = await(services->auth().login("staff-owner", "1111"));
  MainDB::setCurrentUserId(session.staff.id);
  const ShiftModel shift = await(services->api<ShiftService>().openShift(10000, "float", session.staff.id));

  TablesPageController page;
  page.setServices(services.get());
  QList<TableOrder> handed;
  page.onTableOrder = [&](TableOrder o) { handed << o; };
  page.start();
  TableDB& tables = services->api<BillingStores>().tableDb();
  ASSERT_TRUE(spinUntil([&] { return tables.getAllSections().size() == 2; }));  // the demo shop's Indoor and Terrace
  ASSERT_TRUE(page.canManage());

  // The section, through its form.
  page.chooseMenu("section");
  auto* sectionForm = openedDialog<SectionFormController>(*services, "SectionFormDialog", "form");
  ASSERT_TRUE(sectionForm);
  sectionForm->setName("Patio");
  ASSERT_TRUE(saveForm(*services, sectionForm));
  std::optional<Section> patio;
  for (const Section& s : tables.getAllSections())
    if (s.name == "Patio") patio = s;
  ASSERT_TRUE(patio);
  EXPECT_EQ(patio->displayOrder, 3);  // after Indoor (1) and Terrace (2)
  EXPECT_EQ(page.selectedSectionId(), patio->id);

  // Four tables, each placed below the last.
  for (int i = 1; i <= 4; ++i) {
    page.chooseMenu("table");
    auto* form = openedDialog<TableFormController>(*services, "TableFormDialog", "form");
    ASSERT_TRUE(form) << i;
    form->setName(QString("Q%1").arg(i));
    if (i % 2 == 0) form->setRound(true);
    ASSERT_TRUE(saveForm(*services, form)) << i;
  }
  const QList<RestaurantTable> stored = tables.getTablesBySection(patio->id);
  ASSERT_EQ(stored.size(), 4);
  QList<double> ys;
  for (const RestaurantTable& t : stored) {
    EXPECT_EQ(t.posX, 48) << t.tableNumber.toStdString();
    ys << t.posY;
  }
  EXPECT_EQ(ys, QList<double>({48, 264, 528, 744}));  // 48 below the one before, on the grid (round ones are 212 high)
  ASSERT_EQ(page.floor()->nodeRows().size(), 4);
  for (const auto& n : page.floor()->nodeRows()) EXPECT_EQ(n.badge, "Free") << n.number.toStdString();

  // Q2's orders dialog: a new order, handed to billing as a local draft.
  const RestaurantTable q2 = stored[1];
  page.floor()->tap(q2.id);
  auto* orders = openedDialog<TableOrdersController>(*services, "TableOrdersDialog", "orders");
  ASSERT_TRUE(orders);
  orders->newOrder();
  services->ui().closeTopDialog();
  ASSERT_EQ(handed.size(), 1);
  EXPECT_EQ(nodeNamed(page, "Q2")->badge, "Occupied");

  // The till saves it: the server's order on Q2, the draft replaced by its summary.
  std::optional<POSProduct> croissant;
  for (const POSProduct& p : await(services->api<PosProducts>().getAllProducts()))
    if (p.name == "Butter Croissant" && !p.productVariants.isEmpty()) croissant = p;
  ASSERT_TRUE(croissant);
  const QJsonObject body{
      {"orderType", "in_shop"},
      {"orderChannel", "pos"},
      {"orderContext", "table"},
      {"tableId", q2.id},
      {"openedByUserId", session.staff.id},
      {"shiftId", shift.id},
      {"items", QJsonArray{QJsonObject{{"productId", *croissant->id},
                                       {"variantId", *croissant->productVariants.first().id},
                                       {"quantity", 2},
                                       {"price", croissant->productVariants.first().sellingPrice.value_or(0)}}}}};
  const OrderModel saved = await(services->api<BillingStores>().orders().createOrder(body));
  await(OrderSubmissionService(*services).syncActiveShadow(std::nullopt, QString(), saved, OrderType::dineIn,
                                                           handed.first().id, std::nullopt, q2));
  ASSERT_TRUE(spinUntil([&] { return nodeNamed(page, "Q2")->mainLine == "1 order · 1 item"; }));
  EXPECT_EQ(nodeNamed(page, "Q2")->badge, "Occupied");
  EXPECT_EQ(nodeNamed(page, "Q2")->amount, saved.grandTotal());
  for (const char* free : {"Q1", "Q3", "Q4"}) EXPECT_EQ(nodeNamed(page, free)->badge, "Free") << free;
  QStringList chips;
  for (const QVariant& c : page.floor()->summary()) chips << c.toMap().value("text").toString();
  EXPECT_EQ(chips, QStringList({"3 Free", "1 Occupied", "0 Reserved"}));

  // A page opened afresh on another terminal's lists reads the same from the server alone.
  std::unique_ptr<AppServices> second = AppServices::forProduction();
  await(second->auth().login("staff-owner", "1111"));
  TablesPageController fresh;
  fresh.setServices(second.get());
  fresh.start();
  ASSERT_TRUE(spinUntil([&] {
    fresh.selectSection(patio->id);
    const FloorNodeRow* n = nodeNamed(fresh, "Q2");
    return n && n->badge == "Occupied" && n->mainLine == "1 order · 1 item";
  }));

  // Its orders dialog lists the saved order; cancelling it frees the table on the server.
  fresh.floor()->tap(q2.id);
  orders = openedDialog<TableOrdersController>(*second, "TableOrdersDialog", "orders");
  ASSERT_TRUE(orders);
  ASSERT_EQ(orders->cards().size(), 1);
  EXPECT_EQ(orders->cards().first().id, saved.id);
  orders->askCancel(saved.id);
  await(orders->cancelTask(saved.id));
  EXPECT_TRUE(orders->cards().isEmpty());
  second->ui().closeTopDialog();
  EXPECT_TRUE(spinUntil([&] { return nodeNamed(fresh, "Q2")->badge == "Free"; }));
  const auto cancelled = await(services->api<BillingStores>().orders().getOrder(saved.id));
  ASSERT_TRUE(cancelled);
  EXPECT_EQ(cancelled->status, "cancelled");
}

}  // namespace tables_server
