/*
 * Maps the customer request and response structs to and from JSON. Each struct has one record that
 * pairs its members with key names, and its ToJson and ReadJson only forward to that record, so a
 * key is added or renamed in one place for both directions. A record is a function-local static:
 * it is built on the first call, and the returned reference stays valid afterwards.
 */
#include "model/customer_requests.h"

#include "model/fields.h"
#include "model/record.h"

namespace pos::model {

const Record<CreateCustomerRequest>& CreateCustomerRequestRecord() {
  // The nullptr stands where a stored record gives its table name, as these bodies have no table.
  // Only name lacks kOmitNull, being a plain string: a request holding just the name "Ann" is
  // written as {"name":"Ann"}.
  static const Record<CreateCustomerRequest> r(nullptr, {
      JsonKey<&CreateCustomerRequest::CustomerID>("customerId", kOmitNull),
      JsonKey<&CreateCustomerRequest::Name>("name"),
      JsonKey<&CreateCustomerRequest::Address>("address", kOmitNull),
      JsonKey<&CreateCustomerRequest::Phone>("phone", kOmitNull),
      JsonKey<&CreateCustomerRequest::Email>("email", kOmitNull),
      JsonKey<&CreateCustomerRequest::TaxNumber>("taxNumber", kOmitNull),
      JsonKey<&CreateCustomerRequest::CustomerType>("customerType", kOmitNull),
      JsonKey<&CreateCustomerRequest::Tags>("tags", kOmitNull),
  });
  return r;
}

Json ToJson(const CreateCustomerRequest& o) { return CreateCustomerRequestRecord().ToJson(o); }
void ReadJson(const Json& j, CreateCustomerRequest& o) { CreateCustomerRequestRecord().ReadJson(j, o); }

const Record<UpdateCustomerRequest>& UpdateCustomerRequestRecord() {
  // Here name is optional too, so {"phone":null} and {} both leave Phone as nullopt in a fresh
  // object, while {"phone":""} yields a present, empty value.
  static const Record<UpdateCustomerRequest> r(nullptr, {
      JsonKey<&UpdateCustomerRequest::CustomerID>("customerId", kOmitNull),
      JsonKey<&UpdateCustomerRequest::Name>("name", kOmitNull),
      JsonKey<&UpdateCustomerRequest::Address>("address", kOmitNull),
      JsonKey<&UpdateCustomerRequest::Phone>("phone", kOmitNull),
      JsonKey<&UpdateCustomerRequest::Email>("email", kOmitNull),
      JsonKey<&UpdateCustomerRequest::TaxNumber>("taxNumber", kOmitNull),
      JsonKey<&UpdateCustomerRequest::CustomerType>("customerType", kOmitNull),
      JsonKey<&UpdateCustomerRequest::Tags>("tags", kOmitNull),
  });
  return r;
}

Json ToJson(const UpdateCustomerRequest& o) { return UpdateCustomerRequestRecord().ToJson(o); }
void ReadJson(const Json& j, UpdateCustomerRequest& o) { UpdateCustomerRequestRecord().ReadJson(j, o); }

const Record<AdjustCustomerBalanceRequest>& AdjustCustomerBalanceRequestRecord() {
  // Neither key is optional, and reading does not report a missing one: {"type":"credit"} leaves
  // Amount at 0, so the caller has to check the values. An amount of 12.5 is refused as not an
  // integer.
  static const Record<AdjustCustomerBalanceRequest> r(nullptr, {
      JsonKey<&AdjustCustomerBalanceRequest::Type>("type"),
      JsonKey<&AdjustCustomerBalanceRequest::Amount>("amount"),
  });
  return r;
}

Json ToJson(const AdjustCustomerBalanceRequest& o) { return AdjustCustomerBalanceRequestRecord().ToJson(o); }
void ReadJson(const Json& j, AdjustCustomerBalanceRequest& o) { AdjustCustomerBalanceRequestRecord().ReadJson(j, o); }

const Record<CustomerImportRowError>& CustomerImportRowErrorRecord() {
  // With the header counted as row 1, an error in the first data row carries row 2.
  static const Record<CustomerImportRowError> r(nullptr, {
      JsonKey<&CustomerImportRowError::Row>("row"),
      JsonKey<&CustomerImportRowError::Message>("message"),
      JsonKey<&CustomerImportRowError::Code>("code", kOmitEmpty),
  });
  return r;
}

Json ToJson(const CustomerImportRowError& o) { return CustomerImportRowErrorRecord().ToJson(o); }
void ReadJson(const Json& j, CustomerImportRowError& o) { CustomerImportRowErrorRecord().ReadJson(j, o); }

const Record<CustomerImportResponse>& CustomerImportResponseRecord() {
  // The errors key has no omit flag, which keeps it in the output as [] for an empty list.
  static const Record<CustomerImportResponse> r(nullptr, {
      JsonKey<&CustomerImportResponse::Success>("success"),
      JsonKey<&CustomerImportResponse::Failed>("failed"),
      JsonKey<&CustomerImportResponse::Errors>("errors"),
  });
  return r;
}

Json ToJson(const CustomerImportResponse& o) { return CustomerImportResponseRecord().ToJson(o); }
void ReadJson(const Json& j, CustomerImportResponse& o) { CustomerImportResponseRecord().ReadJson(j, o); }

}  // namespace pos::model
