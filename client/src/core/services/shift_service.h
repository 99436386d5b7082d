#pragma once
// The signed-in staff member's cash-drawer shift on this terminal.
//
// Holds the current open shift (none until a validation against the server
// finds one), mirrors it into the main box (`currentShiftId`,
// `currentShiftData`), checks it after sign-in and before every cash
// operation, and runs the open-shift and resume-shift dialogs that make sure a
// staff member works inside an open shift. Only shifts just read from or
// returned by the server are ever held; the mirrored data is never read back.
//
// Failures raise PosShiftsException with a sentence for the cashier.
#include <QObject>
#include <QPointer>
#include <QVariant>

#include <optional>

#include "services/session_controller.h"
#include "models/app_user.h"
#include "models/shift.h"
#include "posapi/pos_shifts.h"
#include "utils/task.h"

namespace rv {

class AppServices;

class ShiftService : public QObject {
  Q_OBJECT
  Q_PROPERTY(bool hasShift READ hasShift NOTIFY currentShiftChanged)
  Q_PROPERTY(QString currentShiftId READ currentShiftId NOTIFY currentShiftChanged)
 public:
  explicit ShiftService(AppServices& services, QObject* parent = nullptr);

  const std::optional<ShiftModel>& currentShift() const { return current_; }
  bool hasShift() const { return current_.has_value(); }
  QString currentShiftId() const { return current_ ? current_->id : QString(); }

  // Start of the app: no shift until a validation finds one.
  void bootstrapFromStorage() { current_.reset(); }
  // The open shift of the staff member in `currentUserId`, or none.
  Task<std::optional<ShiftModel>> validateCurrentShift();
  Task<std::optional<ShiftModel>> validateCurrentShiftForStaff(QString staffId);
  // The remembered shift when it is still open and belongs to the staff member, or none.
  Task<std::optional<ShiftModel>> validateStoredShiftForUser(QString staffId);
  // True when the staff member ends with an open shift: opened through the
  // open-shift dialog or taken over through the resume-shift dialog. False when
  // a dialog was cancelled, opening failed (a red notice says why) or
  // `context` (the screen that asked) went away meanwhile.
  Task<bool> ensureShiftStartedForUser(QPointer<QObject> context, AppUser staff);
  Task<ShiftModel> openShift(qint64 openingCash, QString notes, QString staffId);
  Task<ShiftModel> closeCurrentShift(qint64 closingCash, QString notes, QString shiftId = {});
  Task<ShiftCashMovement> addCashMovement(qint64 amount, QString note, CashMovementPurpose purpose,
                                          CashMovementType type);
  Task<ShiftModel> refreshShiftById(QString shiftId);
  // A cash movement or expense was stored; `reread` is false when the shift's
  // figures could not be read back afterwards. Such a failure is not raised:
  // the record exists, and entering it again would count it twice.
  struct Recorded {
    bool reread = true;
  };
  Task<Recorded> recordCashMovement(qint64 amount, QString note, CashMovementPurpose purpose, CashMovementType type);
  // POST expenses for the open shift, paid by the signed-in staff member.
  Task<Recorded> recordExpense(qint64 amount, QString category, QString description,
                               std::optional<QString> invoiceRef = std::nullopt);
  Task<std::optional<ShiftModel>> refreshActiveShiftForCurrentUser();
  Task<std::optional<ShiftModel>> refreshActiveShiftForStaff(QString staffId);
  void clearLocalShift() { persistShift(std::nullopt); }

 signals:
  void currentShiftChanged();

 private:
  PosShifts& api();
  void persistShift(std::optional<ShiftModel> shift);
  // The member session now held, and whether `session` still is: an answer
  // that comes after the member who asked has gone leaves the current shift,
  // now the next member's, as it is.
  quint64 session() const;
  bool stillSession(quint64 session) const { return this->session() == session; }
  void keepShift(quint64 session, std::optional<ShiftModel> shift);
  // The open shift and the signed-in staff id for a cash operation; raises when either is missing.
  Task<std::pair<ShiftModel, QString>> requireOpenShift();
  // Reads the shift back after `what` was stored; a failure is logged and said in `reread`.
  Task<Recorded> rereadAfterRecording(QString shiftId, QString what);

  AppServices& services_;
  std::optional<ShiftModel> current_;
};

// Ties the shift to the staff session: checked after sign-in or a restored
// session, forgotten at sign-out. A check that fails leaves no current shift
// and never fails the sign-in; the shift dialogs ask again before cash work.
class ShiftSessionParticipant : public SessionParticipant {
 public:
  explicit ShiftSessionParticipant(ShiftService& shifts) : shifts_(shifts) {}
  Task<void> validateAfterSignIn(AppUser user) override;
  void resetLocalState() override { shifts_.clearLocalShift(); }

 private:
  ShiftService& shifts_;
};

}  // namespace rv
