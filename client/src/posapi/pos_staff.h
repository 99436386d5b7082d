#pragma once
// The staff endpoints: GET staff and POST staff/refresh (public), GET staff/delivery.
#include <QJsonValue>
#include <QList>

#include "models/app_user.h"
#include "services/pos_server_service.h"
#include "utils/task.h"

namespace rv {

class PosStaff {
 public:
  static Task<QList<AppUser>> getAllStaff();
  static Task<QList<AppUser>> refreshAllStaff();
  static Task<QList<AppUser>> getDeliveryStaff();
  // Raises StaffApiException for a failed or unreadable answer (none = no answer).
  static QList<AppUser> parseStaffResponse(const Answer& answer);
  static QList<AppUser> parseStaffList(const Answer& answer);
};

}  // namespace rv
