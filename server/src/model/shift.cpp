/*
 * Describes how shifts and their cash movements are stored in SQLite and exchanged as JSON. For
 * each of the two records one field list gives the column order, the SQL types and the JSON keys;
 * the table declaration, SQL texts, row reader, insert parameters and JSON functions all work from
 * that list. Each list and table is a function-local static, built on first call and then shared,
 * so the functions may call one another in whatever order the program starts up.
 */
#include "model/shift.h"

#include "model/fields.h"
#include "model/record.h"
#include "util/ids.h"

namespace pos::model {

// Declare() throws for a column that has no Type(), so a field added without one shows up on the
// first call here, not at compile time.
const db::TableDef& CashMovementTable() {
  static const db::TableDef t = CashMovementRecord()
                                    .Declare()
                                    .ForeignKey("fk_shifts_cash_movements", {"shift_id"}, "shifts")
                                    .IndexOn("idx_shift_movement", {"shift_id"})
                                    .IndexOn("idx_cash_movements_license_id", {"license_id"})
                                    .IndexOn("idx_cash_movements_type", {"type"})
                                    .IndexOn("idx_cash_movements_purpose", {"purpose"})
                                    .IndexOn("idx_cash_movements_reference_id", {"reference_id"})
                                    .IndexOn("idx_cash_movements_created_by_id", {"created_by_id"})
                                    .IndexOn("idx_cash_movements_created_at", {"created_at"});
  return t;
}

// Column order is positional for FromRow and Params, so a new Col must go along with
// kCashMovementColumnCount. The id stays first because Record::Update() uses the first column as
// its WHERE key. Amount cannot be negative; the direction is carried by type. An empty but present
// note is left out of the JSON yet stored as "", not NULL, since kBlankAsNull is not set.
const Record<CashMovement>& CashMovementRecord() {
  static const Record<CashMovement> r(
      "cash_movements",
      {
          Col<&CashMovement::ID>("id", "id", kNewID).Type("text").Pk(),
          Col<&CashMovement::ShiftID>("shift_id", "shiftId").Type("text").NotNull(),
          Col<&CashMovement::LicenseID>("license_id", "licenseId").Type("integer").NotNull(),
          Col<&CashMovement::Type>("type", "type").Type("text").NotNull(),
          Col<&CashMovement::Purpose>("purpose", "purpose").Type("text").NotNull().Default("'general'"),
          Col<&CashMovement::Amount>("amount", "amount").Type("integer").NotNull().Check("amount >= 0"),
          Col<&CashMovement::ReferenceID>("reference_id", "referenceId", kOmitEmpty).Type("text"),
          Col<&CashMovement::Note>("note", "note", kOmitEmpty).Type("text"),
          Col<&CashMovement::CreatedByID>("created_by_id", "createdById").Type("text").NotNull(),
          Col<&CashMovement::CreatedAt>("created_at", "createdAt", kStamp).Type("datetime"),
      });
  return r;
}

// Points into strings owned by the static record, which is not changed after it is built, so the
// pointer stays good. It is set during static initialization: an initializer in another source
// file may run earlier and find it null, and should call CashMovementRecord() instead.
const char* const kCashMovementColumns = CashMovementRecord().Columns().c_str();
const char* const kCashMovementInsert = CashMovementRecord().Insert().c_str();
// In a joined select, offset is where this record's columns begin: after the 22 shift columns it
// is 22, values 22 to 31 are read, and a row with fewer than 32 columns throws.
CashMovement CashMovementFromRow(const db::Row& r, int offset) { return CashMovementRecord().FromRow(r, offset); }
// Changes o itself, so after the call the caller can read the generated ID from it.
db::Params CashMovementParams(CashMovement& o, Time now) { return CashMovementRecord().Params(o, now); }
Json ToJson(const CashMovement& o) { return CashMovementRecord().ToJson(o); }
void ReadJson(const Json& j, CashMovement& o) { CashMovementRecord().ReadJson(j, o); }
// Starts from the struct's defaults, so JSON without "purpose" gives "general" and without
// "amount" gives 0.
CashMovement CashMovementFromJson(const Json& j) {
  CashMovement o;
  ReadJson(j, o);
  return o;
}

const db::TableDef& ShiftTable() {
  static const db::TableDef t = ShiftRecord()
                                    .Declare()
                                    .ForeignKey("fk_shifts_staff", {"staff_id"}, "staffs")
                                    .IndexOn("idx_staff_license", {"staff_id", "license_id"})
                                    .IndexOn("idx_shifts_device_id", {"device_id"})
                                    .IndexOn("idx_shifts_opened_at", {"opened_at"})
                                    .IndexOn("idx_shifts_status", {"status"})
                                    // The shift list reads one account's shifts newest first.
                                    .IndexOn("idx_shifts_license_created", {"license_id", "created_at"});
  return t;
}

// The two JsonKey entries have no column, so they stay out of the SQL and the column count remains
// 22. With kOmitEmpty a present 0 is left out too: a ClosingCash of 0 is stored as 0 but is
// missing from the JSON, just like one never set. Difference has no check because it may be
// negative. OpenedAt has no kStamp, so the caller sets it.
const Record<Shift>& ShiftRecord() {
  static const Record<Shift> r(
      "shifts",
      {
          Col<&Shift::ID>("id", "id", kNewID).Type("text").Pk(),
          Col<&Shift::StaffID>("staff_id", "staffId").Type("text").NotNull(),
          Col<&Shift::LicenseID>("license_id", "licenseId").Type("integer").NotNull(),
          Col<&Shift::DeviceID>("device_id", "deviceId", kOmitEmpty).Type("text"),
          Col<&Shift::OpenedAt>("opened_at", "openedAt").Type("datetime").NotNull(),
          Col<&Shift::ClosedAt>("closed_at", "closedAt", kOmitNull).Type("datetime"),
          Col<&Shift::OpeningCash>("opening_cash", "openingCash")
              .Type("integer")
              .Default("0")
              .Check("opening_cash >= 0"),
          Col<&Shift::ClosingCash>("closing_cash", "closingCash", kOmitEmpty)
              .Type("integer")
              .Check("closing_cash >= 0"),
          Col<&Shift::ExpectedCash>("expected_cash", "expectedCash", kOmitEmpty)
              .Type("integer")
              .Check("expected_cash >= 0"),
          Col<&Shift::Difference>("difference", "difference", kOmitEmpty).Type("integer"),
          Col<&Shift::TotalSales>("total_sales", "totalSales").Type("integer").Default("0"),
          Col<&Shift::TotalRefunds>("total_refunds", "totalRefunds").Type("integer").Default("0"),
          Col<&Shift::TotalExpenses>("total_expenses", "totalExpenses").Type("integer").Default("0"),
          Col<&Shift::TotalCashIn>("total_cash_in", "totalCashIn").Type("integer").Default("0"),
          Col<&Shift::TotalCashOut>("total_cash_out", "totalCashOut").Type("integer").Default("0"),
          Col<&Shift::TotalCardPayments>("total_card_payments", "totalCardPayments").Type("integer").Default("0"),
          Col<&Shift::Status>("status", "status").Type("text").NotNull(),
          Col<&Shift::TotalBreakMinutes>("total_break_minutes", "totalBreakMinutes", kOmitEmpty)
              .Type("integer")
              .Check("total_break_minutes >= 0"),
          Col<&Shift::OpeningNotes>("opening_notes", "openingNotes", kOmitEmpty).Type("text"),
          Col<&Shift::ClosingNotes>("closing_notes", "closingNotes", kOmitEmpty).Type("text"),
          Col<&Shift::CreatedAt>("created_at", "createdAt", kStamp).Type("datetime"),
          Col<&Shift::UpdatedAt>("updated_at", "updatedAt", kStamp).Type("datetime"),
          JsonKey<&Shift::Staff>("staff", kOmitNull),
          JsonKey<&Shift::CashMovements>("cashMovements", kOmitEmpty),
      });
  return r;
}

const char* const kShiftColumns = ShiftRecord().Columns().c_str();
const char* const kShiftInsert = ShiftRecord().Insert().c_str();
Shift ShiftFromRow(const db::Row& r, int offset) { return ShiftRecord().FromRow(r, offset); }
// Stamps only times that are still zero. Record::UpdateParams() stamps nothing, so code that
// updates a shift has to set UpdatedAt itself.
db::Params ShiftParams(Shift& o, Time now) { return ShiftRecord().Params(o, now); }
Json ToJson(const Shift& o) { return ShiftRecord().ToJson(o); }
void ReadJson(const Json& j, Shift& o) { ShiftRecord().ReadJson(j, o); }
Shift ShiftFromJson(const Json& j) {
  Shift o;
  ReadJson(j, o);
  return o;
}

}  // namespace pos::model
