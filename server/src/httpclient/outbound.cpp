/*
 * Performs one HTTP exchange for a caller, with bounded time, a bounded answer size and redirects
 * followed by its own loop instead of curl's. Each pass of Send checks the address, sets up a
 * fresh curl handle and transfer state, runs it, and then returns the answer, throws, or rewrites
 * its copy of the request for the next hop. The curl callbacks share that transfer state: they
 * collect the answer, read the upload file and watch the context. The URL helpers supply the
 * origin that decides whether a redirect is followed and the shortened address shown in errors.
 */
#include "httpclient/outbound.h"

#include <curl/curl.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "util/strings.h"

namespace pos::httpclient {
namespace outbound_transfer {

// Counts redirects followed, not requests: the first request plus ten more may go out, and a
// same-origin redirect in the eleventh answer is an error.
constexpr int kMaxRedirects = 10;
// A stalled upload fails after the idle limit; one that moves slower than this
// rate on average fails after its size's worth of time at this rate (plus the limit).
constexpr int64_t kSlowestUploadBytesPerSecond = 32 * 1024;

void InitCurlOnce() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct UrlParts {
  std::string scheme, authority, path;  // path without query or fragment
  bool ok = false;
};

UrlParts SplitURL(const std::string& url) {
  UrlParts p;
  auto sep = url.find("://");
  if (sep == std::string::npos || sep == 0) return p;
  p.scheme = ToLower(url.substr(0, sep));
  std::string rest = url.substr(sep + 3);
  auto end = rest.find_first_of("/?#");
  std::string authority = rest.substr(0, end);
  if (auto at = authority.rfind('@'); at != std::string::npos) authority = authority.substr(at + 1);
  p.authority = ToLower(authority);
  if (end != std::string::npos && rest[end] == '/') {
    std::string tail = rest.substr(end);
    p.path = tail.substr(0, tail.find_first_of("?#"));
  }
  if (p.path.empty()) p.path = "/";
  p.ok = !p.authority.empty();
  return p;
}

// Turns "POST" into "Post". The first character must be an ASCII letter, as the case shift is
// plain arithmetic.
std::string GoMethod(const std::string& method) {
  // Transport failures read as "Post \"https://host/path\": reason".
  std::string m = ToLower(method);
  if (!m.empty()) m[0] = static_cast<char>(m[0] - 'a' + 'A');
  return m;
}

// State of a single hop, made anew for each pass, so the body of a followed redirect does not run
// into the final answer. The context and the file are borrowed.
struct OutboundTransfer {
  const Context* ctx = nullptr;
  std::string body;
  bool tooLarge = false;
  FILE* upload = nullptr;
};

size_t OnAnswerBytes(char* ptr, size_t size, size_t n, void* userdata) {
  auto* t = static_cast<OutboundTransfer*>(userdata);
  size_t len = size * n;
  // Tested before appending, so the body stays within the limit. The flag lets Send tell this stop
  // from other write errors.
  if (static_cast<int64_t>(t->body.size() + len) > OutboundClient::kMaxAnswerBytes) {
    t->tooLarge = true;
    return 0;
  }
  t->body.append(ptr, len);
  return len;
}

// A return of 0 means end of file to curl, so a read error has to be reported as an abort or it
// would pass for the end of the body.
size_t OnUploadBytes(char* buffer, size_t size, size_t n, void* userdata) {
  auto* t = static_cast<OutboundTransfer*>(userdata);
  size_t got = std::fread(buffer, 1, size * n, t->upload);
  if (got == 0 && std::ferror(t->upload)) return CURL_READFUNC_ABORT;
  return got;
}

int OnTransferProgress(void* p, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto* t = static_cast<OutboundTransfer*>(p);
  return t->ctx->Done() ? 1 : 0;
}

struct CurlHandle {
  CURL* h;
  curl_slist* headers = nullptr;
  CurlHandle() : h(curl_easy_init()) {}
  ~CurlHandle() {
    if (headers) curl_slist_free_all(headers);
    if (h) curl_easy_cleanup(h);
  }
};

struct UploadFile {
  FILE* f = nullptr;
  ~UploadFile() {
    if (f) std::fclose(f);
  }
};

// 300 and 304 are left out and go back to the caller as ordinary answers.
bool IsRedirectStatus(long status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

}  // namespace outbound_transfer

// Leaves out user info, query and fragment, which may carry secrets, because the result goes into
// error messages.
std::string RedactURL(const std::string& url) {
  outbound_transfer::UrlParts p = outbound_transfer::SplitURL(url);
  if (!p.ok) return "(invalid address)";
  return p.scheme + "://" + p.authority + p.path;
}

std::string URLPath(const std::string& url) { return outbound_transfer::SplitURL(url).path; }

// Origins are compared as text, so a written default port and a left-out one count as different.
// An address that cannot be split gives an empty string.
std::string URLOrigin(const std::string& url) {
  outbound_transfer::UrlParts p = outbound_transfer::SplitURL(url);
  return p.ok ? p.scheme + "://" + p.authority : std::string();
}

std::string TestCAFile() {
  const char* ca = std::getenv("RAVELTO_TEST_CA_FILE");
  return ca ? std::string(ca) : std::string();
}

// Shared by Send and Client::Stream. NOSIGNAL keeps curl from using signals for timeouts, which
// matters in a threaded program; the "*" bypasses every proxy, including those set in the
// environment; VERIFYHOST 2 requires the certificate to match the host name. Redirects stay off in
// curl because Send decides on each one itself.
void ApplyTransportRules(CURL* transfer, const std::string& caFile) {
  curl_easy_setopt(transfer, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(transfer, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(transfer, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(transfer, CURLOPT_NOPROXY, "*");
  curl_easy_setopt(transfer, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(transfer, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!caFile.empty()) curl_easy_setopt(transfer, CURLOPT_CAINFO, caFile.c_str());
}

OutboundClient::OutboundClient(std::chrono::milliseconds timeout) : Timeout(timeout) {}

OutboundResponse OutboundClient::Send(const Context& ctx, const OutboundRequest& first, TimeLimit limit) const {
  OutboundRequest request = first;
  const std::string origin = URLOrigin(first.url);
  for (int redirects = 0;; ++redirects) {
    const std::string shown = outbound_transfer::GoMethod(request.method) + " " + Quote(RedactURL(request.url));
    // Inside the loop, so each redirect target is checked as well as the first address.
    if (!IsCredentialSafeURL(request.url))
      throw Error(shown + ": refusing an address that is neither https nor this machine");
    if (ctx.Done()) throw Error(shown + ": " + ctx.Err());

    outbound_transfer::InitCurlOnce();
    outbound_transfer::CurlHandle e;
    if (!e.h) throw Error(shown + ": curl init failed");
    outbound_transfer::OutboundTransfer t;
    t.ctx = &ctx;
    outbound_transfer::UploadFile upload;
    // Stays -1 without a body file, so the larger of this and the body size below is then the
    // body's size.
    int64_t uploadSize = -1;
    for (const auto& [k, v] : request.headers) e.headers = curl_slist_append(e.headers, (k + ": " + v).c_str());
    // Only the headers the caller set: no Expect handshake, no default Accept.
    e.headers = curl_slist_append(e.headers, "Expect:");
    bool callerAccept = false;
    for (const auto& [k, v] : request.headers) callerAccept = callerAccept || IEquals(k, "Accept");
    if (!callerAccept) e.headers = curl_slist_append(e.headers, "Accept:");

    curl_easy_setopt(e.h, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(e.h, CURLOPT_HTTPHEADER, e.headers);
    if (!request.bodyFile.empty()) {
      upload.f = std::fopen(request.bodyFile.c_str(), "rb");
      if (!upload.f) throw Error(shown + ": open " + request.bodyFile + ": cannot read the body file");
      // Measures the file by seeking to its end; without the seek back to the start the upload
      // would find nothing to read.
      if (std::fseek(upload.f, 0, SEEK_END) != 0 || (uploadSize = std::ftell(upload.f)) < 0 ||
          std::fseek(upload.f, 0, SEEK_SET) != 0)
        throw Error(shown + ": cannot read the size of the body file");
      t.upload = upload.f;
      curl_easy_setopt(e.h, CURLOPT_UPLOAD, 1L);
      curl_easy_setopt(e.h, CURLOPT_READFUNCTION, outbound_transfer::OnUploadBytes);
      curl_easy_setopt(e.h, CURLOPT_READDATA, &t);
      curl_easy_setopt(e.h, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(uploadSize));
      // UPLOAD alone would make curl send PUT; this puts the caller's method back.
      curl_easy_setopt(e.h, CURLOPT_CUSTOMREQUEST, request.method.c_str());
    } else if (request.method == "GET" && request.body.empty()) {
      curl_easy_setopt(e.h, CURLOPT_HTTPGET, 1L);
    } else {
      curl_easy_setopt(e.h, CURLOPT_CUSTOMREQUEST, request.method.c_str());
      // Curl keeps only the pointer, so request.body must not change until the transfer ends. The
      // explicit size lets a body contain zero bytes.
      curl_easy_setopt(e.h, CURLOPT_POSTFIELDS, request.body.data());
      curl_easy_setopt(e.h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
    }
    curl_easy_setopt(e.h, CURLOPT_WRITEFUNCTION, outbound_transfer::OnAnswerBytes);
    curl_easy_setopt(e.h, CURLOPT_WRITEDATA, &t);

    auto whole = Timeout;
    if (limit == TimeLimit::kIdle) {
      // A large upload takes as long as it takes while bytes keep moving.
      const long idleSeconds = std::max<long>(1, static_cast<long>(Timeout.count() / 1000));
      // Less than one byte per second for idleSeconds counts as stalled. The floor of 1 above
      // matters because a timeout under a second would round to 0, which switches the check off.
      curl_easy_setopt(e.h, CURLOPT_LOW_SPEED_LIMIT, 1L);
      curl_easy_setopt(e.h, CURLOPT_LOW_SPEED_TIME, idleSeconds);
      curl_easy_setopt(e.h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(Timeout.count()));
      int64_t bytes = std::max<int64_t>(uploadSize, static_cast<int64_t>(request.body.size()));
      // With a 30 s timeout, a 64 MiB upload gets 67108864 * 1000 / 32768 = 2048000 ms on top,
      // 2078 s in all.
      whole = Timeout + std::chrono::milliseconds(bytes * 1000 / outbound_transfer::kSlowestUploadBytesPerSecond);
    }
    if (auto deadline = ctx.Deadline()) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*deadline - std::chrono::steady_clock::now());
      // Time already used up is raised to 1 ms, since curl reads 0 as no limit. The other limits
      // start again with each hop; only the context's deadline spans the whole chain.
      if (left < whole) whole = std::max(left, std::chrono::milliseconds(1));
    }
    curl_easy_setopt(e.h, CURLOPT_TIMEOUT_MS, static_cast<long>(whole.count()));
    ApplyTransportRules(e.h, CAFile);
    curl_easy_setopt(e.h, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(e.h, CURLOPT_XFERINFOFUNCTION, outbound_transfer::OnTransferProgress);
    curl_easy_setopt(e.h, CURLOPT_XFERINFODATA, &t);

    CURLcode rc = curl_easy_perform(e.h);
    if (rc != CURLE_OK) {
      // The specific causes come first: curl itself would report just a write error or an aborted
      // callback.
      if (t.tooLarge) throw Error(shown + ": answer is larger than 64 MiB");
      if (ctx.Done()) throw Error(shown + ": " + ctx.Err());
      throw Error(shown + ": " + curl_easy_strerror(rc));
    }
    long status = 0;
    curl_easy_getinfo(e.h, CURLINFO_RESPONSE_CODE, &status);
    char* location = nullptr;
    // Curl resolves a relative Location to a full address here. The string belongs to the handle,
    // so it is copied into request.url before this pass ends.
    curl_easy_getinfo(e.h, CURLINFO_REDIRECT_URL, &location);
    // A redirect to another scheme, host or port is returned unfollowed, so the request's headers
    // and body go only to the first origin.
    if (!outbound_transfer::IsRedirectStatus(status) || !location || URLOrigin(location) != origin)
      return OutboundResponse{static_cast<int>(status), std::move(t.body)};
    if (redirects == outbound_transfer::kMaxRedirects)
      throw Error(outbound_transfer::GoMethod(request.method) + " " + Quote(RedactURL(location)) +
                  ": stopped after 10 redirects");
    request.url = location;
    // 301, 302 and 303 turn anything but GET and HEAD into a GET without a body; 307
    // and 308 repeat the request as it was.
    if ((status == 301 || status == 302 || status == 303) && request.method != "GET" && request.method != "HEAD") {
      request.method = "GET";
      request.body.clear();
      request.bodyFile.clear();
      // These two describe the body just dropped; the other headers, credentials included, go
      // along to the same origin.
      for (auto it = request.headers.begin(); it != request.headers.end();) {
        if (IEquals(it->first, "Content-Type") || IEquals(it->first, "Content-Length")) it = request.headers.erase(it);
        else ++it;
      }
    }
  }
}

}  // namespace pos::httpclient
