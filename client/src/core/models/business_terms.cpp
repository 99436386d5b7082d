/*
 * Derives wording, colours and messages from the configured shop type, from names and from error
 * texts. The shop-type tests read the configuration on every call and cache nothing, so a changed
 * setting shows the next time a label is asked for. The shop-dependent labels all rest on one
 * question, whether the shop is an eatery. The name helpers use nothing but the name, while the
 * backup message tries known codes first, then known phrases, and finally a shortened and masked
 * copy of the text itself.
 */
#include "models/business_terms.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <cmath>

#include "db/main_db.h"

namespace rv {
namespace {

// A missing setting counts as "grocery", so a shop that was never configured gets the retail
// wording.
QString shopType() { return MainDB::configText(QStringLiteral("shop_type")).value_or(QStringLiteral("grocery")); }

// Expects a hue in degrees from 0 up to but not including 360, and s and l between 0 and 1. Hue
// 200 with s 0.42 and l 0.36 falls in the fourth sector (hp 3.33) and gives the channels 53, 105,
// 130.
QColor hsl(double hue, double s, double l) {
  // Standard HSL to RGB with 8-bit channels rounded to the nearest value.
  const double c = (1 - std::fabs(2 * l - 1)) * s;
  const double hp = hue / 60.0;
  const double x = c * (1 - std::fabs(std::fmod(hp, 2.0) - 1));
  double r = 0, g = 0, b = 0;
  if (hp < 1) r = c, g = x;
  else if (hp < 2) r = x, g = c;
  else if (hp < 3) g = c, b = x;
  else if (hp < 4) g = x, b = c;
  else if (hp < 5) r = x, b = c;
  else r = c, b = x;
  const double m = l - c / 2;
  auto ch = [m](double v) { return int(std::lround((v + m) * 255)); };
  return QColor(ch(r), ch(g), ch(b));
}

}  // namespace

bool isCafe() { return shopType() == u"cafe"; }
bool isRestaurant() { return shopType() == u"restaurant"; }
bool isGrocery() { return shopType() == u"grocery"; }
bool isEatery() {
  const QString t = shopType();
  return t == u"cafe" || t == u"restaurant";
}
bool isRetail() {
  const QString t = shopType();
  return t == u"retail" || t == u"grocery" || t == u"supermarket";
}

QString BusinessTerms::currentShopType() {
  if (isCafe()) return QStringLiteral("cafe");
  if (isRestaurant()) return QStringLiteral("restaurant");
  // Grocery has to be tested before retail, because isRetail() is true for it as well. A
  // "supermarket" has no name of its own here and comes out as "retail".
  if (isGrocery()) return QStringLiteral("grocery");
  if (isRetail()) return QStringLiteral("retail");
  return QStringLiteral("default");
}

bool BusinessTerms::isEateryType(const std::optional<QString>& shopType) {
  // The argument of value_or is evaluated even when a type is passed, so the configuration is read
  // either way.
  const QString t = shopType.value_or(currentShopType());
  return t == u"cafe" || t == u"restaurant";
}

QString BusinessTerms::pickupFor() { return isEateryType() ? QStringLiteral("Takeaway") : QStringLiteral("Pickup"); }
QString BusinessTerms::customerFor() { return isEateryType() ? QStringLiteral("Guest") : QStringLiteral("Customer"); }
QString BusinessTerms::tableFor() { return isEateryType() ? QStringLiteral("Table") : QStringLiteral("Area"); }
QString BusinessTerms::inShopFor() { return isEateryType() ? QStringLiteral("Dine In") : QStringLiteral("In-Shop"); }

QString BusinessTerms::orderTypeLabel(OrderType type) {
  switch (type) {
    case OrderType::dineIn:
      return inShopFor();
    case OrderType::takeaway:
      return pickupFor();
    case OrderType::delivery:
      return QStringLiteral("Delivery");
  }
  return {};
}

std::pair<QColor, QColor> nameTint(const QString& name) {
  // Trimming and lower-casing give " Tea " and "tea" the same colours.
  const QString t = name.trimmed().toLower();
  quint64 h = 0;
  // The mask keeps the hash within 31 bits, so the multiplication cannot overflow. No random seed
  // is involved, so a name keeps its colour between runs; changing the 31 or the mask would
  // recolour existing names. "ab" gives 97 * 31 + 98 = 3105 and a hue of about 2.34.
  for (QChar c : t) h = (h * 31 + c.unicode()) & 0x7FFFFFFFull;
  // A step of 137.508 degrees, the golden angle, moves neighbouring hash values far apart on the
  // colour wheel.
  const double hue = std::fmod(double(h) * 137.508, 360.0);
  return {hsl(hue, 0.55, 0.92), hsl(hue, 0.42, 0.36)};
}

QString nameInitials(const QString& name) {
  static const QRegularExpression kSplit(QStringLiteral("[\\s&/+\\-]+"));
  const QStringList parts = name.trimmed().split(kSplit);
  QString out;
  int taken = 0;
  for (const QString& p : parts) {
    if (p.isEmpty()) continue;
    const QChar c = p[0];
    const bool asciiAlnum = c.unicode() < 128 && c.isLetterOrNumber();
    // A piece that starts with a symbol or a non-ASCII letter is passed over without using up one
    // of the two places: "(Big) Tea House" gives "TH".
    if (!asciiAlnum) continue;
    out += c.toUpper();
    if (++taken == 2) break;
  }
  if (taken > 0) return out;
  if (name.isEmpty()) return {};
  // Reached when no piece supplied an initial, as for "Éclair", which gives "É".
  return name.left(1).toUpper();
}

QString backupFailureMessage(const QString& errorText) {
  struct CodeMessage {
    const char* codes[3];
    const char* message;
  };
  // Unused places in codes are null pointers, which is why the search tests each one before
  // comparing.
  static const CodeMessage kCodes[] = {
      {{"pending_session_exists"}, "A backup is already pending. Wait for it to complete or expire."},
      {{"invalid_credentials", "device_inactive", "credential_not_found"},
       "Backup server rejected this device. Sync the device, then retry."},
      {{"device_secret_unavailable"},
       "Backup server cannot read this device\u2019s credential. Sync the device, then retry."},
      {{"timestamp_skew", "invalid_timestamp"},
       "The backup request clock is incorrect. Check the device date, time, and automatic clock settings."},
      {{"invalid_signature", "missing_signature_headers", "body_hash_mismatch"},
       "Backup request verification failed. Sync the device, then retry. If it persists, contact support."},
      {{"object_missing", "remote_size_mismatch"}, "Upload could not be verified. Try again."},
      {{"storage_presign"}, "Backup storage could not create an upload link. Check the backup server storage settings."},
      {{"archive_too_large"}, "The backup exceeds the server size limit. Contact support."},
  };
  // Only the first "code" field in the text is looked at; an unlisted code falls through to the
  // phrase tests.
  static const QRegularExpression kCode(QStringLiteral("\"code\"\\s*:\\s*\"([^\"]+)\""));
  const auto m = kCode.match(errorText);
  if (m.hasMatch()) {
    const QString code = m.captured(1);
    for (const auto& cm : kCodes)
      for (const char* c : cm.codes)
        if (c && code == QLatin1String(c)) return QString::fromUtf8(cm.message);
  }

  const QString lower = errorText.toLower();
  if (lower.contains(u"backup server configuration is missing"))
    return QStringLiteral("Backup is not configured. Sync the device, then retry.");
  // Compares the whole text, so a longer message that merely contains the word goes on to the
  // later tests.
  if (lower.trimmed() == u"forbidden")
    return QStringLiteral("Your POS account cannot access backups. Check its device settings permissions, then sync.");
  if (lower.contains(u"invalid credentials") || lower.contains(u"unauthorized"))
    return QStringLiteral("Backup access was rejected. Sync the device and sign in again.");
  if (lower.contains(u"timeoutexception") || lower.contains(u"deadline exceeded") || lower.contains(u"timed out"))
    return QStringLiteral(
        "The backup request timed out. Check the latest backup before retrying; it may still be running.");
  if (lower.contains(u"connection refused") || lower.contains(u"failed host lookup") || lower.contains(u"fetch failed") ||
      lower.contains(u"no such host"))
    return QStringLiteral("Backup server is unavailable. Check your connection and the server.");
  if (lower.contains(u"certificate") || lower.contains(u"handshake"))
    return QStringLiteral(
        "A secure backup connection could not be established. Check the server certificate and device clock.");

  QString cleaned = errorText.trimmed();
  const qsizetype brace = cleaned.indexOf(u'{');
  // Everything from the first brace to the end must parse as one object, otherwise the full text
  // is kept. `HTTP 500: {"error":{"message":"Disk full"}}` is reduced to "Disk full".
  if (brace >= 0) {
    const QJsonDocument doc = QJsonDocument::fromJson(cleaned.mid(brace).toUtf8());
    if (doc.isObject()) {
      const QJsonObject o = doc.object();
      const QJsonValue msg = o.value(u"error").isObject() ? o.value(u"error").toObject().value(u"message")
                                                            : o.value(u"message");
      if (msg.isString() && !msg.toString().isEmpty()) cleaned = msg.toString();
    }
  }
  static const QRegularExpression kUrl(QStringLiteral("https?://[^\\s\"<>]*"));
  static const QRegularExpression kBearer(QStringLiteral("bearer\\s+\\S+"), QRegularExpression::CaseInsensitiveOption);
  static const QRegularExpression kSecret(
      QStringLiteral("\"(secret|deviceSecret|accessToken|refreshToken|password|signature)\"\\s*:\\s*\"[^\"]*\""),
      QRegularExpression::CaseInsensitiveOption);
  static const QRegularExpression kSpace(QStringLiteral("\\s+"));
  // Masking comes after the message has been picked out, so it covers extracted messages too, and
  // before the cut to 220, so a cut cannot split a pattern and stop it from matching.
  cleaned.replace(kUrl, QStringLiteral("[URL omitted]"));
  cleaned.replace(kBearer, QStringLiteral("Bearer [omitted]"));
  cleaned.replace(kSecret, QStringLiteral("\"\\1\":\"[omitted]\""));
  cleaned.replace(kSpace, QStringLiteral(" "));
  if (cleaned.isEmpty() || cleaned.compare(u"backup failed", Qt::CaseInsensitive) == 0)
    return QStringLiteral("Backup failed. Check the app logs for details.");
  if (cleaned.size() > 220) cleaned = cleaned.left(220) + QChar(0x2026);
  return QStringLiteral("Backup failed: ") + cleaned;
}

// 7 becomes "007", while 1234 is longer than the width and stays whole.
QString padNumber(qint64 n) { return QString::number(n).rightJustified(3, u'0'); }

bool isRectangularPos(double windowWidth) { return windowWidth > 1420; }

}  // namespace rv
