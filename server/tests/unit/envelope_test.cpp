/*
 * Checks the JSON envelope that the response writers put around an answer, and the rules by which
 * the router picks a handler. No server is started: a request and a response are built by hand,
 * joined in a context and dispatched through a router made for the case. The envelope cases then
 * read the status and body left in the response, the routing cases a string that the chosen
 * handler wrote.
 */
#include <gtest/gtest.h>

#include "api/http/router.h"
#include "api/response/envelope.h"

namespace pos::api {
namespace {

// Runs one writer against a bare request and returns (status, body).
std::pair<int, std::string> Write(const std::function<void(http::Ctx&)>& writer) {
  http::Router router;
  router.Add("GET", "/x", {writer});
  httplib::Request req;
  req.method = "GET";
  req.path = "/x";
  httplib::Response res;
  http::Ctx c(router, req, res);
  router.Dispatch(c);
  return {res.status, res.body};
}

// Bodies are compared as text, so the order of the keys counts too. The flag follows the status,
// not the writer: JSON() with 400 gives success false and still carries its data. Null data stays
// as null, where JSONNoData leaves the key out.
TEST(EnvelopeTest, SuccessFollowsTheStatusAndDataIsKeptAsGiven) {
  struct Case {
    std::function<void(http::Ctx&)> writer;
    int status;
    const char* body;
  } cases[] = {
      {[](http::Ctx& c) { response::JSON(c, 200, response::Json{{"a", 1}}); }, 200, R"({"success":true,"data":{"a":1}})"},
      {[](http::Ctx& c) { response::JSON(c, 201, response::Json::array()); }, 201, R"({"success":true,"data":[]})"},
      {[](http::Ctx& c) { response::JSON(c, 400, response::Json{{"why", "x"}}); }, 400, R"({"success":false,"data":{"why":"x"}})"},
      {[](http::Ctx& c) { response::JSON(c, 200, nullptr); }, 200, R"({"success":true,"data":null})"},
      {[](http::Ctx& c) { response::JSONNoData(c, 200); }, 200, R"({"success":true})"},
      {[](http::Ctx& c) { response::Error(c, 409, ""); }, 409, R"({"success":false,"error":{"message":""}})"},
      {[](http::Ctx& c) { response::Error(c, 422, "no", "WAITER_ORDER_REJECTED"); }, 422,
       R"({"success":false,"error":{"message":"no","code":"WAITER_ORDER_REJECTED"}})"},
      {[](http::Ctx& c) { response::NotFound(c, "Customer"); }, 404,
       R"({"success":false,"error":{"message":"Customer not found"}})"},
      {[](http::Ctx& c) { response::InternalError(c); }, 500,
       R"({"success":false,"error":{"message":"Internal server error"}})"},
  };
  for (const auto& c : cases) {
    auto [status, body] = Write(c.writer);
    EXPECT_EQ(status, c.status) << c.body;
    EXPECT_EQ(body, c.body);
  }
}

TEST(RouterTest, MatchingRules) {
  http::Router r;
  std::string hit;
  // The name is copied into the handler, which runs after the argument is gone. A parameter the
  // matched route lacks must read as empty: "/v1/files/a/b.txt" gives "files:" plus "" plus
  // "a/b.txt".
  auto mark = [&](const std::string& name) { return [&hit, name](http::Ctx& c) { hit = name + ":" + c.Param("id") + c.Param("*"); }; };
  r.Add("GET", "/v1/orders/page", {mark("page")});
  r.Add("GET", "/v1/orders/:id", {mark("one")});
  r.Add("GET", "/v1/files/*", {mark("files")});
  // Fixed segments match whatever their case, but a captured one keeps its own: PAGE finds "page",
  // while AbC-9 arrives unchanged.
  struct Case {
    const char* method;
    const char* path;
    const char* expect;  // nullptr: no route
  } cases[] = {
      {"GET", "/v1/orders/page", "page:"},          {"GET", "/V1/Orders/PAGE/", "page:"},
      {"GET", "/v1/orders/AbC-9", "one:AbC-9"},     {"HEAD", "/v1/orders/7", "one:7"},
      {"POST", "/v1/orders/7", nullptr},            {"GET", "/v1/orders/7/items", nullptr},
      {"GET", "/v1/files/a/b.txt", "files:a/b.txt"}, {"GET", "/v1/files", "files:"},
  };
  for (const auto& c : cases) {
    // Emptied so that a case whose handler did not run can't pass on the text of the case before.
    hit.clear();
    httplib::Request req;
    req.method = c.method;
    req.path = c.path;
    httplib::Response res;
    http::Ctx ctx(r, req, res);
    if (c.expect) {
      r.Dispatch(ctx);
      EXPECT_EQ(hit, c.expect) << c.method << " " << c.path;
    } else {
      EXPECT_THROW(r.Dispatch(ctx), http::FrameError) << c.method << " " << c.path;
    }
  }
}

}  // namespace
}  // namespace pos::api
