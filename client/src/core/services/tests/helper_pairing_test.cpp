// The helper pairing link: code and expiry normalised, only usable https origins, at most eight.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonObject>

#include "services/helper_pairing.h"

using namespace rv;

namespace {

// Feeds pairing answers to helperPairingQr and compares the whole link, or the absence of one. The
// helper here builds an answer with each origin wrapped in an object of its own, and the table
// pairs such answers with a fallback address. Comparing complete strings also pins the order of
// the parameters and their percent-encoding.
QJsonObject pairingAnswer(const QString& code, const QString& expires, const QStringList& origins) {
  QJsonArray addresses;
  for (const QString& o : origins) addresses.append(QJsonObject{{"origin", o}});
  return {{"code", code}, {"expiresAt", expires}, {"addresses", addresses}};
}

const QString kPairCode = "ABCD-EFGH-JKMN-PQRS-TVWX";
const QString kPairExpiry = "2025-03-01T10:15:00.000Z";

}  // namespace

TEST(HelperPairing, Links) {
  struct Case {
    const char* name;
    QString fallback;
    QJsonObject answer;
    std::optional<QString> link;
  };
  const QString head = "ravelto-helper://pair?v=1&code=ABCDEFGHJKMNPQRSTVWX&expiresAt=2025-03-01T10%3A15%3A00.000Z";
  QStringList ten;
  for (int i = 1; i <= 10; ++i) ten << QString("https://192.168.1.%1:3172").arg(i);
  QString eight;
  // arg fills only the lowest-numbered marker, here %1, and so leaves %2F and %3A intact. A second
  // arg call on the same string would overwrite the %2 of the encoded slashes.
  for (int i = 1; i <= 8; ++i) eight += QString("&address=https%3A%2F%2F192.168.1.%1%3A3172").arg(i);
  const std::vector<Case> cases = {
      {"lower case, dashes and blanks", "", pairingAnswer("  abcd-efgh-jkmn-pqrs-tvwx ", kPairExpiry, {"https://192.168.1.5:3172"}),
       head + "&address=https%3A%2F%2F192.168.1.5%3A3172"},
      {"code with I", "", pairingAnswer("ABCD-EFGH-JKMN-PQRS-TVWI", kPairExpiry, {"https://192.168.1.5:3172"}), std::nullopt},
      {"code of 19", "", pairingAnswer("ABCD-EFGH-JKMN-PQRS-TVW", kPairExpiry, {"https://192.168.1.5:3172"}), std::nullopt},
      {"code of 21", "", pairingAnswer("ABCD-EFGH-JKMN-PQRS-TVWXY", kPairExpiry, {"https://192.168.1.5:3172"}), std::nullopt},
      {"expiry with an offset", "", pairingAnswer(kPairCode, "2025-03-01T14:15:00+04:00", {"https://192.168.1.5"}),
       head + "&address=https%3A%2F%2F192.168.1.5"},
      {"expiry with microseconds", "", pairingAnswer(kPairCode, "2025-03-01T10:15:00.123456Z", {"https://10.0.0.2:443"}),
       "ravelto-helper://pair?v=1&code=ABCDEFGHJKMNPQRSTVWX&expiresAt=2025-03-01T10%3A15%3A00.123456Z"
       "&address=https%3A%2F%2F10.0.0.2"},
      {"unreadable expiry", "", pairingAnswer(kPairCode, "soon", {"https://192.168.1.5:3172"}), std::nullopt},
      {"a slash after the port is a path", "https://192.168.1.9:3172",
       pairingAnswer(kPairCode, kPairExpiry, {"https://192.168.1.5:3172/"}), head + "&address=https%3A%2F%2F192.168.1.9%3A3172"},
      {"only http, loopback and 127.x", "https://localhost:3172",
       pairingAnswer(kPairCode, kPairExpiry, {"http://192.168.1.5:3172", "https://127.0.0.1:3172", "https://[::1]:3172"}),
       std::nullopt},
      {"ten addresses give eight, fallback unused", "https://192.168.9.9", pairingAnswer(kPairCode, kPairExpiry, ten), head + eight},
      {"fallback equal to an address listed once", "https://192.168.1.5:3172",
       pairingAnswer(kPairCode, kPairExpiry, {"https://192.168.1.5:3172"}), head + "&address=https%3A%2F%2F192.168.1.5%3A3172"},
      {"user information refused", "", pairingAnswer(kPairCode, kPairExpiry, {"https://me@192.168.1.5:3172"}), std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(helperPairingQr(c.fallback, c.answer), c.link);
  }
}
