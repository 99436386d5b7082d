#pragma once
// Bodies and answers of the customer endpoints. Optional keys tell an absent key or JSON
// null (nullopt) from a given value and are left out of the written form when nullopt.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "model/types.h"
#include "util/json.h"

namespace pos::model {

// Body of a customer create. CustomerID is the shop's own customer code.
struct CreateCustomerRequest {
  std::optional<std::string> CustomerID;
  std::string Name;
  std::optional<std::string> Address;
  std::optional<std::string> Phone;
  std::optional<std::string> Email;
  std::optional<std::string> TaxNumber;
  std::optional<std::string> CustomerType;
  std::optional<std::string> Tags;
};
const Record<CreateCustomerRequest>& CreateCustomerRequestRecord();  // its fields; the JSON forms below derive from them
Json ToJson(const CreateCustomerRequest& o);
void ReadJson(const Json& j, CreateCustomerRequest& o);

// Body of a customer update: an absent or null key leaves the stored value unchanged.
struct UpdateCustomerRequest {
  std::optional<std::string> CustomerID;
  std::optional<std::string> Name;
  std::optional<std::string> Address;
  std::optional<std::string> Phone;
  std::optional<std::string> Email;
  std::optional<std::string> TaxNumber;
  std::optional<std::string> CustomerType;
  std::optional<std::string> Tags;
};
const Record<UpdateCustomerRequest>& UpdateCustomerRequestRecord();  // its fields; the JSON forms below derive from them
Json ToJson(const UpdateCustomerRequest& o);
void ReadJson(const Json& j, UpdateCustomerRequest& o);

// Body of a wallet adjustment: Type "credit" or "payment", Amount in minor units.
struct AdjustCustomerBalanceRequest {
  std::string Type;
  int64_t Amount = 0;
};
const Record<AdjustCustomerBalanceRequest>& AdjustCustomerBalanceRequestRecord();  // its fields; the JSON forms below derive from them
Json ToJson(const AdjustCustomerBalanceRequest& o);
void ReadJson(const Json& j, AdjustCustomerBalanceRequest& o);

// One rejected row of a customer import; Row counts the rows read, header included, from 1.
// Code is the refusal's code when it has one (left out of the JSON when empty).
struct CustomerImportRowError {
  int64_t Row = 0;
  std::string Message;
  std::string Code;
};
const Record<CustomerImportRowError>& CustomerImportRowErrorRecord();  // its fields; the JSON forms below derive from them
Json ToJson(const CustomerImportRowError& o);
void ReadJson(const Json& j, CustomerImportRowError& o);

// Result of a customer import; Errors is always written, [] when no row failed.
struct CustomerImportResponse {
  int64_t Success = 0;
  int64_t Failed = 0;
  std::vector<CustomerImportRowError> Errors;
};
const Record<CustomerImportResponse>& CustomerImportResponseRecord();  // its fields; the JSON forms below derive from them
Json ToJson(const CustomerImportResponse& o);
void ReadJson(const Json& j, CustomerImportResponse& o);

}  // namespace pos::model
