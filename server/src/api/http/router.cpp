/*
 * Matches a request against an ordered table of middleware and routes and runs the handlers it
 * finds. Group turns prefixes, guards and documentation into entries; Dispatch runs the first
 * matching entry, and each handler decides through Ctx::Next whether anything after it runs. The
 * position and bound parameters live in Ctx, so dispatching does not change the table. Do not
 * register entries while a request is running: handlers are called in place inside the vector,
 * which may move when it grows.
 */
#include "api/http/router.h"

#include "config/store.h"
#include "util/strings.h"

namespace pos::api::http {
namespace router_detail {

// Splits a path into segments, dropping empty ones (so "/a//b/" is a, b).
std::vector<std::string> Segments(std::string_view path, bool lower) {
  std::vector<std::string> out;
  size_t i = 0;
  while (i < path.size()) {
    while (i < path.size() && path[i] == '/') ++i;
    size_t j = i;
    while (j < path.size() && path[j] != '/') ++j;
    if (j > i) {
      std::string seg(path.substr(i, j - i));
      out.push_back(lower ? ToLower(seg) : seg);
    }
    i = j;
  }
  return out;
}

std::string JoinPath(const std::string& a, const std::string& b) {
  // An empty path or "/" adds nothing to the prefix, and returning here leaves b with a first
  // character to read below. "/v1/" and "users" join to "/v1/users".
  if (b.empty() || b == "/") return a.empty() ? "/" : a;
  if (!a.empty() && a.back() == '/') return a.substr(0, a.size() - 1) + (b.front() == '/' ? b : "/" + b);
  return a + (b.front() == '/' ? b : "/" + b);
}

std::vector<std::string> PatternSegments(const std::string& pattern) {
  // Parameter names keep their case because Ctx::Param compares them exactly; fixed segments are
  // lowered to meet the lowered path.
  auto segs = Segments(pattern, false);
  for (auto& s : segs)
    if (s.empty() || s[0] != ':') s = ToLower(s);
  return segs;
}

}  // namespace router_detail

// ---- Ctx -------------------------------------------------------------------

Ctx::Ctx(Router& router, const httplib::Request& req, httplib::Response& res)
    : router_(router), req_(req), res_(res), rawSegments_(router_detail::Segments(req.path, false)) {
  // Lowered segments are for matching, raw ones for parameter values. Both share the same indexes,
  // which Router::Matches relies on.
  segments_.reserve(rawSegments_.size());
  for (const auto& s : rawSegments_) segments_.push_back(ToLower(s));
}

std::string Ctx::Header(const std::string& name) const { return req_.get_header_value(name.c_str()); }

std::string Ctx::Param(std::string_view name) const {
  for (const auto& [k, v] : params_)
    if (k == name) return v;
  return {};
}

std::string Ctx::Query(const std::string& name) const {
  auto it = req_.params.find(name);
  return it == req_.params.end() ? std::string() : it->second;
}

// Tells a parameter with an empty value from an absent one; Query returns an empty string for
// both.
bool Ctx::HasQuery(const std::string& name) const { return req_.params.count(name) > 0; }

void Ctx::Send(int status, std::string body, const char* contentType) {
  // Answering does not end the chain; a handler ends it by not calling Next.
  res_.status = status;
  res_.set_content(std::move(body), contentType);
  answered_ = true;
}

std::optional<int64_t> Ctx::GetLicenseID() const {
  // Zero means no licence was set on this request; the configured one is used then, and may be
  // absent too.
  if (licenseID_ != 0) return licenseID_;
  return config::GetLicenseID();
}

void Ctx::Next() {
  const auto& entries = router_.entries_;
  // The position is not put back when a handler returns. The bounds check covers a Next after the
  // table ran out, which ends in the 404 again.
  if (entry_ < entries.size() && handler_ + 1 < entries[entry_].chain.size()) {
    ++handler_;
    entries[entry_].chain[handler_](*this);
    return;
  }
  router_.RunFrom(*this, entry_ + 1);
}

// ---- Router ----------------------------------------------------------------

void Router::Use(const std::string& prefix, Handler h) {
  Entry e;
  e.use = true;
  e.pattern = prefix;
  e.segments = router_detail::PatternSegments(prefix);
  e.chain.push_back(std::move(h));
  entries_.push_back(std::move(e));
}

void Router::Add(const std::string& method, const std::string& pattern, std::vector<Handler> chain, RouteDoc doc) {
  Entry e;
  e.method = method;
  e.pattern = pattern;
  e.segments = router_detail::PatternSegments(pattern);
  // The chain needs at least one handler, since RunFrom calls the first without checking.
  e.chain = std::move(chain);
  e.doc = std::move(doc);
  entries_.push_back(std::move(e));
}

bool Router::Matches(const Entry& e, Ctx& c, bool bind) const {
  const auto& path = c.segments_;
  if (e.use) {
    // Whole segments are compared: "/v1" covers "/v1/users" but not "/v10", and "/" covers every
    // path. The method plays no part.
    if (e.segments.size() > path.size()) return false;
    for (size_t i = 0; i < e.segments.size(); ++i)
      if (e.segments[i] != path[i]) return false;
    return true;
  }
  const std::string& m = c.req_.method;
  // A GET route also serves HEAD.
  if (!(m == e.method || (m == "HEAD" && e.method == "GET"))) return false;
  std::vector<std::pair<std::string, std::string>> params;
  size_t i = 0;
  for (; i < e.segments.size(); ++i) {
    const std::string& s = e.segments[i];
    if (s == "*") {
      // The rest of the path, possibly empty.
      std::string rest;
      for (size_t k = i; k < path.size(); ++k) rest += (k > i ? "/" : "") + c.rawSegments_[k];
      if (bind) params.emplace_back("*", rest);
      // Counts the whole path as used, so the length check after the loop passes.
      i = path.size();
      break;
    }
    if (i >= path.size()) return false;
    if (s[0] == ':') {
      // Parameter values keep their original letter case.
      if (bind) params.emplace_back(s.substr(1), c.rawSegments_[i]);
      continue;
    }
    if (s != path[i]) return false;
  }
  // Left-over path segments mean no match: "/users/:id" refuses "/users/7/roles".
  if (i != path.size()) return false;
  // Stored only after a full match, so a failed attempt changes nothing in c. Middleware ahead of
  // a route finds that route's values only once its Next has returned.
  if (bind) {
    c.params_ = std::move(params);
    c.route_ = e.pattern;
  }
  return true;
}

void Router::RunFrom(Ctx& c, size_t from) {
  for (size_t i = from; i < entries_.size(); ++i) {
    if (!Matches(entries_[i], c, true)) continue;
    // Set before the call, because Next reads the position from inside the handler.
    c.entry_ = i;
    c.handler_ = 0;
    entries_[i].chain[0](c);
    return;
  }
  c.entry_ = entries_.size();
  throw FrameError(404, "Cannot " + c.req_.method + " " + HtmlEscape(c.req_.path));
}

void Router::Dispatch(Ctx& c) { RunFrom(c, 0); }

// ---- Group -----------------------------------------------------------------

Group Group::Sub(const std::string& prefix, std::vector<Handler> middleware) const {
  // The guard factory is copied now; one set on the parent later does not reach this group.
  Group g(r_, router_detail::JoinPath(prefix_, prefix), authenticated_, guard_);
  for (auto& h : middleware) r_.Use(g.prefix_, std::move(h));
  return g;
}

Group Group::Authenticated(Handler requireAuth) const {
  Group g(r_, prefix_, true, guard_);
  // The entry covers the prefix, not just the returned group: routes added later under it pass
  // through requireAuth whichever group adds them, while earlier ones come first in the walk.
  r_.Use(prefix_, std::move(requireAuth));
  return g;
}

void Group::Use(Handler h) const { r_.Use(prefix_, std::move(h)); }

void Group::Add(const std::string& method, const std::string& path, Handler h, Opts o) const {
  std::vector<Handler> chain;
  // A request meets the extra handlers first, then the permission guard, then the route's own
  // handler.
  for (auto& b : o.before) chain.push_back(std::move(b));
  if (!o.perm.empty()) {
    // Thrown during registration, before the route enters the table.
    if (!guard_) throw std::logic_error("route " + path + " needs a permission guard but the group has none");
    chain.push_back(guard_(o.perm));
  }
  chain.push_back(std::move(h));
  // A route whose guard asks for more than its permission key documents what it asks for.
  RouteDoc doc{o.summary, o.docPerm.empty() ? o.perm : o.docPerm, authenticated_};
  r_.Add(method, router_detail::JoinPath(prefix_, path), std::move(chain), std::move(doc));
}

}  // namespace pos::api::http
