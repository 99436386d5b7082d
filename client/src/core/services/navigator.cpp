/*
 * Keeps the registered pages, the stack of open page ids and the side menu in step with what the
 * current staff member may open. Opening, going back and resetting change the stack first, then
 * emit signals that ask the view to follow, and then mark the current menu row. The staff source
 * is asked on demand and not watched, so refreshPermissions() has to run after a change of staff.
 */
#include "services/navigator.h"

#include <algorithm>

namespace rv {

QVariant NavigationMenuModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rows_.size()) return {};
  const PageEntry& p = rows_[index.row()];
  switch (role) {
    case PageIdRole: return p.id;
    case Qt::DisplayRole:
    case TitleRole: return p.title;
    case IconRole: return p.icon;
    case ComponentRole: return p.component;
    case CurrentRole: return p.id == current_;
  }
  return {};
}

QHash<int, QByteArray> NavigationMenuModel::roleNames() const {
  return {{PageIdRole, "pageId"}, {TitleRole, "title"}, {IconRole, "icon"}, {ComponentRole, "component"}, {CurrentRole, "current"}};
}

void NavigationMenuModel::setRows(QList<PageEntry> rows, const QString& current) {
  beginResetModel();
  rows_ = std::move(rows);
  current_ = current;
  endResetModel();
}

void NavigationMenuModel::setCurrent(const QString& current) {
  if (current == current_) return;
  current_ = current;
  // Both the old and the new current row change, so the whole range is announced, but for one role
  // only; views keep their entries.
  if (!rows_.isEmpty()) emit dataChanged(index(0), index(int(rows_.size()) - 1), {CurrentRole});
}

Navigator::Navigator(StaffSource staff, QObject* parent) : QObject(parent), staff_(std::move(staff)) {}

// A known id replaces the entry where it stands, so its place among equal menu positions stays.
void Navigator::addPage(PageEntry page) {
  for (auto& p : pages_) {
    if (p.id == page.id) {
      p = std::move(page);
      refreshPermissions();
      return;
    }
  }
  pages_.append(std::move(page));
  refreshPermissions();
}

// The pointer leads into pages_ and holds only until that list changes.
const PageEntry* Navigator::page(const QString& id) const {
  for (const auto& p : pages_)
    if (p.id == id) return &p;
  return nullptr;
}

// One matching key is enough. A page without keys opens even with nobody signed in.
bool Navigator::canOpen(const QString& pageId) const {
  const PageEntry* p = page(pageId);
  if (!p) return false;
  if (p->permissionKeys.isEmpty()) return true;
  const std::optional<AppUser> staff = staff_ ? staff_() : std::nullopt;
  if (!staff) return false;
  for (const QString& key : p->permissionKeys)
    if (staff->hasPermission(key)) return true;
  return false;
}

bool Navigator::open(const QString& pageId, const QVariantMap& properties, bool replace) {
  if (!canOpen(pageId)) return false;
  if (replace) stack_.clear();
  stack_.append(pageId);
  // page() cannot be null here, because canOpen() has already found the entry.
  emit pageRequested(pageId, page(pageId)->component, properties, replace);
  menu_.setCurrent(currentPageId());
  emit currentChanged();
  return true;
}

bool Navigator::back() {
  // The last page stays open; only reset() empties the stack.
  if (stack_.size() < 2) return false;
  stack_.removeLast();
  emit backRequested();
  menu_.setCurrent(currentPageId());
  emit currentChanged();
  return true;
}

void Navigator::reset() {
  if (stack_.isEmpty()) return;
  stack_.clear();
  emit clearRequested();
  menu_.setCurrent({});
  emit currentChanged();
}

void Navigator::refreshPermissions() {
  QList<PageEntry> visible;
  for (const auto& p : pages_)
    if (p.inMenu() && canOpen(p.id)) visible.append(p);
  // Stable, so pages with equal positions keep their order of registration.
  std::stable_sort(visible.begin(), visible.end(),
                   [](const PageEntry& a, const PageEntry& b) { return a.menuPosition < b.menuPosition; });
  // A page the staff member may no longer open does not stay on screen.
  bool allowed = true;
  for (const QString& id : stack_) allowed = allowed && canOpen(id);
  // One forbidden page anywhere in the stack closes them all.
  if (!allowed) reset();
  const bool same = visible.size() == menu_.rows().size() &&
                    std::equal(visible.begin(), visible.end(), menu_.rows().begin(), [](const PageEntry& a, const PageEntry& b) {
                      return a.id == b.id && a.title == b.title && a.icon == b.icon && a.component == b.component;
                    });
  // An unchanged menu keeps its rows, so the side menu does not build its entries again for nothing.
  if (same) return;
  menu_.setRows(std::move(visible), currentPageId());
  emit menuChanged();
}

// The bottom page decides, so pages opened on top of it do not change the frame.
bool Navigator::fillsPageArea() const {
  const PageEntry* p = stack_.isEmpty() ? nullptr : page(stack_.first());
  return p && p->frame == PageFrame::Fill;
}

QString Navigator::currentTitle() const {
  const PageEntry* p = page(currentPageId());
  return p ? p->title : QString();
}

}  // namespace rv
