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
  // The request's body; 400 with `refusal` when it is not a JSON object. The same
  // refusal answers a value of the wrong type, at Check().
  static Body Read(const http::Ctx& c, const char* refusal);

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
  // Refuses the request (400 with the body's refusal) once any read met a value of
  // the wrong type.
  void Check() const;
  // Refuses the request with the body's refusal.
  [[noreturn]] void Refuse() const;

 private:
  explicit Body(Json j) : j_(std::move(j)) {}
  Json j_;
  bool ok_ = true;
  const char* refusal_ = "Invalid request body";
};

}  // namespace pos::api::handlers
