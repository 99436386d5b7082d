/*
 * Publishes the C++ objects and types the views use as the QML module Ravelto.Core, version 1.0,
 * and gives an engine the path to the views compiled into the program. registerQmlTypes adds the
 * Session and MainState singletons, then hands over to registerServiceTypes, which registers the
 * rest and calls registerServiceViewTypes. Registrations hold for the whole process, while the
 * import path belongs to one engine. Both must be in place before an engine loads a document that
 * imports these modules.
 */
#include "ui/qml_types.h"

#include "controllers/app_loader_state.h"
#include "controllers/billing_layout_helpers.h"
#include "controllers/billing.h"
#include "controllers/checkout_controller.h"
#include "controllers/login_page_controller.h"
#include "controllers/main_controller.h"
#include "controllers/main_window_controller.h"
#include "controllers/report_controllers.h"
#include "controllers/shift_banner_controller.h"
#include "controllers/top_header_controller.h"
#include "controllers/navigator.h"
#include "controllers/picker_controllers.h"
#include "controllers/table_picker_controller.h"
#include "controllers/open_shift_form.h"
#include "controllers/record_list_model.h"
#include "controllers/session_controller.h"
#include "models/bootstrap_phase.h"
#include "orders/order_action_dialogs.h"
#include "orders/order_details_controller.h"
#include "orders/orders_page_controller.h"
#include "orders/pickup_delivery_board.h"
#include "services/app_services.h"
#include "services/ui_service.h"
#include "ui/service_view_types.h"
#include "ui/view_helpers.h"

namespace rv {

// A module is looked up as a directory under an import path, so importing Ravelto resolves to
// qrc:/qt/qml/Ravelto.
void configureEngine(QQmlEngine& engine) { engine.addImportPath(QStringLiteral("qrc:/qt/qml")); }

// Dereferences services at once, so it must not be null. QML gets the very objects passed in, and
// the engine takes no ownership of singleton instances: services and its ui object must outlive
// the engine that uses them.
void registerServiceTypes(AppServices* services) {
  constexpr const char* kUri = "Ravelto.Core";
  qmlRegisterSingletonInstance(kUri, 1, 0, "Ui", &services->ui());
  qmlRegisterSingletonInstance(kUri, 1, 0, "Services", services);
  // The static is built on the first call only, so a repeated call registers the same object. It
  // is never deleted, so no engine can outlast it.
  static ViewHelpers* helpers = new ViewHelpers();
  qmlRegisterSingletonInstance(kUri, 1, 0, "Helpers", helpers);
  // Exposes enum keys with no object behind them; the last argument is the error text QML reports
  // when a view tries to create one.
  qmlRegisterUncreatableMetaObject(Bootstrap::staticMetaObject, kUri, 1, 0, "Bootstrap", QStringLiteral("enum only"));
  qmlRegisterType<AppLoaderState>(kUri, 1, 0, "AppLoaderState");
  qmlRegisterType<LoginPageController>(kUri, 1, 0, "LoginPageController");
  qmlRegisterType<DecimalValidator>(kUri, 1, 0, "DecimalValidator");
  qmlRegisterType<OpenShiftForm>(kUri, 1, 0, "OpenShiftForm");
  // An uncreatable type can still be named in QML, for instance as the type of a property, while
  // its objects come from C++.
  qmlRegisterUncreatableType<FormField>(kUri, 1, 0, "FormField", QStringLiteral("owned by a form"));
  qmlRegisterUncreatableType<AppServices>(kUri, 1, 0, "AppServices", QStringLiteral("given by the program"));
  qmlRegisterUncreatableType<Navigator>(kUri, 1, 0, "Navigator", QStringLiteral("owned by the services"));
  qmlRegisterUncreatableType<PagedListModelBase>(kUri, 1, 0, "PagedListModel", QStringLiteral("made by controllers"));
  qmlRegisterUncreatableType<RecordListModelBase>(kUri, 1, 0, "RecordListModel", QStringLiteral("made by controllers"));
  // Makes the pointer type known to the meta-object system without giving it a QML name.
  // Registered here and not beside the Session singleton, it also holds when this function is
  // called alone.
  qRegisterMetaType<SessionController*>();
  // The main window, its header, the shift banner and the shared report and upload controls.
  qmlRegisterType<MainWindowController>(kUri, 1, 0, "MainWindowController");
  qmlRegisterType<TopHeaderController>(kUri, 1, 0, "TopHeaderController");
  qmlRegisterType<ShiftBannerController>(kUri, 1, 0, "ShiftBannerController");
  qmlRegisterType<ShiftSummaryController>(kUri, 1, 0, "ShiftSummaryController");
  qmlRegisterType<ProductPickerController>(kUri, 1, 0, "ProductPickerController");
  qmlRegisterType<CustomerPickerController>(kUri, 1, 0, "CustomerPickerController");
  qmlRegisterType<TablePickerController>(kUri, 1, 0, "TablePickerController");
  static BillingLayoutHelpers* layoutHelpers = new BillingLayoutHelpers();
  qmlRegisterSingletonInstance(kUri, 1, 0, "LayoutHelpers", layoutHelpers);
  qmlRegisterType<ProductFilterModel>(kUri, 1, 0, "ProductFilterModel");
  // The till: the billing controller, its layout contract, the quote and the checkout.
  qmlRegisterType<Billing>(kUri, 1, 0, "Billing");
  qmlRegisterType<OrderQuote>(kUri, 1, 0, "OrderQuote");
  qmlRegisterType<BillingLayoutResolver>(kUri, 1, 0, "BillingLayoutResolver");
  qmlRegisterUncreatableMetaObject(BillingLayouts::staticMetaObject, kUri, 1, 0, "BillingLayouts",
                                   QStringLiteral("enum only"));
  qmlRegisterUncreatableType<BillingLayoutScope>(kUri, 1, 0, "BillingLayoutScope", QStringLiteral("owned by billing"));
  qmlRegisterUncreatableType<BillingLayoutActions>(kUri, 1, 0, "BillingLayoutActions", QStringLiteral("owned by billing"));
  qmlRegisterUncreatableType<CheckoutController>(kUri, 1, 0, "CheckoutController", QStringLiteral("made by billing"));
  qmlRegisterUncreatableType<ProductVariantPicker>(kUri, 1, 0, "ProductVariantPicker", QStringLiteral("made by billing"));
  qmlRegisterUncreatableType<AddonPicker>(kUri, 1, 0, "AddonPicker", QStringLiteral("made by billing"));
  // Views over the background services: updates, report downloads and preview, image upload, caller ID, backups.
  registerServiceViewTypes(kUri);
  qRegisterMetaType<BillingLayoutData>();
  // The orders page, one order's details and the dialogs that change an order.
  qmlRegisterType<OrdersPageController>(kUri, 1, 0, "OrdersPageController");
  // Of this chain only the page is creatable: as the refusal texts say, the page makes the details
  // object, which in turn makes the three dialog controllers.
  qmlRegisterUncreatableType<OrderDetailsController>(kUri, 1, 0, "OrderDetailsController", QStringLiteral("made by the orders page"));
  qmlRegisterUncreatableType<CollectPaymentController>(kUri, 1, 0, "CollectPaymentController", QStringLiteral("made by order details"));
  qmlRegisterUncreatableType<VoidDialogController>(kUri, 1, 0, "VoidDialogController", QStringLiteral("made by order details"));
  qmlRegisterUncreatableType<RefundDialogController>(kUri, 1, 0, "RefundDialogController", QStringLiteral("made by order details"));
  qmlRegisterType<PickupDeliveryBoard>(kUri, 1, 0, "PickupDeliveryBoard");
  qRegisterMetaType<BillingLayoutDefinition>();
}

void registerQmlTypes(SessionController* session, MainController* main, AppServices* services) {
  // Must equal the string in registerServiceTypes, or Session and MainState would land in a module
  // of their own that views have to import separately.
  constexpr const char* kUri = "Ravelto.Core";
  qmlRegisterSingletonInstance(kUri, 1, 0, "Session", session);
  qmlRegisterSingletonInstance(kUri, 1, 0, "MainState", main);
  registerServiceTypes(services);
}

}  // namespace rv
