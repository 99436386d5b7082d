#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace pos::security {

enum class B64 { StdPadded, StdRaw, UrlPadded, UrlRaw };

std::string Base64Encode(std::string_view bytes, B64 form);
// Strict decoding: the alphabet of the form, padding exactly as the form says.
std::optional<std::string> Base64Decode(std::string_view text, B64 form);

}  // namespace pos::security
