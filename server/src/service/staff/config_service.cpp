/*
 * Brings the account's settings, staff, permissions and taxes from the cloud into the local
 * database and serves them from there. A refresh runs on one background thread at a time: it
 * renews the device token, fetches the account and stores it part by part, while callers wait on a
 * shared future for the outcome. flightMu_ guards which run is current, syncMu_ the status shown
 * to readers, and refreshMu_ lets one token renewal run at a time. A failure to store the
 * terminal's identity ends the run; failures in the later parts are skipped or logged, and the run
 * still counts as a success.
 */
#include "service/staff/config_service.h"

#include <atomic>
#include <cstdio>
#include <set>
#include <thread>

#include "config/store.h"
#include "security/pin.h"
#include "security/secrets.h"
#include "service/staff/permission_definitions.h"
#include "util/log.h"
#include "util/strings.h"

namespace pos::service {
namespace config_service {

// Sent with both cloud calls of a refresh, the token renewal and the account fetch.
const httpclient::Headers kCapabilityHeader{{"X-Ravelto-POS-Capability-Version", "1"}};

// Access that is not enabled becomes an all-empty value, not an absent one. The address is trimmed
// before its slashes are cut, so " host/api// " becomes "host/api"; a trailing space would
// otherwise hide the slashes.
config::BackupAccess BackupAccessOf(const model::CloudBackupAccess& a) {
  if (!a.Enabled) return {};
  std::string base = Trim(a.BaseURL);
  while (!base.empty() && base.back() == '/') base.pop_back();
  return {base, Trim(a.DeviceSecret), Trim(a.AuthMode)};
}

std::string BoolText(bool b) { return b ? "true" : "false"; }

// One warning per process for each reason the cloud is skipped.
void WarnCloudSkippedOnce(const std::string& reason) {
  static std::mutex mu;
  static std::set<std::string> warned;
  std::lock_guard l(mu);
  // insert reports whether the reason is new, so the test and the remembering are one step under
  // the lock.
  if (warned.insert(reason).second) logx::Printf("Warning: cloud calls are skipped: %s", reason.c_str());
}

}  // namespace config_service

// Builds the error from whatever the cloud answered, without failing on a body that is no JSON.
// The first text that is not blank wins: error as a text, error.message, the top-level message,
// the caller's fallback, then a fixed sentence.
CloudAPIError parseCloudAPIError(int status, const std::string& body, const std::string& fallback) {
  std::string code, message;
  if (!TrimView(body).empty()) {
    // The last argument turns off parse exceptions: bad JSON comes back as a discarded value,
    // which leads to the fallback.
    Json j = Json::parse(body, nullptr, false);
    if (!j.is_discarded() && j.is_object()) {
      // The code is taken whatever the shape of the rest, so an answer whose message is ignored
      // can still be told apart by its code.
      if (auto c = j.find("code"); c != j.end() && c->is_string()) code = Trim(c->get<std::string>());
      // The message is read only from an answer of the expected shape: an `error` member, with
      // `message` and `code` texts when they are present (`{"error":{"message":"x"}}` says x).
      auto e = j.find("error");
      auto m = j.find("message");
      auto c = j.find("code");
      // For example, {"message":"x"} has no error member and gives the fallback, while
      // {"error":"","message":"x"} gives x.
      bool shaped = e != j.end() && (m == j.end() || m->is_string()) && (c == j.end() || c->is_string());
      if (shaped) {
        if (e->is_string() && !TrimView(e->get<std::string>()).empty()) {
          message = Trim(e->get<std::string>());
        } else if (e->is_object()) {
          auto em = e->find("message");
          if (em != e->end() && em->is_string() && !TrimView(em->get<std::string>()).empty())
            message = Trim(em->get<std::string>());
        }
        // The shape test has already proved that a message member is a text, so reading it as one
        // cannot throw.
        if (message.empty() && m != j.end() && !TrimView(m->get<std::string>()).empty())
          message = Trim(m->get<std::string>());
      }
    }
  }
  if (message.empty()) message = fallback;
  message = Trim(message);
  // Reached when the fallback is blank as well, so the error always has a text.
  if (message.empty()) message = "cloud request failed";
  return CloudAPIError(status, code, message);
}

// Times that were never set and an empty error are left out of the object instead of being written
// as null or "".
Json SyncStatusToJson(const SyncStatus& s) {
  Json j;
  j["active"] = s.Active;
  if (s.LastAttemptAt) j["lastAttemptAt"] = FormatRFC3339UTCSeconds(*s.LastAttemptAt);
  if (s.LastSuccessAt) j["lastSuccessAt"] = FormatRFC3339UTCSeconds(*s.LastSuccessAt);
  if (!s.LastError.empty()) j["lastError"] = s.LastError;
  j["refreshInFlight"] = s.RefreshInFlight;
  j["cloudConfigured"] = s.CloudConfigured;
  return j;
}

bool IsPublicConfigKey(const std::string& key, const std::string& value) {
  // cloud_api_key contains none of the words tested below, so by name only this list hides it.
  static const std::set<std::string> hidden = {"cloud_api_key", "pos_device_token", "pos_device_token_expires_at",
                                               "backup_device_secret"};
  if (hidden.count(key)) return false;
  // Lower-cased first, so "API_Token" is hidden by the word token.
  std::string k = ToLower(key);
  if (Contains(k, "secret") || Contains(k, "token") || Contains(k, "password")) return false;
  // The last test goes by the value: an encrypted secret stays hidden whatever its key is called.
  return !security::IsEncryptedSecret(value);
}

ConfigService::ConfigService(std::shared_ptr<db::Database> db, std::shared_ptr<repository::StaffRepository> staff,
                             const TimeSource& clock)
    : db_(db),
      clock_(clock),
      cloud_(httpclient::GetCloudBackendURL(), std::chrono::seconds(15)),
      staff_(std::move(staff)),
      policies_(std::make_shared<repository::PermissionRepository>(db, clock)),
      taxes_(std::make_shared<repository::TaxRepository>(db, clock)) {}

// Marks both the start and the end of a run, so LastAttemptAt moves at each. An empty error leaves
// the last one standing: starting a new run does not wipe the reason the previous one failed.
void ConfigService::setSyncAttempt(bool inFlight, const std::string& error) {
  std::unique_lock l(syncMu_);
  syncState_.Active = config::GetLicenseID().has_value();
  syncState_.LastAttemptAt = clock_.Now();
  syncState_.RefreshInFlight = inFlight;
  if (!error.empty()) syncState_.LastError = error;
}

// The outcome of a run, said before the run has ended: only its end says that no refresh is in
// flight any more (JoinOrStartRefresh), or a caller who read so and asked for one would join
// the run that was ending and be answered its outcome without the cloud being asked.
void ConfigService::setSyncError(const std::string& error) {
  std::unique_lock l(syncMu_);
  syncState_.Active = config::GetLicenseID().has_value();
  syncState_.LastError = error;
}

void ConfigService::setSyncSuccess() {
  std::unique_lock l(syncMu_);
  syncState_.Active = config::GetLicenseID().has_value();
  syncState_.LastSuccessAt = clock_.Now();
  // Of the three setters only this one clears the error. RefreshInFlight is left alone for the
  // reason given at setSyncError.
  syncState_.LastError.clear();
}

SyncStatus ConfigService::GetSyncStatus() const {
  SyncStatus status;
  {
    std::shared_lock l(syncMu_);
    status = syncState_;
  }
  // Asked at the time of the call and outside the lock, so it tells the present state and not that
  // of the last run.
  status.CloudConfigured = !httpclient::CloudUnavailableReason();
  return status;
}

ConfigService::~ConfigService() {
  // The refresh thread uses this object until its outcome is set.
  std::optional<std::shared_future<void>> running;
  {
    std::lock_guard l(flightMu_);
    running = inFlight_;
  }
  // Waits on a copy with flightMu_ released: the refresh thread needs that mutex to end its run,
  // and waiting under it would deadlock.
  if (running) running->wait();
}

// Gives the run in progress or starts one, all under flightMu_, so two callers at once cannot
// start two runs. The future carries the run's failure as an exception.
std::shared_future<void> ConfigService::JoinOrStartRefresh(RefreshOrigin origin) {
  constexpr auto kPublicStartInterval = std::chrono::minutes(1);
  std::lock_guard l(flightMu_);
  if (inFlight_) return *inFlight_;
  auto now = std::chrono::steady_clock::now();
  if (origin == RefreshOrigin::PublicRoute) {
    // Within a minute of the last public start a public caller gets the latest finished outcome,
    // good or bad. With a public start at 0:00 that ended at 0:05, a public call at 0:30 gets that
    // outcome and one at 1:01 starts a new run. Server calls skip this test and do not move the
    // start time. The steady clock keeps wall clock changes out of it.
    if (lastPublicStart_ && now - *lastPublicStart_ < kPublicStartInterval && lastFlight_) return *lastFlight_;
    lastPublicStart_ = now;
  }
  // Shared with the thread, because the promise is fulfilled after the thread's last touch of this
  // object, which may be gone by then.
  auto outcome = std::make_shared<std::promise<void>>();
  inFlight_ = outcome->get_future().share();
  auto flight = *inFlight_;
  // Said before the thread exists, so the status shows the run from its start. syncMu_ is taken
  // here while flightMu_ is held; code that took them the other way round could deadlock.
  setSyncAttempt(true);
  try {
    std::thread([this, outcome] {
      std::exception_ptr failure;
      try {
        // Runs without a cancel flag: several callers may share this run, and one of them giving
        // up must not end it for the others.
        RefreshBody(nullptr);
      } catch (...) {
        // Kept until the run is marked as ended. Waiters woken earlier could still find this run
        // in flight and join it again.
        failure = std::current_exception();
      }
      {
        std::lock_guard done(flightMu_);
        // The finished future stays here to answer public callers inside the one-minute interval.
        lastFlight_ = inFlight_;
        inFlight_.reset();
        // Said together with the end of the run (under the same lock, as a start is): a caller
        // who reads that no refresh is in flight and asks for one starts a new run, never joins
        // the one that just ended.
        setSyncAttempt(false);
      }
      // Last touch of this object: the destructor waits for it.
      if (failure) outcome->set_exception(failure);
      else outcome->set_value();
    }).detach();
  } catch (const std::exception& e) {
    // No thread will end this run, so it is cleared here; left in place, later callers would join
    // a run that never began and no refresh could start again.
    inFlight_.reset();
    setSyncAttempt(false, std::string("cannot start a refresh: ") + e.what());
    throw Error(std::string("cannot start a refresh: ") + e.what());
  }
  return flight;
}

// Returns without waiting. As a server call it is not held to the public interval, and a failure
// of the run shows only when the future is read.
std::shared_future<void> ConfigService::StartRefresh() {
  if (!config::GetLicenseID()) throw Error(config::kNoLicenseError);
  return JoinOrStartRefresh(RefreshOrigin::Server);
}

void ConfigService::RefreshConfigs(const httpclient::CancelFlag* cancel, RefreshOrigin origin) {
  auto license = config::GetLicenseID();
  if (!license) throw Error(config::kNoLicenseError);
  auto flight = JoinOrStartRefresh(origin);
  // The flag is looked at every 50 ms and ends only this caller's wait; the run goes on for the
  // others. Without a flag the get below simply blocks.
  if (cancel) {
    while (flight.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready)
      if (cancel->load()) throw Error("refresh abandoned: the caller was cancelled");
  }
  try {
    // Rethrows the run's own exception, so everyone who joined a failed run sees the same failure.
    flight.get();
  } catch (const std::exception& e) {
    logx::Printf("[SYNC] RefreshConfigs returned error: %s", e.what());
    throw;
  }
}

// The body of one run, on the refresh thread. Failures caught here are recorded in the status and
// then thrown, so the status and the waiting callers tell the same reason.
void ConfigService::RefreshBody(const httpclient::CancelFlag* cancel) {
  logx::Printf("[SYNC] RefreshConfigs start (licenseID=%lld)", static_cast<long long>(config::GetLicenseID().value_or(0)));
  setSyncAttempt(true);

  if (auto reason = httpclient::CloudUnavailableReason()) {
    config_service::WarnCloudSkippedOnce(*reason);
    std::string msg = "cloud sync is disabled: " + *reason;
    setSyncError(msg);
    throw Error(msg);
  }
  try {
    // Renewal comes first, and its failure ends the run before any account data is fetched or
    // stored.
    refreshDeviceSession(cancel, config::GetPOSDeviceToken());
  } catch (const std::exception& e) {
    logx::Printf("[SYNC] refreshDeviceSession failed: %s", e.what());
    setSyncError(e.what());
    throw;
  }
  Json answer;
  try {
    cloud_.Get("/pos/" + std::to_string(config::GetLicenseID().value_or(0)), &answer, config_service::kCapabilityHeader,
               cancel);
  } catch (const std::exception& e) {
    std::string msg = Wrap("failed to fetch cloud configs", e);
    setSyncError(msg);
    throw Error(msg);
  }
  // An answer that is no object or has no success member counts as a refusal, even though the HTTP
  // call itself went through.
  bool success = answer.is_object() && answer.value("success", false) == true;
  if (!success) {
    std::string msg;
    if (answer.is_object() && answer.contains("message") && answer["message"].is_string())
      msg = answer["message"].get<std::string>();
    if (msg.empty()) msg = "config refresh rejected by cloud backend";
    setSyncError(msg);
    throw Error(msg);
  }
  try {
    // An answer without data is read as an empty object and left to the checks in syncCloudData.
    syncCloudData(model::CloudAccountFromJson(answer.contains("data") ? answer["data"] : Json::object()));
  } catch (const std::exception& e) {
    logx::Printf("[SYNC] syncCloudData failed: %s", e.what());
    setSyncError(e.what());
    throw;
  }
  // Reached also when syncCloudData skipped a setting or logged a failed staff, permission or tax
  // write; only its exceptions count as a failed sync.
  setSyncSuccess();
  logx::Line("[SYNC] RefreshConfigs completed successfully");
}

void ConfigService::refreshDeviceSession(const httpclient::CancelFlag* cancel, const std::string& seenToken) {
  // Held through the cloud call, so a second renewal waits for the first to be stored before it
  // reads the token.
  std::lock_guard lock(refreshMu_);
  std::string token = config::GetPOSDeviceToken();
  if (TrimView(token).empty()) throw Error("no device token is configured for this terminal");
  // Example: two callers both saw token A. The first stores B; the second then reads B, which is
  // not the A it saw, and returns without spending B on another renewal.
  if (token != seenToken) return;  // another renewal replaced it meanwhile
  Json body = Json::object(), answer;
  httpclient::Headers headers = config_service::kCapabilityHeader;
  headers["Authorization"] = "Bearer " + token;
  try {
    cloud_.Post("/pos/auth/refresh", &body, &answer, headers, cancel);
  } catch (const httpclient::ErrorResponse& e) {
    // The cloud did answer, so its status and code are kept in the error. Other failures, such as
    // no connection, are only wrapped in text.
    throw parseCloudAPIError(e.StatusCode, e.Body, e.Message);
  } catch (const std::exception& e) {
    throw Error(Wrap("failed to refresh device session", e));
  }
  model::CloudDeviceTokenResponse resp;
  try {
    resp = model::CloudDeviceTokenResponseFromJson(answer);
  } catch (const std::exception& e) {
    throw Error(Wrap("failed to refresh device session", e));
  }
  std::string next = Trim(resp.Data.DeviceToken);
  // Refused before anything is stored, so an empty answer cannot replace the token in use.
  if (next.empty()) throw Error("cloud refresh returned empty device token");
  // Left unset when the answer says nothing of backup access. Access that is named but disabled is
  // different: it is passed on as an all-empty value.
  std::optional<config::BackupAccess> access;
  if (resp.Data.BackupAccess) access = config_service::BackupAccessOf(*resp.Data.BackupAccess);
  config::StoreCloudSession(*db_, seenToken, next, Trim(resp.Data.DeviceTokenExpiresAt), access);
}

// Stores one fetched account. Each step writes on its own, so when one throws, those before it
// stay stored and the next refresh writes them again. The identity of the terminal and its branch
// comes first, because the settings, staff, permissions and taxes that follow belong to it.
void ConfigService::syncCloudData(const model::CloudAccount& a) {
  const auto& lic = a.License;
  const auto& br = lic.Branch;
  const auto& cfg = lic.Configs;
  // 1. The branch the account names and the branch record must agree.
  std::string accountBranch = Trim(lic.BranchID), recordBranch = Trim(br.ID);
  if (!accountBranch.empty() && !recordBranch.empty() && accountBranch != recordBranch)
    throw Error("cloud branch identity mismatch: license branch " + Quote(accountBranch) +
                " does not match branch payload " + Quote(recordBranch));
  // The branch record's id is preferred, and the account's fills in when the record has none. If
  // both are blank, no branch id is stored and the taxes are skipped.
  std::string branchID = !recordBranch.empty() ? recordBranch : accountBranch;

  // For the values a sync cannot do without: a failed write ends the run, and the error says which
  // step it was.
  auto must = [&](const char* what, const std::string& key, const std::string& value) {
    try {
      config::UpdateConfig(*db_, key, value);
    } catch (const std::exception& e) {
      throw Error(Wrap(what, e));
    }
  };
  // An id of 0 or an empty name counts as not sent, and the stored value stays.
  if (lic.ID != 0) must("persist license id", "license_id", std::to_string(lic.ID));
  if (!lic.Name.empty()) must("persist license name", "license_name", lic.Name);
  // An account without a token is accepted as long as the terminal already holds one; only when
  // both are blank does the run stop.
  if (TrimView(a.DeviceToken).empty() && TrimView(config::GetPOSDeviceToken()).empty())
    throw Error("Cloud Sync Missing Device Token");
  if (TrimView(lic.DeviceID).empty()) throw Error("cloud account record names no device identifier for this terminal");
  must("persist license device id", "license_device_id", Trim(lic.DeviceID));
  try {
    std::optional<config::BackupAccess> access;
    if (a.BackupAccess) access = config_service::BackupAccessOf(*a.BackupAccess);
    // The token given here may be empty, since the check above lets the terminal's stored one
    // suffice.
    config::StoreCloudSession(*db_, std::nullopt, Trim(a.DeviceToken), Trim(a.DeviceTokenExpiresAt), access);
  } catch (const std::exception& e) {
    throw Error(Wrap("persist backup access and device session", e));
  }
  if (!branchID.empty()) must("persist branch id", "branch_id", branchID);
  if (!TrimView(br.Name).empty()) must("persist branch name", "branch_name", br.Name);

  // 10. The rest of the settings; a failed write is skipped.
  std::vector<std::pair<std::string, std::string>> rows = {
      {"branch_address1", br.Address1}, {"branch_address2", br.Address2}, {"branch_city", br.City},
      {"branch_state", br.State}, {"branch_country", br.Country}, {"branch_zip", br.Zip},
      {"branch_phone1", br.Phone1}, {"branch_phone2", br.Phone2}, {"branch_whatsapp", br.Whatsapp},
      {"branch_email", br.Email}, {"branch_website", br.Website}, {"branch_logo", br.Logo},
      {"branch_currency", br.Currency}, {"branch_language", br.Language},
      {"branch_opening_time", br.OpeningTime}, {"branch_closing_time", br.ClosingTime},
      {"enable_tax", config_service::BoolText(br.EnableTax)}, {"tax_name", br.TaxName}, {"tax_number", br.TaxNumber},
      {"tax_number_label", br.TaxNumberLabel}};
  char rate[64];
  // Stored as text with two decimals: 7.5 becomes "7.50" and 8.256 becomes "8.26".
  std::snprintf(rate, sizeof rate, "%.2f", br.TaxRate);
  rows.emplace_back("tax_rate", rate);
  rows.emplace_back("tax_method", br.TaxMethod);
  // A missing group is written as empty text, so an earlier one does not linger. The invoice
  // footer below is different: when it is missing, its row is left out and the stored text stays.
  rows.emplace_back("default_tax_group_id", br.DefaultTaxGroupID.value_or(""));
  rows.emplace_back("tenant_id", br.Tenant.ID);
  rows.emplace_back("tenant_name", br.Tenant.Name);
  // A multiplier of 0 or less is not written, so the stored one stays in force.
  if (cfg.CurrencyMultiplier > 0) rows.emplace_back("currency_multiplier", std::to_string(cfg.CurrencyMultiplier));
  rows.emplace_back("shop_type", cfg.ShopType);
  rows.emplace_back("layout_type", cfg.LayoutType);
  rows.emplace_back("invoice_prefix", cfg.InvoicePrefix);
  rows.emplace_back("invoice_title", cfg.InvoiceTitle);
  if (cfg.FooterText) rows.emplace_back("invoice_footer", *cfg.FooterText);
  for (const auto& [k, v] : std::vector<std::pair<const char*, bool>>{
           {"show_item_code", cfg.ShowItemCode}, {"show_pay_method", cfg.ShowPayMethod},
           {"show_barcode", cfg.ShowBarcode}, {"show_cashier_name", cfg.ShowCashierName},
           {"show_terminal_name", cfg.ShowTerminalName}, {"show_title", cfg.ShowTitle}, {"show_logo", cfg.ShowLogo},
           {"show_email", cfg.ShowEmail}, {"show_bottom_branding", cfg.ShowBottomBranding},
           {"allow_manual_price_change", cfg.AllowManualPriceChange}, {"allow_discount", cfg.AllowDiscount},
           {"enable_prod_level_discount", cfg.EnableProdLevelDiscount},
           {"enable_invoice_discount", cfg.EnableInvoiceDiscount},
           {"inventory_enabled_by_default", cfg.InventoryEnabledByDefault},
           {"allow_negative_inventory", cfg.AllowNegativeInventory}, {"allow_credit_sales", cfg.AllowCreditSales}})
    rows.emplace_back(k, config_service::BoolText(v));
  rows.emplace_back("system_language", cfg.SystemLanguage);
  rows.emplace_back("secondary_language", cfg.SecondaryLanguage);
  rows.emplace_back("show_sec_lang_in_receipt", config_service::BoolText(cfg.ShowSecLangInReceipt));
  rows.emplace_back("show_sec_lang_in_receipt_items", config_service::BoolText(cfg.ShowSecLangInReceiptItems));
  rows.emplace_back("backup_enabled", config_service::BoolText(cfg.Backup));
  // Each row has its own try, so one failed write does not keep the rest from being stored.
  for (const auto& [k, v] : rows) {
    try {
      config::UpdateConfig(*db_, k, v);
    } catch (const std::exception&) {
    }
  }
  logx::Printf("persisted cloud configs for license %lld", static_cast<long long>(lic.ID));

  // 12. Staff.
  int64_t staffLicense = lic.ID != 0 ? lic.ID : config::GetLicenseID().value_or(0);
  // Staff are added or updated one by one; those the cloud no longer lists are not removed here.
  for (const auto& cs : a.Staffs) {
    model::Staff s;
    s.ID = cs.ID;
    s.LicenseID = staffLicense;
    s.Name = cs.Username;
    s.Role = cs.Role;
    s.Status = ToLower(cs.Status);
    // A portable verifier is stored as it came and wins over a plain PIN, which is hashed before
    // it is stored. With neither, or when hashing fails, Pin stays unset and the row is still
    // upserted.
    if (security::IsPortablePINVerifier(cs.PinVerifier)) {
      s.Pin = cs.PinVerifier;
    } else if (!cs.Pin.empty()) {
      try {
        s.Pin = security::HashPIN(cs.Pin);
      } catch (const std::exception& e) {
        logx::Printf("Warning: Failed to hash PIN for staff %s: %s", cs.ID.c_str(), e.what());
      }
    }
    try {
      // A failure concerns this person only; it is logged and the others are still stored.
      staff_->Upsert(s);
    } catch (const std::exception& e) {
      logx::Printf("Warning: Failed to upsert staff %s: %s", cs.ID.c_str(), e.what());
    }
  }

  // 13. Permissions. Only allow, deny and inherit mean anything; anything else
  // the cloud sends is kept as deny, so a typo can never grant a key.
  std::vector<model::PermissionPolicy> policies;
  for (const auto& p : a.PermissionPolicies) {
    model::PermissionPolicy row;
    row.LicenseID = staffLicense;
    row.SubjectType = p.SubjectType;
    row.SubjectID = p.SubjectID;
    row.PermissionKey = p.PermissionKey;
    row.Effect = p.Effect;
    // The match is exact, so "Allow" with a capital letter is stored as deny.
    if (row.Effect != "allow" && row.Effect != "deny" && row.Effect != "inherit") {
      // Warns once per process, however many policies are affected. Control characters in the
      // value are escaped, so it cannot break up the log line.
      static std::atomic<bool> warned{false};
      if (!warned.exchange(true))
        logx::Printf("Warning: permission policy effect %s from the cloud is not allow, deny or inherit; stored as deny",
                     Quote(EscapeControl(row.Effect)).c_str());
      row.Effect = "deny";
    }
    policies.push_back(std::move(row));
  }
  // Definitions are synced only when both the catalog and the role defaults came; with one of them
  // missing, the local ones are left as they are.
  if (!a.PermissionCatalog.empty() && !a.DefaultRolePolicies.empty()) {
    try {
      SyncPermissionDefinitions(*db_, a.PermissionCatalog, a.DefaultRolePolicies);
    } catch (const std::exception& e) {
      logx::Printf("Warning: Failed to sync permission definitions for license %lld: %s",
                   static_cast<long long>(staffLicense), e.what());
    }
  }
  try {
    // Hands over the license's policies as one set, also when the cloud sent none. A failure is
    // logged and the taxes below still follow.
    policies_->ReplaceLicensePolicies(staffLicense, std::move(policies));
  } catch (const std::exception& e) {
    logx::Printf("Warning: Failed to sync permission policies for license %lld: %s",
                 static_cast<long long>(staffLicense), e.what());
  }

  // 14. Taxes of the branch.
  if (TrimView(branchID).empty()) {
    logx::Line("[SYNC] Skipping tax sync: branch.ID is empty");
    return;
  }
  std::vector<model::Tax> taxes;
  for (const auto& t : a.Taxes) {
    model::Tax x;
    x.ID = t.ID;
    x.Name = t.Name;
    x.Rate = t.Rate;
    x.IsActive = t.IsActive;
    taxes.push_back(std::move(x));
  }
  std::vector<model::TaxGroup> groups;
  for (const auto& g : a.TaxGroups) {
    model::TaxGroup x;
    x.ID = g.ID;
    x.Name = g.Name;
    x.IsActive = g.IsActive;
    for (const auto& l : g.Taxes) {
      model::TaxGroupTax link;
      // The link takes its group id from the enclosing group, not from the link the cloud sent.
      link.TaxGroupID = g.ID;
      link.TaxID = l.TaxID;
      link.SortOrder = l.SortOrder;
      x.Taxes.push_back(std::move(link));
    }
    groups.push_back(std::move(x));
  }
  logx::Printf("[SYNC] Cloud returned %zu taxes, %zu tax groups for branch %s", taxes.size(), groups.size(),
               branchID.c_str());
  try {
    // The catalog is stored under the branch id chosen at the top. A failure is only logged, so it
    // does not turn the run into a failed one.
    taxes_->SyncFromCloud(branchID, std::move(taxes), std::move(groups));
  } catch (const std::exception& e) {
    logx::Printf("[SYNC] Failed to sync tax catalog for branch %s: %s", branchID.c_str(), e.what());
  }
}

// Reads everything and passes on only what IsPublicConfigKey allows, so hidden keys are missing
// from the map instead of being blanked.
std::map<std::string, std::string> ConfigService::GetConfigs() {
  auto all = config::GetAllConfigs(*db_);
  std::map<std::string, std::string> out;
  for (auto& [k, v] : all)
    if (IsPublicConfigKey(k, v)) out.emplace(k, std::move(v));
  return out;
}

std::vector<model::Staff> ConfigService::GetStaff() {
  auto license = config::GetLicenseID();
  if (!license) throw Error(config::kNoLicenseError);
  return staff_->FindAllByLicense(*license);
}

std::vector<model::Staff> ConfigService::RefreshStaff(const httpclient::CancelFlag* cancel, RefreshOrigin origin) {
  // A failed refresh throws, so the local list is not returned in its place; a caller content with
  // that list uses GetStaff.
  RefreshConfigs(cancel, origin);
  return GetStaff();
}

// Checks a PIN without opening a session. A wrong PIN is an ordinary answer, false with no staff
// member, while a missing license, an unknown staff id and a member without a PIN are thrown.
ConfigService::PinCheck ConfigService::VerifyStaffPIN(const std::string& staffID, const std::string& pin) {
  auto license = config::GetLicenseID();
  if (!license) throw Error(config::kNoLicenseError);
  model::Staff s;
  try {
    s = staff_->FindByIDAndLicense(*license, staffID);
  } catch (const NotFoundError&) {
    Refuse(ErrorKind::kNotFound, "staff member not found");
  }
  if (!s.Pin || s.Pin->empty()) Invalid("staff member has no PIN set");
  const std::string stored = *s.Pin;
  // Portable verifiers (what the cloud normally sends) are checked as sign-in
  // checks them, so a staff member with one can pass this check too.
  if (security::IsPortablePINVerifier(stored)) {
    try {
      // A mismatch is reported by an exception, and any other failure of the comparison also
      // counts as a wrong PIN.
      security::ComparePortablePIN(stored, pin);
      return {s, true};
    } catch (const std::exception&) {
      return {std::nullopt, false};
    }
  }
  if (security::IsBcryptHash(stored)) {
    try {
      security::ComparePIN(stored, pin);
      return {s, true};
    } catch (const std::exception&) {
      return {std::nullopt, false};
    }
  }
  if (!security::ConstantTimeEquals(stored, pin)) return {std::nullopt, false};
  // The plain PIN has matched, so it is replaced by its hash. A failure here is ignored because
  // the answer is already known; the plain PIN then stays stored and the next check tries again.
  // verifyAndUpgradePIN, used at sign-in, lets the same failure through.
  try {
    s.Pin = security::HashPIN(pin);
    staff_->Upsert(s);
  } catch (const std::exception&) {
  }
  return {s, true};
}

}  // namespace pos::service
