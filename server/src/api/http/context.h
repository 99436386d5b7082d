#pragma once
// The per-request context every handler and middleware receives: the request,
// the response being built, the matched route's parameters and pattern, the
// request-local values set by authentication, and Next() to run the rest of the
// chain.
#include <httplib.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace pos::model {
struct Staff;
}
namespace pos::service {
struct AuthPrincipal;
}

namespace pos::api::http {

class Router;

// An error returned through the chain instead of an answer. The frame answers
// it as plain text with its status (the framework's own refusals use it too).
class FrameError : public std::runtime_error {
 public:
  FrameError(int status, std::string text) : std::runtime_error(std::move(text)), status_(status) {}
  int status() const { return status_; }

 private:
  int status_;
};

class Ctx {
 public:
  Ctx(Router& router, const httplib::Request& req, httplib::Response& res);

  // ---- request ----
  const std::string& Method() const { return req_.method; }
  const std::string& Path() const { return req_.path; }
  const std::string& Body() const { return req_.body; }
  std::string Header(const std::string& name) const;
  std::string Ip() const { return req_.remote_addr; }
  // Route parameter by name ("" when absent).
  std::string Param(std::string_view name) const;
  const std::vector<std::pair<std::string, std::string>>& Params() const { return params_; }
  // Query argument ("" when absent) and whether it was given.
  std::string Query(const std::string& name) const;
  bool HasQuery(const std::string& name) const;
  const httplib::Params& QueryAll() const { return req_.params; }
  // The matched route's pattern as registered, or the path when none matched.
  std::string RoutePattern() const { return route_.empty() ? req_.path : route_; }
  const httplib::Request& raw() const { return req_; }
  httplib::Response& response() { return res_; }

  // ---- response ----
  void Status(int status) { res_.status = status; }
  int StatusCode() const { return res_.status < 0 ? 200 : res_.status; }
  void Send(int status, std::string body, const char* contentType);
  void SetHeader(const std::string& name, const std::string& value) { res_.set_header(name, value); }
  bool Answered() const { return answered_; }

  // ---- chain ----
  // Runs the next handler of the matched route, or the next matching entry of
  // the router's stack; past the end it throws the 404 FrameError.
  void Next();

  // ---- request-local values ----
  void SetLicenseID(int64_t id) { licenseID_ = id; }
  void SetAuthenticatedStaff(std::shared_ptr<const model::Staff> s) { staff_ = std::move(s); }
  void SetAuthMeta(std::shared_ptr<const service::AuthPrincipal> p) { meta_ = std::move(p); }
  // The session's account identifier, else the configured one.
  std::optional<int64_t> GetLicenseID() const;
  std::shared_ptr<const model::Staff> GetAuthenticatedStaff() const { return staff_; }
  std::shared_ptr<const service::AuthPrincipal> GetAuthMeta() const { return meta_; }

 private:
  friend class Router;
  Router& router_;
  const httplib::Request& req_;
  httplib::Response& res_;
  std::vector<std::string> rawSegments_;  // path segments as received
  std::vector<std::string> segments_;     // the same, lower-cased for matching
  std::vector<std::pair<std::string, std::string>> params_;
  std::string route_;
  size_t entry_ = 0;    // position in the router's stack
  size_t handler_ = 0;  // position in the current entry's chain
  bool answered_ = false;
  int64_t licenseID_ = 0;
  std::shared_ptr<const model::Staff> staff_;
  std::shared_ptr<const service::AuthPrincipal> meta_;
};

}  // namespace pos::api::http
