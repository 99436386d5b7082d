/*
 * Holds the staff and delivery lists in two process-wide variables, so what one screen fetches,
 * another finds through the synchronous lookups. A fetch assigns its list only after the server
 * call returns, so a call that raises leaves the held lists as they were. Lookups by id read just
 * these variables and find nothing until a fetch has filled them.
 */
#include "posapi/app_user_db.h"

#include "db/main_db.h"
#include "posapi/pos_staff.h"

namespace rv {
namespace {
std::optional<QList<AppUser>> gAllStaff;
std::optional<QList<AppUser>> gDelivery;
}  // namespace

Task<QList<AppUser>> AppUserDB::fetchAll(PosStaff& api) {
  if (gAllStaff && !gAllStaff->isEmpty()) co_return *gAllStaff;
  QList<AppUser> list = co_await api.getAllStaff();
  gAllStaff = list;
  co_return list;
}

Task<QList<AppUser>> AppUserDB::fetchDeliveryPersons(PosStaff& api) {
  QList<AppUser> list = co_await api.getDeliveryStaff();
  gDelivery = list;
  co_return list;
}

Task<QList<AppUser>> AppUserDB::load(PosStaff& api) {
  QList<AppUser> list = co_await api.getAllStaff();
  gAllStaff = list;
  gDelivery.reset();
  co_return list;
}

// The plain read comes after the handler because C++ does not allow co_await inside a catch block;
// an error from that second read reaches the caller.
Task<QList<AppUser>> AppUserDB::refresh(PosStaff& api) {
  QList<AppUser> list;
  bool refreshed = false;
  try {
    list = co_await api.refreshAllStaff();
    refreshed = true;
  } catch (...) {
  }
  if (!refreshed) list = co_await api.getAllStaff();
  gAllStaff = list;
  gDelivery.reset();
  co_return list;
}

std::optional<AppUser> AppUserDB::get(const std::optional<QString>& id) {
  if (!id) return std::nullopt;
  for (const auto* list : {&gDelivery, &gAllStaff}) {
    if (!*list) continue;
    for (const auto& u : **list)
      if (u.id == *id) return u;
  }
  return std::nullopt;
}

void AppUserDB::clear() {
  gAllStaff.reset();
  gDelivery.reset();
}

std::optional<QString> AppUserDB::currentUserName() {
  const auto id = MainDB::currentUserId();
  if (!id) return QStringLiteral("N/A");
  const auto user = get(*id);
  if (!user) return std::nullopt;
  return user->name;
}

}  // namespace rv
