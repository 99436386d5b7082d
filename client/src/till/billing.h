#pragma once
// The billing screen's state and actions: the cart and all order context
// while the screen is shown. Loads the catalogue, takes over an open order or
// a saved order that the main window hands it, resolves the layout, carries
// out the fourteen layout actions (billing_layout_contract.h), turns barcode
// scans into cart lines and tells caller-ID handling whether the till is idle.
//
// Dialogs it opens through the UI service, by component name and the value
// they close with:
//   ProductVariantPickerDialog  {picker: ProductVariantPicker}        closes with nothing
//   SelectCustomerDialog        {selectedId, allowClear, allowAdd}     a customer map, "clear", or nothing
//   SelectTableDialog           {selectedId}                           a table map, "clear", or nothing
//   OrderNotesDialog            {notes}                                the new text, or nothing
//   CheckoutDialog              {checkout: CheckoutController}         closes with nothing
//   DiscountDialog              {percentMode, text, currencyCode}      {percentMode, text}, "remove", or nothing
//   UpdateQuantityDialog        {quantity, unit}                       the new whole quantity, or nothing
//   AddonPickerDialog           {picker: AddonPicker}                  closes with nothing
#include <QtQml/qqmlregistration.h>
#include <QElapsedTimer>
#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "till/billing_layout_contract.h"
#include "till/billing_layout_resolver.h"
#include "models/dining.h"
#include "models/order.h"
#include "services/app_services.h"
#include "utils/task.h"

class QKeyEvent;
class QTimer;

namespace rv {

class BillingStores;

// The holder the main window creates once and hands to the billing screen,
// which fills the three entries while it is shown and empties them when it
// goes away. Each entry may be empty.
struct CallerIdBillingTarget {
  std::function<bool()> isIdle;
  std::function<bool(POSCustomer)> selectIfIdle;
  std::function<bool()> preparePhoneOrder;
};

// The size picker's state: adds sizes of one product, several times if asked,
// and stays open.
class ProductVariantPicker : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by billing")
  Q_PROPERTY(QString productName READ productName CONSTANT)
  Q_PROPERTY(QString monogram READ monogram CONSTANT)
  Q_PROPERTY(QVariantList rows READ rows CONSTANT)
  Q_PROPERTY(int addedCount READ addedCount NOTIFY addedChanged)
  Q_PROPERTY(QString statusText READ statusText NOTIFY addedChanged)
 public:
  ProductVariantPicker(POSProduct product, QString currency, qint64 multiplier,
                       std::function<void(POSProductVariant)> onAdd, QObject* parent = nullptr);
  QString productName() const { return product_.name; }
  // Up to two letters: the first characters of the first two words, upper-cased.
  QString monogram() const;
  // One row per size: {index, name, priceText} ("AED 15.00").
  QVariantList rows() const;
  int addedCount() const { return addedCount_; }
  // "Tap a row to add · press 1–9 on keyboard" until the first addition.
  QString statusText() const;
  // Adds the size at `row` (0-based); rows that do not exist do nothing.
  Q_INVOKABLE void add(int row);
  // The number keys 1 to 9 reach the first nine rows.
  Q_INVOKABLE void numberKey(int number) {
    if (number >= 1 && number <= 9) add(number - 1);
  }

 signals:
  void addedChanged();

 private:
  POSProduct product_;
  QString currency_;
  qint64 multiplier_;
  std::function<void(POSProductVariant)> onAdd_;
  int addedCount_ = 0;
  QString statusText_;
};

// The add-on picker's state for one cart line: works on copies, so nothing
// reaches the cart before `apply`.
class AddonPicker : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by billing")
  Q_PROPERTY(QString title READ title CONSTANT)
  Q_PROPERTY(bool showSplit READ showSplit CONSTANT)
  Q_PROPERTY(QString splitText READ splitText CONSTANT)
  Q_PROPERTY(bool splitOne READ splitOne WRITE setSplitOne NOTIFY changed)
  Q_PROPERTY(QVariantList tiles READ tiles NOTIFY changed)
 public:
  // `onApply` takes the chosen prices, the chosen names and the split flag.
  using Apply = std::function<void(QMap<QString, qint64>, QMap<QString, QString>, bool)>;
  AddonPicker(OrderItemModel line, POSProduct product, Apply onApply, QObject* parent = nullptr);
  QString title() const { return QStringLiteral("Addons: ") + product_.name; }
  bool showSplit() const { return line_.quantity > 1; }
  QString splitText() const;
  bool splitOne() const { return splitOne_; }
  void setSplitOne(bool on) {
    splitOne_ = on;
    emit changed();
  }
  // One tile per add-on of the product: {id, name, price, selected}.
  QVariantList tiles() const;
  Q_INVOKABLE void toggle(const QString& id);
  // Calls the apply action once.
  Q_INVOKABLE void apply();

 signals:
  void changed();

 private:
  struct Addon {
    QString id;
    QString name;
    qint64 price = 0;
  };
  QList<Addon> addons() const;
  OrderItemModel line_;
  POSProduct product_;
  Apply onApply_;
  QMap<QString, qint64> prices_;
  QMap<QString, QString> names_;
  bool splitOne_ = false;
  bool applied_ = false;
};

class Billing : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(rv::AppServices* services READ services WRITE setServices NOTIFY servicesChanged)
  Q_PROPERTY(rv::BillingLayoutScope* scope READ scope CONSTANT)
  Q_PROPERTY(rv::BillingLayoutDefinition layout READ layout NOTIFY layoutChanged)
  Q_PROPERTY(bool shown READ shown WRITE setShown NOTIFY shownChanged)
  Q_PROPERTY(bool catalogueLoading READ catalogueLoading NOTIFY catalogueChanged)
  // "Couldn't load products" when every attempt failed; the layouts offer Retry (reloadCatalogue).
  Q_PROPERTY(QString catalogueError READ catalogueError NOTIFY catalogueChanged)
  // The shop is a cafe or restaurant: "Guest", "Table", "Dine In" and "Takeaway".
  Q_PROPERTY(bool eatery READ eatery NOTIFY layoutChanged)
 public:
  static constexpr int kScannerGapMs = 100;
  // A burst typed into a text field is a scan from this length on; a person
  // typing fast into a search field seldom sends four characters 100 ms apart
  // and Enter, and a barcode is eight or more.
  static constexpr int kScanInFieldMinLength = 4;
  // While a dialog is open over the page, a key waits this long for the next
  // one before it counts as a person's: a scanner sends its keys a few
  // milliseconds apart, a person 80 ms or more.
  static constexpr int kDialogKeyGapMs = 40;
  // A person's key held back from a dialog goes on when no key has followed
  // in this time; a scan's Enter is waited for this long after its last key.
  static constexpr int kDialogKeyHoldMs = 80;
  static constexpr int kScanEnterWaitMs = 500;
  // A scan asks the server what its code names now and waits this long at
  // most before it goes by the catalogue the till holds.
  static constexpr int kScanLookupTimeoutMs = 1000;
  static constexpr int kCatalogueAttempts = 3;
  static constexpr int kCatalogueRetryMs = 2000;
  // How long a scan waits for the picker it closed to go: kPickerCloseWaits times kPickerCloseWaitMs at most.
  static constexpr int kPickerCloseWaits = 20;
  static constexpr int kPickerCloseWaitMs = 250;
  static constexpr const char* kScanNotTaken = "Scan not taken: close this dialog, then scan again";

  explicit Billing(QObject* parent = nullptr);
  ~Billing() override;

  AppServices* services() const { return services_; }
  // Setting the services loads the catalogue and the initial state.
  void setServices(AppServices* services);
  BillingLayoutScope* scope() const { return scope_; }
  const BillingLayoutData& data() const { return scope_->data(); }
  const BillingLayoutActions::Callbacks& actions() const { return actions_->callbacks(); }
  // Looked up again at every change of the cart, so a configuration change
  // shows at the next one; `layoutChanged` only when the layout differs.
  const BillingLayoutDefinition& layout() const { return layout_; }
  bool shown() const { return shown_; }
  void setShown(bool shown);
  bool catalogueLoading() const { return catalogueLoading_; }
  bool eatery() const;
  const QString& catalogueError() const { return catalogueError_; }

  // Handed in by the main window. Each change (including to none) reloads the
  // initial state and the catalogue; the consumed signals tell the main window
  // to drop what it handed over, once the screen holds it.
  void setTableOrder(std::optional<TableOrder> order);
  void setOrderToEdit(std::optional<OrderModel> order);
  // A new pickup or delivery order: an empty local draft of that type.
  Q_INVOKABLE void startNewOrder(int orderType);
  void setCallerIdTarget(CallerIdBillingTarget* target);

  // `forceRefresh` skips the catalogue cache (the Retry after a failed load).
  Task<void> loadProducts(int attempts = kCatalogueAttempts, bool forceRefresh = false);
  Task<void> loadInitialState();
  Q_INVOKABLE void reloadCatalogue() { loadProducts(kCatalogueAttempts, true).detach(); }

  // Keyboard-wedge scanner over the whole window, wherever the keyboard focus
  // is: characters within 100 ms of each other form one code and Enter
  // delivers it; a key that types no character (Shift, Caps Lock) neither ends
  // nor empties a burst. A code that went into a text field (the search, the scan bar)
  // is taken back out of it, and its Enter goes no further. Called by the
  // page with its window; the keys still reach their item as typed.
  //
  // A dialog over the page never gets a scanner's keys: while one is open,
  // each key is held back until the next one shows the pace. Keys a person
  // types (more than kDialogKeyGapMs apart, or too few to be a code) then go
  // on to the dialog in their order; a burst of a code's length is a scan,
  // and none of it, its Enter included, reaches the dialog (see handleScan).
  Q_INVOKABLE void watchScanner(QObject* window);
  // `typedAtMs`: when the key was typed (the event's time stamp); 0 takes the
  // clock's time. The gap between keys is judged by when they were typed, not
  // by when the page got round to them: a search that filters the grid on
  // every key is slow to take a burst, and its first keys then counted as
  // typed by hand and stayed in the field.
  void scannerKey(const QString& text, qint64 typedAtMs = 0);
  // True when the collected characters were a scan (then delivered).
  bool scannerEnter();
  // A delivered code: adds the size whose barcode equals it (the code a printed
  // label carries), else the first catalogue product whose own barcode does
  // (two or more sizes open the size picker). The product found is asked of
  // the server, so the scan sells it as it is now; a code the server's product
  // no longer holds (moved to another since), or that the catalogue does not
  // know (given since), is looked up in a fresh catalogue. With no answer in
  // time the catalogue the till holds serves. Scans are sold one at a time, in
  // the order they came.
  //
  // A scan made while a dialog is open: the size picker or the product picker
  // (which only add to the cart, each pick at once) closes without adding and
  // the scan sells; a scanned product that needs the size picker while later
  // scans wait opens none. Any other dialog holds what the cashier is doing
  // there: it stays as it was, and the scan is dropped with kScanNotTaken.
  Q_INVOKABLE void handleScan(const QString& code) { handleScanTask(code).detach(); }
  Task<void> handleScanTask(QString code);

  bool eventFilter(QObject* watched, QEvent* event) override;

  // Caller ID.
  bool isIdle() const;
  bool selectIfIdle(const POSCustomer& customer);
  bool preparePhoneOrder();

  // The dialogs the layouts open over the cart: the order discount (amounts in
  // the shop's currency), a line's quantity (whole numbers), a line's add-ons.
  Q_INVOKABLE void editDiscount() { editDiscountTask().detach(); }
  Q_INVOKABLE void editQuantity(const QString& lineId) { editQuantityTask(lineId).detach(); }
  Q_INVOKABLE void editAddons(const QString& lineId) { editAddonsTask(lineId).detach(); }
  // A line's unit price, when the shop allows manual prices; else a notice.
  Q_INVOKABLE void editPrice(const QString& lineId) { editPriceTask(lineId).detach(); }
  Task<void> editPriceTask(QString lineId);
  Task<void> editDiscountTask();
  // "Clear sale": a cart with lines is emptied only once the cashier confirms.
  Q_INVOKABLE void confirmClearOrder() { confirmClearOrderTask().detach(); }
  Task<void> confirmClearOrderTask();
  Task<void> editQuantityTask(QString lineId);
  Task<void> editAddonsTask(QString lineId);
  // The add-on picker's answer for a line: one unit split off, or the line itself changed.
  void applyAddons(const QString& lineId, const QMap<QString, qint64>& prices, const QMap<QString, QString>& names,
                   bool splitOne);

  // The checkout dialog over the cart as it is, without asking for a customer
  // first (the classic layout's Checkout); an empty cart opens nothing.
  Q_INVOKABLE void checkoutNow() {
    if (services_ && !state_.items.isEmpty()) openCheckout();
  }

  // The product picker over the whole catalogue; the picked product is added
  // as by onAddProduct (with the size picker for two or more sizes).
  Q_INVOKABLE void searchProduct() { searchProductTask().detach(); }
  Task<void> searchProductTask();

  // The cash drawer pulse (through the printing service, which reports its own notices).
  Q_INVOKABLE void openDrawer();

  // Whether the catalogue product has add-ons to choose (a line's add-on button).
  Q_INVOKABLE bool productHasAddons(const QString& productId) const;
  // The number of the open order being edited (its token or bill number), or
  // "" for a new cart and for a local draft.
  Q_INVOKABLE QString openOrderNumber();

  // The lines added with a size picked in the size picker.
  void addVariant(const POSProduct& product, const POSProductVariant& size);

 signals:
  void servicesChanged();
  void layoutChanged();
  void shownChanged();
  void catalogueChanged();
  void tableOrderConsumed();
  void orderConsumed();
  // A checkout was completed and the cart cleared.
  void checkoutCompleted();

 private:
  BillingStores& stores();
  void publish();
  void reloadForHandOver();

  // The fourteen actions.
  Task<void> addProduct(POSProduct product);
  void setQuantity(const QString& lineId, double quantity);
  void setPrice(const QString& lineId, qint64 price);
  void replaceItem(const QString& lineId, const OrderItemModel& line);
  void appendItem(const OrderItemModel& line);
  void removeItem(const QString& lineId);
  void clearOrder();
  void pickCustomer() { pickCustomerTask().detach(); }
  Task<void> pickCustomerTask();
  POSCustomer setCustomer(POSCustomer customer);
  void setDiscount(qint64 amount, std::optional<double> percent);
  Task<void> editNotes();
  void pickTable() { pickTableTask().detach(); }
  Task<void> pickTableTask();
  void setOrderType(OrderType type);
  void checkout() { checkoutTask().detach(); }
  Task<void> checkoutTask();
  void openCheckout();
  Task<void> sellScanned(QString code);
  // The whole catalogue again from the server; false when it did not come.
  Task<bool> refreshCatalogue();
  // A key while a dialog is open (see watchScanner); true when it is held or taken.
  bool dialogKey(const QKeyEvent& key);
  void heldKeysTimeout();
  // The burst over a dialog is over: held keys (a person's) go on; a scan
  // that ends without its Enter is not taken, with its notice.
  void endBurst();
  void releaseHeldKeys();
  // A code scanned over a dialog, its Enter taken.
  void scanOverDialog(const QString& code);
  // Closes the size or product picker when it is the only dialog; false for any other.
  bool closeCartPicker();
  // Shows a picker dialog over its state object; the object is released with the dialog.
  Task<void> showPicker(QString dialog, QObject* picker);
  // Opens the customer picker; the chosen customer, or none when dismissed
  // (`cleared` tells a "clear" answer apart).
  Task<std::optional<POSCustomer>> chooseCustomer(bool allowClear, bool* cleared);

  QPointer<AppServices> services_;
  BillingLayoutActions* actions_ = nullptr;
  ProductListModel* productsModel_ = nullptr;
  BillingLayoutScope* scope_ = nullptr;
  BillingLayoutData state_;
  BillingLayoutDefinition layout_ = BillingLayoutResolver::resolveConfigured();
  QString channel_ = QStringLiteral("pos");
  bool freshDraft_ = true;
  bool shown_ = false;
  bool catalogueLoading_ = false;
  QString catalogueError_;
  int catalogueGeneration_ = 0;
  int stateGeneration_ = 0;
  std::optional<TableOrder> tableOrder_;
  std::optional<OrderModel> orderToEdit_;
  CallerIdBillingTarget* callerIdTarget_ = nullptr;
  QString scanBuffer_;
  QStringList pendingScans_;
  bool sellingScans_ = false;
  qint64 lastScanKeyMs_ = -1;
  QPointer<QObject> scannerWindow_;
  // The text input that had the keyboard when the current burst began, and its text then.
  QPointer<QObject> scanField_;
  QString scanFieldText_;
  // Keys held back from a dialog, in order, until their pace is known.
  std::vector<std::unique_ptr<QKeyEvent>> heldKeys_;
  QTimer* heldKeysTimer_ = nullptr;
  bool releasingKeys_ = false;
  // The release of a scan's Enter goes no further than its press did.
  bool takeEnterRelease_ = false;
  // The burst over a dialog is a scan: its keys go nowhere until its Enter.
  bool burstTaken_ = false;
  // Its Enter did not come in time and its notice was given.
  bool burstNoticed_ = false;
  // The picker a scan closed; the scan sells once it has gone.
  int closingPickerId_ = 0;
};

}  // namespace rv
