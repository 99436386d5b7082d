// The server's network advert, seen from another machine: the test makes two network
// namespaces joined by a veth link (nothing multicasts on a real interface), runs the server
// in one and a waiter device in the other. The device finds the server by its advert, opens
// and edits a table order through the waiter API, and sees the advert withdrawn when the
// server stops; the helper listener's advert comes and goes with it.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "mobiletransport/discovery.h"
#include "mobiletransport/mdns.h"
#include "sales_fixtures.h"

namespace pos::test {
namespace {

namespace dns = mobiletransport::dns;
using Clock = std::chrono::steady_clock;

int Run(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()); }

// Two namespaces, "<name>-srv" (10.231.N.1) and "<name>-dev" (10.231.N.2), joined by a veth
// pair that never exists outside them; both are removed again at the end.
class NamespacePair {
 public:
  NamespacePair() {
    const int n = static_cast<int>(getpid() % 250) + 1;
    base_ = "rvw" + std::to_string(getpid());
    subnet_ = "10.231." + std::to_string(n) + ".";
    const std::string s = server(), d = device();
    ok_ = Run("ip netns add " + s) == 0 && Run("ip netns add " + d) == 0 &&
          Run("ip -n " + s + " link add veth0 type veth peer name veth1 netns " + d) == 0 &&
          Run("ip -n " + s + " addr add " + subnet_ + "1/24 dev veth0") == 0 &&
          Run("ip -n " + d + " addr add " + subnet_ + "2/24 dev veth1") == 0 &&
          Run("ip -n " + s + " link set veth0 up") == 0 && Run("ip -n " + d + " link set veth1 up") == 0 &&
          Run("ip -n " + s + " link set lo up") == 0 && Run("ip -n " + d + " link set lo up") == 0;
  }
  ~NamespacePair() {
    Run("ip netns del " + server());
    Run("ip netns del " + device());
  }
  bool ok() const { return ok_; }
  std::string server() const { return base_ + "-srv"; }
  std::string device() const { return base_ + "-dev"; }
  std::string serverAddress() const { return subnet_ + "1"; }
  std::string deviceAddress() const { return subnet_ + "2"; }

 private:
  std::string base_, subnet_;
  bool ok_ = false;
};

// Moves the calling thread into a namespace (sockets it opens stay there); false on failure.
bool EnterNamespace(const std::string& name) {
  int fd = open(("/var/run/netns/" + name).c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool ok = setns(fd, CLONE_NEWNET) == 0;
  close(fd);
  return ok;
}

// A one-shot mDNS querier on the device's side: asks for the companion service and gathers
// every record of the answers that arrive until the deadline.
std::vector<dns::Record> Query(const std::string& localAddress, const std::string& name, uint16_t type,
                               std::chrono::milliseconds wait) {
  std::vector<dns::Record> out;
  int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return out;
  in_addr local{};
  inet_pton(AF_INET, localAddress.c_str(), &local);
  setsockopt(fd, IPPROTO_IP, IP_MULTICAST_IF, &local, sizeof local);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(5353);
  inet_pton(AF_INET, "224.0.0.251", &to.sin_addr);
  const std::string q = dns::EncodeQuery(0x5151, name, type);
  sendto(fd, q.data(), q.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
  const auto end = Clock::now() + wait;
  std::string buffer(9000, '\0');
  while (Clock::now() < end) {
    pollfd p{fd, POLLIN, 0};
    const int left = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count());
    if (poll(&p, 1, std::max(left, 1)) <= 0) continue;
    ssize_t n = recv(fd, buffer.data(), buffer.size(), 0);
    dns::Message m;
    if (n > 0 && dns::Decode(buffer.substr(0, static_cast<size_t>(n)), m) && m.ID == 0x5151)
      out.insert(out.end(), m.Records.begin(), m.Records.end());
  }
  close(fd);
  return out;
}

const dns::Record* Find(const std::vector<dns::Record>& rs, uint16_t type) {
  for (const auto& r : rs)
    if (r.Type == type) return &r;
  return nullptr;
}

TEST(LanDiscovery, AWaiterFindsTheServerByItsAdvertAndSeesItGoAtShutdown) {
  if (geteuid() != 0) GTEST_SKIP() << "creating network namespaces needs root";
  NamespacePair net;
  ASSERT_TRUE(net.ok()) << "could not create the namespace pair";
  const int originalNamespace = open("/proc/self/ns/net", O_RDONLY | O_CLOEXEC);
  ASSERT_TRUE(EnterNamespace(net.server()));
  {
    // The server and the till's own calls live in the server's namespace.
    SalesShop s(std::map<std::string, std::string>{{"RAVELTO_LAN_ADVERTS", "on"}});
    s.NoTax();
    const std::string cake = s.Product("Cake", 900);
    const std::string table = s.Table("D1");
    const std::string shift = s.Shift(s.cashier, "staff-cashier");
    const int port = s.server().port();

    std::vector<dns::Record> found, helperFound;
    std::string orderID;
    int64_t revision = 0;
    std::vector<dns::Record> goodbyes;
    std::vector<dns::Record> afterStop;
    std::thread device([&] {
      ASSERT_TRUE(EnterNamespace(net.device()));
      // The advert appears within a tick of the server's start.
      const auto deadline = Clock::now() + std::chrono::seconds(15);
      while (Clock::now() < deadline && !Find(found, dns::kTypeSRV))
        found = Query(net.deviceAddress(), "_ravelto-pos._tcp.local.", dns::kTypePTR, std::chrono::milliseconds(700));
      const auto helperDeadline = Clock::now() + std::chrono::seconds(15);
      while (Clock::now() < helperDeadline && !Find(helperFound, dns::kTypeSRV))
        helperFound = Query(net.deviceAddress(), "_ravelto._tcp.local.", dns::kTypePTR, std::chrono::milliseconds(700));
      const dns::Record* srv = Find(found, dns::kTypeSRV);
      const dns::Record* a = Find(found, dns::kTypeA);
      ASSERT_TRUE(srv && a) << "no advert seen from the device's namespace";

      // The waiter signs in and works on the address and port the advert gave.
      httplib::Client api(a->Text, srv->Port);
      // Limits that only catch a hang: a sign-in checks its PIN at a deliberate cost, which a
      // loaded two-core machine can stretch past the library's 5 s.
      api.set_connection_timeout(60, 0);
      api.set_read_timeout(120, 0);
      auto login = api.Post("/v1/auth/login",
                            Json{{"staffId", "staff-cashier"}, {"pin", "3333"}, {"clientKind", "companion_lan"},
                                 {"deviceId", "tablet-ns"}, {"companionLicenseId", 1001}}
                                .dump(),
                            "application/json");
      ASSERT_TRUE(login && login->status == 200) << (login ? login->body : "no answer");
      httplib::Headers auth{{"Authorization", "Bearer " + Json::parse(login->body)["data"]["accessToken"].get<std::string>()}};
      auto created = api.Post("/v1/companion/lan/orders", auth,
                              Json{{"idempotencyKey", "ns-1"}, {"tableId", table}, {"guestCount", 2}, {"shiftId", shift},
                                   {"items", {{{"productId", cake}, {"quantity", 2}}}}}
                                  .dump(),
                              "application/json");
      ASSERT_TRUE(created && created->status == 200) << (created ? created->body : "no answer");
      orderID = Json::parse(created->body)["data"]["order"]["id"].get<std::string>();
      auto edited = api.Post("/v1/companion/lan/orders/" + orderID, auth,
                             Json{{"idempotencyKey", "ns-2"}, {"expectedRevision", 1}, {"guestCount", 3}}.dump(),
                             "application/json");
      ASSERT_TRUE(edited && edited->status == 200) << (edited ? edited->body : "no answer");
      revision = Json::parse(edited->body)["data"]["order"]["revision"].get<int64_t>();
    });
    device.join();

    ASSERT_TRUE(Find(found, dns::kTypePTR));
    const dns::Record* ptr = Find(found, dns::kTypePTR);
    EXPECT_EQ(ptr->Text.rfind("Ravelto POS 1001 - ", 0), 0u) << ptr->Text;
    const std::string suffix = "._ravelto-pos._tcp.local.";
    EXPECT_TRUE(ptr->Text.size() > suffix.size() &&
                ptr->Text.compare(ptr->Text.size() - suffix.size(), suffix.size(), suffix) == 0)
        << ptr->Text;
    ASSERT_TRUE(Find(found, dns::kTypeSRV));
    EXPECT_EQ(Find(found, dns::kTypeSRV)->Port, port);
    EXPECT_EQ(Find(found, dns::kTypeSRV)->Text, "ravelto-pos-1001.local.");
    ASSERT_TRUE(Find(found, dns::kTypeTXT));
    EXPECT_EQ(Find(found, dns::kTypeTXT)->Strings, (std::vector<std::string>{"version=1", "licenseId=1001", "scheme=http"}));
    ASSERT_TRUE(Find(found, dns::kTypeA));
    EXPECT_EQ(Find(found, dns::kTypeA)->Text, net.serverAddress());
    // The helper advert: the helper listener's port and identity fingerprint, on a host name
    // made from the fingerprint.
    ASSERT_TRUE(Find(helperFound, dns::kTypeSRV) && Find(helperFound, dns::kTypeTXT)) << "no helper advert seen";
    const auto& helperTxt = Find(helperFound, dns::kTypeTXT)->Strings;
    ASSERT_EQ(helperTxt.size(), 2u);
    EXPECT_EQ(helperTxt[0], "version=1");
    ASSERT_EQ(helperTxt[1].rfind("identity=", 0), 0u);
    const std::string fingerprint = helperTxt[1].substr(9);
    EXPECT_EQ(fingerprint.size(), 12u);
    std::string lower = fingerprint;
    for (auto& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    EXPECT_EQ(Find(helperFound, dns::kTypeSRV)->Text, "ravelto-" + lower + ".local.");
    const std::string helperLine =
        ":" + std::to_string(Find(helperFound, dns::kTypeSRV)->Port) + " (certificate " + fingerprint + ")";
    ASSERT_FALSE(orderID.empty());
    EXPECT_EQ(revision, 2);
    EXPECT_EQ(s.Order(orderID)["guestCount"], 3);

    // Shutdown: the device listens on the mDNS group and hears the goodbye (lifetime 0);
    // asked again afterwards, nobody answers.
    std::atomic<bool> listening{false};
    std::thread listener([&] {
      ASSERT_TRUE(EnterNamespace(net.device()));
      int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
      int one = 1;
      setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
      setsockopt(fd, SOL_SOCKET, SO_REUSEPORT, &one, sizeof one);
      sockaddr_in any{};
      any.sin_family = AF_INET;
      any.sin_port = htons(5353);
      ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&any), sizeof any), 0);
      ip_mreq m{};
      inet_pton(AF_INET, "224.0.0.251", &m.imr_multiaddr);
      inet_pton(AF_INET, net.deviceAddress().c_str(), &m.imr_interface);
      ASSERT_EQ(setsockopt(fd, IPPROTO_IP, IP_ADD_MEMBERSHIP, &m, sizeof m), 0);
      listening = true;
      std::string buffer(9000, '\0');
      const auto end = Clock::now() + std::chrono::seconds(10);
      while (Clock::now() < end && goodbyes.size() < 2) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 200) <= 0) continue;
        ssize_t n = recv(fd, buffer.data(), buffer.size(), 0);
        dns::Message msg;
        if (n <= 0 || !dns::Decode(buffer.substr(0, static_cast<size_t>(n)), msg)) continue;
        for (const auto& r : msg.Records)
          if (r.Type == dns::kTypePTR && r.TTL == 0 &&
              (dns::SameName(r.Name, "_ravelto-pos._tcp.local.") || dns::SameName(r.Name, "_ravelto._tcp.local.")))
            goodbyes.push_back(r);
      }
      close(fd);
      afterStop = Query(net.deviceAddress(), "_ravelto-pos._tcp.local.", dns::kTypePTR, std::chrono::milliseconds(1500));
    });
    while (!listening) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    s.shop.server->Stop();
    listener.join();
    // Companion first, then helper.
    ASSERT_EQ(goodbyes.size(), 2u) << "not every advert said goodbye";
    EXPECT_TRUE(dns::SameName(goodbyes[0].Name, "_ravelto-pos._tcp.local."));
    EXPECT_TRUE(dns::SameName(goodbyes[1].Name, "_ravelto._tcp.local."));
    EXPECT_TRUE(afterStop.empty()) << "the advert still answered after shutdown";
    EXPECT_EQ((s.shop.server->Stdout() + s.shop.server->Stderr()).find("discovery unavailable"), std::string::npos);
    // The server's log, complete once it has ended, names the port and identity the helper
    // advert carried.
    const std::string log = s.shop.server->Stdout() + s.shop.server->Stderr();
    EXPECT_NE(log.find(helperLine), std::string::npos) << helperLine;
  }
  setns(originalNamespace, CLONE_NEWNET);
  close(originalNamespace);
}

// A till whose server started before the shop was set up: once the setup tool activates the
// account, the companion advert appears with it, without a restart.
TEST(LanDiscovery, AnAccountSetUpWhileRunningIsAdvertised) {
  if (geteuid() != 0) GTEST_SKIP() << "creating network namespaces needs root";
  NamespacePair net;
  ASSERT_TRUE(net.ok()) << "could not create the namespace pair";
  const int originalNamespace = open("/proc/self/ns/net", O_RDONLY | O_CLOEXEC);
  ASSERT_TRUE(EnterNamespace(net.server()));
  {
    TestServer server(TestServer::Options{.env = {{"RAVELTO_LAN_ADVERTS", "on"}}});
    std::string out;
    ASSERT_EQ(RunSetup(server.dir(), {"--import", DemoAccountFile().string()}, &out), 0) << out;
    std::vector<dns::Record> found;
    std::thread device([&] {
      ASSERT_TRUE(EnterNamespace(net.device()));
      const auto deadline = Clock::now() + std::chrono::minutes(2);
      while (Clock::now() < deadline && !Find(found, dns::kTypeSRV))
        found = Query(net.deviceAddress(), "_ravelto-pos._tcp.local.", dns::kTypePTR, std::chrono::milliseconds(700));
    });
    device.join();
    ASSERT_TRUE(Find(found, dns::kTypeSRV)) << "no companion advert after the account was set up";
    EXPECT_EQ(Find(found, dns::kTypeSRV)->Text, "ravelto-pos-1001.local.");
    EXPECT_EQ(Find(found, dns::kTypeSRV)->Port, server.port());
  }
  setns(originalNamespace, CLONE_NEWNET);
  close(originalNamespace);
}

TEST(LanDiscovery, CompanionOriginAndHostLabel) {
  struct Case {
    std::string url, origin;  // origin "!" means refused
  };
  const std::vector<Case> cases = {
      {"", ""},
      {"  https://pos.example.com/ ", "https://pos.example.com"},
      {"http://10.0.0.5:8443//", "http://10.0.0.5:8443"},
      {"https://[fd00::1]:443", "https://[fd00::1]:443"},
      {"https://pos.example.com/api", "!"},
      {"https://pos.example.com?x=1", "!"},
      {"https://pos.example.com#top", "!"},
      {"https://user@pos.example.com", "!"},
      {"ftp://pos.example.com", "!"},
      {"pos.example.com", "!"},
      {"https://", "!"},
  };
  for (const auto& c : cases) {
    if (c.origin == "!") {
      try {
        mobiletransport::CompanionOrigin(c.url);
        ADD_FAILURE() << c.url << " was accepted";
      } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "RAVELTO_COMPANION_URL must be an HTTP(S) origin") << c.url;
      }
    } else {
      EXPECT_EQ(mobiletransport::CompanionOrigin(c.url), c.origin) << c.url;
    }
  }
  EXPECT_EQ(mobiletransport::HostLabel("till-2.shop.lan"), "till-2");
  EXPECT_EQ(mobiletransport::HostLabel(""), "POS");
  EXPECT_EQ(mobiletransport::HostLabel(".lan"), "POS");
  std::string error;
  EXPECT_THROW(mobiletransport::AdvertiseCompanion(0, "http", "", [] { return int64_t{1}; }, &error), Error);
  EXPECT_THROW(mobiletransport::AdvertiseCompanion(3171, "ftp", "", [] { return int64_t{1}; }, &error), Error);
}

}  // namespace
}  // namespace pos::test
