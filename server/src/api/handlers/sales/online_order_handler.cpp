#include "api/handlers/sales/online_order_handler.h"

#include <algorithm>
#include <cctype>
#include <optional>
#include <string>

#include "api/handlers/body.h"
#include "api/handlers/cloud_relay.h"
#include "api/handlers/request.h"
#include "api/http/app.h"
#include "api/response/envelope.h"
#include "config/store.h"
#include "httpclient/client.h"
#include "httpclient/stream.h"
#include "util/json.h"
#include "util/strings.h"

namespace pos::api::handlers {
namespace online_order_handler {

constexpr const char* kJsonType = "application/json";
constexpr const char* kOrderEventStreamType = "text/event-stream";
constexpr auto kCloudTimeout = std::chrono::seconds(15);

// The list filters the cloud knows, compared exactly.
constexpr const char* kStatusFilters[] = {"all", "inbox", "ready", "pending", "accepted", "rejected", "completed"};

// What the cloud needs to know who is asking: the account and the terminal's device token.
struct CloudIdentity {
  int64_t licenseID = 0;
  std::string deviceToken;
};

std::optional<CloudIdentity> IdentityOf(const http::Ctx& c) {
  auto license = c.GetLicenseID();
  std::string token = config::GetPOSDeviceToken();
  if (!license || *license <= 0 || token.empty()) return std::nullopt;
  return CloudIdentity{*license, std::move(token)};
}

[[noreturn]] void DeviceSessionUnavailable() { Refuse(ErrorKind::kUnauthenticated, "Device session unavailable"); }

// The identifier goes into the cloud address as it is, so only the plain
// 8-4-4-4-12 hexadecimal text is taken: nothing in it can change the path.
bool IsPlainUUID(const std::string& s) {
  if (s.size() != 36) return false;
  for (size_t i = 0; i < s.size(); ++i) {
    bool dash = i == 8 || i == 13 || i == 18 || i == 23;
    if (dash ? s[i] != '-' : !std::isxdigit(static_cast<unsigned char>(s[i]))) return false;
  }
  return true;
}

// A URL query component: unreserved characters kept, space as '+', the rest %XX.
std::string QueryEscape(std::string_view s) {
  static const char* const hex = "0123456789ABCDEF";
  std::string out;
  for (unsigned char ch : s) {
    if (std::isalnum(ch) || ch == '-' || ch == '_' || ch == '.' || ch == '~') {
      out += static_cast<char>(ch);
    } else if (ch == ' ') {
      out += '+';
    } else {
      out += '%';
      out += hex[ch >> 4];
      out += hex[ch & 15];
    }
  }
  return out;
}

std::string Dump(const Json& j) { return j.dump(-1, ' ', false, Json::error_handler_t::replace); }

// One exchange with the cloud's online-order API for the list (GET) or a status change (PATCH).
void RelayCall(http::Ctx& c, const std::string& method) {
  auto who = IdentityOf(c);
  if (!who) DeviceSessionUnavailable();
  std::string path = "/pos/" + std::to_string(who->licenseID) + "/online-orders";
  Json update;
  if (method == "GET") {
    std::string status = c.Query("status");
    if (status.empty()) status = "inbox";
    if (std::none_of(std::begin(kStatusFilters), std::end(kStatusFilters), [&](const char* s) { return status == s; }))
      Invalid("Invalid order status");
    path += "?status=" + QueryEscape(status);
  } else {
    std::string id = c.Param("id");
    if (!IsPlainUUID(id)) Invalid("Invalid order ID");
    // Only these two keys reach the cloud; anything else in the body is dropped.
    Body body = Body::Read(c, "Invalid status update");
    std::string status = body.Str("status");
    std::string posOrderID = body.Str("posOrderId");
    body.Check();
    update = Json{{"status", status}};
    if (!posOrderID.empty()) update["posOrderId"] = posOrderID;
    path += "/" + id;
  }

  httpclient::Client cloud(httpclient::GetCloudBackendURL(), kCloudTimeout);
  Json answer;  // filled from a JSON answer body whatever the status
  // The cloud's own error object tells the client what went wrong: it is passed on as it is.
  RelayCloudCall(
      {"Cloud orders are unavailable", "Cloud order request failed"},
      [&answer](const httpclient::ErrorResponse&) { return answer.is_object() ? Dump(answer) : std::string(); },
      [&] {
        if (method == "GET") cloud.Get(path, &answer);
        else cloud.Patch(path, &update, &answer);
      });
  c.Send(200, answer.is_object() ? Dump(answer) : "null", kJsonType);
}

// A place among the open streams, given back when the stream ends.
class OrderStreamSlot {
 public:
  static std::unique_ptr<OrderStreamSlot> Take(std::shared_ptr<std::atomic<int>> open, int max) {
    if (open->fetch_add(1) >= max) {
      open->fetch_sub(1);
      return nullptr;
    }
    return std::unique_ptr<OrderStreamSlot>(new OrderStreamSlot(std::move(open)));
  }
  ~OrderStreamSlot() { open_->fetch_sub(1); }

 private:
  explicit OrderStreamSlot(std::shared_ptr<std::atomic<int>> open) : open_(std::move(open)) {}
  std::shared_ptr<std::atomic<int>> open_;
};

// What a running stream relay holds: the cloud's answer and its place among the open streams.
struct OrderStreamRelay {
  std::unique_ptr<httpclient::StreamingResponse> cloud;
  std::unique_ptr<OrderStreamSlot> slot;
  void End() {
    slot.reset();
    cloud.reset();
  }
};

}  // namespace online_order_handler

// The worker pool must leave most of its workers to ordinary requests.
static_assert(OnlineOrderRelaySettings{}.maxOpenStreams * 4 <= static_cast<int>(http::AppSettings{}.maxWorkers));

OnlineOrderHandler::OnlineOrderHandler(OnlineOrderRelaySettings settings)
    : settings_(settings), openStreams_(std::make_shared<std::atomic<int>>(0)) {}

void OnlineOrderHandler::ListOnlineOrders(http::Ctx& c) { online_order_handler::RelayCall(c, "GET"); }

void OnlineOrderHandler::UpdateOnlineOrder(http::Ctx& c) { online_order_handler::RelayCall(c, "PATCH"); }

void OnlineOrderHandler::StreamOnlineOrders(http::Ctx& c) {
  const char* unavailable = "Order stream unavailable";
  auto who = online_order_handler::IdentityOf(c);
  if (!who) online_order_handler::DeviceSessionUnavailable();
  auto relay = std::make_shared<online_order_handler::OrderStreamRelay>();
  // A stream keeps its worker for as long as it stays open, and the server's worker
  // pool is fixed: without a cap, open streams (several tills, or a client that keeps
  // reconnecting) could take every worker and leave the till's sales unanswered. Past
  // the cap the client is told plainly to come back later; the slot is taken before the
  // cloud is asked, so a stream still waiting for the cloud's headers counts as well.
  relay->slot = online_order_handler::OrderStreamSlot::Take(openStreams_, settings_.maxOpenStreams);
  if (!relay->slot) {
    c.SetHeader("Retry-After", "30");
    Refuse(ErrorKind::kUnavailable, "Too many open order streams");
  }

  std::string base = httpclient::GetCloudBackendURL();
  while (!base.empty() && base.back() == '/') base.pop_back();
  std::string url = base + "/pos/" + std::to_string(who->licenseID) + "/online-orders/stream";
  // The device token is the stream's only credential; the API key is not sent here.
  httpclient::Headers headers{{"Authorization", "Bearer " + who->deviceToken},
                              {"Accept", online_order_handler::kOrderEventStreamType}};
  RelayCloudCall({unavailable}, [&] {
    relay->cloud = httpclient::StreamingResponse::Open(url, headers, settings_.streamHeaderTimeout);
  });
  if (relay->cloud->Status() != 200 ||
      !StartsWith(relay->cloud->Header("Content-Type"), online_order_handler::kOrderEventStreamType)) {
    relay->End();
    Refuse(ErrorKind::kUnavailable, unavailable);
  }

  c.SetHeader("Cache-Control", "no-cache, no-transform");
  c.SetHeader("X-Accel-Buffering", "no");
  c.Status(200);
  // Runs on this worker once the handler has returned and the headers are out. Bytes
  // pass unchanged as they come; the relay neither parses events nor adds any.
  c.response().set_chunked_content_provider(
      online_order_handler::kOrderEventStreamType,
      [relay](size_t, httplib::DataSink& sink) {
        if (!relay->cloud) return false;
        char buf[4096];
        // While the cloud is quiet, look now and then whether the client is still there,
        // so that a client that left does not hold a worker until the next event.
        size_t n = relay->cloud->Read(buf, sizeof buf, [&sink] { return sink.is_writable(); });
        if (n > 0) {
          if (sink.write(buf, n)) return true;
          relay->End();
          return false;
        }
        if (relay->cloud->Ended()) {
          // The cloud closed the stream (or it broke off): the client's stream ends too.
          relay->End();
          sink.done();
          return true;
        }
        relay->End();  // the client went away
        return false;
      },
      [relay](bool) { relay->End(); });
}

}  // namespace pos::api::handlers
