#pragma once
// A shift's running sums, so that the figures a sale brings up to date read a few rows of the
// shift instead of every payment and drawer movement it has taken (a busy shift's last sale
// read thousands).
//
// shift_figures holds, per shift, the sum of its cash movements' amounts by type (source 'm')
// and the sum of its payments' amounts by account, status, kind and method (source 'p'),
// beside the number of rows whose amount is not a whole number (`odd`). Triggers on
// cash_movements and payments keep it in step inside the transaction that writes the row,
// whatever code writes it; a row without a shift, type, account, status, kind or method is
// never summed by the shift's figures and is left out. The triggers never fail a write: a sum
// that passes 64 bits becomes a real number (the column keeps any type as it is given), and
// the figures of that shift are then summed from its rows again, as are those of a shift with
// an odd amount.
#include "db/schema.h"
#include "db/sqlite.h"

namespace pos::db {

const TableDef& ShiftFiguresTable();
const std::vector<std::string>& ShiftFigureTriggers();

// Drops and re-creates the triggers and recounts the sums from the movements and payments, in
// one transaction.
void rebuildShiftFigures(Database& db);

// Rebuilds when the table or a trigger is missing. Cheap when all is in place.
void ensureShiftFigures(Database& db);

}  // namespace pos::db
