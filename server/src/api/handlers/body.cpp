/*
 * Wraps a request's JSON object and reads typed fields from it by key. The typed reads go through
 * Raw and report a wrong type by clearing ok_ and giving nullopt, so a handler can read its fields
 * in a row and test once at the end. ok_ never returns to true, so Check belongs after the last
 * read and before the values are used.
 */
#include "api/handlers/body.h"

#include "util/errors.h"

namespace pos::api::handlers {

std::optional<Body> Body::Parse(const std::string& text) {
  // The false argument makes the parser return a discarded value for malformed text instead of
  // throwing.
  Json j = Json::parse(text, nullptr, false);
  if (j.is_discarded() || !j.is_object()) return std::nullopt;
  return Body(std::move(j));
}

Body Body::Read(const http::Ctx& c, const char* refusal) {
  auto body = Parse(c.Body());
  if (!body) Invalid(refusal);
  // Only the pointer is kept, so the refusal text must outlive the Body, as a string constant
  // does.
  body->refusal_ = refusal;
  return std::move(*body);
}

void Body::Check() const {
  if (!ok_) Refuse();
}

void Body::Refuse() const { Invalid(refusal_); }

const Json* Body::Raw(const char* key) const {
  auto it = j_.find(key);
  if (it == j_.end() || it->is_null()) return nullptr;
  // Points into j_, so it holds only while this Body does.
  return &*it;
}

bool Body::Has(const char* key) const { return Raw(key) != nullptr; }

std::optional<std::string> Body::OptStr(const char* key) {
  const Json* v = Raw(key);
  if (!v) return std::nullopt;
  if (!v->is_string()) {
    ok_ = false;
    return std::nullopt;
  }
  return v->get<std::string>();
}

std::optional<int64_t> Body::OptInt(const char* key) {
  const Json* v = Raw(key);
  if (!v) return std::nullopt;
  // A whole number past int64 arrives as unsigned; read as int64 it would wrap to a
  // negative (or smaller) count or amount, so it is a bad body like any other type.
  if (v->is_number_integer() &&
      !(v->is_number_unsigned() && v->get<uint64_t>() > static_cast<uint64_t>(INT64_MAX)))
    return v->get<int64_t>();
  // 1.0 lands here as well, since it parses as a floating-point number.
  ok_ = false;
  return std::nullopt;
}

std::optional<double> Body::OptReal(const char* key) {
  const Json* v = Raw(key);
  if (!v) return std::nullopt;
  if (!v->is_number()) {
    ok_ = false;
    return std::nullopt;
  }
  return v->get<double>();
}

std::optional<bool> Body::OptBool(const char* key) {
  const Json* v = Raw(key);
  if (!v) return std::nullopt;
  if (!v->is_boolean()) {
    ok_ = false;
    return std::nullopt;
  }
  return v->get<bool>();
}

std::string Body::Str(const char* key) { return OptStr(key).value_or(""); }
int64_t Body::Int(const char* key) { return OptInt(key).value_or(0); }
double Body::Real(const char* key) { return OptReal(key).value_or(0); }
bool Body::Bool(const char* key) { return OptBool(key).value_or(false); }

}  // namespace pos::api::handlers
