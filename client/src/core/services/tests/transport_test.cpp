// The transport and the token store against a small fake server: envelopes,
// the failure map, time-outs, reports, the shared refresh and the one retry.
#include <gtest/gtest.h>

#include <QJsonDocument>

#include "fake_http_server.h"
#include "services/app_services.h"
#include "services/auth_repository.h"
#include "services/crash_reporter.h"
#include "services/pos_server_service.h"
#include "services/server_connection.h"
#include "test_support.h"
#include "utils/debug_log.h"
#include "utils/errors.h"
#include "utils/json.h"

using namespace rv;
using namespace rv::test;

namespace {

// Builds the answer that login and refresh share. The access token expires accessSeconds from now,
// in UTC, while the refresh expiry is fixed far ahead, so only the access token's age matters in
// these tests. Each raw string ends at its )" pair, which is why the quote just before that pair
// still belongs to the JSON.
QByteArray tokenAnswer(const QByteArray& access, const QByteArray& refresh, int accessSeconds = 900) {
  const QByteArray at = QDateTime::currentDateTimeUtc().addSecs(accessSeconds).toString(Qt::ISODate).toLatin1();
  return R"({"success":true,"data":{"accessToken":")" + access + R"(","refreshToken":")" + refresh +
         R"(","accessExpiresAt":")" + at + R"(","refreshExpiresAt":"2099-01-01T00:00:00Z","staff":{"id":"s1","name":"Ann","role":"owner"}}})";
}

// A signed-in session whose access token has the given seconds left. The refresh token stays valid
// for a day, so that number alone decides whether a call renews the token first.
AuthSession sessionExpiringIn(int seconds, const QString& access = "a1") {
  AuthSession s;
  s.accessToken = access;
  s.refreshToken = "r1";
  s.accessExpiry = QDateTime::currentDateTime().addSecs(seconds);
  s.refreshExpiry = QDateTime::currentDateTime().addDays(1);
  s.staff.id = "s1";
  s.staff.name = "Ann";
  return s;
}

// Runs the real connection, with its transport, token store and crash reports, against a fake
// server on loopback. A test sets handler to script the server, makes calls, then looks at the
// requests received and the events reported.
class HttpTransport : public ::testing::Test {
 protected:
  TempAppData app;
  std::function<FakeResponse(const FakeRequest&)> handler = [](const FakeRequest&) {
    return FakeResponse::json(200, R"({"success":true,"data":{}})");
  };
  // Looks handler up again for each request, so a test can swap it between calls. Declared after
  // handler, so that it is destroyed first and never calls a handler that is gone.
  FakeHttpServer server{[this](const FakeRequest& r) { return handler(r); }};
  ServerConnection connection;
  // This and auth are references into connection, which therefore has to be declared above them.
  PosServerService& api = connection.transport;
  AuthRepository& auth = connection.auth;
  const QList<CrashEvent>& reports() const { return connection.crashes.recentEvents(); }
  void SetUp() override { useServerPort(server.port()); }
  QByteArray bearerOf(const QByteArray& path, int nth = 0) const {
    int seen = 0;
    for (const auto& r : server.requests())
      if (r.path() == path && seen++ == nth) return r.headers.value("authorization", "<none>");
    return "<none>";
  }
};

}  // namespace

TEST_F(HttpTransport, AnswersAndFailureMap) {
  struct Case {
    FakeResponse response;
    QSet<int> silent;
    const char* expected;  // compact JSON of the result
    bool reported;
  };
  // A JSON error body is passed on unchanged, and reported unless its status is listed as silent,
  // as the 404 is here. A plain-text 500 is wrapped into the same envelope with its status code.
  // An empty 200 becomes a failure envelope too, but is not reported.
  const Case cases[] = {
      {FakeResponse::json(200, R"({"success":true,"data":[1]})"), {}, R"({"data":[1],"success":true})", false},
      {FakeResponse::json(400, R"({"success":false,"error":{"message":"bad"}})"), {},
       R"({"error":{"message":"bad"},"success":false})", true},
      {FakeResponse::json(404, R"({"success":false,"error":{"message":"Order not found"}})"), {404},
       R"({"error":{"message":"Order not found"},"success":false})", false},
      {{500, "oops", "text/plain", 0}, {}, R"({"error":{"message":"oops","statusCode":500},"success":false})", true},
      {FakeResponse::json(200, ""), {}, R"({"error":{"message":"","statusCode":200},"success":false})", false},
  };
  for (const auto& c : cases) {
    handler = [&](const FakeRequest&) { return c.response; };
    // Drops the events of the case before, so the check below sees this case's report alone.
    connection.crashes.clearRecent();
    RequestOptions o;
    o.silentStatusCodes = c.silent;
    const Answer a = await(api.get("orders", o));
    ASSERT_TRUE(a) << c.expected;
    // QJsonObject keeps its keys sorted, so the expected text has "data" before "success" whatever
    // order the server sent.
    EXPECT_EQ(json::dump(*a), QByteArray(c.expected));
    EXPECT_EQ(!reports().isEmpty(), c.reported) << c.expected;
  }
}

TEST_F(HttpTransport, ReportsCutLongBodiesAndDropQueries) {
  // The two sizes on either side of the limit: 4000 characters are kept whole, 4001 are cut.
  for (int size : {4000, 4001}) {
    handler = [size](const FakeRequest&) { return FakeResponse{500, QByteArray(size, 'x'), "text/plain", 0}; };
    connection.crashes.clearRecent();
    // The pin is the marker here: 9999 must show up neither in the reported address nor in the
    // message, and the path tag must end before the query.
    await(api.get("orders?pin=9999&status=open"));
    ASSERT_EQ(reports().size(), 1);
    const CrashEvent e = reports().first();
    const QString body = e.context.value("response_body").toString();
    EXPECT_EQ(body.size(), size == 4000 ? 4000 : 4001);
    // A cut body is 4000 characters plus the ellipsis, 4001 again, so its length equals that of
    // the uncut input and only the last character proves the cut.
    EXPECT_EQ(body.endsWith(QChar(0x2026)), size == 4001);
    EXPECT_EQ(e.tags.value("http.path"), "orders");
    EXPECT_EQ(e.tags.value("http.status_code"), "500");
    EXPECT_EQ(e.tags.value("source"), "pos_server_service");
    EXPECT_FALSE(e.context.value("url").toString().contains("9999"));
    EXPECT_FALSE(e.message.contains("9999"));
  }
}

TEST_F(HttpTransport, TimeoutsAndRefusedConnections) {
  handler = [](const FakeRequest&) {
    FakeResponse r = FakeResponse::json(200, "{}");
    r.delayMs = 30000;  // far beyond the time-out, however slowly this machine runs
    return r;
  };
  RequestOptions o;
  o.timeoutMs = 300;
  // By default a time-out comes back as an empty answer; rethrowOnError turns the same failure
  // into a TransportError.
  EXPECT_FALSE(await(api.get("orders", o)));
  o.rethrowOnError = true;
  EXPECT_THROW(await(api.get("orders", o)), TransportError);
  useServerPort(freePort());  // nobody listens there
  // A refused connection also gives an empty answer, and the health probe turns it into false
  // instead of raising.
  EXPECT_FALSE(await(api.post("orders", QJsonObject{})));
  EXPECT_FALSE(await(api.checkHealth()));
}

TEST_F(HttpTransport, HealthProbe) {
  struct Case {
    FakeResponse response;
    bool healthy;
  };
  // Only the first answer counts as healthy. The others have the status in capitals, a 201, a body
  // that is not JSON, and success as a string instead of a boolean; none of them names the service
  // either.
  const Case cases[] = {
      {FakeResponse::json(200, R"({"success":true,"data":{"status":"ok","service":"ravelto-pos"}})"), true},
      {FakeResponse::json(200, R"({"success":true,"data":{"status":"OK"}})"), false},
      {FakeResponse::json(201, R"({"success":true,"data":{"status":"ok"}})"), false},
      {FakeResponse::json(200, "not json"), false},
      {FakeResponse::json(200, R"({"success":"true","data":{"status":"ok"}})"), false},
  };
  for (const auto& c : cases) {
    handler = [&](const FakeRequest&) { return c.response; };
    EXPECT_EQ(await(api.checkHealth()), c.healthy) << c.response.body.constData();
  }
}

TEST_F(HttpTransport, PublicPathsGoWithoutToken) {
  // A valid session is in place, so the header missing on staff is due to the path and not to
  // nobody being signed in.
  auth.persistSession(sessionExpiringIn(900));
  await(api.get("staff"));
  await(api.get("orders"));
  EXPECT_EQ(bearerOf("/v1/staff"), "<none>");
  EXPECT_EQ(bearerOf("/v1/orders"), "Bearer a1");
}

TEST_F(HttpTransport, EachSetOfTheProgramsServicesSendsItsOwnSession) {
  // Two windows (or two tests) each make the program's services: one staff
  // member signing in at one of them signs nobody in at the other.
  const auto first = AppServices::forProduction();
  const auto second = AppServices::forProduction();
  first->auth().persistSession(sessionExpiringIn(900, "first"));
  // Each set calls a different path, so the two headers can be told apart on the one shared
  // server.
  await(first->transport().get("orders"));
  await(second->transport().get("tables"));
  EXPECT_EQ(bearerOf("/v1/orders"), "Bearer first");
  EXPECT_EQ(bearerOf("/v1/tables"), "<none>");
  EXPECT_FALSE(second->auth().currentSession());
  EXPECT_NE(&first->ui(), &second->ui());
  // Checked before the comparison, since a single null supervisor would also count as different.
  ASSERT_TRUE(first->supervisor() && second->supervisor());
  EXPECT_NE(first->supervisor(), second->supervisor());
}

TEST_F(HttpTransport, OneSharedRefreshShortlyBeforeExpiry) {
  handler = [](const FakeRequest& r) {
    if (r.path() == "/v1/auth/refresh") {
      FakeResponse resp = FakeResponse::json(200, tokenAnswer("a2", "r2"));
      resp.delayMs = 200;  // the three calls below all wait for this one
      return resp;
    }
    return FakeResponse::json(200, R"({"success":true})");
  };
  // 119 seconds left is close enough to expiry for the token to be renewed before use; the 125
  // seconds further down are not.
  auth.persistSession(sessionExpiringIn(119));
  // All three are made before the first await, so they overlap while the slow refresh is under
  // way.
  auto t1 = api.get("orders"), t2 = api.get("orders"), t3 = api.get("tables");
  await(t1), await(t2), await(t3);
  EXPECT_EQ(server.count("/v1/auth/refresh"), 1);
  EXPECT_EQ(bearerOf("/v1/orders", 0), "Bearer a2");
  EXPECT_EQ(bearerOf("/v1/orders", 1), "Bearer a2");
  EXPECT_EQ(bearerOf("/v1/tables"), "Bearer a2");
  // The renewal replaces the refresh token as well, not just the access token.
  EXPECT_EQ(auth.currentSession()->refreshToken, "r2");

  // 121 s ahead: the token is used as it is.
  auth.persistSession(sessionExpiringIn(125, "a9"));
  await(api.get("orders"));
  // Still 1 from the first part, so this call caused no renewal.
  EXPECT_EQ(server.count("/v1/auth/refresh"), 1);
  EXPECT_EQ(bearerOf("/v1/orders", 2), "Bearer a9");
}

// Follows the whole recovery: orders is refused, auth/me refuses the token too, the refresh hands
// out a2, and the second try with a2 succeeds.
TEST_F(HttpTransport, RetriesOnceAfterUnauthorised) {
  handler = [](const FakeRequest& r) {
    if (r.path() == "/v1/auth/me") return FakeResponse::json(401, R"({"success":false,"error":{"message":"expired"}})");
    if (r.path() == "/v1/auth/refresh") return FakeResponse::json(200, tokenAnswer("a2", "r2"));
    if (r.headers.value("authorization") == "Bearer a2") return FakeResponse::json(200, R"({"success":true,"data":"ok"})");
    return FakeResponse::json(401, R"({"success":false,"error":{"message":"Invalid token"}})");
  };
  // 900 seconds left rules out an early renewal, so it is the 401 that sets off the refresh.
  auth.persistSession(sessionExpiringIn(900));
  const Answer a = await(api.get("orders"));
  EXPECT_EQ(json::dump(*a), R"({"data":"ok","success":true})");
  EXPECT_EQ(server.count("/v1/orders"), 2);
  EXPECT_EQ(bearerOf("/v1/orders", 1), "Bearer a2");

  // Refused again after the renewal: returned as it is, never a third attempt.
  handler = [](const FakeRequest& r) {
    if (r.path() == "/v1/auth/me") return FakeResponse::json(401, "{}");
    if (r.path() == "/v1/auth/refresh") return FakeResponse::json(200, tokenAnswer("a3", "r3"));
    return FakeResponse::json(401, R"({"success":false,"error":{"message":"nope"}})");
  };
  // Counted from here, so the difference of 2 is the first attempt plus its single retry.
  const int before = server.count("/v1/tables");
  const Answer b = await(api.get("tables"));
  EXPECT_EQ(b->toObject().value("success").toBool(), false);
  EXPECT_EQ(server.count("/v1/tables") - before, 2);
  EXPECT_TRUE(reports().isEmpty());  // 401 is never reported
}

// When auth/me still accepts the token, the 401 is about the request and not the session, so the
// answer stands without a refresh or a second try.
TEST_F(HttpTransport, NoRetryWhenTheTokenIsStillAccepted) {
  handler = [](const FakeRequest& r) {
    if (r.path() == "/v1/auth/me") return FakeResponse::json(200, R"({"success":true,"data":{"staff":{"id":"s1"}}})");
    return FakeResponse::json(401, R"({"success":false,"error":{"message":"Forbidden here"}})");
  };
  auth.persistSession(sessionExpiringIn(900));
  await(api.get("orders"));
  EXPECT_EQ(server.count("/v1/orders"), 1);
  EXPECT_EQ(server.count("/v1/auth/refresh"), 0);
  // Nobody signed in: no header, no recovery.
  auth.clearSession();
  await(api.get("orders"));
  EXPECT_EQ(bearerOf("/v1/orders", 1), "<none>");
  // Still 1 from the signed-in call: without a session the 401 is not followed up.
  EXPECT_EQ(server.count("/v1/auth/me"), 1);
}

TEST_F(HttpTransport, RefusedRefreshEndsTheSession) {
  handler = [](const FakeRequest& r) {
    if (r.path() == "/v1/auth/refresh")
      return FakeResponse::json(401, R"({"success":false,"error":{"message":"refresh token expired"}})");
    return FakeResponse::json(200, R"({"success":true})");
  };
  int expiredCalls = 0;
  // Counts the calls and returns a finished task, so the token store has nothing to wait for.
  auth.sessionExpiredCallback = [&]() -> Task<void> {
    ++expiredCalls;
    return Task<void>::Ready();
  };
  // 30 seconds left is inside the renewal window, so asking for a fresh token goes to the server
  // at once.
  auth.persistSession(sessionExpiringIn(30));
  EXPECT_FALSE(await(auth.ensureFreshAccessToken()));
  EXPECT_FALSE(auth.currentSession());
  EXPECT_EQ(expiredCalls, 1);
  // The id of the last staff member outlives the session that was ended.
  EXPECT_EQ(LoginPreferences::lastStaffId(), "s1");
  // The callback refers to a local counter, while auth lives on until the fixture is destroyed, so
  // it is taken off before the test returns.
  auth.sessionExpiredCallback = nullptr;
}

TEST_F(HttpTransport, SignOutDuringRefreshDropsTheNewSession) {
  handler = [](const FakeRequest& r) {
    FakeResponse resp = FakeResponse::json(200, tokenAnswer("a2", "r2"));
    // Only the refresh is held back, by 300 ms, which leaves time to sign out before its answer
    // arrives.
    resp.delayMs = r.path() == "/v1/auth/refresh" ? 300 : 0;
    return resp;
  };
  auth.persistSession(sessionExpiringIn(10));
  auto refresh = auth.refreshSession();
  // Has to come between starting the refresh and awaiting it. The server then still answers with
  // valid tokens, and they must not bring the session back.
  auth.clearSession();
  EXPECT_FALSE(await(refresh));
  EXPECT_FALSE(auth.currentSession());
}

TEST_F(HttpTransport, LoginAnswers) {
  handler = [](const FakeRequest&) {
    return FakeResponse::json(401, R"({"success":false,"error":{"message":"invalid credentials"}})");
  };
  try {
    await(auth.login("s1", "0000"));
    // Reached only when login returns instead of raising, which would otherwise pass unnoticed.
    ADD_FAILURE();
  } catch (const AuthRequestException& e) {
    EXPECT_EQ(e.message(), "invalid credentials");
    EXPECT_EQ(e.statusCode(), 401);
  }
  // Without a body there is no server message to show, so the text falls back to a general one
  // with the status in brackets.
  handler = [](const FakeRequest&) { return FakeResponse{503, "", "text/plain", 0}; };
  try {
    await(auth.login("s1", "0000"));
    ADD_FAILURE();
  } catch (const AuthRequestException& e) {
    EXPECT_EQ(e.message(), "Authentication request failed (503)");
  }
  // A 200 with nothing in it is a failure as well: login needs the tokens from the body.
  handler = [](const FakeRequest&) { return FakeResponse::json(200, ""); };
  try {
    await(auth.login("s1", "0000"));
    ADD_FAILURE();
  } catch (const AuthException& e) {
    EXPECT_EQ(e.message(), "Unexpected empty server response");
  }
  handler = [](const FakeRequest&) { return FakeResponse::json(200, tokenAnswer("a1", "r1")); };
  const AuthSession s = await(auth.login("s1", "1234"));
  EXPECT_EQ(s.staff.name, "Ann");
  EXPECT_EQ(auth.currentSession()->accessToken, "a1");
  EXPECT_EQ(LoginPreferences::lastStaffId(), "s1");
  // The successful login was the last request sent, so its body shows that the pin went out as it
  // was entered.
  const FakeRequest last = server.requests().last();
  EXPECT_EQ(QJsonDocument::fromJson(last.body).object().value("pin").toString(), "1234");
}
