/*
 * Reads a long-lived HTTP answer on the caller's thread by driving one curl transfer through a
 * multi handle. Open sets the transfer up and pumps it until the final headers are in; Read then
 * hands out the buffered bytes and pumps again when none are left. The curl callbacks and both
 * functions share one Impl without a lock, so an object must be used by one thread at a time. The
 * transfer advances only inside Pump, so the body makes no progress between calls to Read.
 */
#include "httpclient/stream.h"

#include <curl/curl.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <utility>
#include <vector>

#include "httpclient/outbound.h"
#include "util/errors.h"
#include "util/strings.h"

namespace pos::httpclient {
namespace stream {

// curl_global_init is not thread-safe in every libcurl build; call_once makes concurrent first
// callers wait for a single initialisation.
void CurlInitOnce() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

}  // namespace stream

struct StreamingResponse::Impl {
  CURLM* multi = nullptr;
  CURL* easy = nullptr;
  curl_slist* requestHeaders = nullptr;
  bool attached = false;

  int status = 0;
  bool headersDone = false;
  std::vector<std::pair<std::string, std::string>> headers;

  std::string pending;  // body bytes received and not yet read
  size_t pendingPos = 0;
  bool finished = false;
  std::string failure;

  // The order matters: the easy handle leaves the multi handle before either is cleaned up, and
  // the header list goes last because curl keeps a pointer to it rather than a copy. Each check
  // allows for an Open that threw halfway.
  ~Impl() {
    if (attached) curl_multi_remove_handle(multi, easy);
    if (easy) curl_easy_cleanup(easy);
    if (multi) curl_multi_cleanup(multi);
    if (requestHeaders) curl_slist_free_all(requestHeaders);
  }

  // Called by curl once per header line. "HTTP/1.1 200 OK" gives status 200 from the three
  // characters after the first space. The blank line ends the headers only from status 200 up, so
  // after a 103 the wait goes on for the real answer. Returning anything but len would make curl
  // abort the transfer.
  static size_t OnHeader(char* data, size_t size, size_t n, void* self) {
    auto* s = static_cast<Impl*>(self);
    size_t len = size * n;
    std::string_view line(data, len);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
    if (StartsWith(line, "HTTP/")) {
      // A new status line: an interim (1xx) answer's headers are forgotten.
      s->headers.clear();
      auto sp = line.find(' ');
      s->status = sp == std::string_view::npos ? 0 : std::atoi(std::string(line.substr(sp + 1, 3)).c_str());
    } else if (line.empty()) {
      if (s->status >= 200) s->headersDone = true;
    } else if (auto colon = line.find(':'); colon != std::string_view::npos) {
      s->headers.emplace_back(std::string(line.substr(0, colon)), std::string(TrimView(line.substr(colon + 1))));
    }
    return len;
  }

  static size_t OnBody(char* data, size_t size, size_t n, void* self) {
    auto* s = static_cast<Impl*>(self);
    s->headersDone = true;
    s->pending.append(data, size * n);
    return size * n;
  }

  // Lets curl move the transfer along and notes when it has ended.
  void Pump() {
    // A finished transfer with an empty failure is a clean end. Both may be set while pending
    // still holds unread bytes.
    int running = 0;
    CURLMcode mc = curl_multi_perform(multi, &running);
    if (mc != CURLM_OK) {
      finished = true;
      failure = curl_multi_strerror(mc);
      return;
    }
    int left = 0;
    while (CURLMsg* m = curl_multi_info_read(multi, &left)) {
      if (m->msg != CURLMSG_DONE) continue;
      finished = true;
      if (m->data.result != CURLE_OK) failure = curl_easy_strerror(m->data.result);
    }
  }

  void Wait(std::chrono::milliseconds upTo) {
    // At least 1 ms, so a zero or negative wait cannot turn the callers' loops into a busy spin.
    // The poll returns early when the socket has something to do.
    int ms = static_cast<int>(std::max<std::chrono::milliseconds::rep>(upTo.count(), 1));
    curl_multi_poll(multi, nullptr, 0, ms, nullptr);
  }
};

StreamingResponse::StreamingResponse(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
StreamingResponse::~StreamingResponse() = default;

std::unique_ptr<StreamingResponse> StreamingResponse::Open(const std::string& url, const Headers& headers,
                                                           std::chrono::milliseconds headerTimeout) {
  if (!IsCredentialSafeURL(url)) throw Error("failed to create request: refusing to send credentials to " + Quote(url));
  stream::CurlInitOnce();
  // The callbacks keep the raw address of this Impl. It stays valid when the pointer is moved into
  // the StreamingResponse, because the object itself does not move.
  auto s = std::make_unique<Impl>();
  s->multi = curl_multi_init();
  s->easy = curl_easy_init();
  if (!s->multi || !s->easy) throw Error("failed to create request: curl init failed");
  for (const auto& [k, v] : headers) s->requestHeaders = curl_slist_append(s->requestHeaders, (k + ": " + v).c_str());
  CURL* e = s->easy;
  curl_easy_setopt(e, CURLOPT_URL, url.c_str());
  curl_easy_setopt(e, CURLOPT_HTTPGET, 1L);
  curl_easy_setopt(e, CURLOPT_HTTPHEADER, s->requestHeaders);
  curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &Impl::OnHeader);
  curl_easy_setopt(e, CURLOPT_HEADERDATA, s.get());
  curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &Impl::OnBody);
  curl_easy_setopt(e, CURLOPT_WRITEDATA, s.get());
  curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(headerTimeout.count()));
  ApplyTransportRules(e, TestCAFile());
  // A stream may stay quiet for long; keep-alive probes notice a connection that died silently.
  curl_easy_setopt(e, CURLOPT_TCP_KEEPALIVE, 1L);
  curl_easy_setopt(e, CURLOPT_TCP_KEEPIDLE, 30L);
  curl_easy_setopt(e, CURLOPT_TCP_KEEPINTVL, 30L);
  if (curl_multi_add_handle(s->multi, e) != CURLM_OK) throw Error("failed to create request: curl init failed");
  s->attached = true;

  auto deadline = std::chrono::steady_clock::now() + headerTimeout;
  for (;;) {
    s->Pump();
    // Tested before finished, since a short answer can deliver its headers and end within a single
    // Pump; it is still a valid answer.
    if (s->headersDone) break;
    if (s->finished)
      throw Error("request failed: " + (s->failure.empty() ? std::string("connection closed before any answer") : s->failure));
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) throw Error("request failed: no answer headers within the time limit");
    s->Wait(std::min(left, std::chrono::milliseconds(1000)));
  }
  return std::unique_ptr<StreamingResponse>(new StreamingResponse(std::move(s)));
}

int StreamingResponse::Status() const { return impl_->status; }

std::string StreamingResponse::Header(std::string_view name) const {
  // When a header is repeated, the last value wins.
  std::string value;
  for (const auto& [k, v] : impl_->headers)
    if (IEquals(k, name)) value = v;
  return value;
}

size_t StreamingResponse::Read(char* buf, size_t max, const std::function<bool()>& stillWanted,
                               std::chrono::milliseconds checkEvery) {
  Impl& s = *impl_;
  for (;;) {
    // Buffered bytes go out before the end is reported, so nothing received is lost. With 10 bytes
    // pending and max 4, three calls return 4, 4 and 2.
    if (s.pendingPos < s.pending.size()) {
      size_t n = std::min(max, s.pending.size() - s.pendingPos);
      std::memcpy(buf, s.pending.data() + s.pendingPos, n);
      s.pendingPos += n;
      return n;
    }
    s.pending.clear();
    s.pendingPos = 0;
    if (s.finished) return 0;
    s.Pump();
    if (!s.pending.empty() || s.finished) continue;
    // This 0 leaves Ended() false, which is how a caller tells its own stop from the end of the
    // body.
    if (stillWanted && !stillWanted()) return 0;
    s.Wait(checkEvery);
  }
}

// Stays false after the transfer has finished until Read has handed out the last buffered byte.
bool StreamingResponse::Ended() const { return impl_->finished && impl_->pendingPos >= impl_->pending.size(); }

const std::string& StreamingResponse::Failure() const { return impl_->failure; }

}  // namespace pos::httpclient
