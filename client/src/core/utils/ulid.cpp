/*
 * Writes the time as ten base-32 digits and fills the other sixteen from the system random
 * generator; isUlid guards ulidTime, which reads the digits back.
 */
#include "utils/ulid.h"

#include <QDateTime>
#include <QRandomGenerator>

namespace rv {
namespace {
constexpr char kAlphabet[] = "0123456789ABCDEFGHJKMNPQRSTVWXYZ";

int digitValue(QChar c) {
  for (int i = 0; i < 32; ++i)
    if (kAlphabet[i] == c.toLatin1()) return i;
  // Lower-case letters are not in the table either, so they end here too.
  return -1;
}
}  // namespace

QString ulidAt(qint64 ms) {
  QString out(26, u'0');
  quint64 t = quint64(ms) & 0xFFFFFFFFFFFFull;
  for (int i = 9; i >= 0; --i) {
    out[i] = QChar(kAlphabet[t & 31]);
    t >>= 5;
  }
  // 80 random bits: sixteen characters of five bits each.
  auto* rng = QRandomGenerator::system();
  for (int i = 10; i < 26; ++i) out[i] = QChar(kAlphabet[rng->bounded(32)]);
  return out;
}

QString uuid() { return ulidAt(QDateTime::currentMSecsSinceEpoch()); }

bool isUlid(const QString& s) {
  if (s.size() != 26) return false;
  for (QChar c : s)
    if (digitValue(c) < 0) return false;
  // Ten digits hold 50 bits but the time only 48, so the first digit can be 7 (00111) at most.
  return digitValue(s[0]) <= 7;
}

qint64 ulidTime(const QString& s) {
  if (!isUlid(s)) return -1;
  qint64 t = 0;
  for (int i = 0; i < 10; ++i) t = (t << 5) | digitValue(s[i]);
  return t;
}

}  // namespace rv
