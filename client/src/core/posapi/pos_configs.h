#pragma once
// The server's configuration snapshot (public routes; work before sign-in).
#include <QDateTime>
#include <QMap>
#include <QString>
#include <QVariantMap>

#include <optional>

#include "posapi/transport.h"
#include "utils/task.h"

namespace rv {

struct PosSyncStatus {
  std::optional<QDateTime> lastSuccessAt;  // local time
  bool inProgress = false;
  std::optional<QString> lastError;
  // False when the server has no cloud account address to refresh from (a server
  // that does not say is taken to have one).
  bool cloudConfigured = true;
};

struct PosConfigSnapshot {
  QMap<QString, QString> configs;
  PosSyncStatus sync;
  QVariantMap configsAsVariant() const;
  // Whether the server holds a shop account (`license_id`, a whole number above 0).
  bool hasAccount() const;
};

class PosConfigs {
 public:
  explicit PosConfigs(Transport& transport) : transport_(transport) {}

  // GET configs; the empty snapshot when the answer carries no keys. Never fails.
  Task<PosConfigSnapshot> getConfigs();
  // POST configs/refresh, then GET configs when needed; fails with
  // GeneralError "Failed to refresh configurations" when no keys are had.
  Task<PosConfigSnapshot> refreshConfigs();
  // refreshConfigs, or the server's stored snapshot (getConfigs) when the refresh fails.
  // An abandoned task stays abandoned.
  Task<PosConfigSnapshot> refreshOrStoredConfigs();
  // The stored snapshot when the server has no cloud account to refresh from (a
  // refresh could only fail), else refreshOrStoredConfigs. Never fails.
  Task<PosConfigSnapshot> currentConfigs();
  static PosConfigSnapshot parseSnapshot(const Answer& answer);

 private:
  Transport& transport_;
};

}  // namespace rv
