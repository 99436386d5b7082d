#pragma once
#include "api/http/router.h"

namespace pos::api::v1 {

// GET /v1/swagger/*: the API description page (index.html) and the Swagger 2.0
// document of every /v1 route registered (doc.json), built from the route table.
void RegisterSwaggerRoutes(const http::Group& v1, const std::string& serverVersion);

// The Swagger document for the routes of a router.
nlohmann::ordered_json BuildSwagger(const http::Router& router, const std::string& serverVersion);

}  // namespace pos::api::v1
