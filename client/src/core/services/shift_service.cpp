/*
 * Keeps one current shift in step with the server and lets cash operations through only when the
 * server confirms an open shift. Validation rereads the stored shift id first, then asks for the
 * staff member's active shift. Opening, closing and refreshing also end in keepShift, which hands
 * over to persistShift to update memory, settings and listeners together. Methods that call the
 * server note the session number before their first wait and pass it to keepShift, so a late
 * answer cannot replace the next member's shift. Cash movements and expenses go through
 * requireOpenShift first and reread the shift afterwards.
 */
#include "services/shift_service.h"

#include <QJsonArray>

#include "posapi/pos_expenses.h"
#include "services/app_services.h"
#include "utils/debug_log.h"
#include "utils/money.h"

namespace rv {
namespace {
// An open shift without an id counts as none, because later requests address the shift by that id.
// A plain ShiftModel converts to the optional, so refreshShiftById can use the same test.
bool isUsableOpen(const std::optional<ShiftModel>& s) { return s && s->isOpen() && !s->id.isEmpty(); }

// Bodies are built outside the coroutines: GCC 12 mishandles initializer lists inside them.
QJsonObject openBody(const QString& staffId, const QString& deviceId, qint64 openingCash, const QString& notes) {
  return {{QStringLiteral("staffId"), staffId},
          {QStringLiteral("deviceId"), deviceId},
          {QStringLiteral("openingCash"), openingCash},
          {QStringLiteral("openingNotes"), notes}};
}

QJsonObject cashMovementBody(qint64 amount, const QString& note, CashMovementPurpose purpose, CashMovementType type,
                             const QString& user) {
  // A default QJsonValue is null, so `referenceId` is sent as an explicit JSON null instead of
  // being left out.
  return {{QStringLiteral("amount"), amount},
          {QStringLiteral("type"), toServerText(type)},
          {QStringLiteral("purpose"), toServerText(purpose)},
          {QStringLiteral("note"), note},
          {QStringLiteral("referenceId"), QJsonValue()},
          {QStringLiteral("createdById"), user}};
}
}  // namespace

ShiftService::ShiftService(AppServices& services, QObject* parent) : QObject(parent), services_(services) {}

PosShifts& ShiftService::api() { return services_.api<PosShifts>(); }

quint64 ShiftService::session() const { return services_.auth().sessionSerial(); }

// `session` must be the number taken before the request went out. Calling session() after the wait
// would compare the new session with itself and let a stale answer in.
void ShiftService::keepShift(quint64 session, std::optional<ShiftModel> shift) {
  if (stillSession(session)) persistShift(std::move(shift));
}

void ShiftService::persistShift(std::optional<ShiftModel> shift) {
  current_ = std::move(shift);
  // Id and data are written as a pair or cleared as a pair, so the settings never name one shift
  // and describe another. The signal comes last, so a listener already sees the new state in both
  // places.
  services_.settings().setCurrentShift(current_ ? std::optional<QString>(current_->id) : std::nullopt,
                                       current_ ? std::optional<QVariantMap>(current_->toMap().toVariantMap()) : std::nullopt);
  emit currentShiftChanged();
}

Task<std::optional<ShiftModel>> ShiftService::validateStoredShiftForUser(QString staffId) {
  const quint64 asked = session();
  // An id of nothing but spaces trims to empty and skips the server read.
  const QString stored = services_.settings().currentShiftId().value_or(QString()).trimmed();
  if (!stored.isEmpty()) {
    std::optional<ShiftModel> shift;
    try {
      shift = co_await api().getShift(stored);
    } catch (const std::exception&) {
      // Unreadable or gone: the active-shift lookup decides.
    }
    // The owner is compared too: a shift that is still open but belongs to a colleague is not
    // taken over on a shared terminal.
    if (isUsableOpen(shift) && shift->staffId == staffId) {
      keepShift(asked, shift);
      co_return shift;
    }
  }
  // Reached with no stored id, a failed read, a closed shift or another owner. The old shift is
  // dropped here, before validateCurrentShiftForStaff looks for an active one, so if that lookup
  // throws, no outdated shift remains.
  keepShift(asked, std::nullopt);
  co_return std::nullopt;
}

Task<std::optional<ShiftModel>> ShiftService::validateCurrentShiftForStaff(QString staffId) {
  const quint64 asked = session();
  std::optional<ShiftModel> stored = co_await validateStoredShiftForUser(staffId);
  if (stored) co_return stored;
  // Not caught here: a failed lookup reaches the caller as an exception, which keeps "could not
  // ask" apart from "has no open shift".
  std::optional<ShiftModel> active = co_await api().getActiveShift(staffId);
  if (isUsableOpen(active)) {
    keepShift(asked, active);
    co_return active;
  }
  keepShift(asked, std::nullopt);
  co_return std::nullopt;
}

Task<std::optional<ShiftModel>> ShiftService::validateCurrentShift() {
  const QString user = services_.settings().currentUserId().value_or(QString());
  if (user.isEmpty()) {
    clearLocalShift();
    co_return std::nullopt;
  }
  co_return co_await validateCurrentShiftForStaff(user);
}

// Validates first, then takes one of two paths: the open dialog when there is no shift, the resume
// dialog when there is one. The session is compared again after the waits on lookups and dialogs,
// since the member may have signed out during any of them.
Task<bool> ShiftService::ensureShiftStartedForUser(QPointer<QObject> context, AppUser staff) {
  // The prompts belong to the member session that asked: once it is over
  // nothing here shows a prompt, opens a shift or touches the current shift.
  const quint64 asked = session();
  const std::optional<ShiftModel> shift = co_await validateCurrentShiftForStaff(staff.id);
  if (!stillSession(asked)) co_return false;
  const qint64 multiplier = services_.settings().currencyMultiplier();
  const QString currency = services_.settings().currency();
  if (!shift || !shift->isOpen()) {
    // The QPointer turns null once the asking screen is destroyed. No dialog is shown then, and
    // the current shift is left as validation set it.
    if (!context) co_return false;
    QVariantMap properties;
    properties.insert(QString::fromUtf8("staffName"), staff.name);
    const QVariant result = co_await services_.ui().showDialog(QString::fromUtf8("OpenShiftDialog"), properties);
    if (!stillSession(asked)) co_return false;
    // A cancelled dialog yields an invalid or null value. This has to be told apart from a map
    // before toMap(), which would turn it into an empty map and so an opening cash of 0.
    if (!result.isValid() || result.isNull()) {
      clearLocalShift();
      co_return false;
    }
    const QVariantMap request = result.toMap();
    QString refusal;
    try {
      co_await openShift(request.value(QString::fromUtf8("openingCash")).toLongLong(),
                         request.value(QString::fromUtf8("note")).toString(), staff.id);
      co_return true;
    } catch (const PosShiftsException& e) {
      // Only the text is saved here, because C++ does not allow co_await inside a catch handler
      // and the second lookup has to wait. Exceptions of other types pass on to the caller.
      refusal = e.message();
    }
    if (!stillSession(asked)) co_return false;
    // Opened meanwhile (another terminal, a second call): that shift is the one to work in.
    const std::optional<ShiftModel> openedMeanwhile = co_await validateCurrentShiftForStaff(staff.id);
    if (!stillSession(asked)) co_return false;
    // The validation above has already kept this shift, so work goes on without the resume dialog
    // and the refusal is not shown.
    if (openedMeanwhile) co_return true;
    services_.ui().notify(NoticeKind::Error, refusal);
    co_return false;
  }
  // Checked again on this path, since the screen may have closed while the shift was being
  // validated.
  if (!context) co_return false;
  const QString opened = shift->openedAt ? QLocale().toString(*shift->openedAt, QString::fromUtf8("dd MMM, hh:mm AP"))
                                         : QString::fromUtf8("Unknown time");
  QVariantMap properties;
  properties.insert(QString::fromUtf8("staffName"), staff.name);
  properties.insert(QString::fromUtf8("openedText"), opened);
  properties.insert(QString::fromUtf8("openingCashText"), moneyWithCurrency(shift->openingCash, currency, multiplier));
  properties.insert(QString::fromUtf8("expectedCashText"), moneyWithCurrency(shift->expectedCash, currency, multiplier));
  const QVariant resumed = co_await services_.ui().showDialog(QString::fromUtf8("ResumeShiftDialog"), properties);
  if (!stillSession(asked)) co_return false;
  if (resumed.toBool()) co_return true;
  // The shift stays open on the server; this terminal just does not work in it.
  clearLocalShift();
  co_return false;
}

Task<ShiftModel> ShiftService::openShift(qint64 openingCash, QString notes, QString staffId) {
  const quint64 asked = session();
  const QJsonObject body = openBody(staffId, services_.settings().deviceId(), openingCash, notes);
  // If the server refuses, the exception leaves before keepShift and the current shift is
  // unchanged. After a success the shift is returned even when the session has ended; only keeping
  // it is skipped.
  ShiftModel shift = co_await api().openShift(body);
  keepShift(asked, shift);
  co_return shift;
}

Task<ShiftModel> ShiftService::closeCurrentShift(qint64 closingCash, QString notes, QString shiftId) {
  const quint64 asked = session();
  const std::optional<ShiftModel> validated = co_await validateCurrentShift();
  // A given id wins over the validated one. With "  " it trims to empty and the validated shift is
  // closed; with neither, nothing is sent. The validation above runs in both cases, so its failure
  // also stops the close.
  QString target = shiftId.trimmed();
  if (target.isEmpty() && validated) target = validated->id;
  if (target.isEmpty()) throw PosShiftsException(QString::fromUtf8("No active shift found"));
  QJsonObject body;
  body.insert(QString::fromUtf8("closingCash"), closingCash);
  body.insert(QString::fromUtf8("closingNotes"), notes);
  ShiftModel closed = co_await api().closeShift(target, body);
  // Cleared only after the server has accepted the close, so a failed close does not make the
  // terminal forget a shift that is still open.
  keepShift(asked, std::nullopt);
  co_return closed;
}

Task<std::pair<ShiftModel, QString>> ShiftService::requireOpenShift() {
  const std::optional<ShiftModel> shift = co_await validateCurrentShift();
  // Read after the wait. With no user id from the start, validateCurrentShift already returns none
  // and the missing-shift message is raised; the user message is for an id that disappeared during
  // the wait.
  const QString user = services_.settings().currentUserId().value_or(QString());
  if (!shift || !shift->isOpen()) throw PosShiftsException(QString::fromUtf8("No active shift found"));
  if (user.isEmpty()) throw PosShiftsException(QString::fromUtf8("Current user not found"));
  co_return std::pair<ShiftModel, QString>(*shift, user);
}

Task<ShiftCashMovement> ShiftService::addCashMovement(qint64 amount, QString note, CashMovementPurpose purpose,
                                                      CashMovementType type) {
  const auto [shift, user] = co_await requireOpenShift();
  const QJsonObject body = cashMovementBody(amount, note, purpose, type, user);
  ShiftCashMovement movement = co_await api().addCashMovement(shift.id, body);
  // A failed reread is raised here, unlike in recordCashMovement, so an exception from this method
  // does not prove that the movement was not stored.
  co_await refreshShiftById(shift.id);
  co_return movement;
}

Task<ShiftService::Recorded> ShiftService::recordCashMovement(qint64 amount, QString note, CashMovementPurpose purpose,
                                                             CashMovementType type) {
  const auto [shift, user] = co_await requireOpenShift();
  const QJsonObject body = cashMovementBody(amount, note, purpose, type, user);
  (void)co_await api().addCashMovement(shift.id, body);
  co_return co_await rereadAfterRecording(shift.id, QStringLiteral("a cash movement"));
}

Task<ShiftService::Recorded> ShiftService::recordExpense(qint64 amount, QString category, QString description,
                                                        std::optional<QString> invoiceRef) {
  const auto [shift, user] = co_await requireOpenShift();
  QJsonValue invoiceValue;
  // Without a reference the value stays null and the key is still sent.
  if (invoiceRef) invoiceValue = *invoiceRef;
  const QJsonObject body{{QStringLiteral("shiftId"), shift.id},
                         {QStringLiteral("category"), category},
                         {QStringLiteral("amount"), amount},
                         {QStringLiteral("description"), description},
                         {QStringLiteral("supplierId"), QJsonValue()},
                         {QStringLiteral("invoiceRef"), invoiceValue},
                         // An instant the server reads (RFC 3339 with its zone), never a bare local time.
                         {QStringLiteral("expenseDate"), services_.clock().now().toUTC().toString(Qt::ISODate)},
                         {QStringLiteral("paidBy"), user},
                         {QStringLiteral("attachments"), QJsonArray()}};
  (void)co_await services_.api<PosExpenses>().createExpense(body);
  co_return co_await rereadAfterRecording(shift.id, QStringLiteral("an expense"));
}

Task<ShiftService::Recorded> ShiftService::rereadAfterRecording(QString shiftId, QString what) {
  Recorded outcome;
  // TaskAbandoned is passed on instead of being reported as a failed reread. Handlers are tried in
  // order, so it stands before the general one.
  try {
    co_await refreshShiftById(shiftId);
  } catch (const TaskAbandoned&) {
    throw;
  } catch (const std::exception& e) {
    DebugLog::write(QStringLiteral("[shift] re-reading the shift after ") + what +
                    QStringLiteral(" failed: ") + QString::fromUtf8(e.what()));
    outcome.reread = false;
  }
  co_return outcome;
}

Task<ShiftModel> ShiftService::refreshShiftById(QString shiftId) {
  const quint64 asked = session();
  ShiftModel shift = co_await api().getShift(shiftId);
  // A shift that was closed elsewhere clears the current one, yet is still returned, so the caller
  // can see its final state.
  if (isUsableOpen(shift)) keepShift(asked, shift);
  else keepShift(asked, std::nullopt);
  co_return shift;
}

Task<std::optional<ShiftModel>> ShiftService::refreshActiveShiftForCurrentUser() {
  const QString user = services_.settings().currentUserId().value_or(QString());
  if (user.isEmpty()) {
    clearLocalShift();
    co_return std::nullopt;
  }
  co_return co_await refreshActiveShiftForStaff(user);
}

Task<std::optional<ShiftModel>> ShiftService::refreshActiveShiftForStaff(QString staffId) {
  const quint64 asked = session();
  // Goes straight to the active-shift lookup without trying the stored id. An answer of none
  // clears the current shift; an exception leaves it as it was.
  std::optional<ShiftModel> shift = co_await api().getActiveShift(staffId);
  keepShift(asked, shift);
  co_return shift;
}

Task<void> ShiftSessionParticipant::validateAfterSignIn(AppUser user) {
  bool failed = false;
  // An abandoned task is rethrown and skips the clearing below; other standard exceptions are
  // logged and end with no current shift.
  try {
    co_await shifts_.validateCurrentShiftForStaff(user.id);
  } catch (const TaskAbandoned&) {
    throw;
  } catch (const std::exception& e) {
    DebugLog::write(QString::fromUtf8("Shift check after sign-in failed: %1").arg(QString::fromUtf8(e.what())));
    failed = true;
  }
  if (failed) shifts_.clearLocalShift();
}

}  // namespace rv
