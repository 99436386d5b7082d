#include "util/xlsx.h"

#include <zip.h>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <pugixml.hpp>

namespace pos::xlsx {

namespace xlsx_detail {

// Element and attribute names without their namespace prefix ("x:row" -> "row").
const char* Local(const char* name) {
  const char* colon = std::strrchr(name, ':');
  return colon ? colon + 1 : name;
}

bool Is(const pugi::xml_node& n, const char* local) {
  return n.type() == pugi::node_element && std::strcmp(Local(n.name()), local) == 0;
}

pugi::xml_node Child(const pugi::xml_node& n, const char* local) {
  for (auto c : n.children())
    if (Is(c, local)) return c;
  return {};
}

pugi::xml_attribute Attr(const pugi::xml_node& n, const char* local) {
  for (auto a : n.attributes())
    if (std::strcmp(Local(a.name()), local) == 0) return a;
  return {};
}

// The text of a string item: its <t>, or the <t> of each of its runs.
std::string StringItem(const pugi::xml_node& si) {
  std::string out;
  for (auto c : si.children()) {
    if (Is(c, "t")) {
      out += c.text().get();
    } else if (Is(c, "r")) {
      if (auto t = Child(c, "t")) out += t.text().get();
    }
  }
  return out;
}

// The text a stored number shows in the General format: whole numbers below 10^15
// as plain digits (large barcodes are often stored with an exponent), others with
// up to 15 significant digits, the precision a spreadsheet keeps. Text that is not
// a finite number is returned as stored.
std::string NumberText(const std::string& raw) {
  char* end = nullptr;
  const double d = std::strtod(raw.c_str(), &end);
  if (raw.empty() || end != raw.c_str() + raw.size() || !std::isfinite(d)) return raw;
  if (d == 0) return "0";
  char buf[64];
  if (d == std::floor(d) && std::fabs(d) < 1e15)
    std::snprintf(buf, sizeof buf, "%.0f", d);
  else
    std::snprintf(buf, sizeof buf, "%.15g", d);
  return buf;
}

std::string Bytes(size_t n) { return std::to_string(n >> 20) + " MiB"; }

}  // namespace xlsx_detail

int ColumnIndex(const std::string& ref) {
  int col = 0;
  size_t i = 0;
  for (; i < ref.size() && std::isalpha(static_cast<unsigned char>(ref[i])); ++i) {
    col = col * 26 + (std::toupper(static_cast<unsigned char>(ref[i])) - 'A' + 1);
    if (col > 16384) return -1;
  }
  if (i == 0) return -1;
  return col - 1;
}

struct Workbook::Impl {
  zip_t* zip = nullptr;
  std::vector<std::pair<std::string, std::string>> sheets;  // name, part path
  std::vector<std::string> shared;
  mutable size_t bytesRead = 0;  // uncompressed, over every part read so far

  ~Impl() {
    if (zip) zip_discard(zip);
  }

  bool Has(const std::string& part) const { return zip_name_locate(zip, part.c_str(), 0) >= 0; }

  // A part's bytes. The size the archive declares is counted before anything is
  // inflated, and no more than that is ever read.
  std::string Read(const std::string& part) const {
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat(zip, part.c_str(), 0, &st) != 0) throw Error("missing part " + part);
    if (!(st.valid & ZIP_STAT_SIZE)) throw Error("part " + part + " has no size");
    if (st.size > kMaxUncompressedBytes - bytesRead)
      throw LimitError("spreadsheet is larger than " + xlsx_detail::Bytes(kMaxUncompressedBytes) + " uncompressed");
    bytesRead += static_cast<size_t>(st.size);
    zip_file_t* f = zip_fopen(zip, part.c_str(), 0);
    if (!f) throw Error("cannot open part " + part);
    std::string out(static_cast<size_t>(st.size), '\0');
    zip_int64_t n = out.empty() ? 0 : zip_fread(f, out.data(), out.size());
    zip_fclose(f);
    if (n < 0 || static_cast<size_t>(n) != out.size()) throw Error("cannot read part " + part);
    return out;
  }

  // A part as XML. A document type declaration is refused outright: the reader
  // needs none, and refusing it means no entity a file declares is ever expanded.
  pugi::xml_document Parse(const std::string& part) const {
    const std::string text = Read(part);
    pugi::xml_document doc;
    // Keep a cell text made only of blanks (<t> </t>): it is what the cell shows.
    const unsigned options = pugi::parse_default | pugi::parse_ws_pcdata_single | pugi::parse_doctype;
    if (!doc.load_buffer(text.data(), text.size(), options)) throw Error("invalid XML in " + part);
    for (auto n : doc.children())
      if (n.type() == pugi::node_doctype) throw LimitError("spreadsheet must not contain a DOCTYPE");
    return doc;
  }
};

Workbook::Workbook(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Workbook::~Workbook() = default;
Workbook::Workbook(Workbook&&) noexcept = default;
Workbook& Workbook::operator=(Workbook&&) noexcept = default;

Workbook Workbook::Open(std::string bytes) {
  auto impl = std::make_unique<Impl>();
  zip_error_t err;
  zip_error_init(&err);
  // libzip takes the buffer over (freep = 1) and frees it with the archive.
  void* buf = std::malloc(bytes.empty() ? 1 : bytes.size());
  if (!buf) throw Error("out of memory");
  std::memcpy(buf, bytes.data(), bytes.size());
  zip_source_t* src = zip_source_buffer_create(buf, bytes.size(), 1, &err);
  if (!src) {
    std::free(buf);
    zip_error_fini(&err);
    throw Error("not a zip archive");
  }
  impl->zip = zip_open_from_source(src, ZIP_RDONLY, &err);
  if (!impl->zip) {
    zip_source_free(src);
    std::string msg = zip_error_strerror(&err);
    zip_error_fini(&err);
    throw Error("zip: " + msg);
  }
  zip_error_fini(&err);

  // Sheet names and relationship ids, then where each relationship points.
  auto workbook = impl->Parse("xl/workbook.xml");
  std::map<std::string, std::string> targets;
  if (impl->Has("xl/_rels/workbook.xml.rels")) {
    auto rels = impl->Parse("xl/_rels/workbook.xml.rels");
    for (auto rel : xlsx_detail::Child(rels, "Relationships").children()) {
      if (!xlsx_detail::Is(rel, "Relationship")) continue;
      std::string target = xlsx_detail::Attr(rel, "Target").value();
      if (!target.empty() && target[0] == '/') target = target.substr(1);
      else target = "xl/" + target;
      targets[xlsx_detail::Attr(rel, "Id").value()] = target;
    }
  }
  for (auto sheet : xlsx_detail::Child(xlsx_detail::Child(workbook, "workbook"), "sheets").children()) {
    if (!xlsx_detail::Is(sheet, "sheet")) continue;
    auto it = targets.find(xlsx_detail::Attr(sheet, "id").value());
    impl->sheets.emplace_back(xlsx_detail::Attr(sheet, "name").value(), it == targets.end() ? "" : it->second);
  }

  if (impl->Has("xl/sharedStrings.xml")) {
    auto sst = impl->Parse("xl/sharedStrings.xml");
    for (auto si : xlsx_detail::Child(sst, "sst").children())
      if (xlsx_detail::Is(si, "si")) impl->shared.push_back(xlsx_detail::StringItem(si));
  }
  return Workbook(std::move(impl));
}

std::vector<std::string> Workbook::SheetNames() const {
  std::vector<std::string> out;
  for (const auto& s : impl_->sheets) out.push_back(s.first);
  return out;
}

Rows Workbook::ReadRows(const std::string& sheet) const {
  std::string part;
  for (const auto& s : impl_->sheets)
    if (s.first == sheet) part = s.second;
  if (part.empty()) throw Error("sheet " + sheet + " does not exist");
  auto doc = impl_->Parse(part);

  const size_t maxRows = kMaxDataRows + 1;  // the header row and the data rows
  size_t heldCells = 0;
  Rows rows;
  size_t nextRow = 1;
  for (auto row : xlsx_detail::Child(xlsx_detail::Child(doc, "worksheet"), "sheetData").children()) {
    if (!xlsx_detail::Is(row, "row")) continue;
    size_t number = row.attribute("r").as_ullong(0);
    if (number == 0) number = nextRow;
    if (number < nextRow) throw Error("invalid row number in " + part);
    nextRow = number + 1;
    std::vector<std::string>* cells = nullptr;  // made when the row shows a value
    int nextCol = 0;
    for (auto c : row.children()) {
      if (!xlsx_detail::Is(c, "c")) continue;
      int col = ColumnIndex(xlsx_detail::Attr(c, "r").value());
      if (col < 0) col = nextCol;
      nextCol = col + 1;
      std::string type = xlsx_detail::Attr(c, "t").value();
      std::string value;
      if (type == "inlineStr") {
        if (auto is = xlsx_detail::Child(c, "is")) value = xlsx_detail::StringItem(is);
      } else {
        std::string v = xlsx_detail::Child(c, "v").text().get();
        if (type == "s") {
          char* end = nullptr;
          unsigned long idx = std::strtoul(v.c_str(), &end, 10);
          if (end != v.c_str() && idx < impl_->shared.size()) value = impl_->shared[idx];
        } else if (type == "b") {
          value = v == "1" ? "TRUE" : "FALSE";
        } else if (type == "str" || type == "e") {
          value = v;
        } else {
          value = xlsx_detail::NumberText(v);
        }
      }
      // Rows that only carry formatting are common far below the data; they read
      // as absent and so count against no limit.
      if (value.empty()) continue;
      // A shared string is stored once and copied into every cell that refers to it, so a
      // small part can expand to any size: every cell's text counts against the budget.
      if (value.size() > kMaxUncompressedBytes - impl_->bytesRead)
        throw LimitError("spreadsheet is larger than " + xlsx_detail::Bytes(kMaxUncompressedBytes) +
                         " uncompressed, counting each cell's text");
      impl_->bytesRead += value.size();
      if (!cells) {
        if (number > maxRows)
          throw LimitError("spreadsheet has more than " + std::to_string(kMaxDataRows) + " data rows");
        rows.resize(number);
        cells = &rows[number - 1];
      }
      if (cells->size() <= static_cast<size_t>(col)) {
        heldCells += col + 1 - cells->size();
        if (heldCells > kMaxHeldCells)
          throw LimitError("spreadsheet has more than " + std::to_string(kMaxHeldCells) + " cells");
        cells->resize(col + 1);
      }
      (*cells)[col] = std::move(value);
    }
  }
  return rows;
}

}  // namespace pos::xlsx
