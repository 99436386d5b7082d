#pragma once
// The label-sheet layouts the label generator remembers, one per paper, and
// the paper last saved, kept in the terminal's main box under
// `barcodeLabelLayout`: {paper: "<storage key>", layouts: {"<storage key>":
// {page, width, height, gap}}}.
//
// Given the box it reads (bMain in the program), so a test or a screen never
// reaches the boxes through a static. Reads never fail: a missing, damaged or
// out-of-range entry gives that paper's defaults.
#include <QVariantMap>

#include "db/box_store.h"
#include "models/barcode_label.h"

namespace rv {

class BarcodeLayoutDB {
 public:
  static constexpr const char* kKey = "barcodeLabelLayout";

  explicit BarcodeLayoutDB(Box& main) : main_(main) {}

  // The saved layout for the paper, else its defaults.
  BarcodeSheetLayout layoutFor(BarcodePaperSize paper) const;
  // Stores the layout under its paper and remembers that paper as the last one.
  // Never fails: a layout that cannot be stored leaves the stored ones as they were.
  void save(const BarcodeSheetLayout& layout);
  // The paper of the last save; a4 when none was saved or the stored key is unknown.
  BarcodePaperSize lastPaper() const;

 private:
  // The stored map, or an empty one when there is none or it is not a map.
  QVariantMap read() const;
  Box& main_;
};

}  // namespace rv
