/*
 * Feeds three settings panels: the sample receipt, the first-screen choice, and the backup and
 * sync state. The getters compute their values on demand from the stored settings or the session
 * controller, so a single changed signal is enough to make QML read everything again. That signal
 * comes from box watchers filtered by key, from session signals and from the setters. Writes go
 * the other way: the start screen goes to the main database, and backup or refresh requests go to
 * the session, guarded by the same checks that the properties expose. Wording that depends on time
 * takes the current time as an argument, drawn from the services' clock when services are set.
 */
#include "settings/terminal_settings.h"

#include <QLocale>

#include "db/box_store.h"
#include "db/main_db.h"
#include "models/business_terms.h"
#include "services/session_controller.h"
#include "services/ui_service.h"
#include "utils/debug_log.h"

namespace rv {

namespace {

// The keys the preview getters read. A key read there but left out here would leave the old text
// on screen when it changes.
const QStringList kPreviewKeys = {QStringLiteral("branch_name"), QStringLiteral("branch_phone1"),
                                  QStringLiteral("license_id"), QStringLiteral("branch_currency")};

// A closed database reads like a missing value, so each caller supplies its own fallback.
std::optional<QString> configValue(const QString& key) {
  if (!DB::isOpen()) return std::nullopt;
  return MainDB::configText(key);
}

// Twelve-hour time in the C locale, whatever the system language: 15:05 gives "03:05 PM".
QString timeOfDay(const QDateTime& t) { return QLocale::c().toString(t.time(), QStringLiteral("hh:mm AP")); }

}  // namespace

// ---- receipt preview ----

ReceiptPreviewModel::ReceiptPreviewModel(QObject* parent) : QObject(parent), builtAt_(QDateTime::currentDateTime()) {
  // The box must already be open when the model is constructed for its changes to be followed.
  if (DB::isOpen())
    connect(&DB::configs(), &Box::changed, this, [this](const QString& key) {
      if (kPreviewKeys.contains(key)) rebuild();
    });
}

void ReceiptPreviewModel::setServices(AppServices* s) {
  services_ = s;
  rebuild();
}

void ReceiptPreviewModel::setPaperSize(const QString& p) {
  if (paper_ == p) return;
  paper_ = p;
  rebuild();
}

// Only the time stamp is stored. The other texts are read afresh by their getters once changed is
// emitted.
void ReceiptPreviewModel::rebuild() {
  builtAt_ = services_ ? services_->clock().now() : QDateTime::currentDateTime();
  emit changed();
}

int ReceiptPreviewModel::sheetWidthFor(const QString& paper) {
  if (paper == u"58mm") return 340;
  if (paper == u"80mm") return 460;
  // "72mm" and any unknown text share this middle width.
  return 420;
}

int ReceiptPreviewModel::sheetWidth() const { return sheetWidthFor(paper_); }

QString ReceiptPreviewModel::shopName() const {
  const auto name = configValue(QStringLiteral("branch_name"));
  // Only a missing name takes the placeholder; a stored empty one stays empty.
  return (name ? *name : QStringLiteral("Your shop")).toUpper();
}

QString ReceiptPreviewModel::phone() const { return configValue(QStringLiteral("branch_phone1")).value_or(QString()); }

QString ReceiptPreviewModel::terminalId(const std::optional<QString>& licenseId) {
  if (!licenseId) return {};
  bool ok = false;
  const qint64 n = licenseId->trimmed().toLongLong(&ok);
  // ok is also false for empty text, for "4a" and for a number beyond 64 bits, so none of these
  // yields an id.
  if (!ok || n < 0) return {};
  return QStringLiteral("RVL-") + padNumber(n);
}

QString ReceiptPreviewModel::dateLine() const {
  // Uses the time of the last rebuild, not the current time, so the printed minute stays put
  // between changes.
  QString line = QLocale::c().toString(builtAt_, QStringLiteral("dd/MM/yyyy")) + QStringLiteral(" \u00B7 ") +
                 QLocale::c().toString(builtAt_.time(), QStringLiteral("HH:mm"));
  const QString id = terminalId(configValue(QStringLiteral("license_id")));
  if (!id.isEmpty()) line += QStringLiteral(" \u00B7 ") + id;
  return line;
}

QString ReceiptPreviewModel::totalLabel() const {
  const auto currency = configValue(QStringLiteral("branch_currency"));
  return QStringLiteral("TOTAL ") + (currency ? *currency : QStringLiteral("AED"));
}

QString ReceiptPreviewModel::accessibleName() const {
  return QStringLiteral("Sample receipt preview for ") + paper_ + QStringLiteral(" paper");
}

// ---- start screen ----

StartScreenSettingsController::StartScreenSettingsController(QObject* parent) : QObject(parent) {
  if (DB::isOpen())
    connect(&DB::main(), &Box::changed, this, [this](const QString& key) {
      if (key == u"startScreen") emit changed();
    });
}

QString StartScreenSettingsController::startScreen() const {
  // An unset choice reads as "billing", while a closed database gives an empty text that matches
  // no tile.
  return DB::isOpen() ? boxText(DB::main().get(QStringLiteral("startScreen"), QStringLiteral("billing"))) : QString();
}

void StartScreenSettingsController::choose(const QString& value) {
  // An unknown value is dropped silently, with no write and no signal.
  if (value != u"billing" && value != u"orders" && value != u"tables") return;
  // A successful write emits nothing here; the refresh is left to the constructor's box watcher.
  try {
    MainDB::setStartScreen(value);
  } catch (const std::exception& e) {
    DebugLog::write(QStringLiteral("settings: the first screen was not stored: ") + QString::fromUtf8(e.what()));
    if (services_)
      services_->ui().notify(NoticeKind::Error,
                             QStringLiteral("The setting could not be saved on this device. Try again."));
    // Nothing was stored, so QML is told to read again and show the value still in force.
    emit changed();
  }
}

// ---- backup and sync ----

BackupSyncController::BackupSyncController(QObject* parent) : QObject(parent) {}

void BackupSyncController::setServices(AppServices* s) {
  services_ = s;
  emit changed();
}

void BackupSyncController::setSession(SessionController* s) {
  if (session_ == s) return;
  session_ = s;
  watch();
}

void BackupSyncController::watch() {
  // Old connections go first; otherwise a replaced session would keep triggering updates and the
  // box would be connected twice.
  for (const auto& c : connections_) disconnect(c);
  connections_.clear();
  if (DB::isOpen())
    connections_ << connect(&DB::configs(), &Box::changed, this, [this](const QString& key) {
      if (key == u"backup_enabled") emit changed();
    });
  if (session_)
    for (auto signal : {&SessionController::backupChanged, &SessionController::flagsChanged,
                        &SessionController::sessionChanged, &SessionController::syncStatusChanged})
      connections_ << connect(session_, signal, this, &BackupSyncController::changed);
  emit changed();
}

QDateTime BackupSyncController::now() const {
  return services_ ? services_->clock().now() : QDateTime::currentDateTime();
}

bool BackupSyncController::backupOn() const { return DB::isOpen() && MainDB::backupEnabled(); }

QString BackupSyncController::backupError() const {
  return session_ ? session_->backupError().value_or(QString()).trimmed() : QString();
}

// The first matching state wins: disabled, running, failed, never backed up, then the age of the
// last backup. A failure therefore hides the age, and a running backup hides an earlier failure.
BackupPanelText describeBackupPanel(const BackupPanelInputs& in, const QDateTime& now) {
  BackupPanelText out;
  if (!in.enabled) {
    out.headline = QStringLiteral("Cloud backup is disabled");
    return out;
  }
  // Exactly 24 hours already counts as overdue; a time ahead of now gives a negative span and does
  // not.
  const bool overdue = in.lastBackupAt && in.lastBackupAt->msecsTo(now) >= qint64(86400) * 1000;
  out.needsAttention = !in.running && (!in.lastBackupAt || overdue || !in.error.isEmpty());
  if (in.running) {
    out.headline = QStringLiteral("Backing up your shop data\u2026");
    out.detail = QStringLiteral("You can continue using Ravelto while the backup finishes.");
    return out;
  }
  if (!in.error.isEmpty()) {
    out.headline = QStringLiteral("Your last backup failed");
  } else if (!in.lastBackupAt) {
    out.headline = QStringLiteral("No backup yet");
  } else {
    // Whole days, rounded down: 47 hours gives "1 day ago". Under 24 hours the date label is used
    // in lower case, as in "Last backup was yesterday, 11:30 pm".
    const qint64 days = in.lastBackupAt->msecsTo(now) / (qint64(86400) * 1000);
    if (days < 1)
      out.headline = QStringLiteral("Last backup was ") + BackupSyncController::dateLabel(*in.lastBackupAt, now).toLower();
    else
      out.headline = QStringLiteral("Last backup was %1 %2 ago").arg(days).arg(days == 1 ? QStringLiteral("day") : QStringLiteral("days"));
  }
  // With no error, needsAttention can only mean a missing or overdue backup, which is what the
  // second sentence addresses.
  if (!in.error.isEmpty()) out.detail = in.error;
  else if (out.needsAttention) out.detail = QStringLiteral("Back up now to avoid losing sales if this device fails.");
  else out.detail = QStringLiteral("Your shop data has a recent backup.");
  return out;
}

BackupPanelText BackupSyncController::panel() const {
  if (!session_) return {};
  return describeBackupPanel({backupOn(), session_->backupRunning(), session_->lastBackupAt(), backupError()}, now());
}

bool BackupSyncController::needsAttention() const { return panel().needsAttention; }
QString BackupSyncController::headline() const { return panel().headline; }
QString BackupSyncController::detail() const { return panel().detail; }

QString BackupSyncController::backupButtonLabel() const {
  return session_ && session_->backupRunning() ? QStringLiteral("Backing up\u2026") : QStringLiteral("Back up now");
}

bool BackupSyncController::canRunBackup() const { return session_ && session_->canRunBackup(); }

QString BackupSyncController::syncLabel() const {
  if (!session_) return {};
  const auto& sync = session_->syncStatus();
  // Progress is tested first, so a running sync hides an earlier error. A status not yet received
  // passes the next two tests and ends as "have not synced yet".
  if (session_->configRefreshInProgress() || (sync && sync->inProgress)) return QStringLiteral("Syncing settings\u2026");
  if (syncState() == u"off") return QStringLiteral("Cloud sync is not set up for this till");
  if (!syncError().isEmpty()) return QStringLiteral("Settings sync needs attention");
  if (!sync || !sync->lastSuccessAt) return QStringLiteral("Settings have not synced yet");
  return QStringLiteral("Settings synced");
}

QString BackupSyncController::syncDate() const {
  if (!session_ || !session_->syncStatus() || !session_->syncStatus()->lastSuccessAt) return {};
  return dateLabel(*session_->syncStatus()->lastSuccessAt, now());
}

QString BackupSyncController::syncError() const {
  if (!session_ || !session_->syncStatus()) return {};
  // Without a cloud account the server's reason ("cloud sync is disabled: cloud API
  // key is not configured") is its own wording, not something staff can act on.
  if (!session_->syncStatus()->cloudConfigured) return {};
  return session_->syncStatus()->lastError.value_or(QString()).trimmed();
}

QString BackupSyncController::syncState() const {
  // Must come before the error test: syncError is empty without a cloud account, so this state
  // would otherwise read as "synced".
  if (session_ && session_->syncStatus() && !session_->syncStatus()->cloudConfigured) return QStringLiteral("off");
  return syncError().isEmpty() ? QStringLiteral("synced") : QStringLiteral("attention");
}

bool BackupSyncController::canRefresh() const {
  if (!session_ || !session_->isLoggedIn() || session_->configRefreshInProgress()) return false;
  const auto& sync = session_->syncStatus();
  return !(sync && sync->inProgress);
}

void BackupSyncController::backUpNow() {
  // Checked again at the call, since the state may have moved on after the button was drawn; the
  // check also covers a null session.
  if (canRunBackup()) session_->runBackup();
}

void BackupSyncController::refreshSettings() {
  if (canRefresh()) session_->refreshConfigsFromSettings();
}

QString BackupSyncController::dateLabel(const QDateTime& at, const QDateTime& now) {
  // Both times become local before their dates are compared. The calendar day decides, not the
  // elapsed time: 23:30 seen at 00:10 is "Yesterday" after only 40 minutes.
  const QDateTime local = at.toLocalTime();
  const QDateTime here = now.toLocalTime();
  if (local.date() == here.date()) return QStringLiteral("Today, ") + timeOfDay(local);
  if (local.date() == here.addSecs(-86400).date()) return QStringLiteral("Yesterday, ") + timeOfDay(local);
  return QLocale::c().toString(local.date(), QStringLiteral("d MMM yyyy")) + QStringLiteral(", ") + timeOfDay(local);
}

}  // namespace rv
