// The helper listener's identity and pairing codes in-process, on a manual clock: the
// certificate file's life (creation, reuse, replacement, a damaged file left alone), the
// fingerprint and its alphabet, the LAN address order, the connection bundle, and the
// pairing store's codes, expiry, single live code per source and failure limits.
#include <gtest/gtest.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <sys/stat.h>

#include <fstream>

#include "mobiletransport/helper_identity.h"
#include "mobiletransport/helper_listener.h"
#include "mobiletransport/pairing_store.h"
#include "test_server.h"
#include "util/errors.h"

namespace pos::mobiletransport {
namespace {

using test::TempDir;

std::string ReadAll(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

Time At(int64_t seconds) { return Clock::from_time_t(1767225600 + seconds); }  // 2026-01-01T00:00:00Z

std::string ThrownText(const std::function<void()>& f) {
  try {
    f();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "";
}

TEST(HelperIdentityTest, Base32AndFingerprint) {
  EXPECT_EQ(Base32Crockford(""), "");
  EXPECT_EQ(Base32Crockford("f"), "CR");
  EXPECT_EQ(Base32Crockford("foobar"), "CSQPYRK1E8");
  EXPECT_EQ(Base32Crockford(std::string(5, '\xff')), "ZZZZZZZZ");
  const std::string fp = Fingerprint("any certificate bytes");
  ASSERT_EQ(fp.size(), 12u);
  EXPECT_EQ(fp.find_first_not_of("0123456789ABCDEFGHJKMNPQRSTVWXYZ"), std::string::npos);
}

TEST(HelperIdentityTest, LanAddressesArePrivateFirstInStringOrder) {
  EXPECT_EQ(
      OrderLANAddresses({"8.8.4.4", "192.168.1.9", "127.0.0.1", "192.168.1.10", "169.254.3.4", "10.0.0.7", "0.0.0.0",
                         "192.168.1.9", "172.16.5.1", "172.32.0.1", "not an address"}),
      (std::vector<std::string>{"10.0.0.7", "172.16.5.1", "192.168.1.10", "192.168.1.9", "172.32.0.1", "8.8.4.4"}));
}

TEST(HelperIdentityTest, ConnectionBundle) {
  auto none = ToJson(BuildConnection({}, 3172, "DER", "src-1", "cid_x", false));
  ASSERT_EQ(none["addresses"].size(), 1u);
  EXPECT_EQ(none["addresses"][0], (Json{{"label", kEmulatorLabel}, {"origin", "https://10.0.2.2:3172"}}));
  EXPECT_EQ(none["endpoint"], "https://10.0.2.2:3172/v1/caller-id/events");
  EXPECT_FALSE(none.contains("whatsappEndpoint"));
  EXPECT_EQ(none["serverCertificate"], "REVS");

  auto lan = ToJson(BuildConnection({"192.168.1.5", "10.1.1.1"}, 40000, "DER", "src-1", "cid_x", true));
  std::vector<std::string> keys;
  for (auto it = lan.begin(); it != lan.end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"protocolVersion", "endpoint", "adapterId", "token", "whatsappEndpoint",
                                            "serverCertificate", "addresses"}));
  EXPECT_EQ(lan["endpoint"], "https://192.168.1.5:40000/v1/caller-id/events");
  EXPECT_EQ(lan["whatsappEndpoint"], "https://192.168.1.5:40000/v1/mobile-helper/whatsapp/events");
  EXPECT_EQ(lan["addresses"].size(), 3u);
}

// The parsed certificate of an identity.
struct Certificate {
  std::unique_ptr<X509, decltype(&X509_free)> x509{nullptr, X509_free};
  explicit Certificate(const HelperIdentity& id) {
    const auto* p = reinterpret_cast<const unsigned char*>(id.CertificateDer.data());
    x509.reset(d2i_X509(nullptr, &p, static_cast<long>(id.CertificateDer.size())));
  }
  std::string SubjectAltNames() const {
    auto* names = static_cast<GENERAL_NAMES*>(X509_get_ext_d2i(x509.get(), NID_subject_alt_name, nullptr, nullptr));
    std::string out;
    for (int i = 0; names && i < sk_GENERAL_NAME_num(names); ++i) {
      const GENERAL_NAME* n = sk_GENERAL_NAME_value(names, i);
      if (n->type == GEN_DNS) {
        out += std::string(reinterpret_cast<const char*>(ASN1_STRING_get0_data(n->d.dNSName)),
                           ASN1_STRING_length(n->d.dNSName)) +
               " ";
      } else if (n->type == GEN_IPADD) {
        out += "ip" + std::to_string(ASN1_STRING_length(n->d.iPAddress)) + " ";
      }
    }
    GENERAL_NAMES_free(names);
    return out;
  }
};

TEST(HelperIdentityTest, CreatedOnceReusedWhileValidReplacedNearItsEnd) {
  TempDir dir;
  const std::string data = (dir.path() / "data").string();
  const auto file = dir.path() / "data" / kHelperIdentityFile;
  ManualTimeSource clock(At(0));
  HelperIdentity first = LoadCertificate(data, {"192.168.1.20"}, clock);

  struct stat st {};
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_EQ(::stat(data.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  const std::string text = ReadAll(file);
  EXPECT_EQ(text.rfind("-----BEGIN CERTIFICATE-----", 0), 0u);
  EXPECT_LT(text.find("-----BEGIN CERTIFICATE-----"), text.find("-----BEGIN PRIVATE KEY-----"));
  EXPECT_EQ(first.NotBefore, At(-300));
  EXPECT_EQ(first.NotAfter, At(0) + std::chrono::hours(24 * (365 * 5 + 1)));  // 2031-01-01, over one leap day
  Certificate cert(first);
  ASSERT_TRUE(cert.x509);
  char cn[128] = {0};
  X509_NAME_get_text_by_NID(X509_get_subject_name(cert.x509.get()), NID_commonName, cn, sizeof cn);
  EXPECT_STREQ(cn, kHelperCommonName);
  EXPECT_EQ(X509_NAME_entry_count(X509_get_subject_name(cert.x509.get())), 1);
  EXPECT_EQ(X509_check_ca(cert.x509.get()), 0);
  // localhost, then 127.0.0.1, ::1, 10.0.2.2 and the LAN address.
  EXPECT_EQ(cert.SubjectAltNames(), "localhost ip4 ip16 ip4 ip4 ");
  EXPECT_EQ(EVP_PKEY_get_base_id(X509_get0_pubkey(cert.x509.get())), EVP_PKEY_EC);

  // Reused while valid for more than a day, whatever the addresses are now.
  clock.Set(first.NotAfter - std::chrono::hours(25));
  EXPECT_EQ(LoadCertificate(data, {}, clock).CertificateDer, first.CertificateDer);
  // Replaced when it ends within a day, and when it is not valid yet.
  clock.Set(first.NotAfter - std::chrono::hours(23));
  HelperIdentity second = LoadCertificate(data, {}, clock);
  EXPECT_NE(second.CertificateDer, first.CertificateDer);
  clock.Set(second.NotBefore - std::chrono::hours(1));
  EXPECT_NE(LoadCertificate(data, {}, clock).CertificateDer, second.CertificateDer);
  // No temporary file is left behind.
  size_t files = 0;
  for (const auto& e : std::filesystem::directory_iterator(data)) files += e.is_regular_file();
  EXPECT_EQ(files, 1u);
}

TEST(HelperIdentityTest, DamagedFileIsRefusedAndLeftAsItWas) {
  TempDir dir;
  const std::string data = dir.path().string();
  const auto file = dir.path() / kHelperIdentityFile;
  LoadCertificate(data, {}, SystemTime());
  const std::string whole = ReadAll(file);
  const std::string damaged[] = {whole.substr(0, whole.size() / 2), "not pem at all",
                                 whole.substr(0, whole.find("-----BEGIN PRIVATE KEY-----"))};
  for (const auto& text : damaged) {
    std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
    const std::string error = ThrownText([&] { LoadCertificate(data, {}, SystemTime()); });
    EXPECT_EQ(error.rfind("read helper TLS identity: ", 0), 0u) << error;
    EXPECT_GT(error.size(), std::string("read helper TLS identity: ").size());
    EXPECT_EQ(ReadAll(file), text);
  }
}

TEST(HelperIdentityTest, PortText) {
  TempDir dir;
  for (const char* bad : {"65536", "-1", "abc", "31 72"})
    EXPECT_EQ(ThrownText([&] { HelperListener::Open(dir.path().string(), bad, SystemTime()); }),
              "invalid mobile helper port")
        << bad;
  auto chosen = HelperListener::Open(dir.path().string(), "0", SystemTime());
  EXPECT_GT(chosen->port(), 0);
  EXPECT_EQ(chosen->fingerprint(), Fingerprint(chosen->certificateDer()));
  auto bundle = chosen->ConnectionFor("src", "tok", false);
  EXPECT_EQ(bundle.Addresses.back().Origin, "https://10.0.2.2:" + std::to_string(chosen->port()));
  // The port in use: the listen error, and nothing left open.
  const std::string busy =
      ThrownText([&] { HelperListener::Open(dir.path().string(), std::to_string(chosen->port()), SystemTime()); });
  EXPECT_NE(busy.find("listen tcp"), std::string::npos) << busy;
}

TEST(PairingCodeTest, NormalizedAsTyped) {
  const std::pair<std::string, std::string> cases[] = {
      {"ABCD-EFGH-JKMN-PQRS-TVWX", "ABCDEFGHJKMNPQRSTVWX"},
      {"  abcd efgh\tjkmn-pqrs-tvwx\r\n", "ABCDEFGHJKMNPQRSTVWX"},
      {"oOiIlL", "001111"},
  };
  for (const auto& [typed, raw] : cases) EXPECT_EQ(NormalizeCode(typed), raw) << typed;
}

class PairingStoreTest : public ::testing::Test {
 protected:
  ManualTimeSource clock{At(0)};
  const std::string fingerprint = "ABCDEFGHJKMN";
  PairingStore store{clock, fingerprint};
  const std::string id32 = std::string(32, 'a');
  int checks = 0;
  PairingStore::Check ok = [this](const Connection&) { ++checks; };

  std::shared_ptr<const Connection> Bundle(const std::string& adapter) {
    auto c = std::make_shared<Connection>(BuildConnection({"192.168.1.2"}, 3172, "DER", adapter, "cid_tok", false));
    return c;
  }
  std::string Claim(const std::string& code, const std::string& requestID, const std::string& from = "10.0.0.1") {
    try {
      store.ClaimPairing(code, requestID, from, ok);
      return "ok";
    } catch (const KindError& e) {
      return std::to_string(static_cast<int>(e.kind())) + " " + e.what();
    }
  }
  std::string Wrong() const { return "0 " + std::string(kPairingExpiredOrIncorrect); }
  std::string TooMany() const { return "5 " + std::string(kPairingTooManyAttempts); }
};

TEST_F(PairingStoreTest, CodesAndTheirLifetime) {
  Pairing p = store.IssuePairing(7, Bundle("src-1"));
  ASSERT_EQ(p.Code.size(), 24u);
  EXPECT_EQ(p.Code.substr(0, 14), "ABCD-EFGH-JKMN");
  EXPECT_EQ(NormalizeCode(p.Code).substr(0, 12), fingerprint);
  EXPECT_EQ(p.ExpiresAt, At(300));
  EXPECT_EQ(p.Addresses.size(), 2u);
  auto status = [&](int64_t license, const std::string& adapter, const std::string& id) {
    return std::string(PairingStateText(store.PairingStatus(license, adapter, id, PairingAction::kRead)));
  };
  EXPECT_EQ(status(7, "src-1", p.ID), "pending");
  EXPECT_EQ(status(8, "src-1", p.ID), "expired");  // another account
  EXPECT_EQ(status(7, "src-2", p.ID), "expired");  // another source
  EXPECT_EQ(status(7, "src-1", "unknown"), "expired");

  clock.Advance(std::chrono::seconds(10));
  EXPECT_EQ(Claim(p.Code, id32), "ok");
  EXPECT_EQ(status(7, "src-1", p.ID), "paired");
  EXPECT_EQ(Claim(p.Code, id32), "ok");  // the same phone again
  EXPECT_EQ(Claim(p.Code, std::string(32, 'b')), Wrong());
  // The wall clock set back an hour, then a day forward: the code lives its 300 s of elapsed
  // time all the same.
  clock.Set(At(10) - std::chrono::hours(1));
  clock.Advance(std::chrono::seconds(289));
  EXPECT_EQ(status(7, "src-1", p.ID), "paired");
  clock.Set(At(299) + std::chrono::hours(24));
  EXPECT_EQ(status(7, "src-1", p.ID), "paired");
  EXPECT_EQ(Claim(p.Code, id32), "ok");
  clock.Advance(std::chrono::seconds(1));
  EXPECT_EQ(Claim(p.Code, id32), Wrong());
  EXPECT_EQ(status(7, "src-1", p.ID), "expired");

  // A code left alone expires too, and the store forgets it.
  Pairing q = store.IssuePairing(7, Bundle("src-3"));
  clock.Advance(std::chrono::seconds(300));
  EXPECT_EQ(Claim(q.Code, id32), Wrong());
  EXPECT_EQ(status(7, "src-3", q.ID), "expired");
}

TEST_F(PairingStoreTest, OneLiveCodePerSourceAndCancel) {
  Pairing first = store.IssuePairing(7, Bundle("src-1"));
  Pairing other = store.IssuePairing(7, Bundle("src-2"));
  Pairing second = store.IssuePairing(7, Bundle("src-1"));
  EXPECT_NE(first.Code, second.Code);
  EXPECT_EQ(store.PairingStatus(7, "src-1", first.ID, PairingAction::kRead), PairingState::kExpired);
  EXPECT_EQ(Claim(first.Code, id32), Wrong());
  EXPECT_EQ(store.PairingStatus(7, "src-2", other.ID, PairingAction::kRead), PairingState::kPending);
  EXPECT_EQ(store.PairingStatus(7, "src-1", second.ID, PairingAction::kCancel), PairingState::kExpired);
  EXPECT_EQ(Claim(second.Code, id32), Wrong());
  EXPECT_EQ(Claim(other.Code, std::string(64, 'z')), "ok");
}

TEST_F(PairingStoreTest, RequestIdLengths) {
  Pairing p = store.IssuePairing(7, Bundle("src-1"));
  EXPECT_EQ(Claim(p.Code, std::string(31, 'a')), Wrong());
  EXPECT_EQ(Claim(p.Code, std::string(65, 'a')), Wrong());
  EXPECT_EQ(Claim(p.Code, std::string(64, 'a')), "ok");
  Pairing q = store.IssuePairing(7, Bundle("src-2"));
  EXPECT_EQ(Claim(q.Code, std::string(32, 'a')), "ok");
}

TEST_F(PairingStoreTest, FailuresPerAddressAndForTheListenerOverASlidingMinute) {
  Pairing p = store.IssuePairing(7, Bundle("src-1"));
  const std::string wrong = fingerprint + "00000000";
  for (size_t i = 0; i < kPairingFailuresPerAddress; ++i) EXPECT_EQ(Claim(wrong, id32, "10.0.0.1"), Wrong());
  EXPECT_EQ(Claim(p.Code, id32, "10.0.0.1"), TooMany());  // not counted
  clock.Advance(std::chrono::seconds(30));
  for (size_t i = kPairingFailuresPerAddress; i < kPairingFailuresPerListener; ++i)
    EXPECT_EQ(Claim(wrong, id32, "10.0.0." + std::to_string(i)), Wrong());
  EXPECT_EQ(Claim(p.Code, id32, "10.0.0.99"), TooMany());
  // A minute after the first five, the listener takes claims again; the first address
  // too, as its failures have aged out.
  clock.Advance(std::chrono::seconds(30));
  EXPECT_EQ(Claim(p.Code, id32, "10.0.0.99"), "ok");
  EXPECT_EQ(Claim(p.Code, id32, "10.0.0.1"), "ok");

  // A refusing source check is passed on and counts as no failure.
  Pairing r = store.IssuePairing(7, Bundle("src-2"));
  PairingStore::Check revoked = [](const Connection&) { Refuse(ErrorKind::kUnauthenticated, "revoked"); };
  for (int i = 0; i < 20; ++i)
    EXPECT_EQ(ThrownText([&] { store.ClaimPairing(r.Code, id32, "10.0.0.1", revoked); }), "revoked");
  EXPECT_EQ(store.PairingStatus(7, "src-2", r.ID, PairingAction::kRead), PairingState::kPending);
  EXPECT_EQ(Claim(r.Code, id32, "10.0.0.1"), "ok");
}

}  // namespace
}  // namespace pos::mobiletransport
