/*
 * Keeps a network advert matched to the machine's current state. A Discovery takes two callbacks,
 * one describing the state as text and one announcing the advert and returning the function that
 * withdraws it. Its watcher thread compares the text at each interval and, on a difference or a
 * missing registration, withdraws and announces anew. The two Advertise functions only build these
 * callbacks, which run first on the constructing thread and afterwards on the watcher, so whatever
 * they capture must stay valid until Shutdown has returned.
 */
#include "mobiletransport/discovery.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "mobiletransport/helper_identity.h"
#include "util/errors.h"
#include "util/strings.h"

namespace pos::mobiletransport {

namespace discovery_detail {

int PrefixLength(const sockaddr* mask) {
  if (!mask) return 0;
  int bits = 0;
  if (mask->sa_family == AF_INET) {
    uint32_t m = ntohl(reinterpret_cast<const sockaddr_in*>(mask)->sin_addr.s_addr);
    while (m & 0x80000000u) {
      ++bits;
      m <<= 1;
    }
  } else if (mask->sa_family == AF_INET6) {
    const auto* b = reinterpret_cast<const sockaddr_in6*>(mask)->sin6_addr.s6_addr;
    for (int i = 0; i < 16; ++i)
      for (int j = 7; j >= 0 && (b[i] >> j & 1); --j) ++bits;
  }
  return bits;
}

std::string AddressText(const sockaddr* a) {
  char text[INET6_ADDRSTRLEN] = {};
  if (a->sa_family == AF_INET)
    inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(a)->sin_addr, text, sizeof text);
  else if (a->sa_family == AF_INET6)
    inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6*>(a)->sin6_addr, text, sizeof text);
  return text;
}

}  // namespace discovery_detail

std::string NetworkSignature() {
  std::vector<std::string> lines;
  ifaddrs* list = nullptr;
  // A failure gives the same empty text as a machine without a usable interface.
  if (getifaddrs(&list) != 0) return {};
  for (ifaddrs* i = list; i; i = i->ifa_next) {
    if (!i->ifa_addr || !(i->ifa_flags & IFF_UP) || (i->ifa_flags & IFF_LOOPBACK)) continue;
    if (i->ifa_addr->sa_family != AF_INET && i->ifa_addr->sa_family != AF_INET6) continue;
    lines.push_back(std::to_string(if_nametoindex(i->ifa_name)) + "/" + i->ifa_name + "/" +
                    std::to_string(i->ifa_flags) + "/" + discovery_detail::AddressText(i->ifa_addr) + "/" +
                    std::to_string(discovery_detail::PrefixLength(i->ifa_netmask)));
  }
  freeifaddrs(list);
  // getifaddrs promises no order, so without sorting an unchanged network could look changed.
  std::sort(lines.begin(), lines.end());
  std::string out;
  for (size_t k = 0; k < lines.size(); ++k) out += (k ? "\n" : "") + lines[k];
  return out;
}

std::string HostLabel(const std::string& hostName) {
  // "till-1.shop" gives "till-1". Without a dot, find returns npos and substr keeps the whole
  // name.
  std::string label = hostName.substr(0, hostName.find('.'));
  return label.empty() ? "POS" : label;
}

std::string HostLabel() {
  // The last byte is never offered to gethostname, so the text stays terminated even if a long
  // name is cut.
  char name[256] = {};
  if (gethostname(name, sizeof name - 1) != 0) return "POS";
  return HostLabel(std::string(name));
}

// ---- the watcher ----

Discovery::Discovery(Signature signature, Register registration, std::chrono::milliseconds interval,
                     std::string* firstError)
    : signature_(std::move(signature)), register_(std::move(registration)), interval_(interval) {
  // Taken before registering, so a network change during the registration shows up as a difference
  // at the first tick.
  current_ = signature_();
  try {
    withdraw_ = register_();
  } catch (const std::exception& e) {
    // A failed first registration is not fatal: withdraw_ stays empty, which Run takes as a reason
    // to try again.
    if (firstError) *firstError = e.what();
  }
  // Started last, when current_ and withdraw_ are set. From here on only the watcher touches those
  // two, so they need no lock.
  thread_ = std::thread([this] { Run(); });
}

Discovery::~Discovery() { Shutdown(); }

void Discovery::Shutdown() {
  // call_once makes a concurrent second caller wait for the join as well. Shutdown must not be
  // called from a callback running on the watcher, which would then be joining itself.
  std::call_once(once_, [this] {
    {
      // Setting the flag under the mutex keeps the watcher from missing the wake-up between
      // testing the flag and going to sleep.
      std::lock_guard<std::mutex> lock(mutex_);
      stopping_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
  });
}

void Discovery::Run() {
  std::unique_lock<std::mutex> lock(mutex_);
  // wait_for gives false when the interval has passed, which starts a check, and true once
  // stopping_ is set, which ends the loop.
  while (!wake_.wait_for(lock, interval_, [this] { return stopping_; })) {
    // The callbacks run unlocked, so Shutdown can set its flag during a slow one; its join still
    // waits for that callback to return.
    lock.unlock();
    std::string now = signature_();
    if (now != current_ || !withdraw_) {
      if (withdraw_) {
        try {
          withdraw_();
        } catch (const std::exception&) {
        }
        withdraw_ = nullptr;
      }
      // Updated even if the registration below fails; the retry then comes from the empty
      // withdraw_, not from a difference in the text.
      current_ = now;
      try {
        withdraw_ = register_();
      } catch (const std::exception&) {
        withdraw_ = nullptr;  // tried again at the next tick
      }
    }
    lock.lock();
  }
  lock.unlock();
  if (withdraw_) {
    try {
      withdraw_();
    } catch (const std::exception&) {
    }
    withdraw_ = nullptr;
  }
}

// ---- the two adverts ----

std::string CompanionOrigin(const std::string& raw) {
  std::string url = Trim(raw);
  while (!url.empty() && url.back() == '/') url.pop_back();
  // Empty means that no URL is configured and is not an error.
  if (url.empty()) return url;
  const char* kBad = "RAVELTO_COMPANION_URL must be an HTTP(S) origin";
  const size_t sep = url.find("://");
  if (sep == std::string::npos) throw Error(kBad);
  const std::string scheme = ToLower(url.substr(0, sep));
  if (scheme != "http" && scheme != "https") throw Error(kBad);
  const std::string authority = url.substr(sep + 3);
  // Trailing slashes are already gone, so any "/" left here starts a path. User information, a
  // query, a fragment or blanks are refused too.
  if (authority.empty() || authority.find_first_of("/?#@ \t") != std::string::npos) throw Error(kBad);
  std::string host = authority;
  // An IPv6 host stands in brackets because it contains colons itself: "[::1]:8080" gives the host
  // "::1", and "[]" is refused.
  if (host.front() == '[') {
    const size_t close = host.find(']');
    if (close == std::string::npos || close == 1) throw Error(kBad);
    const std::string rest = host.substr(close + 1);
    if (!rest.empty() && rest.front() != ':') throw Error(kBad);
    host = host.substr(1, close - 1);
  } else {
    const size_t colon = host.rfind(':');
    if (colon != std::string::npos) {
      const std::string port = host.substr(colon + 1);
      if (!port.empty() && port.find_first_not_of("0123456789") != std::string::npos) throw Error(kBad);
      host = host.substr(0, colon);
    }
  }
  // Catches an authority that has only a port, such as ":8080".
  if (host.empty()) throw Error(kBad);
  return url;
}

std::unique_ptr<Discovery> AdvertiseCompanion(int port, const std::string& scheme, const std::string& companionURL,
                                              std::function<int64_t()> account, std::string* firstError,
                                              std::chrono::milliseconds interval) {
  if (port < 1 || port > 65535 || (scheme != "http" && scheme != "https"))
    throw Error("invalid Companion listener address");
  const std::string origin = CompanionOrigin(companionURL);
  const std::string label = HostLabel();
  // The account is part of the signature, so a change of account renews the advert like a network
  // change. Going from 42 to 0 withdraws the old advert; the registration then throws and is tried
  // at each tick until an account exists.
  auto signature = [account] { return NetworkSignature() + "/" + std::to_string(std::max<int64_t>(account(), 0)); };
  auto registration = [=]() -> Withdraw {
    const int64_t license = account();
    if (license < 1) throw Error("no account is configured");
    ServiceAdvert a;
    // Read again at every registration, so a renewed advert carries the current addresses.
    a.Addresses = LocalIPs();
    if (a.Addresses.empty()) throw Error("no LAN address available");
    a.Instance = "Ravelto POS " + std::to_string(license) + " - " + label;
    a.ServiceType = "_ravelto-pos._tcp";
    a.Port = port;
    a.HostName = "ravelto-pos-" + std::to_string(license) + ".local.";
    a.Txt = {"version=1", "licenseId=" + std::to_string(license), "scheme=" + scheme};
    if (!origin.empty()) a.Txt.push_back("url=" + origin);
    return Announce(a);
  };
  return std::make_unique<Discovery>(signature, registration, interval, firstError);
}

std::unique_ptr<Discovery> AdvertiseHelper(int port, const std::string& fingerprint, std::string* firstError,
                                           std::chrono::milliseconds interval) {
  const std::string label = HostLabel();
  auto registration = [=]() -> Withdraw {
    ServiceAdvert a;
    a.Addresses = LocalIPs();
    if (a.Addresses.empty()) throw Error("no LAN address available");
    a.Instance = "Ravelto " + label;
    a.ServiceType = "_ravelto._tcp";
    a.Port = port;
    a.HostName = "ravelto-" + ToLower(fingerprint) + ".local.";
    a.Txt = {"version=1", "identity=" + fingerprint};
    return Announce(a);
  };
  // The plain network signature is enough here, as the port and the fingerprint are fixed for the
  // life of the advert.
  return std::make_unique<Discovery>(NetworkSignature, registration, interval, firstError);
}

}  // namespace pos::mobiletransport
