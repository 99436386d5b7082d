#pragma once
// A staff member as the client knows it (the signed-in one or a staff list
// entry) with the permissions resolved by the server.
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>
#include <QVariant>

namespace rv {

struct UserPermission {
  Q_GADGET
  Q_PROPERTY(QString permissionKey MEMBER permissionKey)
  Q_PROPERTY(QString effect MEMBER effect)
 public:
  QString permissionKey;
  QString effect = QStringLiteral("allow");

  static UserPermission fromMap(const QJsonObject& m);
  QJsonObject toJson() const;
  // Only the exact effect "allow" allows ("deny", "inherit", "" and other
  // spellings refuse): a client-side check never grants more than the server.
  bool isAllowed() const { return effect == u"allow"; }
  bool operator==(const UserPermission&) const = default;
};

struct AppUser {
  Q_GADGET
  Q_PROPERTY(QString id MEMBER id)
  Q_PROPERTY(QString name MEMBER name)
  Q_PROPERTY(QString role MEMBER role)
  Q_PROPERTY(QString status MEMBER status)
  Q_PROPERTY(QString roleLabel READ roleLabel)
  Q_PROPERTY(QString initials READ initials)
 public:
  QString id;
  QString name;
  QString role = QStringLiteral("cashier");
  QString status = QStringLiteral("active");
  QList<UserPermission> permissions;

  // Fails closed: without permissions nothing is allowed; otherwise the first
  // entry with the key decides and a missing key refuses. The server remains
  // the authority for every action.
  Q_INVOKABLE bool hasPermission(const QString& key) const;

  // "delivery_person" -> "Delivery Person".
  QString roleLabel() const;
  // First characters of the first and last word, "?" for a blank name.
  QString initials() const;

  QJsonObject toJson() const;
  // A staff list entry: id, name (else username), role (else cashier), status (else active).
  static AppUser fromStaffListEntry(const QJsonObject& o);
  bool operator==(const AppUser&) const = default;
};

// Role label of the sign-in cards: split at "_", first character of each piece upper-cased.
QString roleLabel(const QString& role);
// Initials of the sign-in avatars (first of first word and first of last word).
QString staffInitials(const QString& name);

}  // namespace rv

Q_DECLARE_METATYPE(rv::AppUser)
