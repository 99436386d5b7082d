#pragma once
// Wire records of the catalogue endpoints that differ from the stored records:
// vendors and purchases (requests and answers), and the product metadata rule.
#include <optional>
#include <string>

#include "api/handlers/body.h"
#include "model/purchase.h"
#include "util/json.h"

namespace pos::api::dto {

// A vendor from a VendorRequest body; nullopt when a value has the wrong type.
// Contact fields absent from the body are stored as empty texts; isActive defaults
// to true; payment terms are not part of the request.
std::optional<model::Supplier> ReadVendorRequest(handlers::Body& body);
// Every key always present, empty texts for missing values.
Json VendorResponse(const model::Supplier& v);

// A purchase from a PurchaseRequest body; nullopt when a value has the wrong type.
// An unreadable createdAt leaves the creation time to the store; an unreadable or
// empty receivedAt gives none.
std::optional<model::Purchase> ReadPurchaseRequest(handlers::Body& body);
// Every key present; receivedAt and createdBy null when none.
Json PurchaseResponse(const model::Purchase& p);

// Free metadata as stored: a non-empty object as compact JSON text, else "{}".
std::string MetadataText(const Json* metadata);

}  // namespace pos::api::dto
