#pragma once
// What ravelto-pos-setup does to a data folder it has opened: brings the schema up to
// date, sets the account and the terminal's identity and credentials, and imports an
// account record. The program's main reads the command line and hands in the clock.
#include <memory>
#include <optional>
#include <ostream>
#include <string>

#include "db/sqlite.h"
#include "util/clock.h"

namespace pos::setup {

struct Activation {
  std::string licenseID;  // each empty (or nullopt) value leaves its setting as it is
  std::string deviceID;
  std::string deviceToken;
  std::optional<std::string> cloudAPIKey;
  std::string importFile;           // a cloud account record (the account answer's data, or the whole answer)
  bool onlyIfUnconfigured = false;  // leave a folder that already holds an account untouched
};

// All or nothing: the settings, the account record and its catalogue are written in one
// transaction, so a refusal (an id of the catalogue that another record of the folder holds,
// say) leaves the folder as it was; it throws an Error naming what failed, in plain words,
// that says nothing was changed. Reports what it did on out once it is all written. Every row
// it writes is stamped by clock.
void Activate(std::shared_ptr<db::Database> db, const Activation& what, const TimeSource& clock, std::ostream& out);

}  // namespace pos::setup
