#pragma once
// A small reader of .xlsx workbooks (the zipped SpreadsheetML of Excel and its
// peers): the sheets in workbook order and each sheet's rows as the texts their
// cells show. Shared strings, inline strings, numbers, booleans and formula results
// are read; a number reads as the General format shows it (up to 15 significant
// digits, whole numbers below 10^15 as plain digits, so a 13-digit barcode stored as
// a number comes back as its digits). Other number formats are not applied.
//
// Uploaded workbooks come from outside, so the reader is bounded: see the limits
// below. Passing one refuses the workbook with a LimitError that names the limit;
// callers pass that text on rather than treating the file as merely unreadable.
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "util/errors.h"

namespace pos::xlsx {

using Rows = std::vector<std::vector<std::string>>;

// Uncompressed bytes over every part read from one workbook (not per part), and the text of
// every cell read, a shared string counted once for each cell that shows it.
inline constexpr size_t kMaxUncompressedBytes = 50u << 20;
// Rows below the header row (the first row of a sheet).
inline constexpr size_t kMaxDataRows = 20000;
// Cells a sheet's rows hold in memory, blank cells before a row's last value
// included: a value far to the right costs every blank to its left, so a few
// bytes of XML per row could otherwise ask for gigabytes.
inline constexpr size_t kMaxHeldCells = 4u << 20;

// A workbook past one of the limits, or one carrying a DOCTYPE (no entity is ever
// expanded). The text says which.
class LimitError : public Error {
 public:
  using Error::Error;
};

class Workbook {
 public:
  // Opens a workbook held in memory; throws Error when it is not a readable .xlsx,
  // LimitError past a limit.
  static Workbook Open(std::string bytes);
  ~Workbook();
  Workbook(Workbook&&) noexcept;
  Workbook& operator=(Workbook&&) noexcept;

  // Sheet names in workbook order.
  std::vector<std::string> SheetNames() const;
  // The rows of a sheet from row 1: a missing or blank row reads as empty, a short
  // row ends at its last cell, trailing empty rows are dropped. Throws Error when
  // the sheet cannot be read, LimitError past a limit (the bytes of every sheet read
  // count towards the workbook's total).
  Rows ReadRows(const std::string& sheet) const;

 private:
  struct Impl;
  explicit Workbook(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

// The zero-based column of a cell reference ("A1" -> 0, "AB7" -> 27), or -1.
int ColumnIndex(const std::string& ref);

}  // namespace pos::xlsx
