#pragma once
// A small reader of .xlsx workbooks (the zipped SpreadsheetML of Excel and its
// peers): the sheets in workbook order and each sheet's rows as cell texts.
// Shared strings, inline strings, numbers, booleans and formula results are read;
// number formats are not applied, so a number reads as the value it holds.
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "util/errors.h"

namespace pos::xlsx {

using Rows = std::vector<std::vector<std::string>>;

class Workbook {
 public:
  // Opens a workbook held in memory; throws Error when it is not a readable .xlsx.
  static Workbook Open(std::string bytes);
  ~Workbook();
  Workbook(Workbook&&) noexcept;
  Workbook& operator=(Workbook&&) noexcept;

  // Sheet names in workbook order.
  std::vector<std::string> SheetNames() const;
  // The rows of a sheet from row 1: a missing row reads as empty, a short row
  // ends at its last cell, trailing empty rows are dropped. Throws Error when the
  // sheet cannot be read.
  Rows ReadRows(const std::string& sheet) const;

  // Parts larger than this once uncompressed are refused, so a crafted file cannot
  // exhaust memory.
  static constexpr size_t kMaxPartBytes = 64u << 20;

 private:
  struct Impl;
  explicit Workbook(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

// The zero-based column of a cell reference ("A1" -> 0, "AB7" -> 27), or -1.
int ColumnIndex(const std::string& ref);

}  // namespace pos::xlsx
