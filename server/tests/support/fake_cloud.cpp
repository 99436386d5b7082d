/*
 * An HTTP or HTTPS server on a loopback port that plays the cloud for tests and remembers what it
 * was asked. Requests of the registered methods go to Serve, which records them, checks
 * credentials and then takes the answer from a queued script, a fixed answer or the built-in
 * behaviour, in that order. Server threads and the test share the state under mu_; Serve holds it
 * while CheckSyncAuth, ServeSync, ServeFinancial and ServeCatalog run, so these take no lock
 * themselves. Delays and streamed answers come after mu_ is released. A streamed answer is fed by
 * an EventFeed, which the test fills while httplib calls Pump.
 */
#include "fake_cloud.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/sha.h>

#include <algorithm>
#include <ctime>

#include "service/financial/financial_commit.h"
#include "test_server.h"
#include "util/raw_json.h"
#include "util/strings.h"

namespace pos::test {
namespace {

// Two lower-case digits a byte, high half first: 0x3a gives 3 and 10, so "3a". CheckSyncAuth
// compares hashes as text, so upper-case digits from a client would not match.
std::string Hex(const unsigned char* data, size_t n) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (size_t i = 0; i < n; ++i) {
    out += digits[data[i] >> 4];
    out += digits[data[i] & 15];
  }
  return out;
}

std::string Sha256(const std::string& bytes) {
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), digest);
  return Hex(digest, sizeof digest);
}

std::string HmacSha256(const std::string& key, const std::string& text) {
  unsigned char mac[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()), reinterpret_cast<const unsigned char*>(text.data()),
       text.size(), mac, &length);
  // HMAC reports the length it wrote; for SHA-256 that is 32 bytes of the larger buffer, so 64
  // digits.
  return Hex(mac, length);
}

// Paths that pass through CheckSyncAuth and the sync handlers. rfind with position 0 is a
// starts-with test, as it looks nowhere but at the front.
bool IsSyncPath(const std::string& path) {
  return path == "/v1/capabilities" || path == "/v1/device/auth/login" || path.rfind("/v1/licenses/", 0) == 0 ||
         path.rfind("/upload/", 0) == 0;
}

std::string UtcNow() {
  std::time_t t = std::time(nullptr);
  std::tm utc{};
  gmtime_r(&t, &utc);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
  return text;
}

// ordered_json keeps members in the order they are written here, where plain json would sort them
// by name.
FakeCloud::Answer JsonAnswer(int status, const nlohmann::ordered_json& body) {
  FakeCloud::Answer a;
  a.status = status;
  a.body = body.dump();
  return a;
}

}  // namespace

// A header that was not sent and one sent empty both give an empty string.
std::string FakeCloud::Recorded::header(const std::string& name) const {
  auto it = headers.find(name);
  return it == headers.end() ? std::string() : it->second;
}

void EventFeed::Send(std::string bytes) {
  std::lock_guard l(mu_);
  queue_.push_back(std::move(bytes));
  cv_.notify_all();
}

// Takes effect after the queue is drained, since Pump looks at the queue first. The receiver then
// sees a properly finished answer.
void EventFeed::End() {
  std::lock_guard l(mu_);
  ended_ = true;
  cv_.notify_all();
}

// Also waits for the queue to drain, but then Pump reports failure, so the connection is dropped
// without the regular end of a chunked answer. It wins over End when both were called.
void EventFeed::Break() {
  std::lock_guard l(mu_);
  broken_ = true;
  cv_.notify_all();
}

// opened_ is set by Serve just before it hands the feed to httplib. False means the time ran out.
bool EventFeed::WaitOpened(std::chrono::milliseconds timeout) const {
  std::unique_lock l(mu_);
  return cv_.wait_for(l, timeout, [&] { return opened_; });
}

// Pump is what notices a receiver that left, by a failed write or a sink that is no longer
// writable, so this depends on httplib still calling it.
bool EventFeed::WaitReceiverGone(std::chrono::milliseconds timeout) const {
  std::unique_lock l(mu_);
  return cv_.wait_for(l, timeout, [&] { return receiverGone_; });
}

// httplib calls this again and again while it returns true. Each call sends at most one queued
// piece: after Send("a"), Send("b") and End(), the first call writes a, the second b and the third
// finishes the answer.
bool EventFeed::Pump(httplib::DataSink& sink) {
  std::unique_lock l(mu_);
  cv_.wait_for(l, std::chrono::milliseconds(50), [&] { return !queue_.empty() || ended_ || broken_; });
  // Runs with mu_ held by Pump, and wakes WaitReceiverGone.
  auto gone = [&] {
    receiverGone_ = true;
    cv_.notify_all();
    return false;
  };
  if (!queue_.empty()) {
    std::string bytes = std::move(queue_.front());
    queue_.pop_front();
    return sink.write(bytes.data(), bytes.size()) ? true : gone();
  }
  if (broken_) return false;
  if (ended_) {
    sink.done();
    return true;
  }
  // Nothing to send: return now and then so that a receiver that left is noticed
  // and the server can stop.
  return sink.is_writable() ? true : gone();
}

FakeCloud::FakeCloud() : svr_(std::make_unique<httplib::Server>()) { Start(); }

FakeCloud::FakeCloud(const Tls& tls)
    : svr_(std::make_unique<httplib::SSLServer>(tls.certFile.c_str(), tls.keyFile.c_str())), scheme_("https") {
  // Checked before Start, because Start waits for the server to run without a time limit.
  if (!svr_->is_valid()) throw std::runtime_error("fake cloud: the TLS certificate or key cannot be loaded");
  Start();
}

// Both constructors end here. The defaults are filled in before the server thread exists, so they
// need no lock.
void FakeCloud::Start() {
  syncCapabilities_ = Json{{"service", "ravelto-backup-system"},
                           {"protocolVersion", 1},
                           {"schemaVersion", 3},
                           {"features",
                            {{"archiveBackup", true},
                             {"catalogSync", true},
                             {"financialCommitV1", true},
                             {"branchOwnershipV1", true}}},
                           {"schema", {{"ready", true}}}};
  // By default a POST below /v1/licenses/ has to be signed when it comes with a login's token;
  // RequireSignature adds further routes.
  signedRoutes_ = {{"POST", "/v1/licenses/"}};
  // Streamed answers hold a worker each for as long as they stay open.
  svr_->new_task_queue = [] { return new httplib::ThreadPool(64); };
  // One handler takes all paths, so that Serve also records and answers requests no route was
  // planned for.
  auto h = [this](const httplib::Request& req, httplib::Response& res) { Serve(req, res); };
  svr_->Get(".*", h);
  svr_->Post(".*", h);
  svr_->Put(".*", h);
  svr_->Patch(".*", h);
  svr_->Delete(".*", h);
  // Bound here and not in the thread, so port_ is known when the constructor returns and the base
  // addresses can be built from it.
  port_ = svr_->bind_to_any_port("127.0.0.1");
  thread_ = std::thread([this] { svr_->listen_after_bind(); });
  while (!svr_->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
}

FakeCloud::~FakeCloud() {
  // Answers held back by a long delay end now, so a test never waits for them at its end.
  {
    std::lock_guard l(delayMu_);
    stopping_ = true;
  }
  delayCv_.notify_all();
  // stop makes listen_after_bind return, and the join has to come before the members are
  // destroyed, because handlers use them through this.
  svr_->stop();
  if (thread_.joinable()) thread_.join();
}

std::string FakeCloud::BaseURL() const { return scheme_ + "://127.0.0.1:" + std::to_string(port_) + "/v1"; }

// Without the /v1 of BaseURL, since the sync paths name it themselves and the upload addresses lie
// outside it.
std::string FakeCloud::SyncBaseURL() const { return scheme_ + "://127.0.0.1:" + std::to_string(port_); }

// Until this is called every device login is refused. The secret serves twice: it is compared at
// login and is the HMAC key for signed requests.
void FakeCloud::SetSyncDevice(int64_t licenseId, std::string deviceId, std::string secret) {
  std::lock_guard l(mu_);
  syncDevice_ = SyncDevice{licenseId, std::move(deviceId), std::move(secret)};
}

// Tokens accepted here count as device tokens, which CheckSyncAuth lets through without a
// signature, unlike those handed out by the login.
void FakeCloud::AcceptSyncToken(const std::string& token) {
  std::lock_guard l(mu_);
  syncDeviceTokens_.insert(token);
}

// A token may come from AcceptSyncToken or from a login, so it is removed from both sets.
void FakeCloud::RevokeSyncToken(const std::string& token) {
  std::lock_guard l(mu_);
  syncDeviceTokens_.erase(token);
  syncAccessTokens_.erase(token);
}

void FakeCloud::RequireSignature(const std::string& method, const std::string& pathPrefix) {
  std::lock_guard l(mu_);
  signedRoutes_.emplace_back(method, pathPrefix);
}

void FakeCloud::SetSyncCapabilities(Json data) {
  std::lock_guard l(mu_);
  syncCapabilities_ = std::move(data);
}

// Holds only mistakes in how a request was signed or sent; a token that is merely unknown gets its
// 401 without an entry. Like the other getters it returns a copy, as server threads may go on
// adding.
std::vector<std::string> FakeCloud::SignatureFaults() const {
  std::lock_guard l(mu_);
  return signatureFaults_;
}

std::vector<FakeCloud::Json> FakeCloud::SyncBackups() const {
  std::lock_guard l(mu_);
  return syncBackups_;
}

std::string FakeCloud::UploadedArchive(const std::string& sessionId) const {
  std::lock_guard l(mu_);
  auto it = uploads_.find(sessionId);
  return it == uploads_.end() ? std::string() : it->second;
}

void FakeCloud::AddSyncBackup(Json artifact) {
  std::lock_guard l(mu_);
  syncBackups_.push_back(std::move(artifact));
}

// Checks who is asking (a bearer token this server knows) and, for a legacy login's
// writes, the request signature; false with a 401 answer when either is wrong.
static bool CheckSyncAuth(const httplib::Request& req, const std::set<std::string>& accessTokens,
                          const std::set<std::string>& deviceTokens,
                          const std::vector<std::pair<std::string, std::string>>& signedRoutes,
                          const std::string& secret, std::set<std::string>& seenNonces,
                          std::vector<std::string>& faults, FakeCloud::Answer& answer) {
  // Records the reason when fault is set, fills in the 401 and returns false, so that a check can
  // return its result directly.
  auto refuse = [&](const std::string& why, bool fault) {
    if (fault) faults.push_back(req.method + " " + req.path + ": " + why);
    answer = JsonAnswer(401, {{"success", false}, {"error", {{"message", why}}}});
    return false;
  };
  auto header = [&](const char* name) { return req.has_header(name) ? req.get_header_value(name) : std::string(); };
  if (req.path.rfind("/upload/", 0) == 0) {
    // The storage address grants the upload; our credentials never travel there.
    if (req.has_header("Authorization") || req.has_header("X-Signature"))
      return refuse("the upload carried credentials", true);
    return true;
  }
  // Login and capabilities are asked before there is a token, so they pass.
  if (req.path.rfind("/v1/licenses/", 0) != 0) return true;
  std::string auth = header("Authorization");
  std::string token = auth.rfind("Bearer ", 0) == 0 ? auth.substr(7) : std::string();
  // Legacy means that the token came from the login route; only such requests go on to the
  // signature checks.
  bool legacy = accessTokens.count(token) > 0;
  if (!legacy && !deviceTokens.count(token)) return refuse("unknown bearer token", false);
  bool mustSign = false;
  for (const auto& [method, prefix] : signedRoutes)
    mustSign = mustSign || (method == req.method && req.path.rfind(prefix, 0) == 0);
  // The catalogue pull is a read sent by POST: it is never signed.
  const std::string pull = "/sync/pull";
  // The size is compared first, because the subtraction would wrap round for a path shorter than
  // the suffix.
  if (req.path.size() >= pull.size() && req.path.compare(req.path.size() - pull.size(), pull.size(), pull) == 0)
    mustSign = false;
  bool signedRequest = req.has_header("X-Signature");
  // A signature that was not required is still checked when a legacy request carries one.
  if (!legacy || (!mustSign && !signedRequest)) return true;
  if (!signedRequest) return refuse("unsigned write", true);
  std::string timestamp = header("X-Timestamp"), nonce = header("X-Nonce"), bodyHash = header("X-Body-SHA256");
  // The signature covers the hash and not the body itself, so the hash has to be checked against
  // the body that arrived.
  if (bodyHash != Sha256(req.body)) return refuse("body hash does not match the body", true);
  // The client has to build the same text: method, path, timestamp, nonce and body hash joined by
  // single newlines, with none at the end. The path is without its query.
  std::string canonical = req.method + "\n" + req.path + "\n" + timestamp + "\n" + nonce + "\n" + bodyHash;
  if (header("X-Signature") != HmacSha256(secret, canonical)) return refuse("signature does not match", true);
  long long sent = 0;
  try {
    sent = std::stoll(timestamp);
  } catch (...) {
    return refuse("timestamp is not a number", true);
  }
  // The timestamp is in Unix seconds and may differ by 300 either way: 300 passes, 301 is refused.
  if (std::llabs(static_cast<long long>(std::time(nullptr)) - sent) > 300) return refuse("timestamp too far off", true);
  // This check comes last, so a request refused for another reason does not use up its nonce. A
  // nonce without the "pos-" prefix gets the same message and is not remembered.
  if (nonce.rfind("pos-", 0) != 0 || !seenNonces.insert(nonce).second) return refuse("nonce reused", true);
  return true;
}

// False means that no route here matched, and Serve goes on to ServeCatalog.
bool FakeCloud::ServeSync(const httplib::Request& req, Answer& answer) {
  const std::string& p = req.path;
  if (req.method == "GET" && p == "/v1/capabilities") {
    answer = JsonAnswer(200, {{"success", true}, {"data", syncCapabilities_}});
    return true;
  }
  if (req.method == "POST" && p == "/v1/device/auth/login") {
    Json body = Json::parse(req.body, nullptr, false);
    // is_object comes before the value calls, which throw on anything else; a body that is not
    // JSON therefore ends as a 401.
    bool ok = syncDevice_ && body.is_object() && body.value("deviceId", "") == syncDevice_->deviceId &&
              body.value("secret", "") == syncDevice_->secret && body.value("licenseId", int64_t{0}) == syncDevice_->licenseId;
    if (!ok) {
      answer = JsonAnswer(401, {{"success", false}, {"error", {{"message", "invalid device credentials"}}}});
      return true;
    }
    // One counter numbers tokens, sessions and backups, so no number is used twice: a login, a
    // session and its completion give sync-access-1, bs-2 and backup-3.
    std::string token = "sync-access-" + std::to_string(++syncCounter_);
    syncAccessTokens_.insert(token);
    answer = JsonAnswer(200, {{"success", true}, {"data", {{"accessToken", token}}}});
    return true;
  }
  if (req.method == "PUT" && p.rfind("/upload/", 0) == 0) {
    // "/upload/" is 8 characters long. The query of the upload address is not in req.path and so
    // does not get into the id.
    std::string id = p.substr(8);
    if (!backupSessions_.count(id)) return false;
    uploads_[id] = req.body;
    answer.status = 200;
    answer.body.clear();
    return true;
  }
  // /v1/licenses/{id}/backups[/{session}/complete]
  const std::string prefix = "/v1/licenses/";
  if (p.rfind(prefix, 0) != 0) return false;
  // Splits off the licence and keeps the slash: /v1/licenses/7/backups gives "7" and "/backups". A
  // path that ends after the id is not served here.
  std::string rest = p.substr(prefix.size());
  auto slash = rest.find('/');
  if (slash == std::string::npos) return false;
  std::string license = rest.substr(0, slash);
  rest = rest.substr(slash);
  if (ServeFinancial(req, license, rest, answer)) return true;
  if (rest == "/backups" && req.method == "GET") {
    Json list = Json::array();
    for (const auto& b : syncBackups_) list.push_back(b);
    answer = JsonAnswer(200, {{"success", true}, {"data", list}});
    return true;
  }
  if (rest == "/backups" && req.method == "POST") {
    Json body = Json::parse(req.body, nullptr, false);
    if (!body.is_object()) {
      answer = JsonAnswer(400, {{"success", false}, {"error", {{"message", "bad body"}}}});
      return true;
    }
    std::string id = "bs-" + std::to_string(++syncCounter_);
    // Kept whole, because completing the session later reads the device id from its manifest.
    backupSessions_[id] = body;
    answer = JsonAnswer(200, {{"success", true},
                              {"data",
                               {{"id", id},
                                {"status", "pending"},
                                {"torvaneObjectKey", "licenses/" + license + "/backups/" + id + ".zip"},
                                {"uploadUrl", SyncBaseURL() + "/upload/" + id + "?grant=upload-secret"},
                                {"archiveChecksum", body.value("archiveChecksum", "")},
                                {"archiveSize", body.value("archiveSize", int64_t{0})}}}});
    return true;
  }
  const std::string completeSuffix = "/complete";
  if (req.method == "POST" && rest.rfind("/backups/", 0) == 0 && rest.size() > completeSuffix.size() &&
      rest.compare(rest.size() - completeSuffix.size(), completeSuffix.size(), completeSuffix) == 0) {
    // "/backups/" and "/complete" have 9 characters each: "/backups/bs-2/complete" has 22, which
    // leaves the 4 of "bs-2".
    std::string id = rest.substr(9, rest.size() - 9 - completeSuffix.size());
    Json body = Json::parse(req.body, nullptr, false);
    auto session = backupSessions_.find(id);
    auto upload = uploads_.find(id);
    // The tests run from left to right, so the iterators are used only once both are known to be
    // valid. Checksum and size are compared with the bytes that were uploaded; a missing size
    // counts as -1, which no upload has.
    if (session == backupSessions_.end() || upload == uploads_.end() || !body.is_object() ||
        body.value("archiveChecksum", "") != Sha256(upload->second) ||
        body.value("archiveSize", int64_t{-1}) != static_cast<int64_t>(upload->second.size())) {
      answer = JsonAnswer(409, {{"success", false}, {"error", {{"message", "archive does not match the session"}}}});
      return true;
    }
    Json artifact{{"id", "backup-" + std::to_string(++syncCounter_)},
                  {"backupSessionId", id},
                  {"licenseId", std::stoll(license)},
                  {"deviceId", session->second["manifest"].value("deviceId", "")},
                  {"torvaneObjectKey", "licenses/" + license + "/backups/" + id + ".zip"},
                  {"archiveChecksum", body["archiveChecksum"]},
                  {"archiveSize", body["archiveSize"]},
                  {"createdAt", UtcNow()}};
    syncBackups_.push_back(artifact);
    answer = JsonAnswer(200, {{"success", true}, {"data", artifact}});
    return true;
  }
  return false;
}

// The feed and the bridge of financial commits. Pages hold the commits' own texts, so that a
// payload's numbers reach the terminal exactly as the device wrote them.
bool FakeCloud::ServeFinancial(const httplib::Request& req, const std::string& license, const std::string& rest,
                               Answer& answer) {
  if (req.method == "GET" && rest == "/financial/feed") {
    // Both parameters have to be sent: a missing one reads as empty text, which stoll refuses, and
    // the answer is 400.
    int64_t after = 0, limit = 200;
    try {
      after = std::stoll(req.get_param_value("after"));
      limit = std::stoll(req.get_param_value("limit"));
    } catch (...) {
      answer = JsonAnswer(400, {{"success", false}, {"error", {{"message", "bad cursor"}}}});
      return true;
    }
    std::string items;
    int64_t next = after, count = 0;
    bool more = false;
    // upper_bound starts strictly after the cursor, and gaps in the sequence do no harm. With
    // commits 1, 2 and 5, after=1 and limit=1 give commit 2, next 2 and hasMore true; after=2 then
    // gives 5 and hasMore false. An empty page returns the cursor unchanged.
    for (auto it = financialFeed_.upper_bound(after); it != financialFeed_.end(); ++it) {
      if (count == limit) {
        more = true;
        break;
      }
      items += (count++ ? "," : "") + it->second;
      next = it->first;
    }
    answer.status = 200;
    answer.body = R"({"success":true,"data":{"items":[)" + items + R"(],"after":)" + std::to_string(after) +
                  R"(,"nextServerSequence":)" + std::to_string(next) + R"(,"hasMore":)" + (more ? "true" : "false") +
                  "}}";
    return true;
  }
  if (req.method == "POST" && rest == "/financial/feed/ack") {
    // A body that does not parse is stored as a discarded value instead of throwing, and the
    // answer is still 200.
    financialAcks_.push_back(Json::parse(req.body, nullptr, false));
    answer = JsonAnswer(200, {{"success", true}});
    return true;
  }
  if (req.method == "POST" && rest == "/financial/bridge/commits") {
    // Checks the commit as the sync server would: the hash the device signed must match.
    std::string commitText;
    service::FinancialFeedCommit commit;
    Json body = Json::parse(req.body, nullptr, false);
    // Indexing a member that is absent yields null, which fails the type test, so missing and
    // wrongly typed members are refused alike.
    bool valid = body.is_object() && body.contains("commit") && body["originDeviceId"].is_string() &&
                 body["companionLicenseId"].is_number_integer();
    if (valid) {
      try {
        const RawJson parsed = ParseRawJson(req.body);
        const RawJson* c = parsed.Find("commit");
        // The second parse supplies positions in the body, so the commit is cut out byte for byte.
        // Dumping the first parse could write a number differently, 1.10 as 1.1.
        commitText = req.body.substr(c->begin, c->end - c->begin);
        commit = service::ReadFinancialCommit(*c, req.body, service::EnvelopeMembers::kExactly);
        valid = ToLower(service::FinancialFeedCommitHash(commit)) == ToLower(commit.PayloadHash);
      } catch (const std::exception&) {
        valid = false;
      }
    }
    if (!valid) {
      answer = JsonAnswer(422, {{"success", false}, {"error", {{"message", "commit does not match its hash"}}}});
      return true;
    }
    // Recorded before the lookup below, so a commit that is sent twice appears twice in
    // BridgeCommits.
    bridgeCommits_.push_back(req.body);
    auto known = bridgeReceipts_.find(commit.CommitID);
    if (known != bridgeReceipts_.end()) {
      // data is a copy, so the stored receipt keeps "accepted". A repeated commit gets its first
      // sequence number and time again and adds nothing to the feed.
      Json data = known->second;
      data["status"] = "alreadyAccepted";
      answer = JsonAnswer(200, {{"success", true}, {"data", data}});
      return true;
    }
    // The map is ordered by sequence, so its last key is the highest: after a test adds a commit
    // at 40, the next one accepted gets 41.
    const int64_t sequence = financialFeed_.empty() ? 1 : financialFeed_.rbegin()->first + 1;
    const std::string acceptedAt = UtcNow();
    Json data{{"status", "accepted"},
              {"commitId", commit.CommitID},
              {"idempotencyKey", commit.IdempotencyKey},
              {"payloadHash", commit.PayloadHash},
              {"originDeviceSequence", commit.OriginDeviceSequence},
              {"serverSequence", sequence},
              {"acceptedAt", acceptedAt}};
    bridgeReceipts_[commit.CommitID] = data;
    // Served back in the feed with the sync server's own members around the commit's.
    financialFeed_[sequence] = commitText.substr(0, commitText.size() - 1) + R"(,"status":"accepted","originDeviceId":)" +
                               body["originDeviceId"].dump() + R"(,"serverSequence":)" + std::to_string(sequence) +
                               R"(,"acceptedAt":")" + acceptedAt + R"("})";
    (void)license;
    answer = JsonAnswer(200, {{"success", true}, {"data", data}});
    return true;
  }
  return false;
}

// The text goes into the page as it stands, so it has to be one complete JSON value. A sequence
// number already in use has its commit replaced.
void FakeCloud::AddFinancialFeedCommit(int64_t serverSequence, std::string commitJson) {
  std::lock_guard l(mu_);
  financialFeed_[serverSequence] = std::move(commitJson);
}

std::vector<FakeCloud::Json> FakeCloud::FinancialAcks() const {
  std::lock_guard l(mu_);
  return financialAcks_;
}

std::vector<std::string> FakeCloud::BridgeCommits() const {
  std::lock_guard l(mu_);
  return bridgeCommits_;
}

void FakeCloud::SetAccount(int64_t licenseId, Json record) {
  std::lock_guard l(mu_);
  accounts_[licenseId] = std::move(record);
}

// The first refresh hands out the token as given, the second adds "-2", the third "-3". The
// refresh count is not reset here.
void FakeCloud::SetNextDeviceToken(std::string token, std::string expiresAt) {
  std::lock_guard l(mu_);
  nextToken_ = std::move(token);
  nextExpiry_ = std::move(expiresAt);
}

// Answers are used up one per request in the order given, and a further call adds to the end. The
// key is the method and the exact path without query; once the queue is empty, Handle's answer or
// the built-in one applies.
void FakeCloud::Script(const std::string& method, const std::string& path, std::vector<Answer> answers) {
  std::lock_guard l(mu_);
  auto& q = scripts_[method + " " + path];
  for (auto& a : answers) q.push_back(std::move(a));
}

// Stays in force for every later request with this key; a second call replaces it.
void FakeCloud::Handle(const std::string& method, const std::string& path, Answer answer) {
  std::lock_guard l(mu_);
  fixed_[method + " " + path] = std::move(answer);
}

// These tokens open the sales report only, and are separate from those of the sync paths.
void FakeCloud::AcceptDeviceToken(std::string token) {
  std::lock_guard l(mu_);
  deviceTokens_.push_back(std::move(token));
}

// The events may come in any order, as a pull sorts its own selection by version.
void FakeCloud::SetCatalogFeed(std::vector<Json> events) {
  std::lock_guard l(mu_);
  catalogFeed_ = std::move(events);
}

void FakeCloud::SetAnalyticsJobs(Json jobs) {
  std::lock_guard l(mu_);
  analyticsJobs_ = std::move(jobs);
}

std::vector<std::pair<std::string, FakeCloud::Json>> FakeCloud::AnalyticsUploads() const {
  std::lock_guard l(mu_);
  return analyticsUploads_;
}

bool FakeCloud::ServeCatalog(const httplib::Request& req, Answer& answer) {
  const std::string prefix = "/v1/licenses/";
  if (req.path.rfind(prefix, 0) != 0) return false;
  std::string rest = req.path.substr(prefix.size());
  auto slash = rest.find('/');
  if (slash == std::string::npos) return false;
  rest = rest.substr(slash);
  if (req.method == "POST" && rest == "/sync/pull") {
    Json body = Json::parse(req.body, nullptr, false);
    // The groups have to be exactly these two in this order, so a client that asks for anything
    // else gets a 400.
    if (!body.is_object() || body["groups"] != Json::array({"catalog", "layout"}) ||
        !body["sinceVersion"].is_number_integer() || !body["limit"].is_number_integer()) {
      answer = JsonAnswer(400, {{"success", false}, {"error", {{"message", "bad pull request"}}}});
      return true;
    }
    const int64_t since = body["sinceVersion"].get<int64_t>();
    const size_t limit = body["limit"].get<size_t>();
    std::vector<Json> events;
    for (const auto& e : catalogFeed_)
      if (e.value("version", int64_t{0}) > since) events.push_back(e);
    // Sorting before the cut makes paging work: versions 3, 1, 2 with sinceVersion 1 and limit 1
    // give version 2, and the next pull from 2 gives 3. Events of equal version keep the order
    // they were set in.
    std::stable_sort(events.begin(), events.end(), [](const Json& a, const Json& b) {
      return a.value("version", int64_t{0}) < b.value("version", int64_t{0});
    });
    // The test matters, since resize to a larger number would append null events.
    if (events.size() > limit) events.resize(limit);
    answer = JsonAnswer(200, {{"success", true}, {"data", events}});
    return true;
  }
  if (req.method == "POST" && rest.rfind("/catalog/", 0) == 0) {
    // Catalogue writes are only checked for being JSON; a test finds their content through
    // Requests.
    if (Json::parse(req.body, nullptr, false).is_discarded()) {
      answer = JsonAnswer(400, {{"success", false}, {"error", {{"message", "body is not JSON"}}}});
      return true;
    }
    answer = JsonAnswer(200, {{"success", true}});
    return true;
  }
  if (req.method == "GET" && rest == "/analytics/jobs") {
    answer = JsonAnswer(200, {{"success", true}, {"data", analyticsJobs_}});
    return true;
  }
  const std::string reports = "/analytics/reports/";
  if (req.method == "PUT" && rest.rfind(reports, 0) == 0) {
    // The key is what follows the prefix: /analytics/reports/x is stored under "x".
    analyticsUploads_.emplace_back(rest.substr(reports.size()), Json::parse(req.body, nullptr, false));
    answer.status = 200;
    answer.body.clear();
    return true;
  }
  return false;
}

// Holds the reports that reached the built-in answer; those met by a scripted or fixed answer are
// found in Requests only.
std::vector<FakeCloud::Json> FakeCloud::SalesReports() const {
  std::lock_guard l(mu_);
  return salesReports_;
}

std::vector<FakeCloud::Recorded> FakeCloud::Requests() const {
  std::lock_guard l(mu_);
  return requests_;
}

// Refused requests count too, because Serve records before it checks anything. The path has to
// match exactly, without a query.
int FakeCloud::Count(const std::string& method, const std::string& path) const {
  std::lock_guard l(mu_);
  int n = 0;
  for (const auto& r : requests_) n += (r.method == method && r.path == path) ? 1 : 0;
  return n;
}

void FakeCloud::ClearRequests() {
  std::lock_guard l(mu_);
  requests_.clear();
}

void FakeCloud::Serve(const httplib::Request& req, httplib::Response& res) {
  Answer answer;
  bool have = false;
  {
    std::lock_guard l(mu_);
    requests_.push_back({req.method, req.path, req.body, req.headers, req.target});
    std::string key = req.method + " " + req.path;
    const bool salesReport = req.method == "POST" && req.path == "/v1/pos/sales/report";
    bool tokenAccepted = false;
    if (salesReport) {
      std::string auth = req.get_header_value("Authorization");
      for (const auto& t : deviceTokens_) tokenAccepted = tokenAccepted || auth == "Bearer " + t;
    }
    auto s = scripts_.find(key);
    const bool syncPath = IsSyncPath(req.path);
    // The order of these branches is the rule: credentials come first, so a scripted answer is not
    // used up by a request with a bad token.
    if (salesReport && !tokenAccepted) {
      answer.status = 401;
      answer.body = R"({"success":false,"error":{"code":"UNAUTHORIZED","message":"invalid device token"}})";
      have = true;
    } else if (syncPath && !CheckSyncAuth(req, syncAccessTokens_, syncDeviceTokens_, signedRoutes_,
                                          syncDevice_ ? syncDevice_->secret : std::string(), seenNonces_,
                                          signatureFaults_, answer)) {
      have = true;
    } else if (s != scripts_.end() && !s->second.empty()) {
      answer = s->second.front();
      s->second.pop_front();
      have = true;
    } else if (auto f = fixed_.find(key); f != fixed_.end()) {
      // Copied and left in place, unlike the scripted answer above, which is taken off its queue.
      answer = f->second;
      have = true;
    } else if (salesReport) {
      salesReports_.push_back(Json::parse(req.body, nullptr, false));
      answer.body = R"({"success":true})";
      have = true;
    } else if (syncPath && ServeSync(req, answer)) {
      have = true;
    } else if (syncPath && ServeCatalog(req, answer)) {
      have = true;
    } else if (req.method == "POST" && req.path == "/v1/pos/auth/refresh") {
      ++refreshCount_;
      std::string token = nextToken_ + (refreshCount_ > 1 ? "-" + std::to_string(refreshCount_) : "");
      // The new token is added to the accepted ones, and earlier tokens stay valid.
      deviceTokens_.push_back(token);
      Json data{{"deviceToken", token}, {"deviceTokenExpiresAt", nextExpiry_}};
      answer.body = Json{{"success", true}, {"data", data}}.dump();
      have = true;
    } else if (req.method == "GET" && req.path.rfind("/v1/pos/", 0) == 0) {
      // "/v1/pos/" has 8 characters, so /v1/pos/42 leaves "42". An id that is no number throws in
      // stoll, and like an unknown account it ends in the 404 below.
      std::string id = req.path.substr(8);
      try {
        int64_t lic = std::stoll(id);
        auto a = accounts_.find(lic);
        if (a != accounts_.end()) {
          answer.body = Json{{"success", true}, {"data", a->second}}.dump();
          have = true;
        }
      } catch (...) {
      }
    }
  }
  if (!have) {
    answer.status = 404;
    answer.body = R"({"success":false,"message":"not found"})";
  }
  // Waits after mu_ is released, so a slow answer does not hold up other requests or the test. The
  // destructor cuts the wait short through stopping_.
  if (answer.delay.count() > 0) {
    std::unique_lock l(delayMu_);
    delayCv_.wait_for(l, answer.delay, [this] { return stopping_; });
  }
  res.status = answer.status;
  for (const auto& [name, value] : answer.headers) res.set_header(name, value);
  if (auto feed = answer.feed) {
    {
      // mu_ of the feed is released before the provider is set, because Pump takes it itself.
      std::lock_guard l(feed->mu_);
      feed->opened_ = true;
      feed->cv_.notify_all();
    }
    // httplib calls the provider after this function has returned, when answer is gone, so the
    // lambda keeps its own copy of feed.
    res.set_chunked_content_provider(answer.contentType, [feed](size_t, httplib::DataSink& sink) { return feed->Pump(sink); });
    return;
  }
  res.set_content(answer.body, answer.contentType);
}

}  // namespace pos::test
