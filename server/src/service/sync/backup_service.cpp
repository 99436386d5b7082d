/*
 * Builds the backup service and supplies what its background jobs lean on: the account scope, a
 * session from the provisioned access, the server's capabilities and the status rows in the config
 * store. A job takes its scope and session first, then asks backupFeatureAvailable, which probes
 * the server through a short-lived cache and notes the outcome in rows. Scope, session and probe
 * report failure by throwing, while row writes swallow store errors, so they can be used inside
 * error handlers. The constructor wires the catalogue and analytics passes, and the destructor
 * stops the loop that runs them.
 */
#include "service/sync/backup_service.h"

#include "config/store.h"
#include "repository/staff/staff_repository.h"
#include "service/staff/config_service.h"
#include "service/sync/analytics_publisher.h"
#include "service/sync/catalog_sync.h"
#include "util/log.h"
#include "util/strings.h"

namespace pos::service {
namespace backup_capabilities {

// Covers both a full answer and "no such endpoint". A probe that throws is not cached, so the next
// call asks again.
constexpr auto kCapabilityCacheFor = std::chrono::minutes(5);
constexpr size_t kRowTextBytes = 1000;

// Gives addresses one form, "host/api//" becoming "host/api", so they can be compared as text and
// a path starting with a slash can be appended.
std::string StripTrailingSlashes(std::string s) {
  while (!s.empty() && s.back() == '/') s.pop_back();
  return s;
}

// The first n bytes followed by "…" when the text is longer.
std::string Cut(const std::string& text, size_t n) {
  if (text.size() <= n) return text;
  return text.substr(0, n) + "…";
}

// A missing member or one of another type counts as false, so the text "true" does not switch a
// feature on.
bool BoolMember(const Json& j, const char* key) {
  auto it = j.find(key);
  return it != j.end() && it->is_boolean() && it->get<bool>();
}

// Anything but a JSON integer gives 0, including 3.0 and "3"; for protocolVersion that makes the
// whole answer incomplete.
int64_t IntMember(const Json& j, const char* key) {
  auto it = j.find(key);
  if (it == j.end() || !it->is_number_integer()) return 0;
  return it->get<int64_t>();
}

std::string TextMember(const Json& j, const char* key) {
  auto it = j.find(key);
  return it != j.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace backup_capabilities

std::shared_ptr<backupService> NewBackupService(std::shared_ptr<db::Database> db,
                                                std::shared_ptr<ConfigService> configService,
                                                const std::string& baseURL, const std::string& deviceSecret,
                                                const std::string& dataDir,
                                                std::shared_ptr<const httpclient::OutboundClient> client,
                                                const TimeSource* clock) {
  // Runs before the service exists, so this service cannot yet have a backup under way whose files
  // would be removed.
  RemoveFilesOfInterruptedBackup(dataDir);
  if (!client) client = std::make_shared<httpclient::OutboundClient>(std::chrono::seconds(60));
  // Must precede the config service below, which dereferences the clock. The pointer is borrowed,
  // so a clock passed in has to outlive the service.
  if (!clock) clock = &SystemTime();
  if (!configService)
    configService =
        std::make_shared<ConfigService>(db, std::make_shared<repository::StaffRepository>(db, *clock), *clock);
  return std::make_shared<backupService>(db, configService, backup_capabilities::StripTrailingSlashes(baseURL),
                                         Trim(deviceSecret), dataDir, client, clock);
}

backupService::backupService(std::shared_ptr<db::Database> db, std::shared_ptr<ConfigService> configService,
                             std::string baseURL, std::string deviceSecret, std::string dataDir,
                             std::shared_ptr<const httpclient::OutboundClient> client, const TimeSource* clock)
    : configService_(std::move(configService)),
      db_(std::move(db)),
      baseURL_(std::move(baseURL)),
      deviceSecret_(std::move(deviceSecret)),
      dataDir_(std::move(dataDir)),
      client_(std::move(client)),
      now_(clock ? clock : &SystemTime()) {
  // The catalogue pass synchronises the catalogue and then answers the analytics jobs.
  catalogSync_ = [db = db_, clock = now_](const Context& ctx, service::backupSession& session, int64_t licenseID,
                                          const std::string& origin) {
    service::CatalogSync(db, origin, licenseID, *clock, session).Run(ctx);
  };
  auto analytics = std::make_shared<AnalyticsSync>(db_, *now_);
  analyticsPass_ = [analytics](const Context& ctx, service::backupSession& session, int64_t licenseID) {
    analytics->runAnalyticsSyncBestEffort(ctx, session, licenseID);
  };
}

// The loop's thread uses this object, so it has to be joined before the members go; destroying a
// joinable std::thread would also end the process.
backupService::~backupService() { StopAutoBackupLoop(); }

std::string backupService::nowText() const { return FormatRFC3339UTCSeconds(now_->Now()); }

// A failed write is logged and dropped. Callers use it from catch blocks, where a second exception
// would hide the first or escape the loop.
void backupService::writeRow(const std::string& key, const std::string& value) {
  try {
    config::UpdateConfig(*db_, key, value);
  } catch (const std::exception& e) {
    logx::Printf("Warning: cannot write %s: %s", key.c_str(), e.what());
  }
}

// Picks the address and the credentials without contacting the server; authenticate comes later,
// in SignInSyncJob. Any missing piece throws, and the message ends up in the job's error row.
service::backupSession backupService::backupSession() {
  auto [access, deviceToken] = config::GetBackupSession();
  std::string provisioned = backup_capabilities::StripTrailingSlashes(Trim(access.BaseURL));
  // A configured address wins over the provisioned one.
  std::string base = !baseURL_.empty() ? baseURL_ : provisioned;
  if (base.empty()) throw Error("backup server URL is missing");
  service::backupSession session;
  session.baseURL = base;
  session.client = client_;
  session.clock = now_;
  const std::string& mode = access.AuthMode;
  if (mode == "quillon") {
    // In this mode the configured address may not replace the provisioned one: if the two differ,
    // no session is made. Both were stripped of trailing slashes, so a final slash alone is no
    // difference.
    if (base != provisioned) throw Error("Quillon backup URL must match the provisioned endpoint");
    if (TrimView(deviceToken).empty()) throw Error("Sign in again: device token is missing");
    session.token = deviceToken;
    session.quillon = true;
    session.config = configService_;
    return session;
  }
  // An empty mode is handled as legacy. Here, too, the secret given to the constructor wins over
  // the provisioned one.
  if (mode == "legacy" || mode.empty()) {
    session.deviceSecret = !deviceSecret_.empty() ? deviceSecret_ : access.DeviceSecret;
    if (session.deviceSecret.empty()) throw Error("backup device credential is missing");
    return session;
  }
  throw Error("unsupported backup authentication mode " + Quote(mode));
}

// Both the licence and the device id are required, and an id of blanks counts as missing. The id
// is trimmed here, so jobs get it in one form.
AuthScope backupService::authScope() {
  auto license = config::GetLicenseID();
  if (!license) throw Error(config::kNoLicenseError);
  auto device = config::GetConfigValue(*db_, "license_device_id");
  std::string id = Trim(device.value);
  if (!device.found || id.empty()) throw Error("license device id is missing");
  return AuthScope{*license, id};
}

backupService::CapabilityAnswer backupService::inspectBackupCapabilities(const Context& ctx,
                                                                         const std::string& baseURL) {
  // Held during the request as well, so callers arriving together wait and then share the cached
  // answer instead of each sending a probe.
  std::lock_guard lock(capabilityMu_);
  std::string base = backup_capabilities::StripTrailingSlashes(baseURL);
  Time now = now_->Now();
  // The cache holds one server, so another address means a new probe. A check time later than now,
  // after the clock was set back, also counts as expired; otherwise the entry could live far
  // beyond five minutes.
  if (capability_.BaseURL == base && capability_.CheckedAt && now >= *capability_.CheckedAt &&
      now - *capability_.CheckedAt < backup_capabilities::kCapabilityCacheFor)
    return {capability_.Supported, capability_.Capability};

  httpclient::OutboundRequest probe;
  probe.url = base + "/v1/capabilities";
  httpclient::OutboundResponse res = client_->Send(ctx, probe);
  // These statuses are read as a server without this endpoint, which is an answer and is cached;
  // other statuses outside 200 to 299 throw.
  if (res.status == 404 || res.status == 405 || res.status == 501) {
    capability_ = {base, now, false, {}};
    return {false, {}};
  }
  if (res.status >= 200 && res.status <= 299) {
    // With the last argument false, bad JSON yields a discarded value instead of an exception,
    // which the next line turns into an Error.
    Json j = Json::parse(res.body, nullptr, false);
    if (j.is_discarded()) throw Error("decode backup capabilities: the answer is not valid JSON");
    backupCapabilities c;
    bool success = j.is_object() && backup_capabilities::BoolMember(j, "success");
    if (j.is_object()) {
      auto d = j.find("data");
      if (d != j.end() && d->is_object()) {
        c.service = backup_capabilities::TextMember(*d, "service");
        c.protocolVersion = backup_capabilities::IntMember(*d, "protocolVersion");
        c.schemaVersion = backup_capabilities::IntMember(*d, "schemaVersion");
        if (auto f = d->find("features"); f != d->end() && f->is_object()) {
          c.features.archiveBackup = backup_capabilities::BoolMember(*f, "archiveBackup");
          c.features.catalogSync = backup_capabilities::BoolMember(*f, "catalogSync");
          c.features.financialCommitV1 = backup_capabilities::BoolMember(*f, "financialCommitV1");
          c.features.branchOwnershipV1 = backup_capabilities::BoolMember(*f, "branchOwnershipV1");
        }
        if (auto s = d->find("schema"); s != d->end() && s->is_object())
          c.schema.ready = backup_capabilities::BoolMember(*s, "ready");
      }
    }
    // The success flag, the service name and a positive protocol version must all be there before
    // an answer is cached. Missing features do not reject it; they simply read as false.
    if (success && c.service == "ravelto-backup-system" && c.protocolVersion > 0) {
      capability_ = {base, now, true, c};
      return {true, c};
    }
    throw Error("backup capability response is incomplete");
  }
  throw Error("backup capability request failed with status " + std::to_string(res.status) + ": " +
              backup_capabilities::Cut(res.body, 500));
}

// Turns the probe into yes or no. A failed probe or a server without the endpoint gives true, and
// the job finds out by trying; a server that reports its features is taken at its word.
bool backupService::backupFeatureAvailable(const Context& ctx, const std::string& baseURL, const std::string& feature) {
  std::optional<CapabilityAnswer> answer;
  std::string failure;
  try {
    answer = inspectBackupCapabilities(ctx, baseURL);
  } catch (const std::exception& e) {
    failure = e.what();
  }
  writeRow("backup_capability_last_checked_at", nowText());
  if (!answer) {
    // A server that cannot be asked is treated as one without capability reporting:
    // the jobs go ahead and fail, if they must, on their own requests.
    writeRow("backup_capability_mode", "probe_failed_legacy_fallback");
    writeRow("backup_capability_last_error", backup_capabilities::Cut(failure, backup_capabilities::kRowTextBytes));
    return true;
  }
  writeRow("backup_capability_last_error", "");
  if (!answer->Supported) {
    writeRow("backup_capability_mode", "legacy");
    return true;
  }
  const backupCapabilities& c = answer->Capability;
  writeRow("backup_capability_mode", "v1");
  writeRow("backup_capability_protocol_version", std::to_string(c.protocolVersion));
  writeRow("backup_capability_schema_version", std::to_string(c.schemaVersion));
  writeRow("backup_capability_schema_ready", c.schema.ready ? "true" : "false");
  // These names must match the ones the jobs pass in; any other name gives false once a server
  // reports its features.
  if (feature == "catalog sync") return c.features.catalogSync;
  if (feature == "financial commit v1") return c.features.financialCommitV1;
  return false;
}

// A successful pass empties the same two rows, so they describe the job's latest outcome.
void backupService::recordSyncError(const std::string& prefix, const std::string& code, const std::string& message) {
  writeRow(prefix + "_last_error_code", code);
  writeRow(prefix + "_last_error", backup_capabilities::Cut(message, backup_capabilities::kRowTextBytes));
}

// Backups are off unless the row says true, in any letter case and with blanks around it allowed;
// a missing row means off.
bool backupService::isAutoBackupEnabled() {
  auto row = config::GetConfigValue(*db_, "backup_enabled");
  return row.found && IEquals(Trim(row.value), "true");
}

// Tests and sets the flag under one lock, so of two simultaneous callers one gets true. A caller
// that got false must not call endRun, which would clear the flag of the run in progress.
bool backupService::beginRun() {
  std::lock_guard l(mu_);
  if (running_) return false;
  running_ = true;
  return true;
}

void backupService::endRun() {
  std::lock_guard l(mu_);
  running_ = false;
}

}  // namespace pos::service
