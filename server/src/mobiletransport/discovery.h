#pragma once
// The server's network adverts: the companion advert ("_ravelto-pos._tcp", the main API for
// waiter devices, only while an account is configured) and the helper advert ("_ravelto._tcp",
// the helper listener with its identity fingerprint). Each is kept by a watcher that checks
// the machine's network every few seconds and announces the advert again when it changed or
// when the last registration failed; Shutdown withdraws it (goodbye packets) once.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "mobiletransport/mdns.h"

namespace pos::mobiletransport {

// The adverts publish the addresses of LocalIPs (helper_identity.h), in its order.

// One line per address of every interface that is up and not loopback ("index/name/flags/
// address/prefix"), sorted and joined by line feeds. It only serves to notice a change.
std::string NetworkSignature();

// The machine's host name up to its first "."; "POS" when that is empty.
std::string HostLabel(const std::string& hostName);
std::string HostLabel();

class Discovery {
 public:
  using Signature = std::function<std::string()>;
  using Register = std::function<Withdraw()>;  // throws when nothing could be announced

  // Registers once on the caller's thread (its error, if any, in *firstError), then keeps
  // the advert in step on a thread of its own, checking every interval.
  Discovery(Signature signature, Register registration, std::chrono::milliseconds interval, std::string* firstError);
  ~Discovery();
  Discovery(const Discovery&) = delete;

  // Stops the watcher and waits until it has withdrawn its registration. Only the first call
  // acts; later calls return once the first has finished.
  void Shutdown();

 private:
  void Run();
  Signature signature_;
  Register register_;
  std::chrono::milliseconds interval_;
  std::string current_;
  Withdraw withdraw_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stopping_ = false;
  std::once_flag once_;
  std::thread thread_;
};

// The companion advert of the main API. The URL, when not empty, must be an http(s) origin;
// the account is read afresh on every registration (0: none, nothing is announced). Throws
// pos::Error for a bad port, scheme or URL; a failed first registration comes back in
// *firstError and is retried by the watcher.
std::unique_ptr<Discovery> AdvertiseCompanion(int port, const std::string& scheme, const std::string& companionURL,
                                              std::function<int64_t()> account, std::string* firstError,
                                              std::chrono::milliseconds interval = std::chrono::seconds(5));

// The helper advert of the helper listener on its bound port, with its identity fingerprint.
std::unique_ptr<Discovery> AdvertiseHelper(int port, const std::string& fingerprint, std::string* firstError,
                                           std::chrono::milliseconds interval = std::chrono::seconds(5));

// The cleaned companion URL (blanks and trailing "/" removed), or throws pos::Error
// "RAVELTO_COMPANION_URL must be an HTTP(S) origin".
std::string CompanionOrigin(const std::string& url);

}  // namespace pos::mobiletransport
