#pragma once
// The helper listener's own identity: a self-signed ECDSA P-256 certificate with its
// key, kept as PEM text in the data folder (mobile-helper-tls.pem: the certificate
// block, then the PKCS #8 key block; owner-only from the moment it is created). The
// certificate is what a phone trusts: its fingerprint starts every pairing code and its
// DER bytes travel in the connection bundle, so a phone can pin it.
//
// The identity is reused while it stays valid for more than a day and replaced when it
// has expired, is about to, or is not valid yet. A file that cannot be read as a key
// pair is never replaced: the listener stays closed until someone repairs or removes it.
#include <string>
#include <string_view>
#include <vector>

#include "util/clock.h"

namespace pos::mobiletransport {

inline constexpr const char* kHelperIdentityFile = "mobile-helper-tls.pem";
inline constexpr const char* kHelperCommonName = "Ravelto POS mobile helper";

struct HelperIdentity {
  std::string CertificatePem;  // one CERTIFICATE block
  std::string PrivateKeyPem;   // one PRIVATE KEY block; kept in memory only for TLS
  std::string CertificateDer;
  Time NotBefore{};
  Time NotAfter{};
};

// Loads the identity from dataDir, or creates it (with lanAddresses among its IP
// names) when it is missing or no longer fit for use. Throws with the cause.
HelperIdentity LoadCertificate(const std::string& dataDir, const std::vector<std::string>& lanAddresses,
                               const TimeSource& clock);

// Crockford Base32 ("0123456789ABCDEFGHJKMNPQRSTVWXYZ"), most significant bits first,
// no padding.
std::string Base32Crockford(std::string_view bytes);

// The first 12 characters of the Crockford Base32 of the SHA-256 of the DER bytes.
std::string Fingerprint(std::string_view certificateDer);

// The machine's usable IPv4 LAN addresses (no loopback, unspecified or link-local),
// private ranges first, each group in string order. Never fails: an enumeration error
// gives an empty list.
std::vector<std::string> LocalIPs();
// The filter and order of LocalIPs over a list of dotted addresses (exposed for tests).
std::vector<std::string> OrderLANAddresses(const std::vector<std::string>& addresses);

}  // namespace pos::mobiletransport
