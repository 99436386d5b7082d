#pragma once
// The online-order relay. Online orders live in the shop's cloud account, not in the
// local database; the desktop client reaches them through these routes so that it
// needs no cloud credentials of its own. The relay adds the terminal's device
// credentials, passes the cloud's answers back and keeps nothing:
//   GET   /v1/online-orders         the cloud's list (status filter, default inbox)
//   PATCH /v1/online-orders/:id     a status change of one online order
//   GET   /v1/online-orders/stream  the cloud's server-sent events, byte for byte
// Each request makes exactly one cloud call and none is retried.
#include <atomic>
#include <chrono>
#include <memory>

#include "api/http/router.h"

namespace pos::api::handlers {

struct OnlineOrderRelaySettings {
  // How long the cloud may take to answer a stream request with its headers; the
  // stream itself may then stay open indefinitely.
  std::chrono::milliseconds streamHeaderTimeout = std::chrono::seconds(15);
  // Each open stream holds one of the HTTP server's workers for as long as it lasts;
  // past this many, further streams are refused so that ordinary requests always
  // find a free worker.
  int maxOpenStreams = 16;
};

class OnlineOrderHandler {
 public:
  explicit OnlineOrderHandler(OnlineOrderRelaySettings settings = {});

  void ListOnlineOrders(http::Ctx& c);
  void UpdateOnlineOrder(http::Ctx& c);
  void StreamOnlineOrders(http::Ctx& c);

 private:
  OnlineOrderRelaySettings settings_;
  // Shared with the streams in flight, which may end after a request's handler returned.
  std::shared_ptr<std::atomic<int>> openStreams_;
};

}  // namespace pos::api::handlers
