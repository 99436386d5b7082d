#pragma once
// Reading JSON request bodies the way every handler does: the body must be a
// JSON object; unknown keys are ignored; null leaves a field at its zero value;
// a value of the wrong type makes the whole body unreadable.
#include <cstdint>
#include <optional>
#include <string>

#include "api/http/context.h"
#include "util/json.h"

namespace pos::api::handlers {

class Body {
 public:
  // nullopt when the body is not a JSON object.
  static std::optional<Body> Parse(const std::string& text);
  static std::optional<Body> Of(const http::Ctx& c) { return Parse(c.Body()); }

  std::string Str(const char* key);
  int64_t Int(const char* key);
  double Real(const char* key);
  bool Bool(const char* key);
  std::optional<std::string> OptStr(const char* key);
  std::optional<int64_t> OptInt(const char* key);
  std::optional<double> OptReal(const char* key);
  std::optional<bool> OptBool(const char* key);
  bool Has(const char* key) const;  // present and not null
  const Json* Raw(const char* key) const;
  const Json& json() const { return j_; }

  // False once any read met a value of the wrong type.
  bool ok() const { return ok_; }

 private:
  explicit Body(Json j) : j_(std::move(j)) {}
  Json j_;
  bool ok_ = true;
};

}  // namespace pos::api::handlers
