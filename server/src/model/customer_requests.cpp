#include "model/customer_requests.h"

#include "model/fields.h"

namespace pos::model {

namespace {

void PutOptCustomerText(Json& j, const char* key, const std::optional<std::string>& v) {
  if (v) j[key] = *v;
}

}  // namespace

Json ToJson(const CreateCustomerRequest& o) {
  Json j = Json::object();
  PutOptCustomerText(j, "customerId", o.CustomerID);
  j["name"] = o.Name;
  PutOptCustomerText(j, "address", o.Address);
  PutOptCustomerText(j, "phone", o.Phone);
  PutOptCustomerText(j, "email", o.Email);
  PutOptCustomerText(j, "taxNumber", o.TaxNumber);
  PutOptCustomerText(j, "customerType", o.CustomerType);
  PutOptCustomerText(j, "tags", o.Tags);
  return j;
}

void ReadJson(const Json& j, CreateCustomerRequest& o) {
  if (!IsJsonObject(j)) return;
  ReadField(j, "customerId", o.CustomerID);
  ReadField(j, "name", o.Name);
  ReadField(j, "address", o.Address);
  ReadField(j, "phone", o.Phone);
  ReadField(j, "email", o.Email);
  ReadField(j, "taxNumber", o.TaxNumber);
  ReadField(j, "customerType", o.CustomerType);
  ReadField(j, "tags", o.Tags);
}

Json ToJson(const UpdateCustomerRequest& o) {
  Json j = Json::object();
  PutOptCustomerText(j, "customerId", o.CustomerID);
  PutOptCustomerText(j, "name", o.Name);
  PutOptCustomerText(j, "address", o.Address);
  PutOptCustomerText(j, "phone", o.Phone);
  PutOptCustomerText(j, "email", o.Email);
  PutOptCustomerText(j, "taxNumber", o.TaxNumber);
  PutOptCustomerText(j, "customerType", o.CustomerType);
  PutOptCustomerText(j, "tags", o.Tags);
  return j;
}

void ReadJson(const Json& j, UpdateCustomerRequest& o) {
  if (!IsJsonObject(j)) return;
  ReadField(j, "customerId", o.CustomerID);
  ReadField(j, "name", o.Name);
  ReadField(j, "address", o.Address);
  ReadField(j, "phone", o.Phone);
  ReadField(j, "email", o.Email);
  ReadField(j, "taxNumber", o.TaxNumber);
  ReadField(j, "customerType", o.CustomerType);
  ReadField(j, "tags", o.Tags);
}

Json ToJson(const AdjustCustomerBalanceRequest& o) { return Json{{"type", o.Type}, {"amount", o.Amount}}; }

void ReadJson(const Json& j, AdjustCustomerBalanceRequest& o) {
  if (!IsJsonObject(j)) return;
  ReadField(j, "type", o.Type);
  ReadField(j, "amount", o.Amount);
}

Json ToJson(const CustomerImportRowError& o) { return Json{{"row", o.Row}, {"message", o.Message}}; }

void ReadJson(const Json& j, CustomerImportRowError& o) {
  if (!IsJsonObject(j)) return;
  ReadField(j, "row", o.Row);
  ReadField(j, "message", o.Message);
}

Json ToJson(const CustomerImportResponse& o) {
  return Json{{"success", o.Success}, {"failed", o.Failed}, {"errors", ToJson(o.Errors)}};
}

void ReadJson(const Json& j, CustomerImportResponse& o) {
  if (!IsJsonObject(j)) return;
  ReadField(j, "success", o.Success);
  ReadField(j, "failed", o.Failed);
  ReadField(j, "errors", o.Errors);
}

}  // namespace pos::model
