// The helper listener over real HTTPS on loopback, against the demo shop: a phone-like
// client pairs with the code the till shows (checking the listener's certificate against
// the code before it claims, then pinning it), posts a call that the till's caller-ID
// list shows, and meets the listener's limits: failed claims per client address and for
// the whole listener, body sizes, strict JSON, and the routes that exist only on one port.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "security/base64.h"

#include <openssl/ssl.h>
#include <openssl/x509.h>

#include "helper_client.h"
#include "mobiletransport/pairing_store.h"
#include "sales_fixtures.h"

namespace pos::test {
namespace {

const std::string kRequestID(40, 'r');

class HelperListenerTest : public ::testing::Test {
 protected:
  int helperPort = FreePort();
  SalesShop s{{{"RAVELTO_HELPER_PORT", " " + std::to_string(helperPort) + " "}}};

  // A source made on the till, with its bundle and pairing.
  Json Source(const Json& body) {
    auto r = s.Post("/v1/caller-id/sources", body);
    EXPECT_EQ(r.status, 201) << r.body;
    return r.json()["data"];
  }
  std::string Status(const Json& source, const std::string& method = "GET") {
    const std::string path = "/v1/caller-id/sources/" + source["source"]["id"].get<std::string>() + "/pairing/" +
                             source["mobilePairing"]["id"].get<std::string>();
    auto r = method == "GET" ? s.Get(path) : s.shop->DeleteJ(path, s.owner);
    EXPECT_EQ(r.status, 200) << r.body;
    return r.json()["data"]["status"];
  }
  HelperClient Phone(const std::string& from = "127.0.0.1") { return HelperClient(helperPort, from); }
};

// How a person might type a code: lower case, blanks for dashes, O for zero, L for one.
std::string Retyped(const std::string& code) {
  std::string out;
  for (char ch : code) {
    if (ch == '-') out += ' ';
    else if (ch == '0') out += 'o';
    else if (ch == '1') out += 'l';
    else out += static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  }
  return out + "\n";
}

TEST_F(HelperListenerTest, PhonePairsOverTlsAndItsCallReachesTheTill) {
  auto created = Source({{"name", "Shop phone"}, {"deviceType", "android"}, {"whatsappEnabled", true}});
  const Json bundle = created["mobileConnection"], pairing = created["mobilePairing"];
  ASSERT_TRUE(bundle.is_object()) << created.dump();
  EXPECT_EQ(bundle["protocolVersion"], 1);
  EXPECT_EQ(bundle["adapterId"], created["source"]["id"]);
  EXPECT_EQ(bundle["token"], created["token"]);
  EXPECT_EQ(pairing["addresses"], bundle["addresses"]);
  const Json& last = bundle["addresses"].back();
  EXPECT_EQ(last["label"], "Android emulator on this computer");
  EXPECT_EQ(last["origin"], "https://10.0.2.2:" + std::to_string(helperPort));
  const std::string first = bundle["addresses"][0]["origin"];
  EXPECT_EQ(bundle["endpoint"], first + "/v1/caller-id/events");
  EXPECT_EQ(bundle["whatsappEndpoint"], first + "/v1/mobile-helper/whatsapp/events");
  const std::string code = pairing["code"];
  ASSERT_EQ(code.size(), 24u);
  for (size_t i = 4; i < 24; i += 5) EXPECT_EQ(code[i], '-') << code;
  EXPECT_EQ(Status(created), "pending");

  // The phone checks the listener against the code, claims it, and pins the certificate.
  HelperClient phone = Phone();
  auto paired = phone.Pair(Retyped(code), kRequestID);
  ASSERT_EQ(paired.refusal, HelperClient::Refusal::kNone);
  ASSERT_EQ(paired.reply.status, 200) << paired.reply.body;
  EXPECT_EQ(paired.reply.header("Cache-Control"), "no-store");
  EXPECT_EQ(*phone.bundle(), bundle);
  EXPECT_EQ(Status(created), "paired");
  // The same phone asking again gets the same bundle; another phone does not.
  EXPECT_EQ(Phone().Pair(code, kRequestID).reply.status, 200);
  auto second = Phone().Pair(code, std::string(40, 's'));
  EXPECT_EQ(second.reply.status, 400);
  EXPECT_EQ(ErrorText(second.reply), mobiletransport::kPairingExpiredOrIncorrect);

  // The check stamps the source as seen; the call shows in the till's list.
  const std::string token = (*phone.bundle())["token"], id = created["source"]["id"];
  auto check = phone.Post("/v1/caller-id/check", Json{{"adapterId", id}}.dump(), token);
  ASSERT_EQ(check.reply.status, 200) << check.reply.body;
  EXPECT_EQ(check.reply.json()["data"]["protocolVersion"], 1);
  Json call = {{"adapterId", id},     {"callId", "phone-1"},   {"line", "SIM 1"},
               {"status", "ringing"}, {"phone", "0501234567"}, {"occurredAt", "2026-03-01T10:00:00Z"}};
  auto event = phone.Post("/v1/caller-id/events", call.dump(), token);
  ASSERT_EQ(event.reply.status, 200) << event.reply.body;
  auto calls = s.Get("/v1/caller-id/calls").json()["data"]["calls"];
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0]["callId"], "phone-1");
  EXPECT_EQ(calls[0]["line"], "SIM 1");
  auto sources = s.Get("/v1/caller-id/sources").json()["data"];
  EXPECT_TRUE(sources[0].contains("lastSeenAt"));
  Json message = {{"adapterId", id},
                  {"messageId", "m-1"},
                  {"packageName", "com.whatsapp"},
                  {"conversation", "Sara"},
                  {"sender", "Sara"},
                  {"text", "Table for two?"},
                  {"isGroup", false},
                  {"occurredAt", "2026-03-01T10:01:00Z"}};
  EXPECT_EQ(phone.Post("/v1/mobile-helper/whatsapp/events", message.dump(), token).reply.status, 200);
  EXPECT_EQ(s.Get("/v1/mobile-helper/messages").json()["data"].size(), 1u);

  // Tokens are kept as digests only, and never reach the log.
  std::string storedHash;
  ASSERT_TRUE(s.db->QueryRow("SELECT token_hash FROM caller_id_sources WHERE id = ?", {id},
                             [&](const db::Row& row) { storedHash = row.Text(0); }));
  EXPECT_EQ(storedHash.size(), 64u);
  EXPECT_NE(storedHash, token);
  EXPECT_EQ(s.shop->Stderr().find(token), std::string::npos);
  EXPECT_EQ(s.shop->Stdout().find(token), std::string::npos);
}

TEST_F(HelperListenerTest, ClientRefusesAListenerWhoseCertificateDoesNotMatch) {
  const std::string code = Source({{"name", "Phone"}})["mobilePairing"]["code"];
  // Another server's code: its fingerprint is not the one this listener presents, so the
  // claim never leaves the phone.
  std::string foreign = code;
  foreign[0] = foreign[0] == 'Z' ? 'Y' : 'Z';
  HelperClient phone = Phone();
  auto refused = phone.Pair(foreign, kRequestID);
  EXPECT_EQ(refused.refusal, HelperClient::Refusal::kFingerprintMismatch);
  EXPECT_EQ(refused.reply.status, 0);
  EXPECT_FALSE(phone.bundle());
  // Without a pinned certificate nothing is posted either.
  EXPECT_EQ(phone.Post("/v1/caller-id/check", "{}").refusal, HelperClient::Refusal::kCertificateNotPinned);
  HelperClient pinnedElsewhere = Phone();
  pinnedElsewhere.Pin("not this certificate");
  EXPECT_EQ(pinnedElsewhere.Post("/v1/caller-id/check", "{}").refusal, HelperClient::Refusal::kCertificateNotPinned);
}

TEST_F(HelperListenerTest, FailedClaimsAreLimitedPerAddressAndForTheListener) {
  const std::string code = Source({{"name", "Phone"}})["mobilePairing"]["code"];
  // Right fingerprint, wrong random part: the client sends it, the listener refuses it.
  std::string wrong = code;
  wrong.back() = wrong.back() == 'Z' ? 'Y' : 'Z';
  auto claimFrom = [&](const std::string& address, const std::string& typed) {
    return Phone(address).Pair(typed, kRequestID).reply;
  };
  for (size_t i = 0; i < mobiletransport::kPairingFailuresPerAddress; ++i) {
    auto r = claimFrom("127.0.0.2", wrong);
    EXPECT_EQ(r.status, 400) << i;
    EXPECT_EQ(ErrorText(r), mobiletransport::kPairingExpiredOrIncorrect);
  }
  // That address is stopped, even with the right code; another one is not.
  auto stopped = claimFrom("127.0.0.2", code);
  EXPECT_EQ(stopped.status, 429);
  EXPECT_EQ(ErrorText(stopped), mobiletransport::kPairingTooManyAttempts);
  // A request id of the wrong length counts as a failure too.
  EXPECT_EQ(Phone("127.0.0.3").Pair(code, std::string(31, 'x')).reply.status, 400);
  EXPECT_EQ(Phone("127.0.0.3").Pair(code, std::string(65, 'x')).reply.status, 400);
  EXPECT_EQ(claimFrom("127.0.0.3", code).status, 200);
  // Ten failures in the minute stop every address.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(claimFrom("127.0.0.4", wrong).status, 400);
  EXPECT_EQ(claimFrom("127.0.0.5", code).status, 429);
}

TEST_F(HelperListenerTest, CancelAndRotationEndTheEarlierCode) {
  auto created = Source({{"name", "Phone"}});
  EXPECT_EQ(Status(created, "DELETE"), "expired");
  EXPECT_EQ(Status(created), "expired");
  EXPECT_EQ(Phone().Pair(created["mobilePairing"]["code"], kRequestID).reply.status, 400);

  auto again = Source({{"name", "Second phone"}});
  auto rotated =
      s.Post("/v1/caller-id/sources/" + again["source"]["id"].get<std::string>() + "/rotate", Json::object());
  ASSERT_EQ(rotated.status, 200) << rotated.body;
  const Json fresh = rotated.json()["data"];
  EXPECT_NE(fresh["mobilePairing"]["code"], again["mobilePairing"]["code"]);
  EXPECT_EQ(Status(again), "expired");
  EXPECT_EQ(Phone().Pair(again["mobilePairing"]["code"], kRequestID).reply.status, 400);
  EXPECT_EQ(fresh["mobileConnection"]["token"], fresh["token"]);
  EXPECT_FALSE(fresh["mobileConnection"].contains("whatsappEndpoint"));

  // A revoked source's code is refused by the source check, which counts as no failure.
  const std::string id = fresh["source"]["id"];
  ASSERT_EQ(s.shop->DeleteJ("/v1/caller-id/sources/" + id, s.owner).status, 200);
  for (int i = 0; i < 12; ++i) {
    auto r = Phone().Pair(fresh["mobilePairing"]["code"], kRequestID).reply;
    ASSERT_EQ(r.status, 401) << i << " " << r.body;
    EXPECT_EQ(ErrorText(r), "invalid caller ID source credential");
  }
  // Status of a pairing of another source reads expired.
  const std::string path = "/v1/caller-id/sources/" + created["source"]["id"].get<std::string>() + "/pairing/" +
                           fresh["mobilePairing"]["id"].get<std::string>();
  EXPECT_EQ(s.Get(path).json()["data"]["status"], "expired");
}

TEST_F(HelperListenerTest, BodiesAreStrictAndLimited) {
  auto created = Source({{"name", "Phone"}});
  HelperClient phone = Phone();
  ASSERT_EQ(phone.Pair(created["mobilePairing"]["code"], kRequestID).reply.status, 200);
  const std::string token = created["token"], id = created["source"]["id"];

  struct Case {
    std::string path;
    std::string body;
    int status;
    std::string error;  // empty: not checked (the HTTP layer's own answer)
  };
  const std::string check = Json{{"adapterId", id}}.dump();
  const Case cases[] = {
      {"/v1/caller-id/check", check + std::string(4096 - check.size(), ' '), 200, ""},
      {"/v1/caller-id/check", check + std::string(4097 - check.size(), ' '), 413, "Connection check is too large"},
      {"/v1/caller-id/check", check + "{}", 400, "Invalid source connection check"},
      {"/v1/caller-id/check", Json{{"adapterId", id}, {"extra", 1}}.dump(), 400, "Invalid source connection check"},
      // Nested past what any body of the server takes: refused before a handler reads it.
      {"/v1/caller-id/check", std::string(513, '[') + std::string(513, ']'), 400,
       "Invalid request body: nested more than 512 levels deep"},
      {"/v1/caller-id/events", std::string(4097, ' '), 413, "Caller ID event is too large"},
      {"/v1/caller-id/events", R"({"callId":"x","unknown":1})", 400, "Invalid caller ID event"},
      {"/v1/mobile-helper/whatsapp/events", std::string(24577, ' '), 413, ""},
      {"/v1/mobile-helper/whatsapp/events", "[]", 400, "Invalid WhatsApp notification event"},
      {"/v1/mobile-helper/pair", R"({"code":"x","requestId":"y","more":1})", 400,
       "Enter the pairing code shown on your POS."},
      {"/v1/mobile-helper/pair", R"({"code":"x","requestId":"y"} {})", 400,
       "Enter the pairing code shown on your POS."},
      {"/v1/mobile-helper/pair", Json{{"code", std::string(65, 'A')}, {"requestId", kRequestID}}.dump(), 400,
       "Enter the pairing code shown on your POS."},
      // Staff routes do not exist on the helper listener.
      {"/v1/caller-id/sources", "{}", 404, ""},
  };
  for (const auto& c : cases) {
    auto r = phone.Post(c.path, c.body, token);
    ASSERT_EQ(r.refusal, HelperClient::Refusal::kNone) << c.path;
    EXPECT_EQ(r.reply.status, c.status) << c.path << " " << c.body.substr(0, 60) << " " << r.reply.body.substr(0, 200);
    if (!c.error.empty()) EXPECT_EQ(ErrorText(r.reply), c.error) << c.path;
  }
  // Without a token the event is refused before its size is looked at.
  auto anonymous = phone.Post("/v1/caller-id/events", std::string(10 * 1024, ' '));
  EXPECT_EQ(anonymous.reply.status, 401);
  EXPECT_EQ(ErrorText(anonymous.reply), "invalid caller ID source credential");
  // The pairing claim exists only on the helper listener.
  EXPECT_NE(s.shop->Post("/v1/mobile-helper/pair", R"({"code":"x","requestId":"y"})").status, 200);
}

// Whether a handshake at the given highest protocol version completes against the
// listener. The certificate is checked against the pinned one, so a completed handshake
// means this listener, not merely some TLS peer.
bool Handshakes(int port, int maxVersion, const std::string& pinned) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(static_cast<uint16_t>(port));
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
    if (fd >= 0) ::close(fd);
    return false;
  }
  SSL_CTX* ctx = SSL_CTX_new(TLS_client_method());
  SSL_CTX_set_min_proto_version(ctx, TLS1_VERSION);
  SSL_CTX_set_max_proto_version(ctx, maxVersion);
  // Old protocol versions need the lowest security level on this side to be offered at all.
  SSL_CTX_set_cipher_list(ctx, "DEFAULT:@SECLEVEL=0");
  SSL_CTX_set_security_level(ctx, 0);
  SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER, nullptr);
  SSL_CTX_set_cert_verify_callback(
      ctx,
      [](X509_STORE_CTX* store, void* arg) {
        X509* peer = X509_STORE_CTX_get0_cert(store);
        int n = i2d_X509(peer, nullptr);
        std::string der(n > 0 ? static_cast<size_t>(n) : 0, '\0');
        auto* p = reinterpret_cast<unsigned char*>(der.data());
        if (n > 0) i2d_X509(peer, &p);
        return der == *static_cast<const std::string*>(arg) ? 1 : 0;
      },
      const_cast<std::string*>(&pinned));
  SSL* ssl = SSL_new(ctx);
  SSL_set_fd(ssl, fd);
  const bool ok = SSL_connect(ssl) == 1;
  SSL_free(ssl);
  SSL_CTX_free(ctx);
  ::close(fd);
  return ok;
}

TEST_F(HelperListenerTest, OnlyTls12AndLaterAreSpoken) {
  const Json bundle = Source({{"name", "Phone"}})["mobileConnection"];
  auto der = security::Base64Decode(bundle["serverCertificate"].get<std::string>(), security::B64::StdPadded);
  ASSERT_TRUE(der);
  EXPECT_TRUE(Handshakes(helperPort, TLS1_2_VERSION, *der));
  EXPECT_TRUE(Handshakes(helperPort, TLS1_3_VERSION, *der));
  EXPECT_FALSE(Handshakes(helperPort, TLS1_1_VERSION, *der));
  EXPECT_FALSE(Handshakes(helperPort, TLS1_2_VERSION, "another certificate"));
}

TEST(HelperListenerStartTest, IdentityIsKeptAcrossRestartsAndABadPortLeavesTheTillWorking) {
  DemoShop shop({{"RAVELTO_HELPER_PORT", std::to_string(FreePort())}});
  const auto identity = shop->dir() / "data" / "mobile-helper-tls.pem";
  struct stat st {};
  ASSERT_EQ(::stat(identity.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  std::string owner = SignIn(*shop, "staff-owner", "1111");
  auto first = shop->PostJ("/v1/caller-id/sources", {{"name", "A"}}, owner).json()["data"];
  const std::string fingerprint = first["mobilePairing"]["code"].get<std::string>().substr(0, 14);
  const std::string pem = [&] {
    std::ifstream in(identity);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }();
  EXPECT_EQ(pem.rfind("-----BEGIN CERTIFICATE-----", 0), 0u);
  EXPECT_NE(pem.find("-----BEGIN PRIVATE KEY-----"), std::string::npos);
  shop.server.reset();

  // The same folder again: the same identity.
  TestServer::Options again;
  again.workDir = shop.dir.path();
  again.env = {{"RAVELTO_HELPER_PORT", std::to_string(FreePort())}};
  {
    TestServer restarted(again);
    owner = SignIn(restarted, "staff-owner", "1111");
    auto second = restarted.PostJ("/v1/caller-id/sources", {{"name", "B"}}, owner).json()["data"];
    EXPECT_EQ(second["mobilePairing"]["code"].get<std::string>().substr(0, 14), fingerprint);
  }

  // A port that is not one: the till starts, without pairing.
  again.env = {{"RAVELTO_HELPER_PORT", "65536"}};
  TestServer withoutHelper(again);
  EXPECT_NE(withoutHelper.Stderr().find("Mobile helper connection unavailable: invalid mobile helper port"),
            std::string::npos);
  owner = SignIn(withoutHelper, "staff-owner", "1111");
  auto created = withoutHelper.PostJ("/v1/caller-id/sources", {{"name", "C"}}, owner);
  ASSERT_EQ(created.status, 201);
  EXPECT_FALSE(created.json()["data"].contains("mobileConnection"));
  EXPECT_FALSE(created.json()["data"].contains("mobilePairing"));
  auto pairing = withoutHelper.GetJ("/v1/caller-id/sources/x/pairing/y", owner);
  EXPECT_EQ(pairing.status, 503);
  EXPECT_EQ(ErrorText(pairing), "Restart the POS server to enable helper pairing.");
}

}  // namespace
}  // namespace pos::test
