/*
 * Loads the server's self-signed TLS identity from its data folder, or creates and stores one, and
 * derives the short fingerprint and the LAN address list. LoadCertificate is the entry point: it
 * reads and parses the file, keeps an identity that is still valid for more than a day, and
 * otherwise generates, writes and parses back a new one. Failures throw and leave an existing file
 * in place. The fingerprint depends on the certificate bytes alone, so it changes whenever a new
 * identity is made.
 */
#include "mobiletransport/helper_identity.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <openssl/bn.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/sha.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <memory>
#include <set>

#include "util/errors.h"

namespace pos::mobiletransport {
namespace helper_identity {

// Crockford's Base32 alphabet: 32 symbols, one per five-bit value, without I, L, O and U.
constexpr const char* kCrockford = "0123456789ABCDEFGHJKMNPQRSTVWXYZ";

// These deleters let unique_ptr release the OpenSSL objects on every path, including when Fail
// throws.
struct X509Free {
  void operator()(X509* x) const { X509_free(x); }
};
struct KeyFree {
  void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
struct BioFree {
  void operator()(BIO* b) const { BIO_free(b); }
};
using X509Ptr = std::unique_ptr<X509, X509Free>;
using KeyPtr = std::unique_ptr<EVP_PKEY, KeyFree>;
using BioPtr = std::unique_ptr<BIO, BioFree>;

// Reports the oldest queued OpenSSL error and drops the rest, so leftovers cannot be blamed on a
// later call. The fallback serves failures that queued nothing.
std::string OpenSSLError(const char* fallback) {
  char buf[256] = {0};
  unsigned long e = ERR_get_error();
  ERR_clear_error();
  if (e == 0) return fallback;
  ERR_error_string_n(e, buf, sizeof buf);
  return buf;
}

// Reads errno, so it has to run before any call that may change it. That is why callers build this
// text before they close the descriptor.
std::string Errno(const std::string& op, const std::string& path) {
  return op + " " + path + ": " + std::strerror(errno);
}

// The data pointer belongs to the BIO, so the text is copied out while the BIO is alive.
std::string BioText(BIO* bio) {
  char* data = nullptr;
  long n = BIO_get_mem_data(bio, &data);
  return n > 0 ? std::string(data, static_cast<size_t>(n)) : std::string();
}

// Certificate times are UTC, hence timegm; mktime would shift them by the local time zone.
Time FromAsn1(const ASN1_TIME* t) {
  struct tm parts {};
  if (ASN1_TIME_to_tm(t, &parts) != 1) Fail("invalid certificate validity time");
  return Clock::from_time_t(timegm(&parts));
}

// The certificate and key of the file's text, as one key pair.
struct Parsed {
  X509Ptr certificate;
  KeyPtr key;
};

// Reading PEM consumes the BIO and skips blocks of other types. With a BIO each, certificate and
// key are found in either order.
Parsed ParseIdentity(const std::string& text) {
  ERR_clear_error();
  Parsed p;
  BioPtr certBio(BIO_new_mem_buf(text.data(), static_cast<int>(text.size())));
  BioPtr keyBio(BIO_new_mem_buf(text.data(), static_cast<int>(text.size())));
  if (!certBio || !keyBio) Fail("read helper TLS identity: out of memory");
  p.certificate.reset(PEM_read_bio_X509(certBio.get(), nullptr, nullptr, nullptr));
  if (!p.certificate) Fail("read helper TLS identity: " + OpenSSLError("no certificate block"));
  p.key.reset(PEM_read_bio_PrivateKey(keyBio.get(), nullptr, nullptr, nullptr));
  if (!p.key) Fail("read helper TLS identity: " + OpenSSLError("no private key block"));
  // A key from another certificate would parse without complaint and only show up when a TLS
  // server tries to use the pair.
  if (X509_check_private_key(p.certificate.get(), p.key.get()) != 1)
    Fail("read helper TLS identity: " + OpenSSLError("private key does not match public key"));
  return p;
}

// Encodes the parsed pair afresh, so the result holds exactly one certificate and one key,
// whatever else the file contained.
HelperIdentity ToIdentity(const Parsed& p) {
  HelperIdentity id;
  BioPtr certOut(BIO_new(BIO_s_mem()));
  BioPtr keyOut(BIO_new(BIO_s_mem()));
  if (!certOut || !keyOut || PEM_write_bio_X509(certOut.get(), p.certificate.get()) != 1 ||
      PEM_write_bio_PrivateKey(keyOut.get(), p.key.get(), nullptr, nullptr, 0, nullptr, nullptr) != 1)
    Fail("encode helper TLS identity: " + OpenSSLError("out of memory"));
  id.CertificatePem = BioText(certOut.get());
  id.PrivateKeyPem = BioText(keyOut.get());
  // The first call only measures. The second writes and moves its pointer past the end, so it gets
  // a separate variable.
  int n = i2d_X509(p.certificate.get(), nullptr);
  if (n <= 0) Fail("encode helper certificate: " + OpenSSLError("invalid certificate"));
  id.CertificateDer.resize(static_cast<size_t>(n));
  auto* out = reinterpret_cast<unsigned char*>(id.CertificateDer.data());
  i2d_X509(p.certificate.get(), &out);
  id.NotBefore = FromAsn1(X509_get0_notBefore(p.certificate.get()));
  id.NotAfter = FromAsn1(X509_get0_notAfter(p.certificate.get()));
  return id;
}

// Reads the whole file; false when it does not exist. Other errors throw.
bool ReadIdentityFile(const std::string& path, std::string& text) {
  // O_NOFOLLOW makes a symbolic link in the file's place an error, not a missing file, so it
  // throws.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) {
    if (errno == ENOENT) return false;
    Fail(Errno("open", path));
  }
  text.clear();
  char buf[4096];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      std::string why = Errno("read", path);
      ::close(fd);
      Fail(why);
    }
    if (n == 0) break;
    text.append(buf, static_cast<size_t>(n));
    // Checked after each block, which bounds the memory used. Exactly 1048576 bytes still pass.
    if (text.size() > 1024 * 1024) {
      ::close(fd);
      Fail("read helper TLS identity: file is too large");
    }
  }
  ::close(fd);
  return true;
}

// Creates the folder and its missing parents, each new one owner-only.
void MakeDataFolder(const std::string& dir) {
  // Walks the path prefix by prefix: "/a/b" yields "", "/a" and "/a/b", and the empty one is
  // skipped. Folders that already exist keep their mode.
  std::string path;
  size_t pos = 0;
  while (pos <= dir.size()) {
    size_t next = dir.find('/', pos);
    if (next == std::string::npos) next = dir.size();
    path = dir.substr(0, next);
    pos = next + 1;
    if (path.empty() || path == "." || path == "..") continue;
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) Fail(Errno("mkdir", path));
  }
}

void AddExtension(X509* cert, int nid, const std::string& value) {
  X509V3_CTX ctx;
  // The certificate is passed as both issuer and subject, since it signs itself. No configuration
  // database is attached; the value text has to say everything.
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, cert, cert, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value.c_str());
  if (!ext) Fail("create helper certificate extension: " + OpenSSLError("invalid extension"));
  // X509_add_ext stores a copy, so the extension is freed whether or not adding it worked. The -1
  // appends it at the end.
  int ok = X509_add_ext(cert, ext, -1);
  X509_EXTENSION_free(ext);
  if (ok != 1) Fail("add helper certificate extension: " + OpenSSLError("invalid extension"));
}

// The file's text for a fresh key and certificate.
std::string CreateIdentityText(const std::vector<std::string>& lanAddresses, Time now) {
  KeyPtr key(EVP_EC_gen("P-256"));
  if (!key) Fail("generate helper key: " + OpenSSLError("key generation failed"));
  X509Ptr cert(X509_new());
  if (!cert) Fail("create helper certificate: out of memory");
  // The version field counts from zero, so 2 means X.509 v3, the version that allows extensions.
  X509_set_version(cert.get(), 2);

  // 128 random bits stay within the 20 bytes X.509 allows for a serial, even with the leading zero
  // byte added when the top bit is set.
  unsigned char serialBytes[16];
  if (RAND_bytes(serialBytes, sizeof serialBytes) != 1)
    Fail("generate helper certificate serial: random source failed");
  std::unique_ptr<BIGNUM, decltype(&BN_free)> serial(BN_bin2bn(serialBytes, sizeof serialBytes, nullptr), BN_free);
  if (!serial || !BN_to_ASN1_INTEGER(serial.get(), X509_get_serialNumber(cert.get())))
    Fail("set helper certificate serial: " + OpenSSLError("out of memory"));

  // This name belongs to the certificate and must not be freed. Using it as the issuer as well
  // makes the certificate self-issued.
  X509_NAME* name = X509_get_subject_name(cert.get());
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8, reinterpret_cast<const unsigned char*>(kHelperCommonName), -1,
                             -1, 0);
  X509_set_issuer_name(cert.get(), name);

  const std::time_t created = Clock::to_time_t(now);
  struct tm until {};
  gmtime_r(&created, &until);
  until.tm_year += 5;  // five calendar years; 29 February moves on to 1 March
  // Starting five minutes early lets a device whose clock is slightly behind accept the
  // certificate. It also meets LoadCertificate's strict "now > NotBefore" test straight away.
  if (!ASN1_TIME_set(X509_getm_notBefore(cert.get()), created - 5 * 60) ||
      !ASN1_TIME_set(X509_getm_notAfter(cert.get()), timegm(&until)))
    Fail("set helper certificate validity: " + OpenSSLError("invalid time"));
  X509_set_pubkey(cert.get(), key.get());

  AddExtension(cert.get(), NID_key_usage, "critical,digitalSignature");
  AddExtension(cert.get(), NID_ext_key_usage, "serverAuth");
  AddExtension(cert.get(), NID_basic_constraints, "critical,CA:FALSE");
  // "IP:::1" is the prefix "IP:" followed by "::1". Each added entry must be a plain IP address,
  // or building the extension fails. The addresses count only when a certificate is created; a
  // stored one is reused without comparing them.
  std::string names = "DNS:localhost,IP:127.0.0.1,IP:::1,IP:10.0.2.2";
  for (const auto& a : lanAddresses) names += ",IP:" + a;
  AddExtension(cert.get(), NID_subject_alt_name, names);

  // Signing comes last because the signature covers every field set above. Success returns the
  // signature's length, hence the test for <= 0.
  if (X509_sign(cert.get(), key.get(), EVP_sha256()) <= 0)
    Fail("sign helper certificate: " + OpenSSLError("signing failed"));

  // The key is written without a passphrase, so its protection rests on the file's mode.
  BioPtr out(BIO_new(BIO_s_mem()));
  if (!out || PEM_write_bio_X509(out.get(), cert.get()) != 1 ||
      PEM_write_bio_PrivateKey(out.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr) != 1)
    Fail("encode helper TLS identity: " + OpenSSLError("out of memory"));
  return BioText(out.get());
}

// Writes the text beside the final file and renames it into place, so a reader sees the
// old identity or the new one, never half of one. The key is owner-only from creation.
void WriteIdentityFile(const std::string& dir, const std::string& path, const std::string& text) {
  // Eight random bytes become 16 hex digits, 0xa7 giving "a7". O_EXCL below refuses a name already
  // taken. The temporary file shares the target's folder because rename cannot cross file systems.
  unsigned char suffix[8];
  if (RAND_bytes(suffix, sizeof suffix) != 1) Fail("create helper TLS identity: random source failed");
  std::string temp = dir + "/.helper-tls-";
  for (unsigned char b : suffix) {
    temp += "0123456789abcdef"[b >> 4];
    temp += "0123456789abcdef"[b & 15];
  }
  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) Fail(Errno("create", temp));
  // Removes the temporary file on every early exit. It holds a reference to temp, which must
  // therefore be declared before it.
  struct Cleanup {
    const std::string& path;
    bool keep = false;
    ~Cleanup() {
      if (!keep) ::unlink(path.c_str());
    }
  } cleanup{temp};
  // write may take fewer bytes than offered, so the loop continues from where it stopped.
  size_t written = 0;
  while (written < text.size()) {
    ssize_t n = ::write(fd, text.data() + written, text.size() - written);
    if (n < 0) {
      if (errno == EINTR) continue;
      std::string why = Errno("write", temp);
      ::close(fd);
      Fail(why);
    }
    written += static_cast<size_t>(n);
  }
  // The content must be on disk before the rename; otherwise a power cut could leave the final
  // name pointing at an empty or partial file.
  if (::fsync(fd) != 0) {
    std::string why = Errno("sync", temp);
    ::close(fd);
    Fail(why);
  }
  if (::close(fd) != 0) Fail(Errno("close", temp));
  if (::rename(temp.c_str(), path.c_str()) != 0) Fail(Errno("rename", temp));
  cleanup.keep = true;
  // The rename itself survives a power cut once the folder is synced.
  int dirFd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // Best effort: the new file is already in place, so a failure to open or sync the folder is not
  // reported.
  if (dirFd >= 0) {
    ::fsync(dirFd);
    ::close(dirFd);
  }
}

// Expects host byte order. The middle test compares the top 12 bits, so 172.16 to 172.31 match and
// 172.32 does not; the others cover 10.x and 192.168.x.
bool IsPrivate(uint32_t a) {
  return (a >> 24) == 10 || (a >> 20) == ((172u << 4) | 1u) || (a >> 16) == ((192u << 8) | 168u);
}

}  // namespace helper_identity

HelperIdentity LoadCertificate(const std::string& dataDir, const std::vector<std::string>& lanAddresses,
                               const TimeSource& clock) {
  const std::string path = dataDir + "/" + kHelperIdentityFile;
  std::string text;
  const Time now = clock.Now();
  // Only a missing file or a validity outside the window leads to a new identity. An unreadable or
  // damaged file throws instead, because replacing it would change the certificate that paired
  // devices have pinned.
  if (helper_identity::ReadIdentityFile(path, text)) {
    HelperIdentity existing = helper_identity::ToIdentity(helper_identity::ParseIdentity(text));
    // An identity with 24 hours or less to run is replaced now: one that ends on Tuesday at noon
    // is no longer returned from Monday noon.
    if (now > existing.NotBefore && now + std::chrono::hours(24) < existing.NotAfter) {
      if (::chmod(path.c_str(), 0600) != 0) Fail(helper_identity::Errno("chmod", path));
      return existing;
    }
  }
  helper_identity::MakeDataFolder(dataDir);
  text = helper_identity::CreateIdentityText(lanAddresses, now);
  helper_identity::WriteIdentityFile(dataDir, path, text);
  // Parsing the text just written gives the same result that the next start will load.
  return helper_identity::ToIdentity(helper_identity::ParseIdentity(text));
}

// Takes five bits at a time from the top and pads the last group with zero bits, without "="
// signs. The byte 0xFF gives 31, "Z", then the remaining 111 shifted to 11100, which is 28, "W".
// Old bits may fall off the top of buffer, since at most 12 are still needed.
std::string Base32Crockford(std::string_view bytes) {
  std::string out;
  out.reserve((bytes.size() * 8 + 4) / 5);
  uint32_t buffer = 0;
  int bits = 0;
  for (unsigned char b : bytes) {
    buffer = (buffer << 8) | b;
    bits += 8;
    while (bits >= 5) {
      out += helper_identity::kCrockford[(buffer >> (bits - 5)) & 31];
      bits -= 5;
    }
  }
  if (bits > 0) out += helper_identity::kCrockford[(buffer << (5 - bits)) & 31];
  return out;
}

// Twelve symbols of five bits keep the first 60 bits of the SHA-256 digest.
std::string Fingerprint(std::string_view certificateDer) {
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(certificateDer.data()), certificateDer.size(), digest);
  return Base32Crockford(std::string_view(reinterpret_cast<const char*>(digest), sizeof digest)).substr(0, 12);
}

std::vector<std::string> OrderLANAddresses(const std::vector<std::string>& addresses) {
  std::set<std::string> seen;
  std::vector<std::string> privateOnes, others;
  for (const auto& text : addresses) {
    in_addr parsed{};
    if (inet_pton(AF_INET, text.c_str(), &parsed) != 1) continue;
    const uint32_t a = ntohl(parsed.s_addr);
    if (a == 0 || (a >> 24) == 127 || (a >> 16) == ((169u << 8) | 254u)) continue;
    char dotted[INET_ADDRSTRLEN];
    inet_ntop(AF_INET, &parsed, dotted, sizeof dotted);
    if (!seen.insert(dotted).second) continue;
    (helper_identity::IsPrivate(a) ? privateOnes : others).push_back(dotted);
  }
  std::sort(privateOnes.begin(), privateOnes.end());
  std::sort(others.begin(), others.end());
  privateOnes.insert(privateOnes.end(), others.begin(), others.end());
  return privateOnes;
}

std::vector<std::string> LocalIPs() {
  ifaddrs* list = nullptr;
  // Failure looks like having no address, which both adverts treat as a failed registration and
  // retry.
  if (getifaddrs(&list) != 0) return {};
  std::vector<std::string> found;
  for (ifaddrs* i = list; i; i = i->ifa_next) {
    if (!i->ifa_addr) continue;
    char dotted[INET_ADDRSTRLEN];
    if (i->ifa_addr->sa_family == AF_INET) {
      auto* v4 = reinterpret_cast<sockaddr_in*>(i->ifa_addr);
      if (inet_ntop(AF_INET, &v4->sin_addr, dotted, sizeof dotted)) found.push_back(dotted);
    } else if (i->ifa_addr->sa_family == AF_INET6) {
      auto* v6 = reinterpret_cast<sockaddr_in6*>(i->ifa_addr);
      // An IPv4-mapped IPv6 address carries its IPv4 address in the last four of its 16 bytes,
      // from index 12. Other IPv6 addresses are left out.
      if (IN6_IS_ADDR_V4MAPPED(&v6->sin6_addr) && inet_ntop(AF_INET, &v6->sin6_addr.s6_addr[12], dotted, sizeof dotted))
        found.push_back(dotted);
    }
  }
  freeifaddrs(list);
  return OrderLANAddresses(found);
}

}  // namespace pos::mobiletransport
