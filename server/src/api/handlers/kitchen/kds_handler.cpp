/*
 * Translates HTTP requests into kitchen service calls and the results back into JSON. Management
 * routes read a body, fill or patch a record and pass it to the service. Device, pairing and
 * screen calls run inside DisplayCall, which turns the service's errors into kinds that carry an
 * HTTP status. The handler keeps no state between requests apart from its service pointer. A
 * screen is identified on each ticket call by the token in its Authorization header, which the
 * service judges.
 */
#include "api/handlers/kitchen/kds_handler.h"

#include "api/handlers/request.h"
#include "api/response/envelope.h"
#include "api/response/list_stream.h"
#include "model/kitchen_requests.h"
#include "util/strings.h"

namespace pos::assets {
// Declared here by hand, so namespace and signature must match the definition or the program will
// not link. ServeAsset takes an empty view to mean that there is no such file.
std::string_view Find(std::string_view name);
}

namespace pos::api::handlers {
namespace kds_handler {

constexpr const char* kInvalidBody = "invalid request body";

// Runs a device, pairing or screen call and gives its refusals the status a screen acts on.
// Faults stay faults (500, never shown).
template <class Call>
auto DisplayCall(Call&& call) -> decltype(call()) {
  try {
    // This also works for calls that return nothing, such as the one in RevokeDisplayDevice,
    // because a void function may return a void expression.
    return call();
  } catch (const KindError&) {
    // Handlers are tried from top to bottom, so these rethrows must stay above the Error branch.
    // Errors that already carry a kind or status, and faults, leave here unchanged.
    throw;
  } catch (const StatusError&) {
    throw;
  } catch (const Fault&) {
    throw;
  } catch (const NotFoundError&) {
    throw KindError(ErrorKind::kNotFound, "Kitchen resource not found");
  } catch (const Error& e) {
    // The cases are told apart by their text, compared with the service's own constants. A refusal
    // worded differently from these three falls through to invalid input.
    const std::string message = e.what();
    if (message == service::kKitchenDisplayAccess) throw KindError(ErrorKind::kUnauthenticated, message);
    if (message == service::kKitchenTooManyCodes) throw KindError(ErrorKind::kTooManyAttempts, message);
    if (message == service::kKitchenTicketChanged) throw KindError(ErrorKind::kConflict, message);
    throw KindError(ErrorKind::kInvalidInput, message);
  }
}

// The token of "Bearer <token>" (the scheme in any case); "" for anything else.
std::string DisplayToken(const http::Ctx& c) {
  // Splits the header on runs of whitespace, so extra spaces around the scheme or the token do no
  // harm.
  std::vector<std::string> parts;
  std::string current;
  for (char ch : c.Header("Authorization")) {
    if (IsSpace(ch)) {
      if (!current.empty()) parts.push_back(std::move(current));
      // A moved-from string has an unspecified value, so it is cleared before the next part is
      // collected.
      current.clear();
    } else {
      current.push_back(ch);
    }
  }
  if (!current.empty()) parts.push_back(std::move(current));
  // Exactly two parts are required: "bearer abc" gives "abc", while "Bearer", "Basic abc" and
  // "Bearer a b" all give "".
  if (parts.size() != 2 || !IEquals(parts[0], "Bearer")) return {};
  return parts[1];
}

void NoStore(http::Ctx& c) { c.SetHeader("Cache-Control", "no-store"); }

// The callers pass fixed names, which are looked up under the kds_web/ prefix; no part of the
// request path chooses the file.
void ServeAsset(http::Ctx& c, const std::string& name, const char* contentType) {
  std::string_view file = assets::Find("kds_web/" + name);
  // The path comes from the client and is echoed in the error text, so it is escaped first.
  if (file.empty()) throw http::FrameError(404, "Cannot " + c.Method() + " " + HtmlEscape(c.Path()));
  c.SetHeader("Cache-Control", "no-store");
  c.SetHeader("Referrer-Policy", "no-referrer");
  c.SetHeader("X-Content-Type-Options", "nosniff");
  // This policy allows scripts, styles and connections from the page's own origin only. Inline
  // script or style in index.html would be blocked by the browser, so both have to stay in the
  // separate files served below.
  c.SetHeader("Content-Security-Policy",
              "default-src 'self'; script-src 'self'; style-src 'self'; connect-src 'self'; object-src 'none'; "
              "frame-ancestors 'none'; base-uri 'none'; form-action 'self'");
  c.Send(200, std::string(file), contentType);
}

// Works for any record type that has a model::ToJson overload. Starting from an explicit array
// makes an empty list come out as [] and not null.
template <class T>
Json ListJson(const std::vector<T>& records) {
  Json list = Json::array();
  for (const auto& r : records) list.push_back(model::ToJson(r));
  return list;
}

Json MessageJson(const char* message) { return Json{{"message", message}}; }

}  // namespace kds_handler

// ---- stations ----------------------------------------------------------------------------------

void KDSHandler::ListStations(http::Ctx& c) { response::JSON(c, 200, kds_handler::ListJson(service_->ListStations())); }

void KDSHandler::CreateStation(http::Ctx& c) {
  auto req = ReadBody<model::CreateKitchenStationRequest>(c, kds_handler::kInvalidBody);
  model::KitchenStation station;
  station.Name = Trim(req.Name);
  station.Description = req.Description;
  station.Color = req.Color;
  station.DisplayOrder = req.DisplayOrder.value_or(0);
  // Only an absent isActive becomes true; an explicit false is kept.
  station.IsActive = req.IsActive.value_or(true);
  service_->CreateStation(station);
  response::JSON(c, 201, model::ToJson(station));
}

void KDSHandler::UpdateStation(http::Ctx& c) {
  const std::string id = c.Param("id");
  auto req = ReadBody<model::UpdateKitchenStationRequest>(c, kds_handler::kInvalidBody);
  std::optional<model::KitchenStation> station;
  // The service is asked for the whole list and the station is picked out by id. The request is
  // then laid over that stored record, so members it does not give keep their values.
  for (auto& s : service_->ListStations())
    if (s.ID == id) station = std::move(s);
  if (!station) Refuse(ErrorKind::kNotFound, "Kitchen station not found");
  if (req.Name) station->Name = Trim(*req.Name);
  // Presence decides, not content: an empty description that is given replaces the stored one. The
  // name is the only text trimmed here.
  if (req.Description) station->Description = req.Description;
  if (req.Color) station->Color = req.Color;
  if (req.DisplayOrder) station->DisplayOrder = *req.DisplayOrder;
  if (req.IsActive) station->IsActive = *req.IsActive;
  service_->UpdateStation(*station);
  response::JSON(c, 200, model::ToJson(*station));
}

void KDSHandler::DeleteStation(http::Ctx& c) {
  service_->DeleteStation(c.Param("id"));
  response::JSON(c, 200, kds_handler::MessageJson("Kitchen station deleted"));
}

// ---- routing rules -----------------------------------------------------------------------------

void KDSHandler::ListRoutingRules(http::Ctx& c) {
  response::JSON(c, 200, kds_handler::ListJson(service_->ListRoutingRules()));
}

void KDSHandler::CreateRoutingRule(http::Ctx& c) {
  auto req = ReadBody<model::CreateKitchenRoutingRuleRequest>(c, kds_handler::kInvalidBody);
  model::KitchenRoutingRule rule;
  rule.StationID = Trim(req.StationID);
  rule.ProductID = req.ProductID;
  rule.CategoryID = req.CategoryID;
  // Absent categories become an empty list.
  rule.CategoryIDs = req.CategoryIDs.value_or(std::vector<std::string>{});
  // A priority given as 0 is kept as 0; only an absent one takes the default.
  rule.Priority = req.Priority.value_or(100);
  rule.Excluded = req.Excluded.value_or(false);
  rule.IsActive = req.IsActive.value_or(true);
  service_->CreateRoutingRule(rule);
  response::JSON(c, 201, model::ToJson(rule));
}

void KDSHandler::UpdateRoutingRule(http::Ctx& c) {
  const std::string id = c.Param("id");
  std::optional<model::KitchenRoutingRule> rule;
  for (auto& r : service_->ListRoutingRules())
    if (r.ID == id) rule = std::move(r);
  // The rule is looked up before the body is read, so an unknown id is reported even when the body
  // is unreadable too. UpdateStation does these two steps the other way round.
  if (!rule) Refuse(ErrorKind::kNotFound, "Kitchen routing rule not found");
  auto req = ReadBody<model::UpdateKitchenRoutingRuleRequest>(c, kds_handler::kInvalidBody);
  if (req.StationID) rule->StationID = Trim(*req.StationID);
  if (req.ProductID) rule->ProductID = req.ProductID;
  if (req.CategoryID) rule->CategoryID = req.CategoryID;
  // A given list replaces the stored one and is not merged: stored [a, b] with [c] sent leaves
  // [c].
  if (req.CategoryIDs) rule->CategoryIDs = *req.CategoryIDs;
  if (req.Excluded) rule->Excluded = *req.Excluded;
  if (req.Priority) rule->Priority = *req.Priority;
  if (req.IsActive) rule->IsActive = *req.IsActive;
  service_->UpdateRoutingRule(*rule);
  response::JSON(c, 200, model::ToJson(*rule));
}

void KDSHandler::DeleteRoutingRule(http::Ctx& c) {
  service_->DeleteRoutingRule(c.Param("id"));
  response::JSON(c, 200, kds_handler::MessageJson("Kitchen routing rule deleted"));
}

// ---- tickets -----------------------------------------------------------------------------------

void KDSHandler::ListTickets(http::Ctx& c) {
  // The walk holds the position between batches. It is shared so that the callback below keeps it
  // alive and advances the same object on every call.
  auto walk =
      std::make_shared<service::KitchenTicketWalk>(service_->StartTicketWalk(Trim(c.Query("stationId")), Trim(c.Query("status"))));
  // The service pointer is copied into the callback, which therefore needs neither this handler
  // nor this stack frame when it runs.
  response::JSONList(c, [service = service_, walk](response::ListRows& rows) {
    // Tickets a streamed list reads at a time.
    constexpr size_t kTicketBatch = 500;
    for (const auto& t : service->NextTickets(*walk, kTicketBatch)) rows.Add(model::ToJson(t));
    // True while row ids remain. The end is judged by the walk and not by the size of the batch,
    // so a batch that yields no tickets does not end the list early.
    return !walk->Rowids.Done();
  });
}

void KDSHandler::UpdateTicketStatus(http::Ctx& c) {
  auto req = ReadBody<model::UpdateKitchenTicketStatusRequest>(c, kds_handler::kInvalidBody);
  std::optional<std::string> actor;
  // Without a signed-in staff member the actor stays empty, and the change is passed on without
  // one.
  if (auto staff = c.GetAuthenticatedStaff()) actor = staff->ID;
  // Every refusal is 400 here, a ticket changed meanwhile and a missing ticket included.
  auto ticket = RefusalsAs(ErrorKind::kInvalidInput, [&] {
    // The status is trimmed and lowercased, so " READY " is passed as "ready". The screens' route
    // only trims it.
    return service_->UpdateTicketStatus(c.Param("id"), ToLower(Trim(req.Status)), actor);
  });
  response::JSON(c, 200, model::ToJson(ticket));
}

// ---- screens and pairing -----------------------------------------------------------------------

void KDSHandler::ListDisplayDevices(http::Ctx& c) {
  auto devices = kds_handler::DisplayCall([&] { return service_->ListDisplayDevices(); });
  kds_handler::NoStore(c);
  response::JSON(c, 200, kds_handler::ListJson(devices));
}

void KDSHandler::CreateDisplayDevice(http::Ctx& c) {
  auto req = ReadBody<model::CreateKitchenDisplayDeviceRequest>(c, kds_handler::kInvalidBody);
  auto created = kds_handler::DisplayCall([&] { return service_->CreateDisplayDevice(req.Name, req.StationID); });
  // The answer below contains the display token, so it must not be kept in a cache.
  kds_handler::NoStore(c);
  // The token sits in the URL fragment, which browsers do not send to the server, so opening the
  // link leaves it out of the request line.
  response::JSON(c, 201,
                 Json{{"device", model::ToJson(created.Device)},
                      {"token", created.Token},
                      {"displayUrl", "/kds#token=" + created.Token}});
}

void KDSHandler::RevokeDisplayDevice(http::Ctx& c) {
  kds_handler::DisplayCall([&] { service_->RevokeDisplayDevice(c.Param("id")); });
  response::JSON(c, 200, kds_handler::MessageJson("Display access revoked"));
}

void KDSHandler::UpdateDisplayDevice(http::Ctx& c) {
  auto req = ReadBody<model::UpdateKitchenDisplayDeviceRequest>(c, kds_handler::kInvalidBody);
  auto device =
      kds_handler::DisplayCall([&] { return service_->UpdateDisplayDevice(c.Param("id"), req.Name, req.StationID); });
  response::JSON(c, 200, model::ToJson(device));
}

void KDSHandler::CreateDisplayPairing(http::Ctx& c) {
  auto pairing = kds_handler::DisplayCall([&] { return service_->CreateDisplayPairing(); });
  kds_handler::NoStore(c);
  response::JSON(c, 201, Json{{"id", pairing.ID}, {"code", pairing.Code}, {"expiresAt", JsonTime(pairing.ExpiresAt)}});
}

void KDSHandler::GetDisplayPairing(http::Ctx& c) {
  auto status = kds_handler::DisplayCall([&] { return service_->DisplayPairingStatus(c.Param("id")); });
  kds_handler::NoStore(c);
  // When the status has no device, the member is still present, as null.
  response::JSON(c, 200,
                 Json{{"status", status.Status}, {"device", status.Device ? model::ToJson(*status.Device) : Json()}});
}

// ---- the kitchen screen ------------------------------------------------------------------------

void KDSHandler::DisplayPage(http::Ctx& c) { kds_handler::ServeAsset(c, "index.html", "text/html; charset=utf-8"); }
void KDSHandler::DisplayScript(http::Ctx& c) {
  kds_handler::ServeAsset(c, "display.js", "application/javascript; charset=utf-8");
}
void KDSHandler::DisplayStyle(http::Ctx& c) { kds_handler::ServeAsset(c, "display.css", "text/css; charset=utf-8"); }

void KDSHandler::ClaimDisplayPairing(http::Ctx& c) {
  // Set before the body is read or the service is called, whereas the management routes above set
  // it after their call has succeeded.
  kds_handler::NoStore(c);
  auto req = ReadBody<model::ClaimKitchenDisplayPairingRequest>(c, kds_handler::kInvalidBody);
  // The caller's IP address goes to the service with the code. Its refusal for too many codes
  // leaves DisplayCall as 429.
  std::string token = kds_handler::DisplayCall([&] { return service_->ClaimDisplayPairing(req.Code, c.Ip()); });
  response::JSON(c, 200, Json{{"token", token}});
}

void KDSHandler::DisplayTickets(http::Ctx& c) {
  kds_handler::NoStore(c);
  // A missing or malformed header arrives at the service as an empty token; this handler does not
  // refuse it itself.
  auto view = kds_handler::DisplayCall([&] { return service_->DisplayTickets(kds_handler::DisplayToken(c)); });
  response::JSON(c, 200,
                 Json{{"station", view.Station ? model::ToJson(*view.Station) : Json()},
                      {"tickets", kds_handler::ListJson(view.Tickets)}});
}

void KDSHandler::UpdateDisplayTicketStatus(http::Ctx& c) {
  kds_handler::NoStore(c);
  auto req = ReadBody<model::UpdateKitchenDisplayTicketStatusRequest>(c, kds_handler::kInvalidBody);
  // The revision sent by the screen goes along with the change. If the service refuses because the
  // ticket has changed, DisplayCall makes that a 409.
  auto ticket = kds_handler::DisplayCall([&] {
    return service_->UpdateDisplayTicketStatus(kds_handler::DisplayToken(c), c.Param("id"), Trim(req.Status),
                                               req.Revision);
  });
  response::JSON(c, 200, model::ToJson(ticket));
}

}  // namespace pos::api::handlers
