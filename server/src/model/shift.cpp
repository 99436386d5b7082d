#include "model/shift.h"

#include "model/fields.h"
#include "model/record.h"
#include "util/ids.h"

namespace pos::model {

const db::TableDef& CashMovementTable() {
  static const db::TableDef t = db::Table("cash_movements")
      .Col("id", "text").Pk()
      .Col("shift_id", "text").NotNull()
      .Col("license_id", "integer").NotNull()
      .Col("type", "text").NotNull()
      .Col("purpose", "text").NotNull().Default("'general'")
      .Col("amount", "integer").NotNull().Check("amount >= 0")
      .Col("reference_id", "text")
      .Col("note", "text")
      .Col("created_by_id", "text").NotNull()
      .Col("created_at", "datetime")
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

const Record<CashMovement>& CashMovementRecord() {
  static const Record<CashMovement> r("cash_movements", {
      Col<&CashMovement::ID>("id", "id", kNewID),
      Col<&CashMovement::ShiftID>("shift_id", "shiftId"),
      Col<&CashMovement::LicenseID>("license_id", "licenseId"),
      Col<&CashMovement::Type>("type", "type"),
      Col<&CashMovement::Purpose>("purpose", "purpose"),
      Col<&CashMovement::Amount>("amount", "amount"),
      Col<&CashMovement::ReferenceID>("reference_id", "referenceId", kOmitEmpty),
      Col<&CashMovement::Note>("note", "note", kOmitEmpty),
      Col<&CashMovement::CreatedByID>("created_by_id", "createdById"),
      Col<&CashMovement::CreatedAt>("created_at", "createdAt", kStamp),
  });
  return r;
}

const char* const kCashMovementColumns = CashMovementRecord().Columns().c_str();
const char* const kCashMovementInsert = CashMovementRecord().Insert().c_str();
CashMovement CashMovementFromRow(const db::Row& r, int offset) { return CashMovementRecord().FromRow(r, offset); }
db::Params CashMovementParams(CashMovement& o, Time now) { return CashMovementRecord().Params(o, now); }
Json ToJson(const CashMovement& o) { return CashMovementRecord().ToJson(o); }
void ReadJson(const Json& j, CashMovement& o) { CashMovementRecord().ReadJson(j, o); }
CashMovement CashMovementFromJson(const Json& j) {
  CashMovement o;
  ReadJson(j, o);
  return o;
}

const db::TableDef& ShiftTable() {
  static const db::TableDef t = db::Table("shifts")
      .Col("id", "text").Pk()
      .Col("staff_id", "text").NotNull()
      .Col("license_id", "integer").NotNull()
      .Col("device_id", "text")
      .Col("opened_at", "datetime").NotNull()
      .Col("closed_at", "datetime")
      .Col("opening_cash", "integer").Default("0").Check("opening_cash >= 0")
      .Col("closing_cash", "integer").Check("closing_cash >= 0")
      .Col("expected_cash", "integer").Check("expected_cash >= 0")
      .Col("difference", "integer")
      .Col("total_sales", "integer").Default("0")
      .Col("total_refunds", "integer").Default("0")
      .Col("total_expenses", "integer").Default("0")
      .Col("total_cash_in", "integer").Default("0")
      .Col("total_cash_out", "integer").Default("0")
      .Col("total_card_payments", "integer").Default("0")
      .Col("status", "text").NotNull()
      .Col("total_break_minutes", "integer").Check("total_break_minutes >= 0")
      .Col("opening_notes", "text")
      .Col("closing_notes", "text")
      .Col("created_at", "datetime")
      .Col("updated_at", "datetime")
      .ForeignKey("fk_shifts_staff", {"staff_id"}, "staffs")
      .IndexOn("idx_staff_license", {"staff_id", "license_id"})
      .IndexOn("idx_shifts_device_id", {"device_id"})
      .IndexOn("idx_shifts_opened_at", {"opened_at"})
      .IndexOn("idx_shifts_status", {"status"})
      // The shift list reads one account's shifts newest first.
      .IndexOn("idx_shifts_license_created", {"license_id", "created_at"});
  return t;
}

const Record<Shift>& ShiftRecord() {
  static const Record<Shift> r("shifts", {
      Col<&Shift::ID>("id", "id", kNewID),
      Col<&Shift::StaffID>("staff_id", "staffId"),
      Col<&Shift::LicenseID>("license_id", "licenseId"),
      Col<&Shift::DeviceID>("device_id", "deviceId", kOmitEmpty),
      Col<&Shift::OpenedAt>("opened_at", "openedAt"),
      Col<&Shift::ClosedAt>("closed_at", "closedAt", kOmitNull),
      Col<&Shift::OpeningCash>("opening_cash", "openingCash"),
      Col<&Shift::ClosingCash>("closing_cash", "closingCash", kOmitEmpty),
      Col<&Shift::ExpectedCash>("expected_cash", "expectedCash", kOmitEmpty),
      Col<&Shift::Difference>("difference", "difference", kOmitEmpty),
      Col<&Shift::TotalSales>("total_sales", "totalSales"),
      Col<&Shift::TotalRefunds>("total_refunds", "totalRefunds"),
      Col<&Shift::TotalExpenses>("total_expenses", "totalExpenses"),
      Col<&Shift::TotalCashIn>("total_cash_in", "totalCashIn"),
      Col<&Shift::TotalCashOut>("total_cash_out", "totalCashOut"),
      Col<&Shift::TotalCardPayments>("total_card_payments", "totalCardPayments"),
      Col<&Shift::Status>("status", "status"),
      Col<&Shift::TotalBreakMinutes>("total_break_minutes", "totalBreakMinutes", kOmitEmpty),
      Col<&Shift::OpeningNotes>("opening_notes", "openingNotes", kOmitEmpty),
      Col<&Shift::ClosingNotes>("closing_notes", "closingNotes", kOmitEmpty),
      Col<&Shift::CreatedAt>("created_at", "createdAt", kStamp),
      Col<&Shift::UpdatedAt>("updated_at", "updatedAt", kStamp),
      JsonKey<&Shift::Staff>("staff", kOmitNull),
      JsonKey<&Shift::CashMovements>("cashMovements", kOmitEmpty),
  });
  return r;
}

const char* const kShiftColumns = ShiftRecord().Columns().c_str();
const char* const kShiftInsert = ShiftRecord().Insert().c_str();
Shift ShiftFromRow(const db::Row& r, int offset) { return ShiftRecord().FromRow(r, offset); }
db::Params ShiftParams(Shift& o, Time now) { return ShiftRecord().Params(o, now); }
Json ToJson(const Shift& o) { return ShiftRecord().ToJson(o); }
void ReadJson(const Json& j, Shift& o) { ShiftRecord().ReadJson(j, o); }
Shift ShiftFromJson(const Json& j) {
  Shift o;
  ReadJson(j, o);
  return o;
}

}  // namespace pos::model
