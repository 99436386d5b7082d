#pragma once
// A sheet of product labels as a PDF document: on A4 a grid of bordered
// stickers with the shop's footer on every page, on a label roll one
// borderless sticker per page, the page sized to the roll. Each sticker holds
// the product's name and its Code 128 barcode with the code written below.
//
// The builder reads nothing but its request, so it runs on a worker thread;
// out-of-range layout values are clamped, never refused.
#include <QByteArray>
#include <QList>
#include <QString>

#include "models/barcode_label.h"
#include "utils/task.h"

namespace rv {

struct BarcodeSheetItem {
  QString name;
  QString barcode;  // not empty, and Code 128 can carry it
};

struct BarcodeSheetRequest {
  QList<BarcodeSheetItem> items;  // in print order
  QString shopName;               // the A4 footer's name; "Shop" when blank
  QByteArray logoPng;             // the A4 footer's logo
  QByteArray fontRegular;         // TrueType bytes of the text font
  QByteArray fontFallback;        // TrueType bytes for what the text font lacks (Arabic script)
  BarcodeSheetLayout layout;
};

// The request's shop name, logo and fonts as the program has them: the
// configuration's `branch_name` (empty when unset); the assets' logo
// "images/top-logo.png", else the word mark drawn in the brand colour; the
// assets' "fonts/Manrope-Regular.ttf" and "fonts/Zain-Regular.ttf", each else
// the system's DejaVu Sans (which carries Arabic script). Raises
// std::runtime_error when a font file cannot be read.
void fillBarcodeSheetAssets(BarcodeSheetRequest& request);

// Where the stickers go, in millimetres, after clamping the layout.
struct BarcodeSheetGeometry {
  bool grid = true;  // A4 grid pages; else one sticker per roll page
  double pageWidth = 0;
  double pageHeight = 0;
  double labelWidth = 0;
  double labelHeight = 0;
  double gap = 0;
  int columns = 1;
  int rows = 1;
  int perPage = 1;
  // The sticker's left edge on a roll page (the side margin); the usable area's on A4.
  double left = 0;

  int pagesFor(int items) const { return items <= 0 ? 0 : (items + perPage - 1) / perPage; }
};

BarcodeSheetGeometry barcodeSheetGeometry(const BarcodeSheetLayout& layout);

// The document's bytes. Raises std::invalid_argument "Select at least one
// product" for no items, std::runtime_error for a font or logo that cannot be read.
QByteArray renderBarcodeSheetPdf(const BarcodeSheetRequest& request);

// The same, built on a short-lived worker thread; the request is copied there.
Task<QByteArray> buildBarcodeSheetPdf(BarcodeSheetRequest request);

}  // namespace rv
