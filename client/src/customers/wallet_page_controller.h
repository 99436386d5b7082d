#pragma once
// The Wallet page: what customers hold in their wallets and what they owe,
// what was added and used today, a Balances tab (every customer whose balance
// is not zero, searched and paged here, 15 a page) and a Transactions tab (the
// server's wallet ledger, 30 a page, by kind and customer). From a customer
// it opens the wallet balance dialog; a change there reloads the figures.
//
// Both loads apply only the answer of their newest request (a generation
// each), so an older answer never overwrites the refresh after a change.
#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QVariantList>

#include <optional>

#include "posapi/pos_customers.h"
#include "services/app_services.h"
#include "utils/task.h"

namespace rv {

class WalletPageController : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(rv::AppServices* services READ services WRITE setServices NOTIFY servicesChanged)
  Q_PROPERTY(bool loading READ loading NOTIFY changed)
  Q_PROPERTY(QString loadError READ loadError NOTIFY changed)
  Q_PROPERTY(qint64 walletTotal READ walletTotal NOTIFY changed)
  Q_PROPERTY(qint64 creditOwed READ creditOwed NOTIFY changed)
  Q_PROPERTY(qint64 addedToday READ addedToday NOTIFY changed)
  Q_PROPERTY(qint64 usedToday READ usedToday NOTIFY changed)
  Q_PROPERTY(QString search READ search WRITE setSearch NOTIFY changed)
  Q_PROPERTY(QVariantList balanceRows READ balanceRows NOTIFY changed)
  Q_PROPERTY(QString balancesEmptyText READ balancesEmptyText NOTIFY changed)
  Q_PROPERTY(bool showTransactions READ showTransactions NOTIFY changed)
  Q_PROPERTY(int kindFilter READ kindFilter WRITE setKindFilter NOTIFY changed)
  Q_PROPERTY(bool hasHistoryCustomer READ hasHistoryCustomer NOTIFY changed)
  Q_PROPERTY(QString historyCustomerName READ historyCustomerName NOTIFY changed)
  Q_PROPERTY(QVariantList entryRows READ entryRows NOTIFY changed)
  Q_PROPERTY(bool entriesLoading READ entriesLoading NOTIFY changed)
  Q_PROPERTY(QString entriesError READ entriesError NOTIFY changed)
  // The pager of the tab on screen.
  Q_PROPERTY(QString rangeText READ rangeText NOTIFY changed)
  Q_PROPERTY(QString pageText READ pageText NOTIFY changed)
  Q_PROPERTY(bool canPrevious READ canPrevious NOTIFY changed)
  Q_PROPERTY(bool canNext READ canNext NOTIFY changed)
 public:
  static constexpr int kBalancesPageSize = 15;
  static constexpr int kEntriesPageSize = 30;
  explicit WalletPageController(QObject* parent = nullptr);
  ~WalletPageController() override;

  AppServices* services() const { return services_; }
  void setServices(AppServices* s);

  bool loading() const { return loading_; }
  const QString& loadError() const { return loadError_; }
  qint64 walletTotal() const;
  qint64 creditOwed() const;
  qint64 addedToday() const { return summary_.addedToday; }
  qint64 usedToday() const { return summary_.collectedToday; }
  const QString& search() const { return search_; }
  // Filters at once by name and phone as written, then adds what the server's customer search
  // finds for the text (a phone as staff type it, "050", against the stored "+971 50…").
  void setSearch(const QString& text);
  Task<void> searchTask(QString text);
  // The customers of the Balances tab that pass the search, largest wallet first.
  QList<POSCustomer> keptBalances() const;
  // The Balances page shown: the stored page, at most the last page.
  int balancesPage() const;
  QList<POSCustomer> balancesShown() const;
  QVariantList balanceRows() const;
  QString balancesEmptyText() const;
  bool showTransactions() const { return showTransactions_; }
  int kindFilter() const;
  void setKindFilter(int index);
  bool hasHistoryCustomer() const { return historyCustomerId_.has_value(); }
  QString historyCustomerName() const;
  const std::optional<QString>& historyCustomerId() const { return historyCustomerId_; }
  int entriesPage() const { return entriesPage_; }
  QVariantList entryRows() const;
  bool entriesLoading() const { return entriesLoading_; }
  const QString& entriesError() const { return entriesError_; }
  QString rangeText() const;
  QString pageText() const;
  bool canPrevious() const;
  bool canNext() const;

  Task<void> loadData();
  Task<void> loadTransactions();
  Task<void> refreshTask();
  Q_INVOKABLE void start();
  Q_INVOKABLE void refresh() { refreshTask().detach(); }
  Q_INVOKABLE void retryBalances() { loadData().detach(); }
  Q_INVOKABLE void retryTransactions() { loadTransactions().detach(); }
  Q_INVOKABLE void selectTab(bool transactions);
  Q_INVOKABLE void previousPage();
  Q_INVOKABLE void nextPage();
  // The Transactions tab for the customer of a Balances row.
  Q_INVOKABLE void showHistory(int row);
  void showHistoryFor(const POSCustomer& customer);
  Q_INVOKABLE void clearHistoryCustomer();
  Q_INVOKABLE void updateWallet(int row);
  // "Update wallet": pick a customer, then the balance dialog for them.
  Q_INVOKABLE void openAddCredit() { openAddCreditTask().detach(); }
  Task<void> showUpdateDialog(POSCustomer customer);
  Task<void> openAddCreditTask();

 signals:
  void servicesChanged();
  void changed();

 private:
  QPointer<AppServices> services_;
  QList<POSCustomer> customers_;
  CustomerCreditSummary summary_;
  bool loading_ = true;
  bool started_ = false;
  QString loadError_;
  QString search_;
  QSet<QString> found_;  // ids the server's search found for the current search
  quint64 searchGeneration_ = 0;
  int balancesPage_ = 1;
  bool showTransactions_ = false;
  std::optional<QString> historyCustomerId_;
  QString historyCustomerName_;
  std::optional<QString> kind_;
  std::optional<CustomerBalanceEntriesPage> entries_;
  bool entriesLoading_ = false;
  QString entriesError_;
  int entriesPage_ = 1;
  quint64 dataGeneration_ = 0;
  quint64 entriesGeneration_ = 0;
};

}  // namespace rv
