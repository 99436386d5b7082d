#pragma once
#include <string>
#include <string_view>

namespace pos::security {

// prefix + "_" + 43 characters of unpadded URL-safe Base64 of 32 random bytes
// (the 43 characters alone without a prefix).
std::string GenerateToken(std::string_view prefix);
// SHA-256 of the token text, 64 lower-case hexadecimal characters.
std::string HashToken(std::string_view token);
// "Bearer <token>" in any letter case, one blank after the scheme word; else "".
std::string NormalizeBearerToken(std::string_view header);
// Lower-case hexadecimal SHA-256 of bytes.
std::string Sha256Hex(std::string_view bytes);

}  // namespace pos::security
