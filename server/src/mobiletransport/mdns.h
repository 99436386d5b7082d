#pragma once
// A small multicast DNS responder (DNS-SD over mDNS, domain "local.") for the server's own
// adverts. It needs no daemon: each advert owns a UDP socket on port 5353 that joins the
// mDNS group on every IPv4 interface that can multicast, announces the advert, answers
// queries for it until it is withdrawn, and says goodbye (the same records with a lifetime
// of 0) when it is withdrawn. It answers only for its own names; it does not probe for name
// conflicts.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace pos::mobiletransport {

// One DNS-SD service instance as it is published.
struct ServiceAdvert {
  std::string Instance;     // "Ravelto POS 1001 - till", one label
  std::string ServiceType;  // "_ravelto-pos._tcp"
  std::string Domain = "local.";
  int Port = 0;
  std::string HostName;                // "ravelto-pos-1001.local."
  std::vector<std::string> Addresses;  // dotted IPv4, in order
  std::vector<std::string> Txt;        // "key=value" entries, in order
};

// Withdraws a published advert (goodbye packets, then the socket is closed). Safe to call
// once; errors of the goodbye are ignored.
using Withdraw = std::function<void()>;

// Publishes the advert; throws pos::Error when no socket could be opened for it.
Withdraw Announce(const ServiceAdvert& advert);

// ---- wire format, shared with the tests' querier ----------------------------------------------

namespace dns {

inline constexpr uint16_t kTypeA = 1;
inline constexpr uint16_t kTypePTR = 12;
inline constexpr uint16_t kTypeTXT = 16;
inline constexpr uint16_t kTypeSRV = 33;
inline constexpr uint16_t kTypeANY = 255;

struct Record {
  std::string Name;  // dotted, with the final "."
  uint16_t Type = 0;
  uint32_t TTL = 0;
  // Decoded data: PTR target or SRV target in Text, TXT entries in Strings, A in Text
  // (dotted), SRV port in Port.
  std::string Text;
  std::vector<std::string> Strings;
  uint16_t Port = 0;
};

struct Message {
  uint16_t ID = 0;
  uint16_t Flags = 0;
  std::vector<std::pair<std::string, uint16_t>> Questions;  // name, type
  std::vector<Record> Records;                              // answers and additionals
};

// A query for one name and type (QU bit clear).
std::string EncodeQuery(uint16_t id, const std::string& name, uint16_t type);
// Parses a message; false when it is malformed.
bool Decode(const std::string& packet, Message& out);
// Names compare without regard to ASCII letter case.
bool SameName(const std::string& a, const std::string& b);

}  // namespace dns

}  // namespace pos::mobiletransport
