// ravelto-pos-setup: activates a server's data folder. Sets the account
// identifier, the terminal's device identifier and device token, the cloud API
// key, and imports a cloud account record from a JSON file through the same
// importer a configuration refresh uses.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>

#include "cmd/setup/activation.h"
#include "db/migrate.h"
#include "security/secrets.h"
#include "util/clock.h"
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
  std::string dir = ".";
  setup::Activation what;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) Die("missing value for " + a + "\n" + kUsage);
      return argv[++i];
    };
    if (a == "--dir") dir = value();
    else if (a == "--license-id") what.licenseID = value();
    else if (a == "--device-id") what.deviceID = value();
    else if (a == "--device-token") what.deviceToken = value();
    else if (a == "--cloud-api-key") what.cloudAPIKey = value();
    else if (a == "--import") what.importFile = value();
    else if (a == "--if-unconfigured") what.onlyIfUnconfigured = true;
    else if (a == "-h" || a == "--help") {
      std::cout << kUsage;
      return 0;
    } else {
      Die("unknown argument " + a + "\n" + kUsage);
    }
  }
  if (!what.licenseID.empty()) {
    auto id = ParseInt64(what.licenseID);
    if (!id || *id <= 0) Die("--license-id must be a positive whole number");
  }
  if (::chdir(dir.c_str()) != 0) Die("cannot enter " + dir + ": " + std::strerror(errno));
  // The database it makes is the shop's own, as the key file is.
  ::umask(077);
  if (::mkdir("./data", 0700) != 0 && errno != EEXIST) Die(std::string("cannot create data folder: ") + std::strerror(errno));
  const char* envKey = std::getenv("POS_LOCAL_SECRET_KEY");
  try {
    db::CheckDataFolder("./data/pos.db", "./data/local_secret.key", envKey && *envKey);
  } catch (const std::exception& e) {
    Die(e.what());
  }
  if (!envKey || !*envKey) {
    try {
      security::EnsureLocalSecretSeed();
    } catch (const std::exception& e) {
      Die(e.what());
    }
  }
  try {
    // The one place this tool reads the system clock: every time it stores comes from here.
    setup::Activate(db::NewSQLite("./data/pos.db"), what, SystemTime(), std::cout);
  } catch (const std::exception& e) {
    Die(e.what());
  }
  return 0;
}
