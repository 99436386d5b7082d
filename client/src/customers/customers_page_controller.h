#pragma once
// The Customers page: the shop's customers one page at a time as the server
// returns them, searched (300 ms after the last keystroke), filtered by type
// and wallet balance, with the way into the add and edit forms, a customer's
// details and the import of a customer sheet.
//
// Every change of search, filter, page or page size asks the server again.
// Loads carry a generation: only the answer to the newest request is shown,
// and nothing lands once the page is gone. A page that comes back empty while
// the total says there are customers lies past the end (after deletions): the
// page steps back one at a time.
#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QVariantList>

#include <optional>

#include "customers/customer_presentation.h"
#include "services/app_services.h"
#include "utils/task.h"

namespace rv {

class CustomersPageController : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(rv::AppServices* services READ services WRITE setServices NOTIFY servicesChanged)
  Q_PROPERTY(QString searchText READ searchText WRITE setSearchText NOTIFY filtersChanged)
  Q_PROPERTY(QString committedSearch READ committedSearch NOTIFY filtersChanged)
  // 0 All types, 1 Individual, 2 Business.
  Q_PROPERTY(int typeFilter READ typeFilter WRITE setTypeFilter NOTIFY filtersChanged)
  // 0 All balances, 1 Has wallet funds, 2 Zero balance, 3 Credit owed.
  Q_PROPERTY(int balanceFilter READ balanceFilter WRITE setBalanceFilter NOTIFY filtersChanged)
  Q_PROPERTY(int pageSize READ pageSize WRITE setPageSize NOTIFY filtersChanged)
  Q_PROPERTY(bool hasFilters READ hasFilters NOTIFY filtersChanged)
  Q_PROPERTY(QVariantList rows READ rows NOTIFY stateChanged)
  Q_PROPERTY(qint64 total READ total NOTIFY stateChanged)
  Q_PROPERTY(int page READ page NOTIFY stateChanged)
  Q_PROPERTY(int pageCount READ pageCount NOTIFY stateChanged)
  Q_PROPERTY(bool loading READ loading NOTIFY stateChanged)
  Q_PROPERTY(QString errorText READ errorText NOTIFY stateChanged)
  Q_PROPERTY(QString rangeText READ rangeText NOTIFY stateChanged)
  Q_PROPERTY(QString pageText READ pageText NOTIFY stateChanged)
  Q_PROPERTY(bool canPrevious READ canPrevious NOTIFY stateChanged)
  Q_PROPERTY(bool canNext READ canNext NOTIFY stateChanged)
 public:
  static constexpr int kSearchDelayMs = 300;
  static constexpr int kMaxSearchLength = 200;
  explicit CustomersPageController(QObject* parent = nullptr);
  ~CustomersPageController() override;

  AppServices* services() const { return services_; }
  void setServices(AppServices* s);

  const QString& searchText() const { return searchText_; }
  void setSearchText(const QString& text);
  const QString& committedSearch() const { return committedSearch_; }
  int typeFilter() const { return typeFilter_; }
  void setTypeFilter(int v);
  int balanceFilter() const { return balanceFilter_; }
  void setBalanceFilter(int v);
  int pageSize() const { return pageSize_; }
  void setPageSize(int size);
  bool hasFilters() const { return !committedSearch_.isEmpty() || typeFilter_ != 0 || balanceFilter_ != 0; }
  // The wire values of the filters (the server's words).
  std::optional<QString> typeValue() const;
  std::optional<QString> balanceValue() const;

  QVariantList rows() const { return rows_; }
  const QList<POSCustomer>& customers() const { return customers_; }
  qint64 total() const { return total_; }
  int page() const { return page_; }
  int pageCount() const;
  bool loading() const { return loading_; }
  const QString& errorText() const { return errorText_; }
  QString rangeText() const;
  QString pageText() const;
  bool canPrevious() const { return !loading_ && page_ > 1; }
  bool canNext() const { return !loading_ && page_ < pageCount(); }
  bool searchPending() const { return searchTimer_.isActive(); }

  // Asks for the current page with the current filters; ends when the answer has landed.
  Task<void> fetchPage();
  Q_INVOKABLE void start();
  Q_INVOKABLE void retry() { fetchPage().detach(); }
  Q_INVOKABLE void previousPage();
  Q_INVOKABLE void nextPage();
  Q_INVOKABLE void clearSearch();
  Q_INVOKABLE void clearFilters();
  Q_INVOKABLE void addCustomer() { addCustomerTask().detach(); }
  Q_INVOKABLE void editCustomer(int row) { editCustomerTask(row).detach(); }
  Q_INVOKABLE void showDetails(int row) { showDetailsTask(row).detach(); }
  Q_INVOKABLE void importCustomers() { importCustomersTask().detach(); }
  Task<void> addCustomerTask();
  Task<void> editCustomerTask(int row);
  Task<void> showDetailsTask(int row);
  Task<void> importCustomersTask();
  // Empties the search and both filters and goes to page 1; loads nothing by itself.
  void resetFilters();

 signals:
  void servicesChanged();
  void filtersChanged();
  void stateChanged();

 private:
  void commitSearch();
  QPointer<AppServices> services_;
  QString searchText_;
  QString committedSearch_;
  int typeFilter_ = 0;
  int balanceFilter_ = 0;
  int pageSize_ = 25;
  int page_ = 1;
  QList<POSCustomer> customers_;
  QVariantList rows_;
  qint64 total_ = 0;
  bool loading_ = true;
  bool started_ = false;
  bool alive_ = true;
  QString errorText_;
  quint64 generation_ = 0;
  QTimer searchTimer_;
};

}  // namespace rv
