#pragma once
// The staff endpoints: GET staff and POST staff/refresh (public), GET staff/delivery.
#include <QJsonValue>
#include <QList>

#include "models/app_user.h"
#include "posapi/transport.h"
#include "utils/task.h"

namespace rv {

class PosStaff {
 public:
  explicit PosStaff(Transport& transport) : transport_(transport) {}

  Task<QList<AppUser>> getAllStaff();
  Task<QList<AppUser>> refreshAllStaff();
  Task<QList<AppUser>> getDeliveryStaff();
  // Raises StaffApiException for a failed or unreadable answer (none = no answer).
  static QList<AppUser> parseStaffResponse(const Answer& answer);
  static QList<AppUser> parseStaffList(const Answer& answer);

 private:
  Transport& transport_;
};

}  // namespace rv
