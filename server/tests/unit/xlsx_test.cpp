// The workbook reader: what a spreadsheet program writes reads back as the cells show
// it, and crafted or oversized files are refused with the limit they passed.
#include <gtest/gtest.h>

#include "test_server.h"
#include "util/xlsx.h"
#include "xlsx_fixture.h"

namespace pos::xlsx {
namespace {

using test::XlsxSheet;

std::string LimitText(const std::function<void()>& fn) {
  try {
    fn();
  } catch (const LimitError& e) {
    return e.what();
  }
  return "(no limit error)";
}

TEST(XlsxReaderTest, ReadsWhatASpreadsheetProgramWrote) {
  test::TempDir dir;
  auto book = Workbook::Open(test::WriteXlsx(
      dir.path(), {{"Empty", {}},
                   {"Products", {{"Name", "Price", "Barcode"},
                                 {},  // a blank row keeps its place
                                 {"Tea", "=12.5", "=6291041500213"},
                                 {"", "", "only C"},
                                 {"Tea", "=0.30000000000000004", "=-0"}}}}));
  EXPECT_EQ(book.SheetNames(), (std::vector<std::string>{"Empty", "Products"}));
  EXPECT_TRUE(book.ReadRows("Empty").empty());
  EXPECT_EQ(book.ReadRows("Products"), (Rows{{"Name", "Price", "Barcode"},
                                             {},
                                             {"Tea", "12.5", "6291041500213"},
                                             {"", "", "only C"},
                                             {"Tea", "0.3", "0"}}));
  EXPECT_THROW(book.ReadRows("Missing"), Error);
}

TEST(XlsxReaderTest, NumbersReadAsTheyShow) {
  struct Case {
    const char* stored;
    const char* shown;
  } cases[] = {
      {"6.291041500213E12", "6291041500213"},  // a barcode stored with an exponent
      {"1.23456789012E+12", "1234567890120"},
      {"6291041500213.0", "6291041500213"},
      {"2.2999999999999998", "2.3"},  // the binary value of 2.3 as some writers store it
      {"-12.50", "-12.5"},
      {"1E+20", "1e+20"},
      {"12abc", "12abc"},  // not a number: as stored
  };
  XlsxSheet rows;
  for (const auto& c : cases) rows.push_back({std::string("=") + c.stored});
  auto read = Workbook::Open(test::MakeXlsx(rows)).ReadRows("Products");
  ASSERT_EQ(read.size(), std::size(cases));
  for (size_t i = 0; i < read.size(); ++i) EXPECT_EQ(read[i], std::vector<std::string>{cases[i].shown}) << cases[i].stored;
}

TEST(XlsxReaderTest, CellReferencesPlaceCells) {
  const std::string xml = std::string(test::kXlsxSheetOpen) +
                          "<row r=\"2\"><c r=\"C2\" t=\"inlineStr\"><is><r><t>rich </t></r><r><t>text</t></r></is></c>"
                          "<c t=\"b\"><v>1</v></c><c r=\"AB2\"><v>7</v></c></row>"
                          "<row r=\"40000\"><c r=\"A40000\" s=\"3\"/></row>" +  // formatting only: no row
                          test::kXlsxSheetClose;
  auto rows = Workbook::Open(test::MakeXlsxFromXml({{"S", xml}})).ReadRows("S");
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_TRUE(rows[0].empty());
  ASSERT_EQ(rows[1].size(), 28u);
  EXPECT_EQ(rows[1][2], "rich text");
  EXPECT_EQ(rows[1][3], "TRUE");  // no reference: the column after the previous cell
  EXPECT_EQ(rows[1][27], "7");
  EXPECT_EQ(ColumnIndex("A1"), 0);
  EXPECT_EQ(ColumnIndex("AB7"), 27);
  EXPECT_EQ(ColumnIndex("7"), -1);
}

TEST(XlsxReaderTest, Limits) {
  // Rows: the header and 20000 data rows are fine; a value one row further is not.
  auto oneValueAt = [](size_t row) {
    return std::string(test::kXlsxSheetOpen) + test::XlsxRowXml(1, {"Name"}) + test::XlsxRowXml(row, {"x"}) +
           test::kXlsxSheetClose;
  };
  EXPECT_EQ(Workbook::Open(test::MakeXlsxFromXml({{"S", oneValueAt(kMaxDataRows + 1)}})).ReadRows("S").size(),
            kMaxDataRows + 1);
  EXPECT_EQ(LimitText([&] { Workbook::Open(test::MakeXlsxFromXml({{"S", oneValueAt(kMaxDataRows + 2)}})).ReadRows("S"); }),
            "spreadsheet has more than 20000 data rows");

  // Bytes: counted over every part read, so two sheets of 30 MiB each pass one at a
  // time but not together; a single part past 50 MiB is refused before it is inflated.
  const std::string padding(30u << 20, ' ');
  const std::string padded = std::string(test::kXlsxSheetOpen) + padding + test::kXlsxSheetClose;
  auto book = Workbook::Open(test::MakeXlsxFromXml({{"A", padded}, {"B", padded}}));
  EXPECT_NO_THROW(book.ReadRows("A"));
  EXPECT_EQ(LimitText([&] { book.ReadRows("B"); }), "spreadsheet is larger than 50 MiB uncompressed");
  const std::string huge = std::string(test::kXlsxSheetOpen) + padding + padding + test::kXlsxSheetClose;
  EXPECT_EQ(LimitText([&] { Workbook::Open(test::MakeXlsxFromXml({{"A", huge}})).ReadRows("A"); }),
            "spreadsheet is larger than 50 MiB uncompressed");

  // A document type is refused in any part, so no entity it declares is expanded.
  const std::string doctype =
      "<?xml version=\"1.0\"?><!DOCTYPE worksheet [<!ENTITY big \"boom\">]>"
      "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>"
      "<row r=\"1\"><c t=\"inlineStr\"><is><t>&big;</t></is></c></row></sheetData></worksheet>";
  EXPECT_EQ(LimitText([&] { Workbook::Open(test::MakeXlsxFromXml({{"S", doctype}})).ReadRows("S"); }),
            "spreadsheet must not contain a DOCTYPE");

  // Blank cells to the left of a value are held too: a value in the last column of
  // a few hundred rows would otherwise ask for gigabytes.
  std::string wide = test::kXlsxSheetOpen;
  for (size_t r = 1; r <= 300; ++r)
    wide += "<row r=\"" + std::to_string(r) + "\"><c r=\"XFD" + std::to_string(r) + "\"><v>1</v></c></row>";
  wide += test::kXlsxSheetClose;
  EXPECT_EQ(LimitText([&] { Workbook::Open(test::MakeXlsxFromXml({{"S", wide}})).ReadRows("S"); }),
            "spreadsheet has more than 4194304 cells");
}

// One large shared string is stored once but read into every cell that refers to it: each
// copy counts against the budget, so a small upload cannot expand to gigabytes.
TEST(XlsxReaderTest, SharedStringsCountOncePerCell) {
  const std::string sst = "<?xml version=\"1.0\"?><sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/"
                          "main\"><si><t>" + std::string(2u << 20, 'a') + "</t></si><si><t>Name</t></si></sst>";
  auto sheet = [](int copies) {
    std::string xml = std::string(test::kXlsxSheetOpen) + "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>1</v></c></row>";
    for (int r = 2; r < 2 + copies; ++r)
      xml += "<row r=\"" + std::to_string(r) + "\"><c r=\"A" + std::to_string(r) + "\" t=\"s\"><v>0</v></c></row>";
    return xml + test::kXlsxSheetClose;
  };
  auto rows = Workbook::Open(test::MakeXlsxFromXml({{"S", sheet(10)}}, sst)).ReadRows("S");
  ASSERT_EQ(rows.size(), 11u);
  EXPECT_EQ(rows[10][0].size(), 2u << 20);
  EXPECT_EQ(LimitText([&] { Workbook::Open(test::MakeXlsxFromXml({{"S", sheet(30)}}, sst)).ReadRows("S"); }),
            "spreadsheet is larger than 50 MiB uncompressed, counting each cell's text");
}

TEST(XlsxReaderTest, UnreadableFiles) {
  EXPECT_THROW(Workbook::Open("not a zip"), Error);
  EXPECT_THROW(Workbook::Open(test::MakeXlsxFromXml({{"S", "<worksheet"}})).ReadRows("S"), Error);
}

}  // namespace
}  // namespace pos::xlsx
