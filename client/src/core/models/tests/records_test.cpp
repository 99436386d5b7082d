// Records and their tolerant JSON readers: staff, sessions, permissions, snapshots.
#include <gtest/gtest.h>

#include <QJsonDocument>

#include "models/app_user.h"
#include "models/auth_session.h"
#include "posapi/pos_configs.h"
#include "posapi/pos_staff.h"
#include "services/auth_repository.h"
#include "utils/errors.h"
#include "utils/json.h"

using namespace rv;

namespace {

// Text that does not parse, or whose root is not an object, yields an empty object here, so a typo
// in a test literal shows up as missing fields.
QJsonObject obj(const char* text) { return QJsonDocument::fromJson(QByteArray(text)).object(); }

// Puts the payload into a three-part token using URL-safe base64 without padding, the encoding JWT
// parts use. The last part is plain filler, because the expiry tests depend on the payload alone.
QString jwtWithPayload(const QByteArray& payload) {
  return QStringLiteral("eyJhbGciOiJIUzI1NiJ9.") +
         QString::fromLatin1(payload.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals)) +
         QStringLiteral(".sig");
}

AppUser userWith(QList<UserPermission> perms) {
  AppUser u;
  u.id = "s1";
  u.name = "Ann";
  u.permissions = std::move(perms);
  return u;
}

}  // namespace

TEST(JsonReaders, TextFormsAndIntegers) {
  // The value of i is 2^53 + 1, the smallest positive integer a double cannot hold. A reader that
  // went through a double would give 9007199254740992 and fail the first check.
  const auto v = json::parse(R"({"i": 9007199254740993, "d": 1.5, "s": " 42 ", "b": true, "n": null, "f": 2.0})");
  ASSERT_TRUE(v && v->isObject());
  const QJsonObject o = v->toObject();
  // Integers beyond 2^53 stay exact: money never passes through a double.
  EXPECT_EQ(json::readInt64(o["i"]), 9007199254740993LL);
  // Numeric text is read after trimming, so " 42 " gives 42.
  EXPECT_EQ(json::readInt64(o["s"]), 42);
  // A fraction is refused rather than rounded: 1.5 gives no value, while 2.0 is whole and reads as
  // 2.
  EXPECT_EQ(json::readInt64(o["d"]), std::nullopt);
  EXPECT_EQ(json::readInt64(o["f"]), 2);
  EXPECT_EQ(json::textOf(o["i"]), "9007199254740993");
  EXPECT_EQ(json::textOf(o["d"]), "1.5");
  EXPECT_EQ(json::textOf(o["b"]), "true");
  EXPECT_EQ(json::textOf(o["n"]), "");
  // Bare scalars parse; two values or an empty text do not.
  EXPECT_EQ(json::parse("5")->toInteger(), 5);
  EXPECT_TRUE(json::parse("null")->isNull());
  // If bare scalars were parsed by wrapping them in brackets, "1,2" would pass as a two-element
  // array and "1], [2" would close the bracket early. These cases pin down that neither is
  // accepted.
  EXPECT_FALSE(json::parse(""));
  EXPECT_FALSE(json::parse("1,2"));
  EXPECT_FALSE(json::parse("1], [2"));
}

TEST(JsonReaders, CamelAndSnakeKeys) {
  const QJsonObject o = obj(R"({"access_token": " abc ", "refreshToken": "  "})");
  // The camelCase name also finds access_token, and the surrounding spaces are trimmed from the
  // value.
  EXPECT_EQ(json::readString(o, {u"accessToken"}), "abc");
  EXPECT_EQ(json::readString(o, {u"refreshToken"}), std::nullopt);  // blank is absent
}

TEST(AppUserRecord, PermissionsFailClosed) {
  struct Case {
    const char* what;
    QList<UserPermission> perms;
    const char* key;
    bool allowed;
  };
  // Access needs the exact lower-case effect "allow" on the first entry with the key. The last
  // case matters for duplicates: a later allow does not override an earlier deny.
  const Case cases[] = {
      {"no permissions at all", {}, "orders.refund", false},
      {"exact allow", {{"orders.refund", "allow"}}, "orders.refund", true},
      {"deny", {{"orders.refund", "deny"}}, "orders.refund", false},
      {"inherit is not allow", {{"orders.refund", "inherit"}}, "orders.refund", false},
      {"ALLOW in capitals", {{"orders.refund", "ALLOW"}}, "orders.refund", false},
      {"empty effect", {{"orders.refund", ""}}, "orders.refund", false},
      {"missing key", {{"orders.read", "allow"}}, "orders.refund", false},
      {"first entry decides", {{"orders.refund", "deny"}, {"orders.refund", "allow"}}, "orders.refund", false},
  };
  for (const auto& c : cases) EXPECT_EQ(userWith(c.perms).hasPermission(c.key), c.allowed) << c.what;
}

TEST(AppUserRecord, StaffListEntriesAndLabels) {
  // The numeric id 7 becomes the text "7", the username stands in for the absent name, and the
  // absent role and status fall back to cashier and active.
  const AppUser a = AppUser::fromStaffListEntry(obj(R"({"id": 7, "username": "kim"})"));
  EXPECT_EQ(a.id, "7");
  EXPECT_EQ(a.name, "kim");
  EXPECT_EQ(a.role, "cashier");
  EXPECT_EQ(a.status, "active");
  EXPECT_EQ(roleLabel("delivery_person"), "Delivery Person");
  EXPECT_EQ(roleLabel("cashier"), "Cashier");
  // Initials come from the first and last words, so "ann" is skipped. Blank input gives "?"
  // instead of empty text, and upper-casing must handle letters outside ASCII.
  EXPECT_EQ(staffInitials("mary ann smith"), "MS");
  EXPECT_EQ(staffInitials("  "), "?");
  EXPECT_EQ(staffInitials("\u00e9mile"), "\u00c9");
}

TEST(AuthSessionRecord, JwtExpiry) {
  // The fraction is cut off, not rounded: 1700000000.9 gives 1700000000.
  const auto at = AuthSession::decodeJwtExpiry(jwtWithPayload(R"({"exp": 1700000000.9})"));
  ASSERT_TRUE(at);
  EXPECT_EQ(at->toSecsSinceEpoch(), 1700000000);
  // Zero is a real expiry, the epoch itself, and must not be mistaken for a missing claim.
  EXPECT_EQ(AuthSession::decodeJwtExpiry(jwtWithPayload(R"({"exp": 0})"))->toSecsSinceEpoch(), 0);
  // Each malformed token must give an empty result and not throw: no separators, a part that is
  // not base64, a non-numeric exp, a payload that is not JSON, and JSON that is not an object.
  for (const QString& bad : {QStringLiteral("no-dots"), QStringLiteral("a.!!!.c"), jwtWithPayload(R"({"exp": "soon"})"),
                             jwtWithPayload("not json"), jwtWithPayload("[1]")})
    EXPECT_FALSE(AuthSession::decodeJwtExpiry(bad)) << bad.toStdString();
}

TEST(AuthSessionRecord, ExpiryWindows) {
  // With no expiry set, a session counts as neither expired nor near expiry.
  AuthSession s;
  EXPECT_FALSE(s.isAccessExpired());
  EXPECT_FALSE(s.isAccessNearExpiry());
  // The near-expiry limit lies between these two offsets: 119 seconds ahead is near, 122 is not.
  // Keep some slack around it when changing them, since the clock moves on between setting the
  // time and checking it.
  s.accessExpiry = QDateTime::currentDateTime().addSecs(119);
  EXPECT_TRUE(s.isAccessNearExpiry());
  s.accessExpiry = QDateTime::currentDateTime().addSecs(122);
  EXPECT_FALSE(s.isAccessNearExpiry());
  s.refreshExpiry = QDateTime::currentDateTime().addSecs(-1);
  EXPECT_TRUE(s.isRefreshExpired());
}

TEST(AuthSessionRecord, ReadsEveryAnswerShape) {
  // The same session in two layouts: flat has tokens and staff side by side in camelCase, nested
  // has a tokens object with snake_case names and a user object with staffId and fullName. Both
  // must pass identical checks below.
  const QJsonObject flat = obj(R"({"success": true, "data": {"accessToken": "a1", "refreshToken": "r1",
      "accessExpiresAt": "2030-01-01T00:00:00Z", "staff": {"id": "s1", "name": "Ann", "role": "owner",
      "permissions": [{"permissionKey": "orders.read", "effect": "allow"}, {"permissionKey": "", "effect": "allow"}]}}})");
  const QJsonObject nested = obj(R"({"data": {"tokens": {"access_token": "a1", "refresh_token": "r1",
      "accessExpiresAt": "2030-01-01T00:00:00Z"}, "user": {"staffId": "s1", "fullName": "Ann", "role": "owner",
      "permissions": [{"permissionKey": "orders.read", "effect": "allow"}]}}})");
  for (const auto& reply : {flat, nested}) {
    const AuthSession s = AuthRepository::parseAuthSession(reply, "failed");
    EXPECT_EQ(s.accessToken, "a1");
    EXPECT_EQ(s.refreshToken, "r1");
    EXPECT_EQ(s.staff.id, "s1");
    EXPECT_EQ(s.staff.name, "Ann");
    ASSERT_EQ(s.staff.permissions.size(), 1);  // the entry with an empty key is dropped
    EXPECT_TRUE(s.staff.hasPermission("orders.read"));
    // Asserted, not expected, because the next line dereferences the optional.
    ASSERT_TRUE(s.accessExpiry);
    // Comparing in UTC keeps the result independent of the time zone of the machine running the
    // tests.
    EXPECT_EQ(s.accessExpiry->toUTC(), QDateTime(QDate(2030, 1, 1), QTime(0, 0), Qt::UTC));
    // Neither reply gives a refresh expiry and "r1" is not a JWT that could carry one, so the
    // field stays empty.
    EXPECT_FALSE(s.refreshExpiry);
  }
}

TEST(AuthSessionRecord, RefreshKeepsWhatTheAnswerLacks) {
  AppUser staff = userWith({});
  // The answer holds just a new access token; the staff and the old refresh token passed in fill
  // the gaps.
  const AuthSession s =
      AuthRepository::parseAuthSession(obj(R"({"data": {"accessToken": "a2"}})"), "f", staff, QStringLiteral("r-old"));
  EXPECT_EQ(s.refreshToken, "r-old");
  EXPECT_EQ(s.staff.id, "s1");
}

TEST(AuthSessionRecord, FailureMessages) {
  struct Case {
    const char* reply;
    const char* message;
  };
  // The reply's own message wins over the fallback text, wherever it sits. The last case has both
  // tokens but no staff, and that alone makes the login fail.
  const Case cases[] = {
      {R"({"success": true, "data": {}})", "Login failed. Check the staff ID and PIN."},
      {R"({"success": false, "error": {"message": "invalid credentials"}})", "invalid credentials"},
      {R"({"message": "no tokens here"})", "no tokens here"},
      {R"({"data": {"accessToken": "a", "refreshToken": "r"}})", "Login failed. Check the staff ID and PIN."},
  };
  for (const auto& c : cases) {
    try {
      AuthRepository::parseAuthSession(obj(c.reply), "Login failed. Check the staff ID and PIN.");
      // Reached when parsing did not throw; without it, a reply wrongly accepted would let the
      // test pass unnoticed.
      ADD_FAILURE() << c.reply;
    } catch (const AuthException& e) {
      EXPECT_EQ(e.message(), c.message) << c.reply;
    }
  }
}

TEST(StaffList, ReadsEnvelopesAndFailures) {
  const auto list = PosStaff::parseStaffResponse(json::parse(R"({"success": true, "data": {"staff": [
      {"id": "1", "name": "Bo", "role": "manager", "status": "active"}, {"id": "2", "username": "cy"}]}})"));
  ASSERT_EQ(list.size(), 2);
  // The second entry has no name, so its username is used.
  EXPECT_EQ(list[1].name, "cy");
  // The server writes an empty staff list as null.
  EXPECT_TRUE(PosStaff::parseStaffResponse(json::parse(R"({"success": true, "data": {"staff": null}})")).isEmpty());
  struct Case {
    Answer answer;
    const char* message;
  };
  // In order: no answer at all, a refusal with a code but no message, a refusal whose message is
  // passed on, and a success whose staff value is a number. Unlike null, the number is an error
  // and not an empty list.
  const Case cases[] = {
      {std::nullopt, "Unable to reach the local POS server."},
      {json::parse(R"({"success": false, "error": {"code": "X"}})"), "Unable to load staff. Try again."},
      {json::parse(R"({"success": false, "error": {"message": "Missing bearer token"}})"), "Missing bearer token"},
      {json::parse(R"({"success": true, "data": {"staff": 5}})"), "Unable to load staff. Try again."},
  };
  for (const auto& c : cases) {
    try {
      PosStaff::parseStaffResponse(c.answer);
      ADD_FAILURE() << c.message;
    } catch (const StaffApiException& e) {
      EXPECT_EQ(e.message(), c.message);
    }
  }
}

TEST(ConfigSnapshot, TolerantReader) {
  // Blank text counts as absent here, so lastSuccessAt falls back to lastSyncAt and lastError to
  // lastSyncError. Config values become text: null reads as empty and 5 as "5".
  auto snap = PosConfigs::parseSnapshot(json::parse(R"({"success": true, "data": {"configs": {"a": null, "b": 5,
      "c": "x"}, "sync": {"active": true, "refreshInFlight": "TRUE", "lastSuccessAt": " ",
      "lastSyncAt": "2026-03-01T10:00:00Z", "lastError": "  ", "lastSyncError": "boom"}}})"));
  EXPECT_EQ(snap.configs.value("a"), "");
  EXPECT_EQ(snap.configs.value("b"), "5");
  EXPECT_TRUE(snap.sync.inProgress);
  ASSERT_TRUE(snap.sync.lastSuccessAt);
  EXPECT_EQ(snap.sync.lastSuccessAt->toUTC().time().hour(), 10);
  EXPECT_EQ(snap.sync.lastError, "boom");

  // Without the data wrapper and without sync; the first text decides the flag.
  snap = PosConfigs::parseSnapshot(json::parse(R"({"configs": {"k": "v"}, "refreshInFlight": "yes", "isSyncing": true,
      "lastSuccessAt": "not a date", "lastSyncAt": "2026-03-01T10:00:00Z"})"));
  EXPECT_EQ(snap.configs.size(), 1);
  // "yes" does not count as true, and the isSyncing value after it is not consulted.
  EXPECT_FALSE(snap.sync.inProgress);
  // A date that is present but unreadable gives no value; unlike the blank one above, it does not
  // fall back to lastSyncAt.
  EXPECT_FALSE(snap.sync.lastSuccessAt);
  // An answer that is not an object gives an empty snapshot instead of an exception.
  EXPECT_TRUE(PosConfigs::parseSnapshot(json::parse("[1]")).configs.isEmpty());
}
