#pragma once
// The client of the server's shift routes. Every call goes through the
// transport it is given; answers are read from the envelope and failures
// raise PosShiftsException with the server's message, else the call's
// fallback sentence (also when no answer came).
#include <QJsonObject>
#include <QList>

#include <optional>

#include "models/shift.h"
#include "posapi/transport.h"
#include "utils/errors.h"

namespace rv {

class PosShiftsException : public ClientError {
 public:
  using ClientError::ClientError;
};

class PosShifts {
 public:
  explicit PosShifts(Transport& transport) : transport_(transport) {}

  // The staff member's open shift; none when the server has none for them.
  // A 404 is expected and not reported; when the answer cannot be read the
  // open-shift list is searched instead (its failure reaches the caller).
  Task<std::optional<ShiftModel>> getActiveShift(QString staffId);
  // The open shifts (an empty list when the answer holds none).
  Task<QList<ShiftModel>> listShifts();
  Task<ShiftModel> getShift(QString shiftId);
  Task<ShiftModel> openShift(QJsonObject body);
  Task<ShiftModel> closeShift(QString shiftId, QJsonObject body);
  Task<ShiftCashMovement> addCashMovement(QString shiftId, QJsonObject body);

  // Envelope readers, public for the record tests.
  static QJsonValue extractPayload(const Answer& answer);
  static QString extractErrorMessage(const Answer& answer, const QString& fallback);
  static ShiftModel parseShift(const Answer& answer, const QString& fallback);
  static QList<ShiftModel> parseShifts(const Answer& answer);
  // "shifts/active?staffId=<id>", the id percent-encoded.
  static QString activeShiftPath(const QString& staffId);

 private:
  Transport& transport_;
};

}  // namespace rv
