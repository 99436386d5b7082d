// The one error mapping: every kind of error a handler or a service throws, answered
// through the route binding as a real request would be.
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "api/handlers/cloud_relay.h"
#include "api/http/router.h"
#include "api/response/errors.h"
#include "api/v1/routes.h"
#include "db/sqlite.h"
#include "httpclient/client.h"
#include "service/staff/config_service.h"
#include "util/checked.h"
#include "util/errors.h"
#include "util/log.h"

namespace pos::api {
namespace {

// Log lines written while a test runs.
std::mutex gLogMutex;
// Kept at namespace scope because CaptureLog is a plain function with no object to hold the lines.
// Lines pile up until a test clears them.
std::vector<std::string> gLogLines;
// The line is only a view of the logger's text, so it is copied; a stored view could outlive the
// buffer behind it.
void CaptureLog(std::string_view line) {
  std::lock_guard<std::mutex> lock(gLogMutex);
  gLogLines.emplace_back(line);
}

class ErrorMappingTest : public ::testing::Test {
 protected:
  // The old lines go before the sink is set, so that what is gathered from here on belongs to this
  // test alone.
  void SetUp() override {
    gLogLines.clear();
    logx::SetSink(&CaptureLog);
  }
  // The sink outlives the fixture object. Left in place, it would go on gathering the lines of
  // whatever test runs next in this process.
  void TearDown() override { logx::SetSink(nullptr); }

  // Joins the captured lines into one string, in the order they were written, so that a test can
  // search them all at once and compare positions. It is a copy: lines logged later don't show up
  // in it.
  static std::string Log() {
    std::lock_guard<std::mutex> lock(gLogMutex);
    std::string all;
    for (const auto& l : gLogLines) all += l + "\n";
    return all;
  }
};

// A handler object whose one method throws what it is given.
struct Thrower {
  // Runs inside Handle, on the thread that dispatches the request. What it captures by reference
  // must therefore live until Dispatch returns, which holds for the lambdas here because Answer
  // runs them before it returns.
  std::function<void()> fault;
  // Writes nothing to the context itself, so an answer found after a throw was made by the code
  // around the handler.
  void Handle(http::Ctx&) { fault(); }
};

// Runs a bound handler that throws, as the route table binds it; returns (status, body).
std::pair<int, nlohmann::json> Answer(std::function<void()> fault) {
  http::Router router;
  auto h = std::make_shared<Thrower>(Thrower{std::move(fault)});
  router.Add("POST", "/v1/things/:id", {v1::Bind(h, &Thrower::Handle)});
  httplib::Request req;
  req.method = "POST";
  // The log checks look for this method and path, so a change here must be made there too.
  req.path = "/v1/things/7";
  httplib::Response res;
  http::Ctx c(router, req, res);
  router.Dispatch(c);
  EXPECT_EQ(res.get_header_value("Content-Type"), "application/json");
  // Throws when the body is not JSON, which fails the calling test at once instead of comparing
  // against an empty value.
  return {res.status, nlohmann::json::parse(res.body)};
}

TEST_F(ErrorMappingTest, EachKindOfErrorHasItsStatusAndShownText) {
  // Rows that look alike differ in the type thrown. A bare NotFoundError is 400, since here a
  // write named the missing record, while a refusal of kind kNotFound is 404. A refusal of kind
  // kFailed is 500 but shows its own words, unlike a fault. An error from the cloud becomes 502
  // whatever status the cloud gave, 403 and 500 in these rows. CheckedAdd goes one past INT64_MAX
  // and so throws with the text it was given.
  struct Case {
    const char* name;
    std::function<void()> fault;
    int status;
    const char* message;
    // Null means that the answer must have no code key at all, not an empty one.
    const char* code;
  } cases[] = {
      {"invalid input", [] { Invalid("Invalid request body"); }, 400, "Invalid request body", nullptr},
      {"not found", [] { Refuse(ErrorKind::kNotFound, "Customer not found"); }, 404, "Customer not found", nullptr},
      {"conflict", [] { Refuse(ErrorKind::kConflict, "already paid"); }, 409, "already paid", nullptr},
      {"forbidden", [] { Refuse(ErrorKind::kForbidden, "Forbidden"); }, 403, "Forbidden", nullptr},
      {"unauthenticated", [] { Refuse(ErrorKind::kUnauthenticated, "invalid credentials"); }, 401,
       "invalid credentials", nullptr},
      {"too many attempts", [] { Refuse(ErrorKind::kTooManyAttempts, "Too many attempts."); }, 429,
       "Too many attempts.", nullptr},
      {"payload too large", [] { Refuse(ErrorKind::kPayloadTooLarge, "File too large"); }, 413, "File too large",
       nullptr},
      {"unprocessable", [] { Refuse(ErrorKind::kUnprocessable, "rejected", "WAITER_ORDER_REJECTED"); }, 422, "rejected",
       "WAITER_ORDER_REJECTED"},
      {"upstream failed", [] { Refuse(ErrorKind::kUpstreamFailed, "Invalid image upload response"); }, 502,
       "Invalid image upload response", nullptr},
      {"unavailable", [] { Refuse(ErrorKind::kUnavailable, "Cloud orders are unavailable"); }, 503,
       "Cloud orders are unavailable", nullptr},
      {"failure passed on", [] { Refuse(ErrorKind::kFailed, "record not found"); }, 500, "record not found", nullptr},
      {"status error", [] { throw StatusError(409, "idempotency key reused"); }, 409, "idempotency key reused",
       nullptr},
      {"status error with code", [] { throw StatusError(403, "Forbidden", "SHIFT_NOT_YOURS"); }, 403, "Forbidden",
       "SHIFT_NOT_YOURS"},
      {"a write naming a missing record", [] { throw NotFoundError(); }, 400, "record not found", nullptr},
      {"service refusal", [] { Fail("shift is already closed"); }, 400, "shift is already closed", nullptr},
      {"amount overflow", [] { CheckedAdd(INT64_MAX, 1, "expense total is too large"); }, 400,
       "expense total is too large", nullptr},
      {"cloud refusal", [] { throw service::CloudAPIError(403, "DEVICE_REVOKED", "device revoked"); }, 502,
       "device revoked", nullptr},
      {"cloud answer", [] { throw httpclient::ErrorResponse(500, "{}"); }, 502,
       "API error (status 500): Request returned an error", nullptr},
  };
  for (const auto& tc : cases) {
    SCOPED_TRACE(tc.name);
    auto [status, body] = Answer(tc.fault);
    EXPECT_EQ(status, tc.status);
    EXPECT_EQ(body["success"], false);
    // Absence is asked with contains(), because operator[] on a json that isn't const would add
    // the missing key as null.
    EXPECT_FALSE(body.contains("data"));
    EXPECT_EQ(body["error"]["message"], tc.message);
    if (tc.code) EXPECT_EQ(body["error"]["code"], tc.code);
    else EXPECT_FALSE(body["error"].contains("code"));
  }
  // Refusals are the caller's business, not the server's: nothing is logged for them. The one
  // 500 among them is a failure, logged once with its cause.
  const std::string log = Log();
  // All rows share one log, as nothing is cleared between them. The search therefore covers the
  // whole table: one failure found here, its cause after it, and no second one behind.
  const size_t first = log.find("internal error");
  // Has to stop the test: npos + 1 wraps round to 0, so the last search would start from the
  // beginning and pass without any failure having been logged.
  ASSERT_NE(first, std::string::npos) << log;
  EXPECT_NE(log.find("record not found", first), std::string::npos) << log;
  EXPECT_EQ(log.find("internal error", first + 1), std::string::npos) << log;
}

// These are the caller's mistakes, found by the database instead of a check in the code. Unlike
// the refusals above they do leave a line in the log, because SQLite's text names the table and
// column and the answer must not.
TEST_F(ErrorMappingTest, RefusalsTheDatabaseCaughtAre400InPlainWords) {
  struct Case {
    // An extended result code: its low byte is the general SQLITE_CONSTRAINT, 19, and the higher
    // bits tell the kinds apart. UNIQUE is 19 + 8 * 256 = 2067 and FOREIGNKEY 19 + 3 * 256 = 787.
    // Reduced to the low byte, all five rows would look the same.
    int code;
    const char* sqliteText;
    const char* message;
  } cases[] = {
      {SQLITE_CONSTRAINT_FOREIGNKEY, "FOREIGN KEY constraint failed", "a record the request refers to does not exist"},
      {SQLITE_CONSTRAINT_UNIQUE, "UNIQUE constraint failed: payments.transaction_ref",
       "a record with the same value already exists"},
      {SQLITE_CONSTRAINT_PRIMARYKEY, "UNIQUE constraint failed: orders.id", "a record with the same value already exists"},
      {SQLITE_CONSTRAINT_CHECK, "CHECK constraint failed: capacity > 0", "a value is outside what is allowed"},
      {SQLITE_CONSTRAINT_NOTNULL, "NOT NULL constraint failed: orders.license_id", "a required value is missing"},
  };
  for (const auto& tc : cases) {
    SCOPED_TRACE(tc.sqliteText);
    // Cleared for each row, so that the text is found only if this row logged it.
    gLogLines.clear();
    const int code = tc.code;
    const std::string text = tc.sqliteText;
    auto [status, body] = Answer([code, text] { throw db::SqliteError(code, text); });
    EXPECT_EQ(status, 400);
    EXPECT_EQ(body["error"]["message"], tc.message);
    // Searches the whole answer and not just the message, so that SQLite's wording can't slip out
    // under another key.
    EXPECT_EQ(body.dump().find("constraint"), std::string::npos);
    EXPECT_NE(Log().find(tc.sqliteText), std::string::npos) << Log();
  }
}

TEST_F(ErrorMappingTest, FaultsAnswerTheFixedTextAndOnlyTheLogHasTheCause) {
  struct Case {
    const char* name;
    std::function<void()> fault;
    // A part of the logged text is enough. For the thrown int and the empty Fault there are no
    // words to pass on, so the log must say that much itself.
    const char* cause;  // what the log must show
  } cases[] = {
      {"a database failure", [] { throw db::SqliteError(SQLITE_ERROR, "no such column: shift_total"); },
       "no such column: shift_total"},
      {"a database failure wrapped in a fault", [] { throw db::SqliteError(SQLITE_MISUSE, "bad parameter or other API misuse"); },
       "bad parameter or other API misuse"},
      {"a fault of this program", [] { throw Fault("ledger out of step for order 42"); }, "ledger out of step"},
      {"a library error", [] { auto j = nlohmann::json::parse("{"); }, "parse error"},
      {"a standard error", [] { throw std::out_of_range("vector index 9"); }, "vector index 9"},
      {"not an exception class", [] { throw 42; }, "not a std::exception"},
      {"a fault without words", [] { throw Fault(""); }, "without text"},
  };
  for (const auto& tc : cases) {
    SCOPED_TRACE(tc.name);
    gLogLines.clear();
    auto [status, body] = Answer(tc.fault);
    EXPECT_EQ(status, 500);
    // Compares the whole body, so an extra key with details would fail too. Here "error" stands
    // before "success" because nlohmann::json sorts its keys when the parsed body is dumped; the
    // writer's own order is not what this shows.
    EXPECT_EQ(body.dump(), R"({"error":{"message":"Internal server error"},"success":false})");
    std::string log = Log();
    EXPECT_NE(log.find(tc.cause), std::string::npos) << log;
    // The path as requested, with the 7 and not ":id", so that the log line leads back to the
    // request that failed.
    EXPECT_NE(log.find("POST /v1/things/7"), std::string::npos) << log;
  }
}

// The storage refused for a reason outside the program: the same 503 in words for the operator
// wherever the error is met, the database's own text in the log only.
TEST_F(ErrorMappingTest, OutsideStorageFaultsAnswer503InWords) {
  const struct {
    // Four rows use primary codes, but SQLITE_IOERR_WRITE is an extended one: 10 + 3 * 256 = 778.
    // The mapping has to recognise it as an I/O error all the same.
    int code;
    const char* sqliteText;
    const char* message;
  } cases[] = {
      {SQLITE_CORRUPT, "database disk image is malformed", "Database damaged: restore the shop's data from a backup"},
      {SQLITE_NOTADB, "file is not a database", "Database damaged: restore the shop's data from a backup"},
      {SQLITE_FULL, "database or disk is full", "The database cannot be written: the disk is full"},
      {SQLITE_READONLY, "attempt to write a readonly database", "The database cannot be written: the database file is read-only"},
      {SQLITE_IOERR_WRITE, "disk I/O error", "The database cannot be written: the database file cannot be reached"},
  };
  for (const auto& tc : cases) {
    SCOPED_TRACE(tc.sqliteText);
    gLogLines.clear();
    auto [status, body] = Answer([&] { throw db::SqliteError(tc.code, tc.sqliteText); });
    EXPECT_EQ(status, 503);
    EXPECT_EQ(body["error"]["message"], tc.message);
    EXPECT_NE(Log().find(tc.sqliteText), std::string::npos) << Log();
  }
}

TEST_F(ErrorMappingTest, HelpersGiveRefusalsTheirKindAndLeaveFaultsAlone) {
  // A missing record named by the read answers 404 with the resource's name.
  auto [status, body] = Answer([] { NotFoundAs("Order not found", []() -> int { throw NotFoundError(); }); });
  // The same NotFoundError without the wrapper answers 400, as the first table shows.
  EXPECT_EQ(status, 404);
  EXPECT_EQ(body["error"]["message"], "Order not found");

  // Plain refusals take the kind and keep their words; a fixed message replaces them.
  std::tie(status, body) = Answer([] { RefusalsAs(ErrorKind::kUnauthenticated, [] { Fail("invalid credentials"); }); });
  // Fail() alone would give 400; the kind passed to RefusalsAs makes it 401.
  EXPECT_EQ(status, 401);
  EXPECT_EQ(body["error"]["message"], "invalid credentials");
  std::tie(status, body) =
      Answer([] { RefusalsAs(ErrorKind::kNotFound, "Section not found", [] { throw NotFoundError(); }); });
  // The error's own text, "record not found", must not show once a fixed message is given.
  EXPECT_EQ(status, 404);
  EXPECT_EQ(body["error"]["message"], "Section not found");

  // An error that already has a kind or a status keeps it.
  std::tie(status, body) = Answer([] {
    RefusalsAs(ErrorKind::kUnauthenticated, [] { Refuse(ErrorKind::kTooManyAttempts, "slow down"); });
  });
  // The inner kind wins: 429 and not the 401 that the wrapper would give.
  EXPECT_EQ(status, 429);
  std::tie(status, body) = Answer([] { RefusalsAs(ErrorKind::kFailed, [] { throw StatusError(409, "taken"); }); });
  // Here the wrapper's kind would have made it 500.
  EXPECT_EQ(status, 409);

  // A fault stays a fault: never shown, whatever kind the call's refusals have.
  for (ErrorKind kind : {ErrorKind::kFailed, ErrorKind::kInvalidInput, ErrorKind::kUnauthenticated}) {
    // With kFailed the status is 500 either way, so only the message tells a hidden fault from a
    // failure that is passed on in its own words.
    std::tie(status, body) =
        Answer([kind] { RefusalsAs(kind, [] { throw db::SqliteError(SQLITE_ERROR, "no such table: tills"); }); });
    EXPECT_EQ(status, 500);
    EXPECT_EQ(body["error"]["message"], "Internal server error");
  }
  // The log is not cleared between the three kinds, so this shows that the cause was logged at
  // least once, not once for each.
  EXPECT_NE(Log().find("no such table: tills"), std::string::npos);
}

TEST_F(ErrorMappingTest, CloudRelayFailuresAnswerThroughTheMapping) {
  // The first text answers when the cloud gave no reply, the second when it refused with a body
  // that can't be passed on.
  const handlers::CloudRelayFailures orders{"Cloud orders are unavailable", "Cloud order request failed"};
  // Without a second text a refusal is treated like no reply: the cloud's 500 becomes 503 with the
  // first text.
  const handlers::CloudRelayFailures images{"Unable to prepare image upload"};
  // Returns the text to pass on, or an empty string for none. Parsing with exceptions turned off
  // gives a discarded value for "<html>", which is no object; "[1]" parses but is an array, so it
  // is held back as well.
  auto passJson = [](const httpclient::ErrorResponse& e) {
    Json j = Json::parse(e.Body, nullptr, false);
    return j.is_object() ? j.dump() : std::string();
  };
  struct Case {
    const char* name;
    handlers::CloudRelayFailures failures;
    std::function<void()> call;
    int status;
    const char* body;  // the whole answer body
  } cases[] = {
      // The cloud's own error object reaches the till as it stands, with the cloud's status.
      {"a refusal with a JSON object", orders,
       [] { throw httpclient::ErrorResponse(422, R"({"code":"ORDER_LOCKED","message":"Order is locked"})"); }, 422,
       R"({"code":"ORDER_LOCKED","message":"Order is locked"})"},
      {"a refusal without one keeps its status", orders, [] { throw httpclient::ErrorResponse(404, "<html>"); }, 404,
       R"({"error":{"message":"Cloud order request failed"},"success":false})"},
      {"a refusal without one where none is passed", images, [] { throw httpclient::ErrorResponse(500, "[1]"); },
       503, R"({"error":{"message":"Unable to prepare image upload"},"success":false})"},
      {"no answer at all", orders, [] { throw Error("couldn't connect to server"); }, 503,
       R"({"error":{"message":"Cloud orders are unavailable"},"success":false})"},
      {"a refusal of this server's own", orders, [] { Refuse(ErrorKind::kUnauthenticated, "Device session unavailable"); },
       401, R"({"error":{"message":"Device session unavailable"},"success":false})"},
  };
  for (const auto& tc : cases) {
    SCOPED_TRACE(tc.name);
    // The relay runs inside a bound handler, so an error it lets through is still answered by the
    // mapping. That is how the refusal of kind kUnauthenticated comes out as 401 and not as a
    // relay failure.
    auto [status, body] = Answer([&] { handlers::RelayCloudCall(tc.failures, passJson, tc.call); });
    EXPECT_EQ(status, tc.status);
    EXPECT_EQ(body.dump(), tc.body);
  }
  // A relay failure is no fault of this server: nothing reaches the log as one, and the
  // cloud's body is not logged either.
  EXPECT_EQ(Log().find("internal error"), std::string::npos) << Log();
  EXPECT_EQ(Log().find("ORDER_LOCKED"), std::string::npos) << Log();
}

TEST_F(ErrorMappingTest, FrameErrorsPassOnToTheFrame) {
  // Built by hand and not through Answer, which needs Dispatch to return and keeps its context to
  // itself; this test has to look at the context after the throw.
  http::Router router;
  // Also a 413, like the refusal of kind kPayloadTooLarge, but that one is answered in the
  // envelope. The type thrown decides, not the status.
  auto h = std::make_shared<Thrower>(Thrower{[] { throw http::FrameError(413, "Request Entity Too Large"); }});
  router.Add("POST", "/x", {v1::Bind(h, &Thrower::Handle)});
  httplib::Request req;
  req.method = "POST";
  req.path = "/x";
  httplib::Response res;
  http::Ctx c(router, req, res);
  // Not answered in the envelope: the frame answers it as plain text with its status.
  EXPECT_THROW(router.Dispatch(c), http::FrameError);
  // The binding must leave the response untouched before it lets the error go, so that the frame
  // still has an answer to give.
  EXPECT_FALSE(c.Answered());
}

}  // namespace
}  // namespace pos::api
