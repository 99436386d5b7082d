#pragma once
#include "api/http/router.h"

namespace pos::api::v1 {

// GET /v1/swagger/*: the API description page (index.html) and the OpenAPI 3
// document of every route registered (doc.json), built from the route table.
void RegisterSwaggerRoutes(const http::Group& v1, const std::string& serverVersion);

// The OpenAPI document for the routes of a router.
nlohmann::ordered_json BuildOpenAPI(const http::Router& router, const std::string& serverVersion);

}  // namespace pos::api::v1
