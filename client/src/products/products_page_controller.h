#pragma once
// The Products page: the categories column, the products of the chosen
// category in a list or a grid, search, filter chips and sort, the in-place
// price and on-billing changes, the selection with its bulk actions, and the
// way into the add form, the product editor and the category form.
//
// The lists come from the catalogue cache. Each product or category load
// carries a generation: only the newest load may replace the list, so a slow
// answer for an older category never covers a newer choice. The search runs
// over the loaded list at every keystroke.
//
// A whole catalogue of thousands of products is megabytes and takes a while to
// come, so a load the cache cannot answer asks the server first for the first
// screenful (the list's first products by name), then for the whole list, and
// shows the first screenful until the whole list is in: the page is still loading, "shown" counts against the
// whole, and the filter chips other than "All" wait for their counts. Only
// the page as it opens (no search, every product, name A-Z) is drawn from
// that first screenful; any other search, filter or sort waits for the whole
// list. A change made to a product of the first screenful outlives the whole
// list's arrival (that list may have been read before the change).
#include <QtQml/qqmlregistration.h>
#include <QColor>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QVariantList>

#include "models/product.h"
#include "products/product_rules.h"
#include "services/app_services.h"
#include "ui/record_list_model.h"
#include "utils/task.h"

namespace rv {

class ProductEditorController;

struct ProductRow {
  Q_GADGET
  Q_PROPERTY(QString id MEMBER id)
  Q_PROPERTY(QString name MEMBER name)
  Q_PROPERTY(QString initials MEMBER initials)
  Q_PROPERTY(QColor tintBackground MEMBER tintBackground)
  Q_PROPERTY(QColor tintForeground MEMBER tintForeground)
  Q_PROPERTY(QString imageUrl MEMBER imageUrl)
  Q_PROPERTY(QString sizesText MEMBER sizesText)
  Q_PROPERTY(QString categoryName MEMBER categoryName)
  Q_PROPERTY(QColor categoryColor MEMBER categoryColor)
  Q_PROPERTY(qint64 price MEMBER price)
  Q_PROPERTY(QString priceText MEMBER priceText)
  Q_PROPERTY(QString priceEditText MEMBER priceEditText)
  Q_PROPERTY(bool fromPrice MEMBER fromPrice)
  Q_PROPERTY(bool priceEditable MEMBER priceEditable)
  Q_PROPERTY(QString stockLabel MEMBER stockLabel)
  Q_PROPERTY(QString stockKind MEMBER stockKind)
  Q_PROPERTY(bool hidden MEMBER hidden)
  Q_PROPERTY(bool selected MEMBER selected)
 public:
  QString id;
  QString name;
  QString initials;
  QColor tintBackground;
  QColor tintForeground;
  QString imageUrl;
  QString sizesText;
  QString categoryName;
  QColor categoryColor;
  qint64 price = 0;
  QString priceText;      // in the app's money format, without the currency code
  QString priceEditText;  // every decimal of the currency, for the price cell's field
  bool fromPrice = false;
  bool priceEditable = false;
  QString stockLabel;
  QString stockKind;
  bool hidden = false;
  bool selected = false;
};

struct CategoryRow {
  Q_GADGET
  Q_PROPERTY(QString id MEMBER id)
  Q_PROPERTY(QString name MEMBER name)
  Q_PROPERTY(qint64 count MEMBER count)
  Q_PROPERTY(QString imageUrl MEMBER imageUrl)
  Q_PROPERTY(QString initials MEMBER initials)
  Q_PROPERTY(QColor tintBackground MEMBER tintBackground)
  Q_PROPERTY(QColor tintForeground MEMBER tintForeground)
  Q_PROPERTY(bool selected MEMBER selected)
 public:
  QString id;
  QString name;
  qint64 count = 0;
  QString imageUrl;
  QString initials;
  QColor tintBackground;
  QColor tintForeground;
  bool selected = false;
};

class ProductsPageController : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(rv::AppServices* services READ services WRITE setServices NOTIFY servicesChanged)
  Q_PROPERTY(QAbstractListModel* rows READ rows CONSTANT)
  Q_PROPERTY(QAbstractListModel* categories READ categories CONSTANT)
  Q_PROPERTY(QString noun READ noun CONSTANT)
  Q_PROPERTY(QString nouns READ nouns CONSTANT)
  Q_PROPERTY(bool eatery READ eatery CONSTANT)
  Q_PROPERTY(QString selectedCategoryId READ selectedCategoryId NOTIFY listChanged)
  Q_PROPERTY(qint64 allCount READ allCount NOTIFY listChanged)
  Q_PROPERTY(QString title READ title NOTIFY listChanged)
  Q_PROPERTY(QString shownText READ shownText NOTIFY listChanged)
  Q_PROPERTY(QString searchText READ searchText WRITE setSearchText NOTIFY listChanged)
  Q_PROPERTY(int filter READ filter WRITE setFilter NOTIFY listChanged)
  Q_PROPERTY(int sort READ sort WRITE setSort NOTIFY listChanged)
  Q_PROPERTY(QStringList sortLabels READ sortLabels CONSTANT)
  Q_PROPERTY(QVariantList filterChips READ filterChips NOTIFY listChanged)
  // The chips' keys, in order: the set follows the kind of shop alone, so the
  // page keeps its chips while a reload changes their counts and selection.
  Q_PROPERTY(QStringList filterChipKeys READ filterChipKeys CONSTANT)
  Q_PROPERTY(bool gridView READ gridView WRITE setGridView NOTIFY listChanged)
  Q_PROPERTY(bool loading READ loading NOTIFY listChanged)
  Q_PROPERTY(bool loadedOnce READ loadedOnce NOTIFY listChanged)
  Q_PROPERTY(QString errorText READ errorText NOTIFY listChanged)
  Q_PROPERTY(QString emptyText READ emptyText NOTIFY listChanged)
  Q_PROPERTY(int selectionCount READ selectionCount NOTIFY selectionChanged)
  Q_PROPERTY(int headerCheckState READ headerCheckState NOTIFY selectionChanged)
  Q_PROPERTY(bool someHidden READ someHidden NOTIFY selectionChanged)
  Q_PROPERTY(bool someShown READ someShown NOTIFY selectionChanged)
  Q_PROPERTY(bool busy READ busy NOTIFY selectionChanged)
  Q_PROPERTY(bool canCreate READ canCreate NOTIFY permissionsChanged)
  Q_PROPERTY(bool canImport READ canImport NOTIFY permissionsChanged)
  Q_PROPERTY(bool canUpdate READ canUpdate NOTIFY permissionsChanged)
  Q_PROPERTY(bool canDelete READ canDelete NOTIFY permissionsChanged)
  Q_PROPERTY(bool canEditPrice READ canEditPrice NOTIFY permissionsChanged)
  Q_PROPERTY(bool canEditCategories READ canEditCategories NOTIFY permissionsChanged)
  Q_PROPERTY(int loadSerial READ loadSerial NOTIFY listChanged)
 public:
  explicit ProductsPageController(QObject* parent = nullptr);
  ~ProductsPageController() override;

  AppServices* services() const { return services_; }
  void setServices(AppServices* s);
  QAbstractListModel* rows() { return &rows_; }
  QAbstractListModel* categories() { return &categoryRows_; }
  const RecordListModel<ProductRow>& rowModel() const { return rows_; }
  const QList<POSProduct>& products() const { return products_; }
  const QList<POSCategory>& loadedCategories() const { return categories_; }

  QString noun() const;
  QString nouns() const;
  bool eatery() const { return eatery_; }
  QString selectedCategoryId() const { return selectedCategory_.value_or(QString()); }
  qint64 allCount() const;
  QString title() const;
  QString shownText() const;
  const QString& searchText() const { return search_; }
  void setSearchText(const QString& t);
  int filter() const { return int(filter_); }
  void setFilter(int f);
  int effectiveFilter() const;
  int sort() const { return int(sort_); }
  void setSort(int s);
  QStringList sortLabels() const;
  QVariantList filterChips() const;
  QStringList filterChipKeys() const;
  bool gridView() const { return gridView_; }
  void setGridView(bool grid);
  bool loading() const { return loading_; }
  bool loadedOnce() const { return loadedOnce_; }
  const QString& errorText() const { return error_; }
  QString emptyText() const;
  int selectionCount() const { return int(selection_.size()); }
  const QSet<QString>& selection() const { return selection_; }
  int headerCheckState() const;  // 0 none, 1 some, 2 all
  bool someHidden() const;
  bool someShown() const;
  bool busy() const { return busy_; }
  bool canCreate() const;
  bool canImport() const;
  bool canUpdate() const;
  bool canDelete() const;
  bool canEditPrice() const;
  // A role the server lets add, edit and delete categories; the page offers none of it to others.
  bool canEditCategories() const;
  int loadSerial() const { return loadSerial_; }

  Q_INVOKABLE void start();
  Q_INVOKABLE void selectCategory(const QString& id);
  Q_INVOKABLE void retry() { reloadAll(); }
  Q_INVOKABLE void toggle(const QString& id, bool selected);
  Q_INVOKABLE void toggleAll(bool selected);
  Q_INVOKABLE void clearSelection();
  Q_INVOKABLE void setOnBilling(const QString& id, bool show) { setOnBillingTask(id, show, true).detach(); }
  // Answers through priceSaved(id, ok).
  Q_INVOKABLE void savePrice(const QString& id, const QString& text);
  Q_INVOKABLE void bulkSetOnBilling(bool show) { bulkSetOnBillingTask(show).detach(); }
  Q_INVOKABLE void bulkMove(const QString& categoryId) { bulkMoveTask(categoryId).detach(); }
  Q_INVOKABLE void bulkDelete() { bulkDeleteTask().detach(); }
  Q_INVOKABLE void openProduct(const QString& id) { openProductTask(id).detach(); }
  Q_INVOKABLE void openNewProduct() { openNewProductTask().detach(); }
  Q_INVOKABLE void addCategory() { addCategoryTask().detach(); }
  Q_INVOKABLE void editCategory(const QString& id) { editCategoryTask(id).detach(); }
  Q_INVOKABLE QVariantList moveTargets() const;
  // The typed text is the same amount as `amount` (12.50 for 12.5): nothing to send.
  Q_INVOKABLE bool priceUnchanged(const QString& text, qint64 amount) const;

  Task<void> loadProducts();
  // The first screenful of the load `run`, shown while that load's whole list is still on its way.
  Task<void> loadFirstScreen(quint64 run);
  Task<void> loadCategories(bool forceRefresh);
  // The number of products in the whole catalogue, for "All": from the list of all
  // products (the cache's, when fresh), which a category's list does not give.
  Task<void> countCatalogue();
  void reloadAll();
  Task<bool> setOnBillingTask(QString id, bool show, bool notify);
  Task<bool> savePriceTask(QString id, QString text);
  Task<void> bulkSetOnBillingTask(bool show);
  Task<void> bulkMoveTask(QString categoryId);
  Task<void> bulkDeleteTask();
  Task<void> openProductTask(QString id);
  Task<void> openNewProductTask();
  Task<void> addCategoryTask();
  Task<void> editCategoryTask(QString id);

 signals:
  void servicesChanged();
  void listChanged();
  void selectionChanged();
  void permissionsChanged();
  void priceSaved(const QString& id, bool ok);

 private:
  void rebuild();
  // The rows and the filter counts of the loaded products, made again only when they change
  // (not at every keystroke of the search).
  void refreshRows();
  void replaceLocal(const POSProduct& p);
  const POSProduct* find(const QString& id) const;
  ProductRow rowOf(const POSProduct& p) const;
  QString word(qint64 n) const;
  bool shopTracks() const;
  // The page's search, filter and sort are those the first screenful was read for.
  bool firstScreenFits() const;

  QPointer<AppServices> services_;
  RecordListModel<ProductRow> rows_;
  RecordListModel<CategoryRow> categoryRows_;
  QList<POSProduct> products_;
  QList<POSCategory> categories_;
  QHash<QString, QString> categoryNames_;
  std::optional<QString> selectedCategory_;
  QString search_;
  products::Filter filter_ = products::Filter::all;
  products::Sort sort_ = products::Sort::nameAsc;
  QList<qsizetype> visible_;
  QList<ProductRow> baseRows_;  // one per loaded product, in load order
  QHash<int, qint64> filterCounts_;
  QSet<QString> selection_;
  bool gridView_ = false;
  bool eatery_ = false;
  bool loading_ = false;
  bool loadedOnce_ = false;
  bool busy_ = false;
  bool started_ = false;
  QString error_;
  quint64 productGeneration_ = 0;
  quint64 categoryGeneration_ = 0;
  quint64 countGeneration_ = 0;
  // How many products the whole catalogue holds, once a list of all of them was loaded.
  std::optional<qint64> catalogueCount_;
  int loadSerial_ = 0;
  // products_ holds only the first screenful of the newest load, of a list of firstScreenTotal_.
  bool firstScreen_ = false;
  qint64 firstScreenTotal_ = 0;
  // Products of the first screenful changed here before the whole list came, by id.
  QHash<QString, POSProduct> changedOnFirstScreen_;
};

}  // namespace rv

Q_DECLARE_METATYPE(rv::ProductRow)
Q_DECLARE_METATYPE(rv::CategoryRow)
