#include "util/xlsx.h"

#include <zip.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <pugixml.hpp>

namespace pos::xlsx {

namespace {

// Element and attribute names without their namespace prefix ("x:row" -> "row").
const char* XlsxLocal(const char* name) {
  const char* colon = std::strrchr(name, ':');
  return colon ? colon + 1 : name;
}

bool XlsxIs(const pugi::xml_node& n, const char* local) {
  return n.type() == pugi::node_element && std::strcmp(XlsxLocal(n.name()), local) == 0;
}

pugi::xml_node XlsxChild(const pugi::xml_node& n, const char* local) {
  for (auto c : n.children())
    if (XlsxIs(c, local)) return c;
  return {};
}

pugi::xml_attribute XlsxAttr(const pugi::xml_node& n, const char* local) {
  for (auto a : n.attributes())
    if (std::strcmp(XlsxLocal(a.name()), local) == 0) return a;
  return {};
}

// The text of a string item: its <t>, or the <t> of each of its runs.
std::string XlsxStringItem(const pugi::xml_node& si) {
  std::string out;
  for (auto c : si.children()) {
    if (XlsxIs(c, "t")) {
      out += c.text().get();
    } else if (XlsxIs(c, "r")) {
      if (auto t = XlsxChild(c, "t")) out += t.text().get();
    }
  }
  return out;
}

// A stored number as plain text: whole numbers written with an exponent get their
// digits back (large barcodes are often stored that way).
std::string XlsxNumberText(const std::string& raw) {
  if (raw.find_first_of("eE") == std::string::npos) return raw;
  char* end = nullptr;
  double d = std::strtod(raw.c_str(), &end);
  if (end == raw.c_str() || *end != '\0' || !std::isfinite(d)) return raw;
  if (d == std::floor(d) && std::fabs(d) < 1e17) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.0f", d);
    return buf;
  }
  return raw;
}

}  // namespace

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

  ~Impl() {
    if (zip) zip_discard(zip);
  }

  bool Has(const std::string& part) const { return zip_name_locate(zip, part.c_str(), 0) >= 0; }

  std::string Read(const std::string& part) const {
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat(zip, part.c_str(), 0, &st) != 0) throw Error("missing part " + part);
    if (!(st.valid & ZIP_STAT_SIZE) || st.size > kMaxPartBytes) throw Error("part " + part + " is too large");
    zip_file_t* f = zip_fopen(zip, part.c_str(), 0);
    if (!f) throw Error("cannot open part " + part);
    std::string out(static_cast<size_t>(st.size), '\0');
    zip_int64_t n = out.empty() ? 0 : zip_fread(f, out.data(), out.size());
    zip_fclose(f);
    if (n < 0 || static_cast<size_t>(n) != out.size()) throw Error("cannot read part " + part);
    return out;
  }

  static pugi::xml_document Parse(const std::string& text, const std::string& part) {
    pugi::xml_document doc;
    // Keep a cell text made only of blanks (<t> </t>): it is what the cell shows.
    if (!doc.load_buffer(text.data(), text.size(), pugi::parse_default | pugi::parse_ws_pcdata_single))
      throw Error("invalid XML in " + part);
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
  auto workbook = Impl::Parse(impl->Read("xl/workbook.xml"), "xl/workbook.xml");
  std::map<std::string, std::string> targets;
  if (impl->Has("xl/_rels/workbook.xml.rels")) {
    auto rels = Impl::Parse(impl->Read("xl/_rels/workbook.xml.rels"), "xl/_rels/workbook.xml.rels");
    for (auto rel : XlsxChild(rels, "Relationships").children()) {
      if (!XlsxIs(rel, "Relationship")) continue;
      std::string target = XlsxAttr(rel, "Target").value();
      if (!target.empty() && target[0] == '/') target = target.substr(1);
      else target = "xl/" + target;
      targets[XlsxAttr(rel, "Id").value()] = target;
    }
  }
  for (auto sheet : XlsxChild(XlsxChild(workbook, "workbook"), "sheets").children()) {
    if (!XlsxIs(sheet, "sheet")) continue;
    auto it = targets.find(XlsxAttr(sheet, "id").value());
    impl->sheets.emplace_back(XlsxAttr(sheet, "name").value(), it == targets.end() ? "" : it->second);
  }

  if (impl->Has("xl/sharedStrings.xml")) {
    auto sst = Impl::Parse(impl->Read("xl/sharedStrings.xml"), "xl/sharedStrings.xml");
    for (auto si : XlsxChild(sst, "sst").children())
      if (XlsxIs(si, "si")) impl->shared.push_back(XlsxStringItem(si));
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
  auto doc = Impl::Parse(impl_->Read(part), part);

  constexpr size_t kMaxRows = 1048576;
  constexpr size_t kMaxCells = 4u << 20;  // cells held in memory, blanks between values included
  size_t cellCount = 0;
  Rows rows;
  size_t nextRow = 1;
  for (auto row : XlsxChild(XlsxChild(doc, "worksheet"), "sheetData").children()) {
    if (!XlsxIs(row, "row")) continue;
    size_t number = row.attribute("r").as_ullong(0);
    if (number == 0) number = nextRow;
    if (number < nextRow || number > kMaxRows) throw Error("invalid row number in " + part);
    nextRow = number + 1;
    rows.resize(number);
    auto& cells = rows[number - 1];
    int nextCol = 0;
    for (auto c : row.children()) {
      if (!XlsxIs(c, "c")) continue;
      int col = ColumnIndex(XlsxAttr(c, "r").value());
      if (col < 0) col = nextCol;
      nextCol = col + 1;
      std::string type = XlsxAttr(c, "t").value();
      std::string value;
      if (type == "inlineStr") {
        if (auto is = XlsxChild(c, "is")) value = XlsxStringItem(is);
      } else {
        std::string v = XlsxChild(c, "v").text().get();
        if (type == "s") {
          char* end = nullptr;
          unsigned long idx = std::strtoul(v.c_str(), &end, 10);
          if (end != v.c_str() && idx < impl_->shared.size()) value = impl_->shared[idx];
        } else if (type == "b") {
          value = v == "1" ? "TRUE" : "FALSE";
        } else if (type == "str" || type == "e") {
          value = v;
        } else {
          value = XlsxNumberText(v);
        }
      }
      if (value.empty()) continue;
      if (cells.size() <= static_cast<size_t>(col)) {
        cellCount += col + 1 - cells.size();
        if (cellCount > kMaxCells) throw Error("sheet " + sheet + " is too large");
        cells.resize(col + 1);
      }
      cells[col] = std::move(value);
    }
  }
  while (!rows.empty() && rows.back().empty()) rows.pop_back();
  return rows;
}

}  // namespace pos::xlsx
