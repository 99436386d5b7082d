// ravelto-pos-setup: activates a server's data folder. Sets the account
// identifier, the terminal's device identifier and device token, the cloud API
// key, and imports a cloud account record from a JSON file through the same
// importer a configuration refresh uses.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "cmd/setup/demo_catalog.h"
#include "config/store.h"
#include "db/migrate.h"
#include "model/cloud.h"
#include "repository/staff_repository.h"
#include "security/secrets.h"
#include "service/config_service.h"
#include "util/log.h"
#include "util/strings.h"

using namespace pos;

namespace {

const char* kUsage =
    "usage: ravelto-pos-setup [--dir DIR] [--license-id N] [--device-id ID] [--device-token TOKEN]\n"
    "                         [--cloud-api-key KEY] [--import ACCOUNT.json] [--if-unconfigured]\n"
    "\n"
    "Works on the data folder DIR/data (DIR defaults to the current folder), the folder the\n"
    "server uses when started from DIR. --import reads a cloud account record (the account\n"
    "answer's data, or the whole answer) and writes the shop's settings, staff, permissions\n"
    "and taxes, and its optional \"catalog\" (categories, products with sizes and add-ons,\n"
    "sections with tables). --if-unconfigured does nothing when an account is already configured.\n";

[[noreturn]] void Die(const std::string& msg) {
  std::cerr << "ravelto-pos-setup: " << msg << "\n";
  std::exit(1);
}

}  // namespace

int main(int argc, char** argv) {
  std::string dir = ".", licenseID, deviceID, deviceToken, apiKey, importFile;
  bool hasApiKey = false, ifUnconfigured = false;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) Die("missing value for " + a + "\n" + kUsage);
      return argv[++i];
    };
    if (a == "--dir") dir = value();
    else if (a == "--license-id") licenseID = value();
    else if (a == "--device-id") deviceID = value();
    else if (a == "--device-token") deviceToken = value();
    else if (a == "--cloud-api-key") {
      apiKey = value();
      hasApiKey = true;
    } else if (a == "--import") importFile = value();
    else if (a == "--if-unconfigured") ifUnconfigured = true;
    else if (a == "-h" || a == "--help") {
      std::cout << kUsage;
      return 0;
    } else {
      Die("unknown argument " + a + "\n" + kUsage);
    }
  }
  if (!licenseID.empty()) {
    auto id = ParseInt64(licenseID);
    if (!id || *id <= 0) Die("--license-id must be a positive whole number");
  }
  if (::chdir(dir.c_str()) != 0) Die("cannot enter " + dir + ": " + std::strerror(errno));
  if (::mkdir("./data", 0700) != 0 && errno != EEXIST) Die(std::string("cannot create data folder: ") + std::strerror(errno));
  const char* envKey = std::getenv("POS_LOCAL_SECRET_KEY");
  if (!envKey || !*envKey) {
    try {
      security::EnsureLocalSecretSeed();
    } catch (const std::exception& e) {
      Die(e.what());
    }
  }
  std::shared_ptr<db::Database> database;
  try {
    database = db::NewSQLite("./data/pos.db");
    db::CheckVersionAndMigrate(*database);
  } catch (const std::exception& e) {
    Die(e.what());
  }
  config::Init(*database);
  if (ifUnconfigured && config::GetLicenseID()) {
    std::cout << "An account is already configured (ID " << *config::GetLicenseID() << "); nothing to do.\n";
    return 0;
  }
  try {
    if (!licenseID.empty()) config::UpdateConfig(*database, "license_id", licenseID);
    if (!deviceID.empty()) config::UpdateConfig(*database, "license_device_id", Trim(deviceID));
    if (!deviceToken.empty()) config::StoreCloudSession(*database, std::nullopt, Trim(deviceToken), "", std::nullopt);
    if (hasApiKey) config::UpdateConfig(*database, "cloud_api_key", apiKey);
    if (!importFile.empty()) {
      std::ifstream in(importFile);
      if (!in) Die("cannot read " + importFile);
      std::stringstream ss;
      ss << in.rdbuf();
      Json j = Json::parse(ss.str(), nullptr, false);
      if (j.is_discarded() || !j.is_object()) Die(importFile + " is not a JSON object");
      if (j.contains("data") && j["data"].is_object()) j = j["data"];
      auto staff = std::make_shared<repository::StaffRepository>(database);
      service::ConfigService svc(database, staff);
      svc.syncCloudData(model::CloudAccountFromJson(j));
      std::cout << "Imported the account record of " << importFile << " (account "
                << config::GetLicenseID().value_or(0) << ").\n";
      if (auto catalog = j.find("catalog"); catalog != j.end()) {
        const auto n = setup::ImportCatalog(database, *catalog);
        std::cout << "Imported its catalogue: " << n.categories << " categories, " << n.products << " products, "
                  << n.sections << " sections, " << n.tables << " tables.\n";
      }
    }
  } catch (const std::exception& e) {
    Die(e.what());
  }
  return 0;
}
