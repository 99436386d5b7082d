#pragma once
// Which page the main area shows, and which pages the menu offers.
//
// Each page is registered once: an id, the QML component that draws it, the
// permission key it needs (empty: any signed-in staff member) and its title.
// The view's StackView follows `pageRequested` / `backRequested`; the menu
// is `menu`, a list model of the pages the signed-in staff member may open.
// Both fail closed: with nobody signed in, or with a staff member whose
// permissions do not allow the key, the page is neither listed nor opened.
// The server remains the authority for every action on the page.
#include <QtQml/qqmlregistration.h>
#include <QAbstractListModel>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <functional>
#include <optional>

#include "models/app_user.h"

namespace rv {

struct PageEntry {
  QString id;
  QString component;  // a component name of the app's QML module, e.g. "ShiftsPage"
  QString permissionKey;
  QString title;
  bool inMenu = true;
};

class NavigationMenuModel : public QAbstractListModel {
  Q_OBJECT
 public:
  enum Role { PageIdRole = Qt::UserRole + 1, TitleRole, ComponentRole, CurrentRole };
  using QAbstractListModel::QAbstractListModel;
  int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : int(rows_.size()); }
  QVariant data(const QModelIndex& index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;
  void setRows(QList<PageEntry> rows, const QString& current);
  void setCurrent(const QString& current);
  const QList<PageEntry>& rows() const { return rows_; }

 private:
  QList<PageEntry> rows_;
  QString current_;
};

class Navigator : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("owned by the services")
  Q_PROPERTY(QString currentPageId READ currentPageId NOTIFY currentChanged)
  Q_PROPERTY(QString currentTitle READ currentTitle NOTIFY currentChanged)
  Q_PROPERTY(int depth READ depth NOTIFY currentChanged)
  Q_PROPERTY(QAbstractListModel* menu READ menu CONSTANT)
 public:
  using StaffSource = std::function<std::optional<AppUser>()>;
  explicit Navigator(StaffSource staff, QObject* parent = nullptr);

  void addPage(PageEntry page);
  // Pages as registered; nullptr for an unknown id.
  const PageEntry* page(const QString& id) const;

  // May the signed-in staff member open this page? False for unknown ids and with nobody signed in.
  Q_INVOKABLE bool canOpen(const QString& pageId) const;
  // Pushes the page (or, with `replace`, replaces the whole stack with it).
  // Returns false, and changes nothing, when the page may not be opened.
  Q_INVOKABLE bool open(const QString& pageId, const QVariantMap& properties = {}, bool replace = false);
  Q_INVOKABLE bool back();
  // Empties the stack (sign-out).
  Q_INVOKABLE void reset();
  // Re-reads the staff member's permissions: the menu is rebuilt and pages
  // on the stack that are no longer allowed are left.
  Q_INVOKABLE void refreshPermissions();

  QString currentPageId() const { return stack_.isEmpty() ? QString() : stack_.last(); }
  QString currentTitle() const;
  int depth() const { return int(stack_.size()); }
  QAbstractListModel* menu() { return &menu_; }
  const NavigationMenuModel& menuModel() const { return menu_; }
  const QStringList& stack() const { return stack_; }

 signals:
  // The view pushes (or replaces everything with) the component's URL with its properties.
  void pageRequested(const QString& pageId, const QString& component, const QVariantMap& properties, bool replace);
  void backRequested();
  void clearRequested();
  void currentChanged();

 private:
  StaffSource staff_;
  QList<PageEntry> pages_;
  QStringList stack_;
  NavigationMenuModel menu_;
};

}  // namespace rv
