#pragma once
// Request bodies of the section and table endpoints (the stored records are the answers).
#include <optional>
#include <string>

#include "service/sales/restaurant_service.h"

namespace pos::api::dto {

// nullopt when the body is not a JSON object or a value has the wrong type; a null or
// missing key of an update leaves that field unchanged.
std::optional<service::CreateTableSectionRequest> ReadCreateTableSectionRequest(const std::string& body);
std::optional<service::UpdateTableSectionRequest> ReadUpdateTableSectionRequest(const std::string& body);
std::optional<service::CreateTableRequest> ReadCreateTableRequest(const std::string& body);
std::optional<service::UpdateTableRequest> ReadUpdateTableRequest(const std::string& body);

}  // namespace pos::api::dto
