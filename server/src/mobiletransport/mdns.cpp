/*
 * Advertises one service over multicast DNS, so that devices on the local network can find its
 * host and port. Announce builds a responder, which encodes its records once, asks to join the
 * group on the interfaces it finds at that moment, and starts a thread that announces twice and
 * then answers queries. Withdrawing joins that thread before the goodbye is sent and the socket
 * closed, so the two sides do not use the socket at once. The dns functions near the end encode
 * queries and decode packets; the responder reads its incoming queries with the same decoder.
 */
#include "mobiletransport/mdns.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>

#include "util/errors.h"
#include "util/strings.h"

namespace pos::mobiletransport {

namespace mdns_wire {

constexpr uint16_t kClassIN = 1;
constexpr uint16_t kCacheFlush = 0x8000;
// Seconds. SRV and address records, which depend on the host, lapse after two minutes; PTR and TXT
// records last 75 minutes.
constexpr uint32_t kHostTTL = 120;
constexpr uint32_t kServiceTTL = 4500;
constexpr int kMdnsPort = 5353;
constexpr const char* kMdnsGroup = "224.0.0.251";

// Empty labels are dropped, so "a.local." and "a.local" both give two labels. An empty label must
// not reach PutName, where its zero length byte would end the name early.
std::vector<std::string> SplitName(const std::string& dotted) {
  std::vector<std::string> labels;
  std::string cur;
  for (char c : dotted) {
    if (c == '.') {
      if (!cur.empty()) labels.push_back(cur);
      cur.clear();
    } else {
      cur += c;
    }
  }
  if (!cur.empty()) labels.push_back(cur);
  return labels;
}

// Ends each label with a dot, the form ReadName produces, so own names and received names can be
// compared as text.
std::string Dotted(const std::vector<std::string>& labels) {
  std::string s;
  for (const auto& l : labels) s += l + ".";
  return s;
}

// Network byte order, high byte first: 5353 is 0x14E9 and goes out as 14 E9.
void Put16(std::string& out, uint16_t v) {
  out += static_cast<char>(v >> 8);
  out += static_cast<char>(v & 0xFF);
}
void Put32(std::string& out, uint32_t v) {
  Put16(out, static_cast<uint16_t>(v >> 16));
  Put16(out, static_cast<uint16_t>(v & 0xFFFF));
}
void PutName(std::string& out, const std::vector<std::string>& labels) {
  for (const auto& l : labels) {
    // A length byte has six usable bits, because the top two mark a compression pointer. A label
    // of 70 bytes is therefore cut to 63.
    const size_t n = std::min<size_t>(l.size(), 63);
    out += static_cast<char>(n);
    out.append(l, 0, n);
  }
  out += '\0';
}

// One record to publish, with the labels of its name kept whole (an instance label may hold
// blanks and other characters a dotted form would split).
struct OwnRecord {
  std::vector<std::string> Name;
  uint16_t Type = 0;
  bool Unique = false;  // cache-flush bit: this host alone owns the name
  uint32_t TTL = 0;
  std::string Data;  // encoded RDATA
};

void PutRecord(std::string& out, const OwnRecord& r, bool goodbye) {
  PutName(out, r.Name);
  Put16(out, r.Type);
  // A unique record carries class 0x8001, telling caches to replace what they hold. The shared PTR
  // records stay at 1, so other hosts offering the same service are not flushed.
  Put16(out, static_cast<uint16_t>(kClassIN | (r.Unique ? kCacheFlush : 0)));
  // A lifetime of 0 tells caches to forget the record.
  Put32(out, goodbye ? 0 : r.TTL);
  Put16(out, static_cast<uint16_t>(r.Data.size()));
  out += r.Data;
}

struct Names {
  std::vector<std::string> service, instance, host, enumeration;
};

Names NamesOf(const ServiceAdvert& a) {
  Names n;
  n.service = SplitName(a.ServiceType + "." + a.Domain);
  n.instance = n.service;
  // Inserted as one label after the split, not joined to the dotted text: an instance called "Shop
  // 1.2" would otherwise become two labels.
  n.instance.insert(n.instance.begin(), a.Instance);
  n.host = SplitName(a.HostName);
  n.enumeration = SplitName("_services._dns-sd._udp." + a.Domain);
  return n;
}

std::vector<OwnRecord> RecordsOf(const ServiceAdvert& a, const Names& n) {
  std::vector<OwnRecord> rs;
  std::string ptr;
  PutName(ptr, n.instance);
  rs.push_back({n.service, dns::kTypePTR, false, kServiceTTL, ptr});
  std::string srv;
  // SRV data is priority, weight, port and target, in that order; the first two are 0 as there is
  // a single target.
  Put16(srv, 0);
  Put16(srv, 0);
  Put16(srv, static_cast<uint16_t>(a.Port));
  PutName(srv, n.host);
  rs.push_back({n.instance, dns::kTypeSRV, true, kHostTTL, srv});
  std::string txt;
  for (const auto& t : a.Txt) {
    const size_t len = std::min<size_t>(t.size(), 255);
    txt += static_cast<char>(len);
    txt.append(t, 0, len);
  }
  // TXT data may not be empty, so having no strings is sent as one string of length zero.
  if (txt.empty()) txt += '\0';
  rs.push_back({n.instance, dns::kTypeTXT, true, kServiceTTL, txt});
  for (const auto& addr : a.Addresses) {
    in_addr in{};
    if (inet_pton(AF_INET, addr.c_str(), &in) != 1) continue;
    // inet_pton leaves the address in network order, so its four bytes are copied unchanged. Text
    // that is not an IPv4 address has been skipped above.
    rs.push_back({n.host, dns::kTypeA, true, kHostTTL, std::string(reinterpret_cast<const char*>(&in), 4)});
  }
  std::string meta;
  PutName(meta, n.service);
  rs.push_back({n.enumeration, dns::kTypePTR, false, kServiceTTL, meta});
  return rs;
}

bool SameLabels(const std::vector<std::string>& labels, const std::string& dotted) {
  return dns::SameName(Dotted(labels), dotted);
}

std::string Response(uint16_t id, const std::vector<std::pair<std::string, uint16_t>>& echo,
                     const std::vector<const OwnRecord*>& answers, bool goodbye) {
  std::string out;
  Put16(out, id);
  Put16(out, 0x8400);  // response, authoritative
  // The counts must match what is written below. Additional records from Match also go in the
  // answer section, so the last two counts stay 0.
  Put16(out, static_cast<uint16_t>(echo.size()));
  Put16(out, static_cast<uint16_t>(answers.size()));
  Put16(out, 0);
  Put16(out, 0);
  for (const auto& [name, type] : echo) {
    PutName(out, SplitName(name));
    Put16(out, type);
    Put16(out, kClassIN);
  }
  for (const auto* r : answers) PutRecord(out, *r, goodbye);
  return out;
}

struct Interface {
  unsigned index = 0;
  in_addr address{};
};

// The IPv4 interfaces that are up, can multicast and are not loopback.
std::vector<Interface> MulticastInterfaces() {
  std::vector<Interface> out;
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return out;
  for (ifaddrs* i = list; i; i = i->ifa_next) {
    if (!i->ifa_addr || i->ifa_addr->sa_family != AF_INET) continue;
    if (!(i->ifa_flags & IFF_UP) || (i->ifa_flags & IFF_LOOPBACK) || !(i->ifa_flags & IFF_MULTICAST)) continue;
    Interface f;
    f.index = if_nametoindex(i->ifa_name);
    f.address = reinterpret_cast<sockaddr_in*>(i->ifa_addr)->sin_addr;
    // Index 0 means the name could not be resolved, and joining or sending by index would not
    // select this interface.
    if (f.index) out.push_back(f);
  }
  freeifaddrs(list);
  return out;
}

// Owns the socket and the thread. The records are fixed before the thread starts and do not change
// afterwards, so pointers into records_ stay valid and need no lock; stop_ is the only signal
// between the threads.
class Responder {
 public:
  Responder(ServiceAdvert advert) : advert_(std::move(advert)), names_(NamesOf(advert_)) {
    records_ = RecordsOf(advert_, names_);
    fd_ = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd_ < 0) throw Error("mdns: socket: " + std::string(std::strerror(errno)));
    int one = 1;
    // Set before bind, so the port can be shared with another responder on this machine that
    // allows sharing too.
    setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    setsockopt(fd_, SOL_SOCKET, SO_REUSEPORT, &one, sizeof one);
    sockaddr_in bindAddr{};
    bindAddr.sin_family = AF_INET;
    bindAddr.sin_port = htons(kMdnsPort);
    bindAddr.sin_addr.s_addr = htonl(INADDR_ANY);
    if (bind(fd_, reinterpret_cast<sockaddr*>(&bindAddr), sizeof bindAddr) != 0) {
      // Saved first because close may change errno. The socket is closed by hand here, since the
      // destructor does not run when a constructor throws.
      const std::string why = std::strerror(errno);
      close(fd_);
      throw Error("mdns: bind port 5353: " + why);
    }
    int ttl = 255;
    setsockopt(fd_, IPPROTO_IP, IP_MULTICAST_TTL, &ttl, sizeof ttl);
    // Lets programs on this same machine hear the packets. The responder hears them as well and
    // drops them in Run by their response flag.
    unsigned char loop = 1;
    setsockopt(fd_, IPPROTO_IP, IP_MULTICAST_LOOP, &loop, sizeof loop);
    inet_pton(AF_INET, kMdnsGroup, &group_);
    interfaces_ = MulticastInterfaces();
    for (const auto& f : interfaces_) {
      ip_mreqn m{};
      m.imr_multiaddr = group_;
      m.imr_address = f.address;
      m.imr_ifindex = static_cast<int>(f.index);
      setsockopt(fd_, IPPROTO_IP, IP_ADD_MEMBERSHIP, &m, sizeof m);
    }
    thread_ = std::thread([this] { Run(); });
  }

  ~Responder() { Stop(); }

  void Stop() {
    // The order matters: an answer sent after the goodbye would put the records back into caches.
    // The join normally waits about one poll interval, 100 ms, and the socket closes last because
    // the goodbye needs it.
    std::call_once(stopOnce_, [this] {
      stop_ = true;
      if (thread_.joinable()) thread_.join();
      SendAll(Response(0, {}, AllRecords(), /*goodbye=*/true));
      close(fd_);
    });
  }

 private:
  std::vector<const OwnRecord*> AllRecords() const {
    std::vector<const OwnRecord*> all;
    for (const auto& r : records_) all.push_back(&r);
    return all;
  }

  void SendAll(const std::string& packet) {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(kMdnsPort);
    to.sin_addr = group_;
    for (const auto& f : interfaces_) {
      ip_mreqn m{};
      m.imr_ifindex = static_cast<int>(f.index);
      m.imr_address = f.address;
      // One socket serves all the interfaces, so the outgoing one is chosen anew before each send.
      // A failed send does not keep the packet from the others.
      setsockopt(fd_, IPPROTO_IP, IP_MULTICAST_IF, &m, sizeof m);
      sendto(fd_, packet.data(), packet.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    }
  }

  // The records that answer one question: PTR of the service type (with the instance's SRV,
  // TXT and addresses), the instance's SRV and TXT, the host's addresses, the enumeration.
  void Match(const std::string& name, uint16_t type, std::vector<const OwnRecord*>& out) const {
    // Compares addresses, not contents, because out points into records_. It is shared by all
    // questions of a packet, so asking for both PTR and SRV still lists the SRV once.
    auto add = [&](const OwnRecord& r) {
      for (const auto* have : out)
        if (have == &r) return;
      out.push_back(&r);
    };
    for (const auto& r : records_) {
      if (!SameLabels(r.Name, name)) continue;
      if (type != dns::kTypeANY && type != r.Type) continue;
      add(r);
      // Saves a browsing device further queries. With two host addresses, a PTR question for the
      // service gives five records: PTR, SRV, TXT and two addresses. The enumeration PTR has
      // another name and brings no extras.
      if (r.Type == dns::kTypePTR && r.Name == names_.service)
        for (const auto& extra : records_)
          if (extra.Name == names_.instance || extra.Name == names_.host) add(extra);
      if (r.Type == dns::kTypeSRV)
        for (const auto& extra : records_)
          if (extra.Name == names_.host) add(extra);
    }
  }

  void Run() {
    using Clock = std::chrono::steady_clock;
    SendAll(Response(0, {}, AllRecords(), false));
    auto nextAnnounce = Clock::now() + std::chrono::seconds(1);
    int announcements = 1;
    std::string buffer(9000, '\0');
    while (!stop_) {
      // The second announcement, in case the first was lost, goes out on the first pass after one
      // second.
      if (announcements < 2 && Clock::now() >= nextAnnounce) {
        SendAll(Response(0, {}, AllRecords(), false));
        ++announcements;
      }
      pollfd p{fd_, POLLIN, 0};
      // The timeout limits how long a set stop_ goes unnoticed while the network is quiet.
      if (poll(&p, 1, 100) <= 0) continue;
      sockaddr_in from{};
      socklen_t fromLen = sizeof from;
      ssize_t n = recvfrom(fd_, buffer.data(), buffer.size(), 0, reinterpret_cast<sockaddr*>(&from), &fromLen);
      if (n <= 0) continue;
      dns::Message q;
      // Malformed packets are ignored, and so are responses, including this responder's own.
      if (!dns::Decode(buffer.substr(0, static_cast<size_t>(n)), q) || (q.Flags & 0x8000)) continue;
      std::vector<const OwnRecord*> answers;
      for (const auto& [name, type] : q.Questions) Match(name, type, answers);
      if (answers.empty()) continue;
      if (ntohs(from.sin_port) != kMdnsPort) {
        // A one-shot querier: answered directly, with its id and questions.
        std::string reply = Response(q.ID, q.Questions, answers, false);
        sendto(fd_, reply.data(), reply.size(), 0, reinterpret_cast<sockaddr*>(&from), fromLen);
      } else {
        // Ordinary queriers listen on the group, so one multicast reply with id 0 and no questions
        // serves them all.
        SendAll(Response(0, {}, answers, false));
      }
    }
  }

  ServiceAdvert advert_;
  Names names_;
  std::vector<OwnRecord> records_;
  std::vector<Interface> interfaces_;
  in_addr group_{};
  int fd_ = -1;
  std::atomic<bool> stop_{false};
  std::once_flag stopOnce_;
  std::thread thread_;
};

// ---- decoding ----

bool ReadName(const std::string& p, size_t& at, std::string& out, int depth = 0) {
  // Each pointer goes one level deeper, so eight jumps are followed and a ninth fails. Without the
  // limit, a pointer to itself would recurse endlessly.
  if (depth > 8) return false;
  while (at < p.size()) {
    const uint8_t len = static_cast<uint8_t>(p[at]);
    if (len == 0) {
      ++at;
      if (out.empty()) out = ".";
      return true;
    }
    if ((len & 0xC0) == 0xC0) {
      if (at + 1 >= p.size()) return false;
      // The low 14 bits are an offset from the start of the packet: C0 0C means 12, the first byte
      // after the header.
      size_t target = ((len & 0x3F) << 8) | static_cast<uint8_t>(p[at + 1]);
      // The caller's position moves past the two pointer bytes only; the jump reads through its
      // own cursor, target.
      at += 2;
      if (target >= p.size()) return false;
      std::string rest;
      if (!ReadName(p, target, rest, depth + 1)) return false;
      out += rest == "." ? "" : rest;
      return true;
    }
    if (at + 1 + len > p.size()) return false;
    out += p.substr(at + 1, len) + ".";
    at += 1 + len;
  }
  return false;
}

bool Read16(const std::string& p, size_t& at, uint16_t& v) {
  if (at + 2 > p.size()) return false;
  v = static_cast<uint16_t>((static_cast<uint8_t>(p[at]) << 8) | static_cast<uint8_t>(p[at + 1]));
  at += 2;
  return true;
}

}  // namespace mdns_wire

namespace dns {

bool SameName(const std::string& a, const std::string& b) { return IEquals(a, b); }

std::string EncodeQuery(uint16_t id, const std::string& name, uint16_t type) {
  std::string out;
  mdns_wire::Put16(out, id);
  mdns_wire::Put16(out, 0);
  mdns_wire::Put16(out, 1);
  mdns_wire::Put16(out, 0);
  mdns_wire::Put16(out, 0);
  mdns_wire::Put16(out, 0);
  mdns_wire::PutName(out, mdns_wire::SplitName(name));
  mdns_wire::Put16(out, type);
  mdns_wire::Put16(out, mdns_wire::kClassIN);
  return out;
}

// Fills m as it reads, so a false result can leave it partly filled; pass a fresh Message, since
// questions and records are appended.
bool Decode(const std::string& p, Message& m) {
  using namespace mdns_wire;
  size_t at = 0;
  uint16_t qd = 0, an = 0, ns = 0, ar = 0;
  if (!Read16(p, at, m.ID) || !Read16(p, at, m.Flags) || !Read16(p, at, qd) || !Read16(p, at, an) ||
      !Read16(p, at, ns) || !Read16(p, at, ar))
    return false;
  for (int i = 0; i < qd; ++i) {
    std::string name;
    uint16_t type = 0, cls = 0;
    if (!ReadName(p, at, name) || !Read16(p, at, type) || !Read16(p, at, cls)) return false;
    m.Questions.emplace_back(name, type);
  }
  // Answer, authority and additional records share one layout and go into one list. An inflated
  // count does no more than reach the end of the data and fail.
  const int records = an + ns + ar;
  for (int i = 0; i < records; ++i) {
    Record r;
    uint16_t cls = 0, hi = 0, lo = 0, len = 0;
    if (!ReadName(p, at, r.Name) || !Read16(p, at, r.Type) || !Read16(p, at, cls) || !Read16(p, at, hi) ||
        !Read16(p, at, lo) || !Read16(p, at, len))
      return false;
    r.TTL = (static_cast<uint32_t>(hi) << 16) | lo;
    if (at + len > p.size()) return false;
    // Names inside the data may jump elsewhere, so they are read with a separate cursor; the next
    // record starts at at + len regardless.
    size_t data = at;
    if (r.Type == kTypePTR) {
      if (!ReadName(p, data, r.Text)) return false;
    } else if (r.Type == kTypeSRV) {
      uint16_t skip = 0;
      if (!Read16(p, data, skip) || !Read16(p, data, skip) || !Read16(p, data, r.Port) || !ReadName(p, data, r.Text))
        return false;
    } else if (r.Type == kTypeTXT) {
      size_t t = at;
      while (t < at + len) {
        const uint8_t n = static_cast<uint8_t>(p[t]);
        // Each string must end within this record, not merely within the packet. Empty strings are
        // dropped, so the single zero byte of an empty TXT decodes to no strings.
        if (t + 1 + n > at + len) return false;
        if (n) r.Strings.push_back(p.substr(t + 1, n));
        t += 1 + n;
      }
    } else if (r.Type == kTypeA && len == 4) {
      char text[INET_ADDRSTRLEN] = {};
      inet_ntop(AF_INET, p.data() + at, text, sizeof text);
      r.Text = text;
    }
    at += len;
    m.Records.push_back(std::move(r));
  }
  return true;
}

}  // namespace dns

Withdraw Announce(const ServiceAdvert& advert) {
  auto responder = std::make_shared<mdns_wire::Responder>(advert);
  // The returned function keeps the responder alive. Calling it withdraws the service, and so does
  // destroying its last copy, through the destructor; a result that is not kept ends the advert at
  // once.
  return [responder] { responder->Stop(); };
}

}  // namespace pos::mobiletransport
