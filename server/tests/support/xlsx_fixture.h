#pragma once
// .xlsx workbooks for import tests. WriteXlsx writes one the way spreadsheet
// programs do (libxlsxwriter: shared strings, numbers as numbers); MakeXlsx and
// MakeXlsxFromXml assemble the zip parts by hand, for the files no writer makes
// (a DOCTYPE, numbers stored with an exponent, parts past the reader's limits).
// In both, a cell text starting with "=" is stored as the number after it ("=12.5").
#include <xlsxwriter.h>
#include <zip.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

namespace pos::test {

using XlsxSheet = std::vector<std::vector<std::string>>;

// Written by libxlsxwriter into dir, returned as bytes. Sheets in order ({name, rows}).
inline std::string WriteXlsx(const std::filesystem::path& dir,
                             const std::vector<std::pair<std::string, XlsxSheet>>& sheets) {
  const std::filesystem::path file = dir / "written.xlsx";
  lxw_workbook* wb = workbook_new(file.c_str());
  if (!wb) throw std::runtime_error("workbook_new");
  for (const auto& [name, rows] : sheets) {
    lxw_worksheet* ws = workbook_add_worksheet(wb, name.c_str());
    for (size_t r = 0; r < rows.size(); ++r)
      for (size_t c = 0; c < rows[r].size(); ++c) {
        const std::string& v = rows[r][c];
        if (v.empty()) continue;
        const auto row = static_cast<lxw_row_t>(r);
        const auto col = static_cast<lxw_col_t>(c);
        if (v[0] == '=')
          worksheet_write_number(ws, row, col, std::stod(v.substr(1)), nullptr);
        else
          worksheet_write_string(ws, row, col, v.c_str(), nullptr);
      }
  }
  if (workbook_close(wb) != LXW_NO_ERROR) throw std::runtime_error("workbook_close");
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

inline std::string WriteXlsx(const std::filesystem::path& dir, const XlsxSheet& rows) {
  return WriteXlsx(dir, {{"Products", rows}});
}

inline std::string XlsxEscape(const std::string& s) {
  std::string out;
  for (char c : s) {
    if (c == '&') out += "&amp;";
    else if (c == '<') out += "&lt;";
    else if (c == '>') out += "&gt;";
    else out += c;
  }
  return out;
}

inline std::string XlsxColumn(size_t i) {
  std::string s;
  for (size_t n = i + 1; n > 0; n = (n - 1) / 26) s.insert(s.begin(), static_cast<char>('A' + (n - 1) % 26));
  return s;
}

inline const char* kXlsxSheetOpen =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?><worksheet "
    "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>";
inline const char* kXlsxSheetClose = "</sheetData></worksheet>";

// One <row> of inline strings and numbers, numbered r (from 1).
inline std::string XlsxRowXml(size_t r, const std::vector<std::string>& cells) {
  std::string x = "<row r=\"" + std::to_string(r) + "\">";
  for (size_t c = 0; c < cells.size(); ++c) {
    const std::string& v = cells[c];
    if (v.empty()) continue;
    std::string ref = XlsxColumn(c) + std::to_string(r);
    if (v[0] == '=')
      x += "<c r=\"" + ref + "\"><v>" + XlsxEscape(v.substr(1)) + "</v></c>";
    else
      x += "<c r=\"" + ref + "\" t=\"inlineStr\"><is><t>" + XlsxEscape(v) + "</t></is></c>";
  }
  return x + "</row>";
}

inline std::string XlsxSheetXml(const XlsxSheet& rows) {
  std::string x = kXlsxSheetOpen;
  for (size_t r = 0; r < rows.size(); ++r) x += XlsxRowXml(r + 1, rows[r]);
  return x + kXlsxSheetClose;
}

// A workbook whose sheets are given as their XML text, in order ({name, xml}).
// sharedStringsXml, when given, is stored as the workbook's shared strings part.
inline std::string MakeXlsxFromXml(const std::vector<std::pair<std::string, std::string>>& sheets,
                                   const std::string& sharedStringsXml = {}) {
  zip_error_t err;
  zip_error_init(&err);
  zip_source_t* src = zip_source_buffer_create(nullptr, 0, 0, &err);
  zip_source_keep(src);
  zip_t* z = zip_open_from_source(src, ZIP_TRUNCATE, &err);
  if (!z) throw std::runtime_error("zip open");
  std::vector<std::string> parts;  // kept alive until the archive is written
  auto add = [&](const std::string& name, std::string text) {
    parts.push_back(std::move(text));
    zip_source_t* s = zip_source_buffer(z, parts.back().data(), parts.back().size(), 0);
    zip_file_add(z, name.c_str(), s, ZIP_FL_OVERWRITE);
  };
  parts.reserve(sheets.size() + 4);
  std::string wb =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?><workbook "
      "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
      "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><sheets>";
  std::string rels =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Relationships "
      "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
  for (size_t i = 0; i < sheets.size(); ++i) {
    std::string n = std::to_string(i + 1);
    wb += "<sheet name=\"" + XlsxEscape(sheets[i].first) + "\" sheetId=\"" + n + "\" r:id=\"rId" + n + "\"/>";
    rels += "<Relationship Id=\"rId" + n +
            "\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" "
            "Target=\"worksheets/sheet" + n + ".xml\"/>";
  }
  add("xl/workbook.xml", wb + "</sheets></workbook>");
  add("xl/_rels/workbook.xml.rels", rels + "</Relationships>");
  for (size_t i = 0; i < sheets.size(); ++i) add("xl/worksheets/sheet" + std::to_string(i + 1) + ".xml", sheets[i].second);
  if (!sharedStringsXml.empty()) add("xl/sharedStrings.xml", sharedStringsXml);
  if (zip_close(z) != 0) throw std::runtime_error("zip close");
  zip_source_open(src);
  zip_source_seek(src, 0, SEEK_END);
  zip_int64_t size = zip_source_tell(src);
  zip_source_seek(src, 0, SEEK_SET);
  std::string out(static_cast<size_t>(size), '\0');
  zip_source_read(src, out.data(), size);
  zip_source_close(src);
  zip_source_free(src);
  return out;
}

// A workbook with the given sheets, in order ({name, rows}), cells as inline strings.
inline std::string MakeXlsx(const std::vector<std::pair<std::string, XlsxSheet>>& sheets) {
  std::vector<std::pair<std::string, std::string>> xml;
  for (const auto& [name, rows] : sheets) xml.emplace_back(name, XlsxSheetXml(rows));
  return MakeXlsxFromXml(xml);
}

inline std::string MakeXlsx(const XlsxSheet& rows) { return MakeXlsx({{"Products", rows}}); }

}  // namespace pos::test
