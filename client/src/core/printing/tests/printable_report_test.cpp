// The printable report builders: the neutral document each report becomes.
#include <gtest/gtest.h>

#include "printing/printable_report.h"

using namespace rv;

namespace {

// A fixed time and locale keep the expected texts the same on any machine and day: 14:07 is
// printed as 02:07 PM. With multiplier 100, an amount of 12550 reads 125.50.
ReportFormat reportFormat() {
  ReportFormat f;
  f.currency = "AED";
  f.multiplier = 100;
  f.generatedAt = QDateTime(QDate(2025, 3, 5), QTime(14, 7));
  f.locale = QLocale(QLocale::English, QLocale::UnitedStates);
  return f;
}

// The titles in document order, so one comparison checks both which sections exist and how they
// follow each other.
QStringList sectionTitles(const PrintableReportData& d) {
  QStringList t;
  for (const auto& s : d.sections) t << s.title;
  return t;
}

}  // namespace

// Each case varies only the id, the closing time and the notes; the money is the same throughout.
TEST(PrintableReport, ShiftReportHeaderAndSections) {
  struct Case {
    const char* name;
    QString id;
    std::optional<QDateTime> closedAt;
    QString notes;
    QString subtitle;
    QStringList header;
    QStringList sections;
  };
  const QDateTime opened(QDate(2025, 3, 5), QTime(9, 0));
  const QDateTime closed(QDate(2025, 3, 5), QTime(14, 7));
  // Ids are cut to eight characters, so the twelve-letter one loses four and the one of exactly
  // eight stays whole. Without a closing time the subtitle changes and the "Closed" line is left
  // out; blank notes give no section.
  const std::vector<Case> cases = {
      {"closed, long id, notes", "abcdefghijkl", closed, "  drawer short by 5  ", "Closed 05 Mar 2025, 02:07 PM",
       {"Shift: #abcdefgh", "Staff: Chloe", "Opened: 05 Mar 2025, 09:00 AM", "Closed: 05 Mar 2025, 02:07 PM"},
       {"Cash", "Sales", "Closing Notes"}},
      {"open, short id, blank notes", "abc", std::nullopt, "   ", "Shift Summary",
       {"Shift: #abc", "Staff: Chloe", "Opened: 05 Mar 2025, 09:00 AM"}, {"Cash", "Sales"}},
      {"id of exactly eight", "12345678", std::nullopt, "", "Shift Summary",
       {"Shift: #12345678", "Staff: Chloe", "Opened: 05 Mar 2025, 09:00 AM"}, {"Cash", "Sales"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ShiftModel s;
    s.id = c.id;
    s.staffName = QStringLiteral("Chloe");
    s.openedAt = opened;
    s.closedAt = c.closedAt;
    s.closingNotes = c.notes;
    // The figures agree with each other: 10000 + 2550 = 12550 expected, and 12500 counted leaves
    // -50.
    s.openingCash = 10000;
    s.expectedCash = 12550;
    s.closingCash = 12500;
    s.difference = -50;
    s.totalSales = 2550;
    const PrintableReportData d = buildShiftReport(s, reportFormat());
    EXPECT_EQ(d.title, "SHIFT REPORT");
    EXPECT_EQ(d.subtitle, c.subtitle);
    EXPECT_EQ(d.headerLines, c.header);
    EXPECT_EQ(sectionTitles(d), c.sections);
    // Money without the currency code, the machine value beside it.
    const PrintableReportRow expected = d.sections[0].rows[3];
    // Rows are looked up by position, so a row added before this one shifts the indexes used here.
    EXPECT_EQ(expected.label, "Expected Cash");
    EXPECT_EQ(expected.value, "125.50");
    EXPECT_EQ(expected.amount, 12550);
    EXPECT_TRUE(expected.emphasize);
    EXPECT_EQ(d.sections[0].rows[5].value, "-0.50");
    // Only the first case has a third section; its note arrives without the surrounding blanks.
    if (c.sections.size() == 3) EXPECT_EQ(d.sections[2].note, "drawer short by 5");
  }
}

// A product with full costs, a variant lacking some and a report with estimated costs, each of
// which words its profit rows differently.
TEST(PrintableReport, ProductStatsRowsNotesAndUnavailableFigures) {
  ProductStatsReport r;
  r.productName = "Latte";
  r.startDate = "2025-03-01";
  r.endDate = "2025-03-31";
  r.totals.unitsSold = 12;
  r.totals.netUnits = 11;
  r.totals.returnedUnits = 1;
  r.totals.orderCount = 9;
  r.totals.netSales = 1250;
  r.totals.costOfGoods = 500;
  r.totals.grossProfit = 750;
  // Not the quotient of the figures above, as 750 / 1250 would be 60%: the "23.4%" expected below
  // shows that the margin is taken as given and only rounded.
  r.totals.profitMargin = 23.44;
  ProductVariantStats v;
  v.variantName = "Large";
  v.totals.unitsSold = 3;
  // Two units without a cost are enough to make the variant's cost and profit unavailable, while
  // the product's own totals are unaffected.
  v.totals.missingCostUnits = 2;
  r.variants << v;
  ProductStatsPoint p;
  p.date = "2025-03-02";
  p.totals.netSales = 300;
  p.totals.netUnits = 2;
  r.trend << p;

  const PrintableReportData d = buildProductStatsReport(r, reportFormat());
  EXPECT_EQ(d.subtitle, "Latte • 2025-03-01 to 2025-03-31");
  EXPECT_EQ(d.headerLines.value(0), "Generated 05 Mar 2025 • 02:07 PM");
  EXPECT_EQ(d.headerLines.value(2), "Cost prices saved with each sale are used for profit calculations.");
  EXPECT_EQ(sectionTitles(d), (QStringList{"Product summary", "Large", "Daily sales"}));
  const auto& rows = d.sections[0].rows;
  // An assert and not an expect, because the lines below index up to row 7.
  ASSERT_EQ(rows.size(), 8);
  EXPECT_EQ(rows[0].count, 12);
  EXPECT_EQ(rows[4].value, "AED 12.50");
  EXPECT_EQ(rows[6].label, "Gross profit");
  EXPECT_TRUE(rows[6].emphasize);
  EXPECT_EQ(rows[7].value, "23.4%");
  // A percentage is not money, so the row has text but no amount.
  EXPECT_FALSE(rows[7].amount.has_value());
  // The variant lacks costs: "Unavailable" figures and its own note.
  const auto& variant = d.sections[1];
  EXPECT_EQ(variant.rows[5].value, "Unavailable");
  EXPECT_FALSE(variant.rows[5].amount.has_value());
  EXPECT_EQ(variant.rows[7].value, "Unavailable");
  EXPECT_EQ(variant.note, "Cost price is missing for 2 net units. Total cost and profit are unavailable until those costs are known.");
  // A trend row carries the net units as its count and the net sales as its amount.
  EXPECT_EQ(d.sections[2].rows[0].count, 2);
  EXPECT_EQ(d.sections[2].rows[0].amount, 300);

  // Estimated costs rename the rows; no variants and no trend still give the two sections.
  ProductStatsReport bare;
  // The interval picks the title of the last section; the report above leaves it at its default
  // and gets "Daily sales".
  bare.trendInterval = "monthly";
  bare.totals.unitsSold = 4;
  bare.totals.estimatedCostUnits = 4;
  const PrintableReportData e = buildProductStatsReport(bare, reportFormat());
  EXPECT_EQ(sectionTitles(e), (QStringList{"Product summary", "Monthly sales"}));
  EXPECT_EQ(e.sections[0].rows[5].label, "Estimated cost of goods");
  EXPECT_EQ(e.sections[0].rows[6].label, "Estimated gross profit");
  EXPECT_EQ(productStatsCostNote(bare.totals),
            "4 net units use the current cost price because their cost was not saved at sale. Profit is an estimate.");
  // Totals without any units get a sentence of their own, not a note about costs.
  EXPECT_EQ(productStatsCostNote(ProductStatsTotals{}), "No completed sales to calculate costs for this period.");
}

// Checks the order of the product rows, then a report with no products.
TEST(PrintableReport, InventoryOrderAndMonth) {
  ProductSalesReportSnapshot s;
  s.month = "2025-03";
  auto item = [](QString id, QString name, qint64 qty) {
    ProductReportItemSnapshot i;
    i.productId = id;
    i.productName = name;
    i.totalQuantity = qty;
    i.salesTotal = qty * 1250;
    return i;
  };
  // Scone leads with 9 sold. The other three tie at 5: apple comes before both teas, though a
  // case-sensitive comparison would put "Tea" first, and the two teas are settled by id, a before
  // b.
  s.items << item("b", "tea", 5) << item("a", "Tea", 5) << item("c", "Scone", 9) << item("d", "apple", 5);
  s.items[2].variantName = "Large";
  s.items[2].openingStock = 20;
  s.items[2].lowStock = true;
  const PrintableReportData d = buildProductInventoryReport(s, reportFormat());
  EXPECT_EQ(d.subtitle, "March 2025");
  const auto& rows = d.sections[1].rows;
  QStringList labels;
  for (const auto& r : rows) labels << r.label;
  // Units sold first; names compared without case; then the product id.
  EXPECT_EQ(labels, (QStringList{"Scone • Large", "apple", "Tea", "tea"}));
  // 9 x 1250 = 11250, printed as 112.50.
  EXPECT_EQ(rows[0].value, "9 sold • AED 112.50");
  EXPECT_TRUE(d.sections[1].isInventory());
  EXPECT_FALSE(d.sections[0].isInventory());

  ProductSalesReportSnapshot empty;
  // A month that cannot be read as one is printed as it stands.
  empty.month = "not a month";
  const PrintableReportData e = buildProductInventoryReport(empty, reportFormat());
  EXPECT_EQ(e.subtitle, "not a month");
  EXPECT_TRUE(e.sections[1].rows.isEmpty());
  // With no products the section stays, with a note in place of rows.
  EXPECT_TRUE(e.sections[1].hasNote());
}

// The same figures are built twice, first without and then with a breakdown by rate.
TEST(PrintableReport, VatSectionsAndRates) {
  VATReportData v;
  v.salesAmount = 10000;
  v.salesVAT = 500;
  v.salesTotal = 10500;
  // A tax number of blanks counts as none, so the header holds only the time of generation.
  const PrintableReportData plain = buildVatReport(v, QDate(2025, 3, 1), "   ", reportFormat());
  EXPECT_EQ(plain.subtitle, "March 2025");
  EXPECT_EQ(plain.sections.size(), 3);
  EXPECT_EQ(plain.headerLines, QStringList{"Generated 05 Mar 2025 • 02:07 PM"});
  EXPECT_EQ(plain.sections[0].rows[2].value, "AED 105.00");
  EXPECT_TRUE(plain.sections[0].rows[2].emphasize);

  v.breakdown = {{"VAT", 5.0, 500}, {"Service", 12.5, 20}};
  const PrintableReportData withRates = buildVatReport(v, QDate(2025, 3, 1), " TRN1 ", reportFormat());
  // The blanks around a real number are kept: the text is printed as given.
  EXPECT_EQ(withRates.headerLines.value(0), "Tax Number:  TRN1 ");
  // The breakdown adds a fourth section at index 1, right after the sales, so later sections move
  // down by one.
  ASSERT_EQ(withRates.sections.size(), 4);
  // A whole rate prints without decimals, 5.0 as 5%; any fraction gets two, 12.5 as 12.50%.
  EXPECT_EQ(withRates.sections[1].rows[0].label, "VAT (5%)");
  EXPECT_EQ(withRates.sections[1].rows[1].label, "Service (12.50%)");
  EXPECT_EQ(withRates.sections[1].rows[1].amount, 20);
}
