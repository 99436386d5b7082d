/*
 * Fetches the server's settings and sync state without sign-in, and falls back to what the server
 * has stored when a refresh brings nothing. Both requests pass through parseSnapshot, which
 * accepts several reply shapes and leaves defaults where a value is missing. An empty configs map
 * is the sign of failure that the methods hand to each other.
 */
#include "posapi/pos_configs.h"

#include <QJsonObject>

#include "utils/debug_log.h"
#include "utils/errors.h"
#include "utils/json.h"

namespace rv {
namespace {

// The first key holding a boolean or a string decides, so refreshInFlight false wins over
// isSyncing true. Any string but true, in whatever letter case, reads as false.
bool readBool(const QJsonObject& m) {
  for (const char* k : {"refreshInFlight", "syncInProgress", "isSyncing"}) {
    const QJsonValue v = m.value(QLatin1String(k));
    if (v.isBool()) return v.toBool();
    if (v.isString()) return v.toString().toLower() == u"true";
  }
  return false;
}

std::optional<QDateTime> readDate(const QJsonObject& m) {
  const auto s = json::readString(
      m, {u"lastSuccessAt", u"lastSuccessfulSyncAt", u"lastSyncAt", u"lastSyncedAt", u"syncCompletedAt"});
  if (!s) return std::nullopt;
  return json::parseIsoDate(*s);
}

}  // namespace

bool PosConfigSnapshot::hasAccount() const {
  bool number = false;
  const qlonglong id = configs.value(QStringLiteral("license_id")).trimmed().toLongLong(&number);
  return number && id > 0;
}

QVariantMap PosConfigSnapshot::configsAsVariant() const {
  QVariantMap m;
  for (auto it = configs.begin(); it != configs.end(); ++it) m.insert(it.key(), it.value());
  return m;
}

PosConfigSnapshot PosConfigs::parseSnapshot(const Answer& answer) {
  PosConfigSnapshot snap;
  if (!answer || !answer->isObject()) return snap;
  const QJsonObject root = answer->toObject();
  // The settings may sit under data or at the top level. Likewise the sync values may have their
  // own object or stand beside configs.
  const QJsonObject body = root.value(u"data").isObject() ? root.value(u"data").toObject() : root;
  if (body.value(u"configs").isObject()) {
    const QJsonObject c = body.value(u"configs").toObject();
    for (auto it = c.begin(); it != c.end(); ++it) snap.configs.insert(it.key(), json::textOf(it.value()));
  }
  const QJsonObject source = body.value(u"sync").isObject() ? body.value(u"sync").toObject() : body;
  snap.sync.lastSuccessAt = readDate(source);
  snap.sync.inProgress = readBool(source);
  snap.sync.lastError = json::readString(source, {u"lastError", u"lastSyncError", u"syncError", u"lastSyncMessage"});
  if (const QJsonValue cloud = source.value(u"cloudConfigured"); cloud.isBool())
    snap.sync.cloudConfigured = cloud.toBool();
  return snap;
}

Task<PosConfigSnapshot> PosConfigs::getConfigs() {
  RequestOptions o;
  o.requiresAuth = false;
  const Answer answer = co_await transport_.get(QString::fromUtf8("configs"), o);
  PosConfigSnapshot snap = parseSnapshot(answer);
  if (!snap.configs.isEmpty()) co_return snap;
  DebugLog::write(QString::fromUtf8("Configs get failed: ") + (answer ? QString::fromUtf8(json::dump(*answer)) : QString::fromUtf8("null")));
  // Sync values read from a reply without settings are dropped here.
  co_return PosConfigSnapshot{};
}

Task<PosConfigSnapshot> PosConfigs::refreshConfigs() {
  RequestOptions o;
  o.requiresAuth = false;
  PosConfigSnapshot snap =
      parseSnapshot(co_await transport_.post(QString::fromUtf8("configs/refresh"), QJsonObject(), o));
  if (!snap.configs.isEmpty()) co_return snap;
  snap = co_await getConfigs();
  if (!snap.configs.isEmpty()) co_return snap;
  throw GeneralError(QString::fromUtf8("Failed to refresh configurations"));
}

Task<PosConfigSnapshot> PosConfigs::refreshOrStoredConfigs() {
  try {
    co_return co_await refreshConfigs();
  } catch (const TaskAbandoned&) {
    // This handler has to come first: if the general one took the abandonment, another request
    // would start.
    throw;
  } catch (const std::exception&) {
  }
  // C++ does not allow co_await inside a catch handler, so the handler above is empty and the
  // second request waits here.
  co_return co_await getConfigs();
}

Task<PosConfigSnapshot> PosConfigs::currentConfigs() {
  PosConfigSnapshot stored = co_await getConfigs();
  if (!stored.configs.isEmpty() && !stored.sync.cloudConfigured) co_return stored;
  co_return co_await refreshOrStoredConfigs();
}

}  // namespace rv
