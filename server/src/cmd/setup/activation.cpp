#include "cmd/setup/activation.h"

#include <fstream>
#include <sstream>

#include "cmd/setup/demo_catalog.h"
#include "config/store.h"
#include "db/migrate.h"
#include "model/cloud.h"
#include "repository/staff/staff_repository.h"
#include "service/staff/config_service.h"
#include "util/errors.h"
#include "util/strings.h"

namespace pos::setup {

void Activate(std::shared_ptr<db::Database> db, const Activation& what, const TimeSource& clock, std::ostream& out) {
  db::CheckVersionAndMigrate(*db, clock);
  config::Init(*db, clock);
  if (what.onlyIfUnconfigured && config::GetLicenseID()) {
    out << "An account is already configured (ID " << *config::GetLicenseID() << "); nothing to do.\n";
    return;
  }
  // Read before anything is written, so that a file that cannot be read changes nothing.
  std::optional<Json> record;
  if (!what.importFile.empty()) {
    std::ifstream in(what.importFile);
    if (!in) throw Error("cannot read " + what.importFile);
    std::stringstream text;
    text << in.rdbuf();
    Json j = Json::parse(text.str(), nullptr, false);
    if (j.is_discarded() || !j.is_object()) throw Error(what.importFile + " is not a JSON object");
    if (j.contains("data") && j["data"].is_object()) j = j["data"];
    record = std::move(j);
  }
  std::ostringstream report;
  try {
    db->WithTx([&] {
      if (!what.licenseID.empty()) config::UpdateConfig(*db, "license_id", what.licenseID);
      if (!what.deviceID.empty()) config::UpdateConfig(*db, "license_device_id", Trim(what.deviceID));
      if (!what.deviceToken.empty()) config::StoreCloudSession(*db, std::nullopt, Trim(what.deviceToken), "", std::nullopt);
      if (what.cloudAPIKey) config::UpdateConfig(*db, "cloud_api_key", *what.cloudAPIKey);
      if (record) {
        service::ConfigService configs(db, std::make_shared<repository::StaffRepository>(db, clock), clock);
        configs.syncCloudData(model::CloudAccountFromJson(*record));
        report << "Imported the account record of " << what.importFile << " (account "
               << config::GetLicenseID().value_or(0) << ").\n";
        if (auto catalog = record->find("catalog"); catalog != record->end()) {
          const auto n = ImportCatalog(db, *catalog, clock);
          report << "Imported its catalogue: " << n.categories << " categories, " << n.products << " products, "
                 << n.sections << " sections, " << n.tables << " tables.\n";
        }
      }
      // A folder activated again may now belong to another account: no session signed in
      // before it may go on reading or writing, so every one of them ends here.
      if (!what.licenseID.empty() || !what.deviceID.empty() || !what.deviceToken.empty() || what.cloudAPIKey ||
          record) {
        const Time now = clock.Now();
        db->Exec("UPDATE sessions SET revoked_at = ?, updated_at = ? WHERE revoked_at IS NULL", {now, now});
      }
    });
  } catch (const std::exception& e) {
    // The configuration store's cache may hold rows the rollback took back: read them again.
    try {
      config::Init(*db, clock);
    } catch (const std::exception&) {
    }
    throw Error(std::string(e.what()) + "; nothing was changed");
  }
  out << report.str();
}

}  // namespace pos::setup
