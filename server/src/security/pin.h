#pragma once
// Staff PINs: the portable verifier the cloud account issues
// ("pbkdf2_sha256$<iterations>$<salt b64>$<digest b64>"), the local bcrypt hash
// (cost 10), and legacy plain PINs (decided by the callers).
#include <cstdint>
#include <string>
#include <string_view>

namespace pos::security {

bool validPIN(std::string_view pin);

struct PortableVerifier {
  int iterations;
  std::string salt;
  std::string digest;
};
PortableVerifier parsePortablePINVerifier(std::string_view text);  // throws with the parse message
bool IsPortablePINVerifier(std::string_view text);
// Throws "invalid PIN verifier" or "PIN does not match".
void ComparePortablePIN(std::string_view verifier, std::string_view pin);

bool IsBcryptHash(std::string_view text);
std::string HashPIN(std::string_view pin);                    // bcrypt, cost 10
void ComparePIN(std::string_view hash, std::string_view pin);  // throws on mismatch

// Constant-time comparison of two texts (length differences still return early).
bool ConstantTimeEquals(std::string_view a, std::string_view b);

}  // namespace pos::security
