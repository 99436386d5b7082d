#pragma once
// The staff and delivery-staff lists that screens look staff members up in.
// In memory only; a restart starts with empty lists.
#include <QList>

#include <optional>

#include "models/app_user.h"
#include "utils/task.h"

namespace rv {

class PosStaff;

class AppUserDB {
 public:
  // The held staff list when not empty, else the server's (read through `api`).
  static Task<QList<AppUser>> fetchAll(PosStaff& api);
  static Task<QList<AppUser>> fetchDeliveryPersons(PosStaff& api);
  // Reads the server's staff list as it stands (no cloud refresh) and keeps it.
  static Task<QList<AppUser>> load(PosStaff& api);
  // Asks the server to refresh its staff list (falling back to a plain read);
  // drops the delivery list.
  static Task<QList<AppUser>> refresh(PosStaff& api);
  // Delivery staff first, then everyone; none for none or an unknown id.
  static std::optional<AppUser> get(const std::optional<QString>& id);
  // The signed-in staff member's name (the main box's `currentUserId`): "N/A"
  // without a stored id; the held lists' name for it, or none.
  static std::optional<QString> currentUserName();
  static void clear();
};

}  // namespace rv
