// Small utilities: money, ULIDs, business wording, avatar tints, backup messages, looks.
#include <gtest/gtest.h>

#include <QSet>

#include "db/main_db.h"
#include "services/crash_reporter.h"
#include "services/pos_server_service.h"
#include "services/process_tools.h"
#include "test_support.h"
#include "models/business_terms.h"
#include "utils/button_look.h"
#include "utils/money.h"
#include "utils/ulid.h"

using namespace rv;

// Checks both directions of the conversion: minor units to text, and typed text back to minor
// units.
TEST(Money, DisplayAndParse) {
  struct Display {
    qint64 amount;
    qint64 multiplier;
    bool trim;
    const char* text;
  };
  // Multiplier 0 falls back to 100, so 7 shows as 0.07. Multiplier 3 is no power of ten and gets
  // two decimals: 1000 * 100 / 3 rounds to 33333, shown as 333.33. The largest 64-bit amount
  // passes because the scaling is done in 128 bits.
  const Display shown[] = {
      {1250, 100, true, "12.5"}, {1200, 100, true, "12"},  {1234, 100, true, "12.34"}, {1250, 100, false, "12.50"},
      {1250, 1000, true, "1.25"}, {-5, 100, true, "-0.05"}, {7, 0, true, "0.07"},       {1000, 3, true, "333.33"},
      {9223372036854775807LL, 100, true, "92233720368547758.07"},
  };
  for (const auto& c : shown) EXPECT_EQ(toDisplayPrice(c.amount, c.multiplier, c.trim), c.text) << c.amount;
  // The text is itself in minor units, so 1,250 means 1250 and shows as 12.5, not as 1250.
  EXPECT_EQ(toDisplayPrice(QStringLiteral(" 1,250 "), 100), "12.5");
  EXPECT_EQ(toDisplayPrice(QStringLiteral("abc"), 100), "0");

  // Money as the app writes it: every decimal of the currency, thousands grouped.
  struct Written {
    qint64 amount;
    const char* currency;
    qint64 multiplier;
    const char* text;
  };
  // 999.99 gets no comma, as the grouping stops before the first digit. With a minus sign it stops
  // one place later, so -1234567.89 is cut after 4 and after 1 but not after the sign. JPY has no
  // point, so its groups are counted from the end of the text.
  const Written written[] = {
      {6030, "AED", 100, "AED 60.30"},          {69004500, "AED", 100, "AED 690,045.00"},
      {100000, "AED", 100, "AED 1,000.00"},     {99999, "AED", 100, "AED 999.99"},
      {-123456789, "AED", 100, "AED -1,234,567.89"}, {1250, "KWD", 1000, "KWD 1.250"},
      {1800, "JPY", 1, "JPY 1,800"},            {0, "AED", 100, "AED 0.00"},
  };
  for (const auto& c : written) EXPECT_EQ(moneyWithCurrency(c.amount, c.currency, c.multiplier), c.text) << c.amount;
  // What it writes reads back as the same amount.
  EXPECT_EQ(tryParseDisplayAmountToMinorUnits(QStringLiteral("690,045.00"), 100), 69004500);

  struct Parse {
    const char* text;
    qint64 multiplier;
    std::optional<qint64> minor;
  };
  // Halves round away from zero: 0.005 * 100 is 0.5 and gives 1, and 1.2345 * 1000 is 1234.5 and
  // gives 1235. The twenty nines pass the parser's digit limit but, once multiplied, exceed 64
  // bits and are refused.
  const Parse parsed[] = {
      {"12.5", 100, 1250},  {" 1,234.56 ", 100, 123456}, {"0.005", 100, 1}, {"-0.005", 100, -1}, {"1.2345", 1000, 1235},
      {"7", 0, 700},        {"", 100, std::nullopt},      {"abc", 100, std::nullopt},           {".", 100, std::nullopt},
      {"1.2.3", 100, std::nullopt}, {"99999999999999999999", 100, std::nullopt},
  };
  for (const auto& c : parsed) EXPECT_EQ(tryParseDisplayAmountToMinorUnits(c.text, c.multiplier), c.minor) << c.text;
}

TEST(Money, InputFilterAndKeypad) {
  // Unfinished texts such as "12." must pass, or a person could not type on to "12.5".
  for (const char* ok : {"", "12", "12.", "12.5", "12.50", ".5"}) EXPECT_TRUE(acceptsDecimalInput(ok, 2)) << ok;
  // The filter is stricter than the parser, which takes a sign and drops commas.
  for (const char* bad : {"12.505", "1.2.3", "a", "-1", "1,5"}) EXPECT_FALSE(acceptsDecimalInput(bad, 2)) << bad;
  // The currency's decimals come from its multiplier, as amounts are shown.
  const std::pair<qint64, int> decimalsOf[] = {{100, 2}, {1000, 3}, {1, 0}, {10, 1}, {0, 2}, {-5, 2}, {3, 2}, {250, 2}};
  // 250 loses one zero and stops at 25, which is not 1, so it counts as no power of ten and gets
  // 2.
  for (const auto& [multiplier, decimals] : decimalsOf) EXPECT_EQ(currencyDecimals(multiplier), decimals) << multiplier;

  // The keypad never takes more decimals than the currency has; a second point is ignored.
  struct Keys {
    const char* keys;  // pressed on an empty text; "<" is backspace
    int decimals;
    const char* text;
  };
  // With 0 decimals both points are ignored and the digits run on to 1507. With 2, the 7 is
  // refused because two digits already follow the point. A leading point stays bare here, whereas
  // AmountKeypad writes "0.".
  const Keys pressed[] = {
      {"1..507", 2, "1.50"}, {"1..507", 3, "1.507"}, {"1..507", 0, "1507"}, {"12.3<45", 2, "12.45"},
      {"<", 2, ""},          {"5<<", 2, ""},         {".5", 2, ".5"},
  };
  for (const auto& c : pressed) {
    QString t;
    for (const char* k = c.keys; *k; ++k)
      t = numericKeypadApply(t, *k == '<' ? QStringLiteral("backspace") : QString(QChar(*k)), c.decimals);
    EXPECT_EQ(t.toStdString(), c.text) << c.keys << " with " << c.decimals << " decimals";
  }
  EXPECT_EQ(numericKeypadApply("12", "x", 2), "12");
}

// The amount keypad of the payment dialogs: the amount shown at first, after "Exact"
// or after a quick amount is replaced by the first key; after that, after typing or
// after backspace keys extend it, never past the currency's decimals.
TEST(Money, AmountKeypadReplacesThenExtends) {
  struct Case {
    const char* start;  // the amount set whole, as a dialog opens
    const char* steps;  // keys; "<" backspace, "=" the amount set whole again, "t" typed "7" on the keyboard
    int decimals;
    const char* text;
  };
  // Backspace on an untouched amount edits it: 53.00 becomes 53.0, then 1 makes 53.01. A lone "0"
  // is replaced even while typing, so 0005 ends as 5. With 0 decimals a first "." gives "0", which
  // the 5 then replaces.
  const Case cases[] = {
      {"53.00", "20", 2, "20"},  {"53.00", "20.507", 2, "20.50"}, {"53.00", "20.507", 3, "20.507"},
      {"53.00", ".5", 2, "0.5"}, {"53.00", "<1", 2, "53.01"},     {"53.00", "20=5", 2, "5"},
      {"53.00", "t5", 2, "75"},  {"53.00", "20<<", 2, "0"},       {"0", "50.123<", 2, "50.1"},
      {"1800", ".5", 0, "5"},    {"1800", "12.", 0, "12"},        {"53.00", "2..", 2, "2."},
      {"53.00", "0005", 2, "5"}, {"53.00", "2x", 2, "2"},
  };
  for (const Case& c : cases) {
    // A new keypad per case, since the replace flag would otherwise carry over; it starts out set.
    AmountKeypad keypad;
    QString t = c.start;
    for (const char* k = c.steps; *k; ++k) {
      // amountSet and typed change just the flag, so the caller has to supply the new text itself,
      // as a dialog would.
      if (*k == '=') {
        keypad.amountSet();
        t = c.start;
      } else if (*k == 't') {
        keypad.typed();
        t = "7";
      } else {
        t = keypad.press(t, *k == '<' ? QStringLiteral("backspace") : QString(QChar(*k)), c.decimals);
      }
    }
    EXPECT_EQ(t.toStdString(), c.text) << c.start << " then " << c.steps << " with " << c.decimals << " decimals";
  }
}

TEST(Ulid, FormatOrderAndUniqueness) {
  QSet<QString> seen;
  for (int i = 0; i < 2000; ++i) {
    const QString id = uuid();
    // ASSERT stops at the first malformed id, instead of reporting up to 2000 of them.
    ASSERT_TRUE(isUlid(id)) << id.toStdString();
    seen.insert(id);
  }
  EXPECT_EQ(seen.size(), 2000);
  EXPECT_EQ(ulidTime(ulidAt(1700000000123)), 1700000000123);
  // The first ten characters of a ULID encode its milliseconds and the rest is random, so the
  // comparison is limited to that part.
  EXPECT_LT(ulidAt(1000).left(10), ulidAt(1001).left(10));
  EXPECT_TRUE(ulidAt(0).startsWith("0000000000"));
}

class ShopWording : public ::testing::Test {
 protected:
  test::TempAppData app;
  // Stores the type that the wording helpers are then expected to read.
  void setShop(const char* type) { DB::configs().put("shop_type", QString::fromLatin1(type)); }
};

TEST_F(ShopWording, ByShopType) {
  struct Case {
    const char* type;  // nullptr: not stored
    const char* current;
    bool eatery;
    bool retail;
    const char* pickup;
    const char* customer;
  };
  // An absent type counts as grocery, while an unknown one is neither eatery nor retail yet still
  // gets the retail words. "Cafe" lands among the unknown, so the match is case-sensitive.
  const Case cases[] = {
      {nullptr, "grocery", false, true, "Pickup", "Customer"},
      {"cafe", "cafe", true, false, "Takeaway", "Guest"},
      {"restaurant", "restaurant", true, false, "Takeaway", "Guest"},
      {"supermarket", "retail", false, true, "Pickup", "Customer"},
      {"Cafe", "default", false, false, "Pickup", "Customer"},
      {"pharmacy", "default", false, false, "Pickup", "Customer"},
  };
  for (const auto& c : cases) {
    // The key is removed explicitly, so the row for an absent type does not depend on its place in
    // the table.
    if (c.type) setShop(c.type);
    else DB::configs().remove("shop_type");
    EXPECT_EQ(BusinessTerms::currentShopType(), c.current) << (c.type ? c.type : "absent");
    EXPECT_EQ(isEatery(), c.eatery);
    EXPECT_EQ(isRetail(), c.retail);
    EXPECT_EQ(BusinessTerms::pickupFor(), c.pickup);
    EXPECT_EQ(BusinessTerms::customerFor(), c.customer);
  }
  // With a pharmacy stored, isEateryType has to judge its argument and not the current shop.
  setShop("pharmacy");
  EXPECT_TRUE(BusinessTerms::isEateryType(QStringLiteral("restaurant")));
  EXPECT_EQ(BusinessTerms::orderTypeLabel(OrderType::dineIn), "In-Shop");
  EXPECT_EQ(BusinessTerms::orderTypeLabel(OrderType::delivery), "Delivery");
}

TEST(NameHelpers, InitialsTintAndPadding) {
  // Two initials at most; "&" yields none, a hyphen separates words and a digit counts. Names
  // without a letter or digit fall back to their first character as it stands, even a blank.
  const std::pair<const char*, const char*> initials[] = {
      {"salted latte", "SL"}, {"fish & bread", "FB"}, {"a-b-c", "AB"}, {"2 cups", "2C"}, {"", ""}, {"#", "#"}, {" #", " "}};
  for (const auto& [name, expected] : initials) EXPECT_EQ(nameInitials(QString::fromUtf8(name)), expected) << name;
  EXPECT_EQ(nameTint("  Latte "), nameTint("latte"));
  const auto [bg, fg] = nameTint("latte");
  // A light background with dark text keeps the initials readable; the bounds leave room to adjust
  // the tint.
  EXPECT_GT(bg.lightnessF(), 0.85);
  EXPECT_LT(fg.lightnessF(), 0.45);
  EXPECT_EQ(nameTint("").first, QColor(246, 223, 223));  // hue 0, HSL(0, 0.55, 0.92)
  // Three digits are a minimum width; longer numbers are not cut.
  EXPECT_EQ(padNumber(0), "000");
  EXPECT_EQ(padNumber(7), "007");
  EXPECT_EQ(padNumber(1234), "1234");
  EXPECT_FALSE(isRectangularPos(1420));
  EXPECT_TRUE(isRectangularPos(1421));
}

TEST(BackupMessages, CodesPatternsAndCleaning) {
  struct Case {
    QString error;
    QString message;
  };
  // One character over the 220 that are kept, so the cut and the ellipsis both show.
  const QString long221(221, u'x');
  // A known code wins over the message beside it, as the timestamp_skew row shows. JSON is also
  // found behind a prefix such as "upload: ". An empty text and a bare "Backup failed" share the
  // general message, which avoids saying "Backup failed" twice.
  const Case cases[] = {
      {R"({"code": "timestamp_skew", "message": "timed out"})",
       "The backup request clock is incorrect. Check the device date, time, and automatic clock settings."},
      {R"({"code":"device_inactive"})", "Backup server rejected this device. Sync the device, then retry."},
      {" Forbidden ", "Your POS account cannot access backups. Check its device settings permissions, then sync."},
      {"dial tcp: connection refused", "Backup server is unavailable. Check your connection and the server."},
      {R"(upload: {"success": false, "error": {"message": "quota reached"}})", "Backup failed: quota reached"},
      {"Backup failed", "Backup failed. Check the app logs for details."},
      {"", "Backup failed. Check the app logs for details."},
      {long221, "Backup failed: " + QString(220, u'x') + QChar(0x2026)},
      {"see https://backup.example/x?sig=1 now", "Backup failed: see [URL omitted] now"},
  };
  for (const auto& c : cases) EXPECT_EQ(backupFailureMessage(c.error), c.message) << c.error.toStdString();
  // Tested by absence, so the wording around the removed secrets may change freely.
  const QString leaky = backupFailureMessage(R"(rejected: Bearer abc.def "password": "hunter2")");
  EXPECT_FALSE(leaky.contains("abc.def"));
  EXPECT_FALSE(leaky.contains("hunter2"));
}

TEST(ButtonLooks, VariantsAndStates) {
  const QColor green("#0D6646"), white(Qt::white);
  // Differs from the pressed look below in the last argument alone, which must override the
  // pressed state and remove shadow and gradient.
  const ButtonLook disabled = computeButtonLook("primary", green, white, true, true, true);
  EXPECT_FALSE(disabled.hasShadow);
  EXPECT_EQ(disabled.fillTop, disabled.fillBottom);
  EXPECT_EQ(disabled.content, lerpColor(white, green, 0.45));
  for (const char* flat : {"outline", "ghost"}) {
    const ButtonLook l = computeButtonLook(flat, white, green, true, false, false);
    EXPECT_FALSE(l.hasShadow) << flat;
    EXPECT_EQ(l.fillTop, l.fillBottom) << flat;
  }
  EXPECT_EQ(computeButtonLook("ghost", white, green, false, false, false).border.alpha(), 0);
  const ButtonLook pressed = computeButtonLook("primary", green, white, true, true, false);
  EXPECT_EQ(pressed.shadowOffset, 1);
  EXPECT_NE(pressed.fillTop, pressed.fillBottom);
}

TEST(ProcessTools, ProcNetTcpListeners) {
  // Rows 0 and 5 should match, the latter with a 32-digit IPv6 address. Row 1 has another port,
  // row 2 another state, row 3 an inode that is no number, and row 4 ends too early; bad rows must
  // be skipped without losing the good one after them.
  const QString text = QStringLiteral(
      "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  timeout inode\n"
      "   0: 00000000:0C63 00000000:0000 0A 00000000:00000000 00:00000000 00000000  1000        0 4242 1 0\n"
      "   1: 0100007F:7B8E 00000000:0000 0A 00000000:00000000 00:00000000 00000000  1000        0 5555 1 0\n"
      "   2: 0100007F:0C63 0100007F:9C40 01 00000000:00000000 00:00000000 00000000  1000        0 6666 1 0\n"
      "   3: 0100007F:0C63 00000000:0000 0A 00000000:00000000 00:00000000 00000000  1000        0 abc 1 0\n"
      "   4: 0100007F:0C63 00000000:0000\n"
      "garbage line\n"
      "   5: 00000000000000000000000000000000:0C63 00000000000000000000000000000000:0000 0A 00000000:00000000 "
      "00:00000000 00000000  1000        0 7777 1 0\n");
  // 0x0C63 = 3171; 0x7B8E = 31630 is another port; state 01 is not listening.
  EXPECT_EQ(listeningInodes(text, 3171), (QList<quint64>{4242, 7777}));
  // 31710 merely begins with 3171, so ports have to be compared whole.
  EXPECT_TRUE(listeningInodes(text, 31710).isEmpty());
  // Linux adds " (deleted)" to a process's exe link once the file on disk is removed or replaced.
  EXPECT_EQ(normalizeExePath("/a/ravelto-pos-server (deleted)"), "/a/ravelto-pos-server");
}

TEST(TransportRules, PublicPathsAndEncoding) {
  // A leading slash, the v1 prefix and a query do not affect the match.
  for (const char* p : {"auth/login", "/auth/login", "/v1/auth/login", "staff", "configs?x=1", "swagger/index.html"})
    EXPECT_TRUE(PosServerService::isPublicPath(p)) << p;
  // A trailing slash or other letter case does, and a public "staff" does not open the paths below
  // it.
  for (const char* p : {"auth/login/", "Auth/Login", "auth/me", "staff/delivery", "orders"})
    EXPECT_FALSE(PosServerService::isPublicPath(p)) << p;
  // The slash inside a segment is encoded, so an id cannot add a path level; likewise "&" and "="
  // in a value cannot start another parameter.
  EXPECT_EQ(apiPath({"shifts", "a/b c"}), "shifts/a%2Fb%20c");
  EXPECT_EQ(withQuery("shifts/active", {{"staffId", "x&y=z"}}), "shifts/active?staffId=x%26y%3Dz");
}

TEST(CrashReports, CarryNoQueriesOrSecrets) {
  // Puts secrets in the three places covered: a URL query, JSON fields and a bearer token.
  const QString s = CrashReporter::scrub(
      R"(GET http://127.0.0.1:3171/v1/orders?pin=1234&q=x failed {"accessToken":"eyJa.b.c","pin":"4321","note":"ok"} Bearer abc)");
  EXPECT_FALSE(s.contains("1234"));
  EXPECT_FALSE(s.contains("4321"));
  EXPECT_FALSE(s.contains("eyJa"));
  EXPECT_FALSE(s.contains("Bearer abc"));
  // The path and harmless fields must survive, or the report would be of little use.
  EXPECT_TRUE(s.contains("http://127.0.0.1:3171/v1/orders"));
  EXPECT_TRUE(s.contains("\"note\":\"ok\""));
  EXPECT_EQ(CrashReporter::withoutQuery("orders?status=open"), "orders");
}
