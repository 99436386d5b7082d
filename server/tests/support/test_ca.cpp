/*
 * Uses OpenSSL to make a self-signed authority and a server certificate signed with the
 * authority's key, then writes them out as PEM. The authority has to be complete first, because
 * the server certificate takes its issuer name and authority key identifier from it. Keys and
 * certificates sit in owning pointers that free them on return or throw, so only the files outlast
 * the call.
 */
#include "test_ca.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <memory>
#include <stdexcept>

namespace pos::test {
namespace {

using Key = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;
using Cert = std::unique_ptr<X509, decltype(&X509_free)>;

Key NewKey() {
  Key key(EVP_EC_gen("P-256"), EVP_PKEY_free);
  if (!key) throw std::runtime_error("test CA: cannot make a key");
  return key;
}

void AddExtension(X509* cert, X509* issuer, int nid, const char* value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  // OpenSSL works out "hash" from the subject's public key and "keyid:always" from the issuer's
  // key identifier, so the key must be set on the certificate before its extensions are added.
  X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
  if (!ext) throw std::runtime_error("test CA: bad extension");
  // X509_add_ext stores a copy, so the extension is still ours to free.
  X509_add_ext(cert, ext, -1);
  X509_EXTENSION_free(ext);
}

Cert NewCert(EVP_PKEY* subjectKey, const char* commonName, X509* issuer, EVP_PKEY* issuerKey, long serial, bool ca) {
  Cert cert(X509_new(), X509_free);
  // The encoded version counts from 0: 2 means X.509 v3, the version that allows extensions.
  X509_set_version(cert.get(), 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), serial);
  // Starting an hour in the past keeps a small clock difference from making the certificate not
  // yet valid.
  X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert.get()), 7 * 24 * 3600);
  X509_set_pubkey(cert.get(), subjectKey);
  X509_NAME* name = X509_get_subject_name(cert.get());
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(commonName), -1, -1, 0);
  // Without an issuer the certificate names itself, which is why its subject name is filled in
  // before this point.
  X509* signer = issuer ? issuer : cert.get();
  X509_set_issuer_name(cert.get(), X509_get_subject_name(signer));
  if (ca) {
    AddExtension(cert.get(), signer, NID_basic_constraints, "critical,CA:TRUE");
    AddExtension(cert.get(), signer, NID_key_usage, "critical,keyCertSign,cRLSign");
    AddExtension(cert.get(), signer, NID_subject_key_identifier, "hash");
  } else {
    AddExtension(cert.get(), signer, NID_basic_constraints, "critical,CA:FALSE");
    AddExtension(cert.get(), signer, NID_key_usage, "critical,digitalSignature");
    AddExtension(cert.get(), signer, NID_ext_key_usage, "serverAuth");
    AddExtension(cert.get(), signer, NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost");
    AddExtension(cert.get(), signer, NID_authority_key_identifier, "keyid:always");
  }
  // Signing comes last, since the signature covers all the fields and extensions set above.
  if (X509_sign(cert.get(), issuerKey, EVP_sha256()) == 0) throw std::runtime_error("test CA: cannot sign");
  return cert;
}

template <class Write>
void WriteFile(const std::string& path, Write write) {
  FILE* f = std::fopen(path.c_str(), "w");
  if (!f) throw std::runtime_error("test CA: cannot write " + path);
  bool ok = write(f) == 1;
  std::fclose(f);
  if (!ok) throw std::runtime_error("test CA: cannot write " + path);
}

}  // namespace

TestCertificates MakeTestCertificates(const std::filesystem::path& folder) {
  // The first call uses serials 1 and 2, the next 3 and 4: authorities share one name, so serials
  // must not repeat within the process.
  static long serial = 1;
  Key caKey = NewKey();
  Cert ca = NewCert(caKey.get(), "Ravelto Test Authority", nullptr, caKey.get(), serial++, true);
  Key serverKey = NewKey();
  Cert server = NewCert(serverKey.get(), "127.0.0.1", ca.get(), caKey.get(), serial++, false);
  TestCertificates out{(folder / "test-ca.pem").string(), (folder / "server-cert.pem").string(),
                       (folder / "server-key.pem").string()};
  WriteFile(out.caFile, [&](FILE* f) { return PEM_write_X509(f, ca.get()); });
  WriteFile(out.certFile, [&](FILE* f) { return PEM_write_X509(f, server.get()); });
  // No cipher is given, so the key is written unencrypted and can be loaded without a passphrase.
  WriteFile(out.keyFile,
            [&](FILE* f) { return PEM_write_PrivateKey(f, serverKey.get(), nullptr, nullptr, 0, nullptr, nullptr); });
  return out;
}

}  // namespace pos::test
