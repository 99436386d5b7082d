#include "model/shift.h"

#include "model/fields.h"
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

const char* const kCashMovementColumns =
    "id, shift_id, license_id, type, purpose, amount, reference_id, note, created_by_id, created_at";
const char* const kCashMovementInsert =
    "INSERT INTO cash_movements ("
    "id, shift_id, license_id, type, purpose, amount, reference_id, note, created_by_id, "
    "created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";

CashMovement CashMovementFromRow(const db::Row& r, int offset) {
  CashMovement o;
  o.ID = r.Text(offset);
  o.ShiftID = r.Text(offset + 1);
  o.LicenseID = r.Int(offset + 2);
  o.Type = r.Text(offset + 3);
  o.Purpose = r.Text(offset + 4);
  o.Amount = r.Int(offset + 5);
  o.ReferenceID = r.OptText(offset + 6);
  o.Note = r.OptText(offset + 7);
  o.CreatedByID = r.Text(offset + 8);
  o.CreatedAt = r.TimeAt(offset + 9);
  return o;
}

db::Params CashMovementParams(CashMovement& o) {
  if (o.ID.empty()) o.ID = NewUUID();
  const Time now = Now();
  if (o.CreatedAt == Time{}) o.CreatedAt = now;
  return {
      o.ID,
      o.ShiftID,
      o.LicenseID,
      o.Type,
      o.Purpose,
      o.Amount,
      o.ReferenceID,
      o.Note,
      o.CreatedByID,
      o.CreatedAt,
  };
}

Json ToJson(const CashMovement& o) {
  Json j = Json::object();
  j["id"] = o.ID;
  j["shiftId"] = o.ShiftID;
  j["licenseId"] = o.LicenseID;
  j["type"] = o.Type;
  j["purpose"] = o.Purpose;
  j["amount"] = o.Amount;
  if (o.ReferenceID && !o.ReferenceID->empty()) j["referenceId"] = *o.ReferenceID;
  if (o.Note && !o.Note->empty()) j["note"] = *o.Note;
  j["createdById"] = o.CreatedByID;
  j["createdAt"] = FormatRFC3339(o.CreatedAt);
  return j;
}

void ReadJson(const Json& j, CashMovement& o) {
  if (!IsJsonObject(j)) return;
  ReadField(j, "id", o.ID);
  ReadField(j, "shiftId", o.ShiftID);
  ReadField(j, "licenseId", o.LicenseID);
  ReadField(j, "type", o.Type);
  ReadField(j, "purpose", o.Purpose);
  ReadField(j, "amount", o.Amount);
  ReadField(j, "referenceId", o.ReferenceID);
  ReadField(j, "note", o.Note);
  ReadField(j, "createdById", o.CreatedByID);
  ReadField(j, "createdAt", o.CreatedAt);
}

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

const char* const kShiftColumns =
    "id, staff_id, license_id, device_id, opened_at, closed_at, opening_cash, closing_cash, "
    "expected_cash, difference, total_sales, total_refunds, total_expenses, total_cash_in, "
    "total_cash_out, total_card_payments, status, total_break_minutes, opening_notes, closing_notes, "
    "created_at, updated_at";
const char* const kShiftInsert =
    "INSERT INTO shifts ("
    "id, staff_id, license_id, device_id, opened_at, closed_at, opening_cash, closing_cash, "
    "expected_cash, difference, total_sales, total_refunds, total_expenses, total_cash_in, "
    "total_cash_out, total_card_payments, status, total_break_minutes, opening_notes, closing_notes, "
    "created_at, updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";

Shift ShiftFromRow(const db::Row& r, int offset) {
  Shift o;
  o.ID = r.Text(offset);
  o.StaffID = r.Text(offset + 1);
  o.LicenseID = r.Int(offset + 2);
  o.DeviceID = r.OptText(offset + 3);
  o.OpenedAt = r.TimeAt(offset + 4);
  o.ClosedAt = r.OptTime(offset + 5);
  o.OpeningCash = r.Int(offset + 6);
  o.ClosingCash = r.OptInt(offset + 7);
  o.ExpectedCash = r.OptInt(offset + 8);
  o.Difference = r.OptInt(offset + 9);
  o.TotalSales = r.Int(offset + 10);
  o.TotalRefunds = r.Int(offset + 11);
  o.TotalExpenses = r.Int(offset + 12);
  o.TotalCashIn = r.Int(offset + 13);
  o.TotalCashOut = r.Int(offset + 14);
  o.TotalCardPayments = r.Int(offset + 15);
  o.Status = r.Text(offset + 16);
  o.TotalBreakMinutes = r.OptInt(offset + 17);
  o.OpeningNotes = r.OptText(offset + 18);
  o.ClosingNotes = r.OptText(offset + 19);
  o.CreatedAt = r.TimeAt(offset + 20);
  o.UpdatedAt = r.TimeAt(offset + 21);
  return o;
}

db::Params ShiftParams(Shift& o) {
  if (o.ID.empty()) o.ID = NewUUID();
  const Time now = Now();
  if (o.CreatedAt == Time{}) o.CreatedAt = now;
  if (o.UpdatedAt == Time{}) o.UpdatedAt = now;
  return {
      o.ID,
      o.StaffID,
      o.LicenseID,
      o.DeviceID,
      o.OpenedAt,
      o.ClosedAt,
      o.OpeningCash,
      o.ClosingCash,
      o.ExpectedCash,
      o.Difference,
      o.TotalSales,
      o.TotalRefunds,
      o.TotalExpenses,
      o.TotalCashIn,
      o.TotalCashOut,
      o.TotalCardPayments,
      o.Status,
      o.TotalBreakMinutes,
      o.OpeningNotes,
      o.ClosingNotes,
      o.CreatedAt,
      o.UpdatedAt,
  };
}

Json ToJson(const Shift& o) {
  Json j = Json::object();
  j["id"] = o.ID;
  j["staffId"] = o.StaffID;
  j["licenseId"] = o.LicenseID;
  if (o.DeviceID && !o.DeviceID->empty()) j["deviceId"] = *o.DeviceID;
  j["openedAt"] = FormatRFC3339(o.OpenedAt);
  if (o.ClosedAt) j["closedAt"] = FormatRFC3339(*o.ClosedAt);
  j["openingCash"] = o.OpeningCash;
  if (o.ClosingCash && *o.ClosingCash != 0) j["closingCash"] = *o.ClosingCash;
  if (o.ExpectedCash && *o.ExpectedCash != 0) j["expectedCash"] = *o.ExpectedCash;
  if (o.Difference && *o.Difference != 0) j["difference"] = *o.Difference;
  j["totalSales"] = o.TotalSales;
  j["totalRefunds"] = o.TotalRefunds;
  j["totalExpenses"] = o.TotalExpenses;
  j["totalCashIn"] = o.TotalCashIn;
  j["totalCashOut"] = o.TotalCashOut;
  j["totalCardPayments"] = o.TotalCardPayments;
  j["status"] = o.Status;
  if (o.TotalBreakMinutes && *o.TotalBreakMinutes != 0) j["totalBreakMinutes"] = *o.TotalBreakMinutes;
  if (o.OpeningNotes && !o.OpeningNotes->empty()) j["openingNotes"] = *o.OpeningNotes;
  if (o.ClosingNotes && !o.ClosingNotes->empty()) j["closingNotes"] = *o.ClosingNotes;
  j["createdAt"] = FormatRFC3339(o.CreatedAt);
  j["updatedAt"] = FormatRFC3339(o.UpdatedAt);
  if (o.Staff) j["staff"] = ToJson(*o.Staff);
  if (!o.CashMovements.empty()) j["cashMovements"] = ToJson(o.CashMovements);
  return j;
}

void ReadJson(const Json& j, Shift& o) {
  if (!IsJsonObject(j)) return;
  ReadField(j, "id", o.ID);
  ReadField(j, "staffId", o.StaffID);
  ReadField(j, "licenseId", o.LicenseID);
  ReadField(j, "deviceId", o.DeviceID);
  ReadField(j, "openedAt", o.OpenedAt);
  ReadField(j, "closedAt", o.ClosedAt);
  ReadField(j, "openingCash", o.OpeningCash);
  ReadField(j, "closingCash", o.ClosingCash);
  ReadField(j, "expectedCash", o.ExpectedCash);
  ReadField(j, "difference", o.Difference);
  ReadField(j, "totalSales", o.TotalSales);
  ReadField(j, "totalRefunds", o.TotalRefunds);
  ReadField(j, "totalExpenses", o.TotalExpenses);
  ReadField(j, "totalCashIn", o.TotalCashIn);
  ReadField(j, "totalCashOut", o.TotalCashOut);
  ReadField(j, "totalCardPayments", o.TotalCardPayments);
  ReadField(j, "status", o.Status);
  ReadField(j, "totalBreakMinutes", o.TotalBreakMinutes);
  ReadField(j, "openingNotes", o.OpeningNotes);
  ReadField(j, "closingNotes", o.ClosingNotes);
  ReadField(j, "createdAt", o.CreatedAt);
  ReadField(j, "updatedAt", o.UpdatedAt);
  ReadField(j, "staff", o.Staff);
  ReadField(j, "cashMovements", o.CashMovements);
}

Shift ShiftFromJson(const Json& j) {
  Shift o;
  ReadJson(j, o);
  return o;
}

}  // namespace pos::model
