#pragma once
// The bulk actions dialog: the whole catalogue as one grid, narrowed by search,
// category and stock state; products are selected and their stock tracking
// changed or deleted together, and with "Bulk Edit" on the name, category,
// barcode and stock count of a row are edited in place.
//
// The dialog keeps its own copy of the products. After each call the server
// took, the copy is patched in place (a changed row stays where it is until the
// filters run again). An in-place edit sends only the field that changed, so a
// stock count the dialog loaded earlier is never written back over a sale
// booked meanwhile; a stock change sends the new count with its reason.
#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QTimer>
#include <QVariantList>

#include "models/product.h"
#include "services/app_services.h"
#include "services/file_picker.h"
#include "ui/record_list_model.h"
#include "utils/task.h"

namespace rv {

struct BulkProductRow {
  Q_GADGET
  Q_PROPERTY(QString id MEMBER id)
  Q_PROPERTY(bool hasId MEMBER hasId)
  Q_PROPERTY(QString name MEMBER name)
  Q_PROPERTY(QString categoryId MEMBER categoryId)
  Q_PROPERTY(QString categoryName MEMBER categoryName)
  Q_PROPERTY(bool knownCategory MEMBER knownCategory)
  Q_PROPERTY(QString barcode MEMBER barcode)
  Q_PROPERTY(QString barcodeText MEMBER barcodeText)
  Q_PROPERTY(bool selectable MEMBER selectable)
  Q_PROPERTY(bool selected MEMBER selected)
  Q_PROPERTY(QString stockLabel MEMBER stockLabel)
  Q_PROPERTY(bool tracks MEMBER tracks)
  Q_PROPERTY(qint64 quantity MEMBER quantity)
 public:
  QString id;  // the product's id, or "#row-<index>" for one without
  bool hasId = false;
  QString name;
  QString categoryId;
  QString categoryName;
  bool knownCategory = false;
  QString barcode;
  QString barcodeText;  // the view-mode text: the barcode, "No barcode" or "Invalid barcode"
  bool selectable = false;
  bool selected = false;
  QString stockLabel;
  bool tracks = false;
  qint64 quantity = 0;
};

class BulkActionsController : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by the products page")
  Q_PROPERTY(QAbstractListModel* rows READ rows CONSTANT)
  Q_PROPERTY(bool loading READ loading NOTIFY changed)
  Q_PROPERTY(QString loadError READ loadError NOTIFY changed)
  Q_PROPERTY(QString searchText READ searchText WRITE setSearchText NOTIFY changed)
  Q_PROPERTY(QString categoryFilter READ categoryFilter WRITE setCategoryFilter NOTIFY changed)
  Q_PROPERTY(int stockFilter READ stockFilter WRITE setStockFilter NOTIFY changed)
  Q_PROPERTY(QStringList stockFilterLabels READ stockFilterLabels CONSTANT)
  Q_PROPERTY(QVariantList categoryOptions READ categoryOptions NOTIFY categoriesChanged)
  Q_PROPERTY(QString summaryText READ summaryText NOTIFY changed)
  Q_PROPERTY(int selectionCount READ selectionCount NOTIFY changed)
  Q_PROPERTY(int headerCheckState READ headerCheckState NOTIFY changed)
  Q_PROPERTY(bool headerCheckEnabled READ headerCheckEnabled NOTIFY changed)
  Q_PROPERTY(bool canEdit READ canEdit NOTIFY changed)
  Q_PROPERTY(bool canDelete READ canDelete NOTIFY changed)
  Q_PROPERTY(bool bulkEdit READ bulkEdit WRITE setBulkEdit NOTIFY changed)
  Q_PROPERTY(bool editing READ editing NOTIFY changed)
  Q_PROPERTY(bool busy READ busy NOTIFY changed)
  Q_PROPERTY(bool changingTracking READ changingTracking NOTIFY changed)
  Q_PROPERTY(bool deleting READ deleting NOTIFY changed)
  Q_PROPERTY(bool exporting READ exporting NOTIFY changed)
  Q_PROPERTY(bool actionsEnabled READ actionsEnabled NOTIFY changed)
 public:
  enum class StockFilter { all, inStock, lowStock, outOfStock, untracked };
  static constexpr int kSearchDelayMs = 220;

  BulkActionsController(AppServices& services, QObject* parent = nullptr);
  ~BulkActionsController() override;

  // 1 to 1000 characters, each in 7-bit ASCII: what a Code 128 label carries.
  static bool isCode128(const QString& text);

  QAbstractListModel* rows() { return &rows_; }
  const RecordListModel<BulkProductRow>& rowModel() const { return rows_; }
  const QList<POSProduct>& products() const { return products_; }
  bool loading() const { return loading_; }
  const QString& loadError() const { return loadError_; }
  const QString& searchText() const { return search_; }
  void setSearchText(const QString& text);
  const QString& categoryFilter() const { return categoryFilter_; }
  void setCategoryFilter(const QString& id);
  int stockFilter() const { return int(stockFilter_); }
  void setStockFilter(int filter);
  QStringList stockFilterLabels() const;
  QVariantList categoryOptions() const;
  QString summaryText() const;
  int selectionCount() const { return int(selected_.size()); }
  int headerCheckState() const;  // 0 none, 1 some, 2 all
  bool headerCheckEnabled() const;
  bool canEdit() const { return canEdit_; }
  bool canDelete() const { return canDelete_; }
  bool bulkEdit() const { return bulkEdit_; }
  void setBulkEdit(bool on);
  bool editing() const { return canEdit_ && bulkEdit_; }
  bool busy() const { return changingTracking_ || deleting_ || exporting_; }
  bool changingTracking() const { return changingTracking_; }
  bool deleting() const { return deleting_; }
  bool exporting() const { return exporting_; }
  bool actionsEnabled() const { return !selected_.isEmpty() && !loading_ && !busy(); }
  // The dialog has gone: answers still on their way change nothing.
  void close();

  Q_INVOKABLE void start();
  Q_INVOKABLE void retry() { load().detach(); }
  Q_INVOKABLE void toggle(const QString& key, bool on);
  Q_INVOKABLE void toggleAllVisible();
  Q_INVOKABLE void clearSelection();
  Q_INVOKABLE void setStockTracking(const QString& mode) { setStockTrackingTask(mode).detach(); }
  Q_INVOKABLE void deleteSelected() { deleteSelectedTask().detach(); }
  // A label sheet of the selection, as a PDF the person saves.
  Q_INVOKABLE void exportLabels() { exportLabelsTask().detach(); }
  // Cell saves answer through cellSaved(cell, ok); `cell` is the row's key, e.g. "bulk-name-p1".
  Q_INVOKABLE void saveName(const QString& id, const QString& text);
  Q_INVOKABLE void saveBarcode(const QString& id, const QString& text);
  Q_INVOKABLE void saveCategory(const QString& id, const QString& categoryId);
  Q_INVOKABLE void adjustStock(const QString& id) { adjustStockTask(id).detach(); }

  Task<void> load();
  Task<void> setStockTrackingTask(QString mode);
  Task<void> deleteSelectedTask();
  Task<void> exportLabelsTask();
  Task<void> adjustStockTask(QString id);

  // The one change of a cell save.
  struct Edit {
    std::optional<QString> name;
    std::optional<QString> categoryId;
    std::optional<QString> barcode;
    std::optional<qint64> stock;
    QJsonObject stockReason;  // {stockReason, stockNote} with a stock change
  };
  Task<bool> saveProduct(QString id, Edit edit);
  // The refusal for an edit, or empty when it may be sent.
  static QString validateEdit(const Edit& edit);

 signals:
  void changed();
  void categoriesChanged();
  void cellSaved(const QString& cell, bool ok);

 private:
  void applyFilters();
  void refreshRows();
  bool passes(const POSProduct& p, const QString& query) const;
  bool tracks(const POSProduct& p) const;
  QString stockLabel(const POSProduct& p) const;
  QString keyOf(qsizetype index) const;
  // Swaps products in place (the visible list is not filtered again) and carries
  // the selection over to the new copy when it may still be selected.
  void replaceProducts(const QList<QPair<qsizetype, POSProduct>>& changes);
  qsizetype indexOfId(const QString& id) const;
  void runCellSave(const QString& cell, const QString& id, Edit edit);
  FilePicker& picker();

  AppServices& services_;
  RecordListModel<BulkProductRow> rows_;
  QList<POSProduct> products_;
  QList<POSCategory> categories_;
  QHash<QString, QString> categoryNames_;
  QList<qsizetype> visible_;
  QSet<QString> selectable_;  // keys
  QSet<QString> selected_;    // keys, always among the selectable
  QString search_;
  QString categoryFilter_;
  StockFilter stockFilter_ = StockFilter::all;
  QTimer searchTimer_;
  bool loading_ = true;
  QString loadError_;
  bool bulkEdit_ = false;
  bool changingTracking_ = false;
  bool deleting_ = false;
  bool exporting_ = false;
  ScreenFilePicker dialogPicker_;
  bool canEdit_ = false;
  bool canDelete_ = false;
  bool started_ = false;
  bool open_ = true;
  bool shopTracks_ = false;
  quint64 loadGeneration_ = 0;
};

}  // namespace rv

Q_DECLARE_METATYPE(rv::BulkProductRow)
