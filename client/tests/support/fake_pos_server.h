/*
 * Answers a client's start-up and sign-in requests from canned JSON, one route after another.
 * handle() reads the fields for the staff list, the PIN, the health state and the login delay but
 * changes none of them, so a test steers the answers by setting the fields. A path outside the
 * routes gets a 404.
 */
#pragma once
// A fake local server with the public start-up routes and sign-in, for the
// session and view tests of flows the real server does not serve yet.
#include <QJsonDocument>

#include "fake_http_server.h"

namespace rv::test {

struct FakePos {
  QByteArray staff = R"([{"id":"st-carol","name":"carol","role":"cashier","status":"active"},
    {"id":"st-bob","name":"Bob","role":"manager","status":"active"},
    {"id":"st-alice","name":"alice","role":"owner","status":"active"},
    {"id":"st-dan","name":"Dan","role":"delivery_person","status":"active"},
    {"id":"st-eve","name":"Eve","role":"cashier","status":"inactive"}])";
  QByteArray pin = "1234";
  bool healthy = true;
  int loginDelayMs = 0;

  // Routes match on the path without its query and whatever the method, so a GET and a POST to one
  // path take the same branch.
  FakeResponse handle(const FakeRequest& r) const {
    const QByteArray p = r.path();
    if (p == "/health")
      return healthy ? FakeResponse::json(200, R"({"success":true,"data":{"status":"ok","service":"ravelto-pos"}})")
                     : FakeResponse::json(503, R"({"success":false,"error":{"message":"Database ping failed"}})");
    if (p == "/v1/configs/refresh")
      return FakeResponse::json(500, R"({"success":false,"error":{"message":"cloud unreachable"}})");
    if (p == "/v1/configs")
      return FakeResponse::json(200, R"({"success":true,"data":{"configs":{"branch_name":"Harbour Cafe","license_name":"Harbour Group","shop_type":"cafe"},"sync":{"active":true,"refreshInFlight":false}}})");
    if (p == "/v1/staff" || p == "/v1/staff/refresh") return FakeResponse::json(200, R"({"success":true,"data":{"staff":)" + staff + "}}");
    if (p == "/v1/auth/login") {
      const auto body = QJsonDocument::fromJson(r.body).object();
      // The PIN alone decides; the staffId is not looked up in the list. A missing or non-text pin
      // reads as empty and so fails against the default.
      if (body.value("pin").toString().toUtf8() != pin) {
        FakeResponse f = FakeResponse::json(401, R"({"success":false,"error":{"message":"invalid credentials"}})");
        f.delayMs = loginDelayMs;
        return f;
      }
      const QByteArray id = body.value("staffId").toString().toUtf8();
      // The id is echoed but the rest is fixed: st-bob gets the token acc-st-bob, yet signs in
      // under the name alice and as owner.
      FakeResponse ok = FakeResponse::json(200, R"({"success":true,"data":{"accessToken":"acc-)" + id +
                                                    R"(","refreshToken":"ref","accessExpiresAt":"2099-01-01T00:00:00Z","refreshExpiresAt":"2099-01-02T00:00:00Z","staff":{"id":")" +
                                                    id + R"(","name":"alice","role":"owner","status":"active","permissions":[{"permissionKey":"orders.read","effect":"allow"}]}}})");
      ok.delayMs = loginDelayMs;
      return ok;
    }
    if (p == "/v1/auth/logout") return FakeResponse::json(200, R"({"success":true,"data":{"message":"Logged out successfully"}})");
    return FakeResponse::json(404, R"({"success":false,"error":{"message":"Not found"}})");
  }
};

}  // namespace rv::test
