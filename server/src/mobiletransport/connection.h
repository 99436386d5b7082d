#pragma once
// What a paired device is handed to reach this server: the endpoints on the helper
// listener, its source id and bearer token, and the listener's certificate to pin.
#include <string>
#include <vector>

#include "util/json.h"

namespace pos::mobiletransport {

// One way to reach the helper listener: a label for people and an https origin.
struct Address {
  std::string Label;
  std::string Origin;  // "https://host:port", no trailing slash
};

struct Connection {
  int ProtocolVersion = 1;
  std::string Endpoint;
  std::string AdapterID;
  std::string Token;
  std::string WhatsAppEndpoint;   // empty (and left out) while forwarding is off
  std::string ServerCertificate;  // standard Base64 of the certificate's DER
  std::vector<Address> Addresses;
};

inline Json ToJson(const Address& a) { return Json{{"label", a.Label}, {"origin", a.Origin}}; }

inline Json ToJson(const std::vector<Address>& list) {
  Json out = Json::array();
  for (const auto& a : list) out.push_back(ToJson(a));
  return out;
}

inline Json ToJson(const Connection& c) {
  Json j;
  j["protocolVersion"] = c.ProtocolVersion;
  j["endpoint"] = c.Endpoint;
  j["adapterId"] = c.AdapterID;
  j["token"] = c.Token;
  if (!c.WhatsAppEndpoint.empty()) j["whatsappEndpoint"] = c.WhatsAppEndpoint;
  j["serverCertificate"] = c.ServerCertificate;
  j["addresses"] = ToJson(c.Addresses);
  return j;
}

}  // namespace pos::mobiletransport
