#pragma once
// A route table on top of cpp-httplib: one stack of middleware ("use" entries,
// matched by path prefix) and routes (method + pattern with :name parameters and
// a trailing *), walked in registration order. Matching is case-insensitive and
// tolerates a trailing slash. Each entry holds a chain of handlers; Ctx::Next()
// moves along the chain and then on to the next matching entry.
#include <functional>
#include <string>
#include <vector>

#include "api/http/context.h"

namespace pos::api::http {

using Handler = std::function<void(Ctx&)>;

// What the API description shows for a route.
struct RouteDoc {
  std::string summary;
  std::string permission;   // permission key guarding the route, if any
  bool authenticated = false;
};

class Router {
 public:
  struct Entry {
    bool use = false;
    std::string method;                 // routes only
    std::string pattern;                // as registered
    std::vector<std::string> segments;  // lower-cased; ":name" or "*" for parameters
    std::vector<Handler> chain;
    RouteDoc doc;
  };

  void Use(const std::string& prefix, Handler h);
  void Add(const std::string& method, const std::string& pattern, std::vector<Handler> chain, RouteDoc doc = {});
  // Runs the stack for the request; a FrameError escaping it is answered as text.
  void Dispatch(Ctx& c);
  const std::vector<Entry>& entries() const { return entries_; }

 private:
  friend class Ctx;
  bool Matches(const Entry& e, Ctx& c, bool bind) const;
  void RunFrom(Ctx& c, size_t entry);
  std::vector<Entry> entries_;
};

// A path prefix with its middleware, as in "v1 := app.Group("/v1")".
class Group {
 public:
  using GuardFactory = std::function<Handler(const std::string& permissionKey)>;
  Group(Router& r, std::string prefix, bool authenticated = false, GuardFactory guard = {})
      : r_(r), prefix_(std::move(prefix)), authenticated_(authenticated), guard_(std::move(guard)) {}

  // A sub-group; its middleware is registered now, as a "use" entry on its prefix.
  Group Sub(const std::string& prefix, std::vector<Handler> middleware = {}) const;
  Group Authenticated(Handler requireAuth) const;  // same prefix, marked authenticated in the docs
  void Use(Handler h) const;
  void SetGuardFactory(GuardFactory g) { guard_ = std::move(g); }

  struct Opts {
    std::string perm;     // permission key: the group's guard is put in front of the handler
    std::string summary;
    std::vector<Handler> before;  // extra handlers in front (custom guards)
    std::string docPerm;  // documented permission when a guard asks for another or more than perm
  };
  void Get(const std::string& path, Handler h, Opts o = {}) const { Add("GET", path, std::move(h), std::move(o)); }
  void Post(const std::string& path, Handler h, Opts o = {}) const { Add("POST", path, std::move(h), std::move(o)); }
  void Put(const std::string& path, Handler h, Opts o = {}) const { Add("PUT", path, std::move(h), std::move(o)); }
  void Patch(const std::string& path, Handler h, Opts o = {}) const { Add("PATCH", path, std::move(h), std::move(o)); }
  void Delete(const std::string& path, Handler h, Opts o = {}) const { Add("DELETE", path, std::move(h), std::move(o)); }
  void Add(const std::string& method, const std::string& path, Handler h, Opts o) const;

  const std::string& prefix() const { return prefix_; }
  Router& router() const { return r_; }

 private:
  Router& r_;
  std::string prefix_;
  bool authenticated_;
  GuardFactory guard_;
};

}  // namespace pos::api::http
