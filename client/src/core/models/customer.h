#pragma once
// A shop customer with the wallet balance (minor units: above 0 the customer
// has funds, below 0 the customer owes).
#include <QDateTime>
#include <QJsonObject>
#include <QString>

#include <optional>

#include "models/product.h"

namespace rv {

enum class CustomerType { individual, business };
enum class CustomerStatus { active, inactive, blacklisted };

QString customerTypeName(CustomerType t);
QString customerStatusName(CustomerStatus s);

struct POSCustomer {
  std::optional<QString> id;
  QString customerId;
  std::optional<qint64> licenseId = configuredLicenseId();
  QString fullName;
  QString phone;
  QString email;
  QString billingAddress;
  QString taxNumber;
  CustomerType customerType = CustomerType::individual;
  std::optional<QDateTime> createdAt;
  std::optional<QDateTime> updatedAt;
  CustomerStatus status = CustomerStatus::active;
  qint64 usageCount = 0;
  qint64 creditBalance = 0;

  // Camel-case, snake-case and older keys; a value of the wrong kind fails the read.
  static POSCustomer fromJson(const QJsonObject& o);
  QJsonObject toJson() const;
  // New contact details; the server-held fields are kept.
  POSCustomer copyWith(const QString& fullName, const QString& phone, const QString& email,
                       const QString& billingAddress, const QString& taxNumber, CustomerType type,
                       const QString& customerId) const;
};

// The wallet balance filter of the customer lists, as the server applies it:
// "outstanding" = balance below zero (the customer owes), "credit" = above
// zero (funds held), "clear" = exactly zero; anything else keeps everyone.
bool customerMatchesBalanceFilter(qint64 balance, const std::optional<QString>& filter);

}  // namespace rv
