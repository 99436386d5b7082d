#pragma once
// The kitchen display routes: the management of stations, routing rules, tickets, screens and
// pairing codes under /v1/kds (staff session and permission key, checked by the route table),
// and the kitchen screens' own routes under /kds: the page with its script and style sheet,
// the pairing claim, and the ticket API authorised by the screen's display token.
//
// Station, routing-rule and ticket management answer every refusal 400 with its text. Device,
// pairing and screen routes answer a screen's refusals by kind: 401 for a dead token, 429 for
// too many wrong codes, 409 for a ticket changed meanwhile, 404 "Kitchen resource not found".
#include <memory>

#include "api/http/context.h"
#include "service/kitchen/kitchen_service.h"

namespace pos::api::handlers {

class KDSHandler {
 public:
  explicit KDSHandler(std::shared_ptr<service::KDSService> service) : service_(std::move(service)) {}

  // Stations and routing rules.
  void ListStations(http::Ctx& c);
  void CreateStation(http::Ctx& c);
  void UpdateStation(http::Ctx& c);
  void DeleteStation(http::Ctx& c);
  void ListRoutingRules(http::Ctx& c);
  void CreateRoutingRule(http::Ctx& c);
  void UpdateRoutingRule(http::Ctx& c);
  void DeleteRoutingRule(http::Ctx& c);
  // Tickets from the point of sale.
  void ListTickets(http::Ctx& c);
  void UpdateTicketStatus(http::Ctx& c);
  // Screens and pairing codes.
  void ListDisplayDevices(http::Ctx& c);
  void CreateDisplayDevice(http::Ctx& c);
  void RevokeDisplayDevice(http::Ctx& c);
  void UpdateDisplayDevice(http::Ctx& c);
  void CreateDisplayPairing(http::Ctx& c);
  void GetDisplayPairing(http::Ctx& c);
  // What a kitchen screen's browser calls.
  void DisplayPage(http::Ctx& c);
  void DisplayScript(http::Ctx& c);
  void DisplayStyle(http::Ctx& c);
  void ClaimDisplayPairing(http::Ctx& c);
  void DisplayTickets(http::Ctx& c);
  void UpdateDisplayTicketStatus(http::Ctx& c);

 private:
  std::shared_ptr<service::KDSService> service_;
};

}  // namespace pos::api::handlers
