/*
 * Converts staff users and their permissions from and to JSON, and derives display texts from
 * roles and names. Missing or null fields are replaced by defaults instead of being reported as
 * errors. The AppUser label methods pass their own role and name to the free functions at the end,
 * which also work without a user.
 */
#include "models/app_user.h"

#include <QJsonArray>
#include <QRegularExpression>
#include <QTextBoundaryFinder>

#include "utils/json.h"

namespace rv {

UserPermission UserPermission::fromMap(const QJsonObject& m) {
  UserPermission p;
  const QJsonValue key = json::field(m, u"permissionKey");
  p.permissionKey = key.isUndefined() || key.isNull() ? QString() : json::textOf(key);
  const QJsonValue effect = m.value(u"effect");
  // When effect is missing or null, p keeps the value it was constructed with.
  if (!effect.isUndefined() && !effect.isNull()) p.effect = json::textOf(effect);
  return p;
}

QJsonObject UserPermission::toJson() const {
  return QJsonObject{{QStringLiteral("permissionKey"), permissionKey}, {QStringLiteral("effect"), effect}};
}

// The first entry with the key decides, so a later duplicate has no influence. A key without an
// entry is denied.
bool AppUser::hasPermission(const QString& key) const {
  for (const auto& p : permissions)
    if (p.permissionKey == key) return p.isAllowed();
  return false;
}

QString AppUser::roleLabel() const { return rv::roleLabel(role); }
QString AppUser::initials() const { return staffInitials(name); }

QJsonObject AppUser::toJson() const {
  QJsonArray perms;
  for (const auto& p : permissions) perms.append(p.toJson());
  QJsonObject o{{QStringLiteral("id"), id},
                {QStringLiteral("name"), name},
                {QStringLiteral("role"), role},
                {QStringLiteral("status"), status}};
  // An empty list is left out, so the output then has no permissions key.
  if (!perms.isEmpty()) o.insert(QStringLiteral("permissions"), perms);
  return o;
}

AppUser AppUser::fromStaffListEntry(const QJsonObject& o) {
  auto text = [&](QStringView k) -> std::optional<QString> {
    const QJsonValue v = json::field(o, k);
    if (v.isUndefined() || v.isNull()) return std::nullopt;
    return json::textOf(v);
  };
  AppUser u;
  u.id = text(u"id").value_or(QString());
  // The username is used only when name is missing or null; an empty name is kept. Permissions are
  // not read from a list entry.
  u.name = text(u"name").value_or(text(u"username").value_or(QString()));
  u.role = text(u"role").value_or(QStringLiteral("cashier"));
  u.status = text(u"status").value_or(QStringLiteral("active"));
  return u;
}

QString roleLabel(const QString& role) {
  QStringList out;
  // Just the first letter of a piece is changed and empty pieces are skipped: "delivery_person"
  // becomes "Delivery Person".
  for (const QString& piece : role.split(u'_', Qt::SkipEmptyParts)) out << piece.left(1).toUpper() + piece.mid(1);
  return out.join(u' ');
}

// Takes the first character of the first and last words: "ann mary lee" gives "AL", "ann" gives
// "A", and a blank name gives "?".
QString staffInitials(const QString& name) {
  static const QRegularExpression kSpace(QStringLiteral("\\s+"));
  const QStringList pieces = name.trimmed().split(kSpace, Qt::SkipEmptyParts);
  if (pieces.isEmpty()) return QStringLiteral("?");
  auto first = [](const QString& s) {
    // The first user-perceived character (a letter with its combining marks, an emoji sequence).
    QTextBoundaryFinder f(QTextBoundaryFinder::Grapheme, s);
    const qsizetype end = f.toNextBoundary();
    return s.left(end < 0 ? 1 : end);
  };
  QString out = first(pieces.first());
  if (pieces.size() >= 2) out += first(pieces.last());
  return out.toUpper();
}

}  // namespace rv
