#pragma once
// The registry of the client's pages, and the stack of pages the main area shows.
//
// Each page is registered once (the feature's registration list, `shell/pages.cpp`):
// an id, the QML component that draws it, the permission keys that show it,
// its title and icon, and its position in the side menu (none for a sub-page
// that another page opens over itself, with a way back). The side menu is
// `menu`, the registered menu pages the signed-in staff member may open, in
// menu order; the view's StackView follows `pageRequested`, `backRequested`
// and `clearRequested`.
//
// A page without permission keys is open to everyone; a page with keys only
// to a signed-in staff member allowed one of them (fail closed). The server
// remains the authority for every action on the page.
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

// How a menu page sits in the main window's page area: in a framed card with a
// margin round it, or filling the area as it is (pages with their own panels
// and backgrounds, such as the order list and the module catalogue).
enum class PageFrame { Card, Fill };

struct PageEntry {
  QString id;
  QString component;           // a view of the app's QML module, e.g. "OrdersPage"
  QStringList permissionKeys;  // any one of them shows the page; none: every staff member
  QString title;
  QString icon;                // a glyph shown above the title in the side menu
  int menuPosition = 0;        // the side menu's order (1 first); 0: a sub-page, not in the menu
  PageFrame frame = PageFrame::Card;  // a sub-page sits in the frame of the page under it

  bool inMenu() const { return menuPosition > 0; }
};

class NavigationMenuModel : public QAbstractListModel {
  Q_OBJECT
 public:
  enum Role { PageIdRole = Qt::UserRole + 1, TitleRole, IconRole, ComponentRole, CurrentRole };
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
  // The menu page at the bottom of the stack fills the page area (`PageFrame::Fill`).
  Q_PROPERTY(bool fillsPageArea READ fillsPageArea NOTIFY currentChanged)
  Q_PROPERTY(QAbstractListModel* menu READ menu CONSTANT)
 public:
  using StaffSource = std::function<std::optional<AppUser>()>;
  explicit Navigator(StaffSource staff, QObject* parent = nullptr);

  // Registers a page; registering an id again replaces its entry.
  void addPage(PageEntry page);
  // Pages as registered; nullptr for an unknown id.
  const PageEntry* page(const QString& id) const;
  const QList<PageEntry>& pages() const { return pages_; }

  // May the signed-in staff member (or, for a page without keys, anyone) open this page? False for unknown ids.
  Q_INVOKABLE bool canOpen(const QString& pageId) const;
  // Pushes the page (or, with `replace`, replaces the whole stack with it).
  // Returns false, and changes nothing, when the page may not be opened.
  Q_INVOKABLE bool open(const QString& pageId, const QVariantMap& properties = {}, bool replace = false);
  // Leaves the page on top for the one below; the first page stays.
  Q_INVOKABLE bool back();
  // Empties the stack (sign-out).
  Q_INVOKABLE void reset();
  // Re-reads the staff member's permissions: the menu is rebuilt and pages
  // on the stack that are no longer allowed are left.
  Q_INVOKABLE void refreshPermissions();

  QString currentPageId() const { return stack_.isEmpty() ? QString() : stack_.last(); }
  QString currentTitle() const;
  int depth() const { return int(stack_.size()); }
  bool fillsPageArea() const;
  QAbstractListModel* menu() { return &menu_; }
  const NavigationMenuModel& menuModel() const { return menu_; }
  const QStringList& stack() const { return stack_; }

 signals:
  // The view pushes (or replaces everything with) the component with these properties.
  void pageRequested(const QString& pageId, const QString& component, const QVariantMap& properties, bool replace);
  void backRequested();
  void clearRequested();
  void currentChanged();
  // The menu's pages changed (registration or permissions).
  void menuChanged();

 private:
  StaffSource staff_;
  QList<PageEntry> pages_;
  QStringList stack_;
  NavigationMenuModel menu_;
};

}  // namespace rv
