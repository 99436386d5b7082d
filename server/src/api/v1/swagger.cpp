/*
 * Turns the router's table of registered routes into a Swagger 2.0 document and serves it beside a
 * description page. BuildSwagger walks the entries, using SwaggerPath for the path and its
 * parameter names and Tag for the grouping. RegisterSwaggerRoutes adds one wildcard route that
 * answers the page, or the document as text built on the first request for it and kept from then
 * on.
 */
#include "api/v1/swagger.h"

#include <mutex>

#include "util/strings.h"

namespace pos::assets {
std::string_view Find(std::string_view name);
}

namespace pos::api::v1 {
namespace swagger {

// "/v1/orders/:id/payments" -> "/v1/orders/{id}/payments"
std::string SwaggerPath(const std::string& pattern, std::vector<std::string>& params) {
  // Empty segments are dropped, so doubled or trailing slashes vanish and "/" alone comes back as
  // "/". Names are appended to params in path order.
  std::string out;
  for (const auto& seg : Split(pattern, '/')) {
    if (seg.empty()) continue;
    out += "/";
    if (seg[0] == ':') {
      params.push_back(seg.substr(1));
      out += "{" + seg.substr(1) + "}";
    } else {
      out += seg;
    }
  }
  return out.empty() ? "/" : out;
}

// Takes the full pattern, version prefix included: the leading slash makes the first part empty,
// so "/v1/orders/:id" splits into "", "v1", "orders", ":id" and gives "orders".
std::string Tag(const std::string& pattern) {
  auto parts = Split(pattern, '/');
  // "", "v1", "<resource>", ...
  if (parts.size() > 2 && parts[1] == "v1") return parts[2];
  if (parts.size() > 1) return parts[1];
  return "root";
}

}  // namespace swagger

nlohmann::ordered_json BuildSwagger(const http::Router& router, const std::string& serverVersion) {
  using J = nlohmann::ordered_json;
  J doc;
  doc["swagger"] = "2.0";
  doc["info"] = {{"title", "Ravelto POS API"},
                 {"description", "API Server for Ravelto POS (" + serverVersion + ")"},
                 {"version", "1.0"}};
  doc["host"] = "127.0.0.1:3171";
  doc["basePath"] = "/v1";
  J paths = J::object();
  for (const auto& e : router.entries()) {
    // Wildcard patterns have no fixed path to describe; this also leaves the swagger route itself
    // out.
    if (e.use || e.pattern.find('*') != std::string::npos) continue;
    if (!IStartsWith(e.pattern, "/v1/")) continue;  // paths are relative to the base path
    std::vector<std::string> params;
    // Dropping the three characters of "/v1" keeps the slash after it: "/v1/orders/:id" becomes
    // "/orders/{id}", with "id" in params.
    std::string path = swagger::SwaggerPath(e.pattern.substr(3), params);
    J op;
    op["tags"] = J::array({swagger::Tag(e.pattern)});
    op["summary"] = e.doc.summary.empty() ? e.method + " " + e.pattern : e.doc.summary;
    if (!e.doc.permission.empty()) {
      op["description"] = "Requires the permission " + e.doc.permission + ".";
      op["x-permission"] = e.doc.permission;
    }
    op["produces"] = J::array({"application/json"});
    if (e.doc.authenticated) op["security"] = J::array({J{{"BearerAuth", J::array()}}});
    J ps = J::array();
    for (const auto& p : params) ps.push_back({{"name", p}, {"in", "path"}, {"required", true}, {"type", "string"}});
    if (e.method == "POST" || e.method == "PUT" || e.method == "PATCH")
      ps.push_back({{"name", "body"}, {"in", "body"}, {"required", false}, {"schema", {{"type", "object"}}}});
    if (!ps.empty()) op["parameters"] = ps;
    op["responses"] = {{"default", {{"description", "The response envelope"},
                                    {"schema", {{"$ref", "#/definitions/Envelope"}}}}}};
    // Methods sharing a path become keys of one path object, in lower case as Swagger 2.0
    // requires.
    paths[path][ToLower(e.method)] = op;
  }
  doc["paths"] = paths;
  doc["securityDefinitions"] = {{"BearerAuth", {{"type", "apiKey"}, {"in", "header"}, {"name", "Authorization"}}}};
  doc["definitions"] = {
      {"Envelope",
       {{"type", "object"},
        {"properties",
         {{"success", {{"type", "boolean"}}},
          {"data", {{"type", "object"}}},
          {"error",
           {{"type", "object"},
            {"properties", {{"message", {{"type", "string"}}}, {"code", {{"type", "string"}}}}}}}}},
        {"required", J::array({"success"})}}}};
  return doc;
}

void RegisterSwaggerRoutes(const http::Group& v1, const std::string& serverVersion) {
  const http::Router* router = &v1.router();
  // Shared because a once_flag can be neither copied nor moved, while the handler that captures it
  // may be.
  auto cache = std::make_shared<std::pair<std::once_flag, std::string>>();
  v1.Get(
      "/swagger/*",
      [router, cache, serverVersion](http::Ctx& c) {
        std::string rest = c.Param("*");
        if (rest.empty()) {
          c.SetHeader("Location", "/v1/swagger/index.html");
          c.Send(301, "", "text/plain; charset=utf-8");
          return;
        }
        if (IEquals(rest, "index.html")) {
          c.Send(200, std::string(assets::Find("docs/swagger.html")), "text/html; charset=utf-8");
          return;
        }
        if (IEquals(rest, "doc.json")) {
          // Building on first request, not at registration, lets routes added later in the start
          // appear. If the build throws, the flag stays unset and the next request tries again.
          std::call_once(cache->first, [&] { cache->second = BuildSwagger(*router, serverVersion).dump(); });
          c.Send(200, cache->second, "application/json");
          return;
        }
        c.Next();
      },
      {.summary = "API description page and its Swagger document"});
}

}  // namespace pos::api::v1
