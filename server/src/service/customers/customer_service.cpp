#include "service/customers/customer_service.h"

#include <algorithm>
#include <array>

#include "config/store.h"
#include "model/callerid.h"
#include "service/customers/customer_refusals.h"
#include "service/limits.h"
#include "util/checked.h"
#include "util/errors.h"
#include "util/log.h"
#include "util/strings.h"
#include "util/xlsx.h"

namespace pos::service {
namespace customer_service {

constexpr const char* kIDRequired = "customer ID is required";
constexpr const char* kNameRequired = "customer name is required";

std::optional<std::string> TrimmedOrNull(const std::optional<std::string>& s) {
  if (!s) return std::nullopt;
  std::string t = Trim(*s);
  if (t.empty()) return std::nullopt;
  return t;
}

bool BlankRow(const std::vector<std::string>& row) {
  for (const auto& cell : row)
    if (!TrimView(cell).empty()) return false;
  return true;
}

// Fields of the import, in the order of the header alias table.
enum ImportField {
  kFieldCode,
  kFieldName,
  kFieldAddress,
  kFieldPhone,
  kFieldEmail,
  kFieldTax,
  kFieldType,
  kFieldOpening,
  kFieldCount
};

int ImportFieldOf(const std::string& normalized) {
  static const std::array<std::vector<std::string>, kFieldCount> aliases = {{
      {"customerid", "customeridoptional"},
      {"name", "customername", "fullname"},
      {"address", "billingaddress"},
      {"phone", "phonenumber", "mobile", "mobilenumber", "contactnumber"},
      {"email", "emailaddress"},
      {"taxnumber", "taxregistrationnumber", "trn"},
      {"customertype", "type"},
      {"openingbalance"},
  }};
  for (int f = 0; f < kFieldCount; ++f)
    for (const auto& a : aliases[f])
      if (a == normalized) return f;
  return -1;
}

// Field to column, -1 when absent; the leftmost column of a field wins.
std::array<int, kFieldCount> MapImportHeaders(const std::vector<std::string>& header) {
  std::array<int, kFieldCount> columns;
  columns.fill(-1);
  for (size_t i = 0; i < header.size(); ++i) {
    int f = ImportFieldOf(normalizeCustomerImportHeader(header[i]));
    if (f >= 0 && columns[f] < 0) columns[f] = static_cast<int>(i);
  }
  return columns;
}

std::string ImportValue(const std::vector<std::string>& row, int column) {
  if (column < 0 || static_cast<size_t>(column) >= row.size()) return "";
  return Trim(row[column]);
}

std::optional<std::string> NullIfEmpty(std::string s) {
  if (s.empty()) return std::nullopt;
  return s;
}

std::string CsvError(size_t line, const std::string& what) {
  return "record on line " + std::to_string(line) + ": " + what;
}

}  // namespace customer_service

// ---- service operations ----------------------------------------------------------

std::string CustomerService::Region() {
  return model::callerid::callerIDRegion(config::GetConfigValue(*db_, "branch_country").value);
}

namespace customer_service {

// What is stored for a typed phone (trimmed, not empty): its E.164 form when it is valid for the
// region, else the text as typed when it is a phone number at all (7 to 15 digits, an optional
// leading "+" or "00" and the usual separators). Anything else is refused: a "+", a lone "0", a
// letter or a run of forty digits is no number a till could call or find again.
std::string StoredPhone(const std::string& typed, const std::string& region) {
  std::string e164 = model::callerid::CanonicalPhone(typed, region);
  if (!e164.empty()) return e164;
  if (model::callerid::RecognizedPhoneKey(typed, region).empty())
    Refuse(ErrorKind::kInvalidInput, customer_refusals::kNotAPhone, customer_refusals::kNotAPhoneCode);
  return typed;
}
}  // namespace customer_service

std::optional<std::string> CustomerService::NormalizePhone(const std::optional<std::string>& phone) {
  auto trimmed = customer_service::TrimmedOrNull(phone);
  if (!trimmed) return std::nullopt;
  return customer_service::StoredPhone(*trimmed, Region());
}

namespace customer_service {
// Refuses text past what each field is for, naming the field as the request calls it.
void CheckCustomerText(const model::Customer& c) {
  CheckPlainText("name", c.Name);
  CheckPlainText("customerId", c.CustomerCode);
  CheckPlainText("address", c.Address);
  CheckPlainText("phone", c.Phone);
  CheckPlainText("email", c.Email);
  CheckPlainText("taxNumber", c.TaxNumber);
  CheckTextLength("name", c.Name, kMaxNameLength);
  CheckTextLength("customerId", c.CustomerCode, kMaxCodeLength);
  CheckTextLength("address", c.Address, kMaxNoteLength);
  CheckTextLength("phone", c.Phone, kMaxCodeLength);
  CheckTextLength("email", c.Email, kMaxEmailLength);
  CheckTextLength("taxNumber", c.TaxNumber, kMaxCodeLength);
  CheckTextLength("customerType", c.CustomerType, kMaxCodeLength);
  CheckTextLength("tags", c.Tags, kMaxNoteLength);
}
}  // namespace customer_service

void CustomerService::Normalize(model::Customer& c, const std::optional<std::string>& storedPhone) {
  customer_service::CheckCustomerText(c);
  c.CustomerCode = customer_service::TrimmedOrNull(c.CustomerCode);
  const auto phone = customer_service::TrimmedOrNull(c.Phone);
  try {
    c.Phone = NormalizePhone(phone);
  } catch (const KindError&) {
    // A phone stored before phones were checked stays as it is through an edit that leaves it.
    if (!phone || phone != storedPhone) throw;
    c.Phone = phone;
  }
  c.Email = customer_service::TrimmedOrNull(c.Email);
}

repository::RowidWalk CustomerService::StartWalk(int64_t licenseID) {
  return db::ReadOn(reads_.get(), db_, [&](const std::shared_ptr<db::Database>& rdb) {
    return repository::CustomerRepository(rdb).WalkAll(licenseID);
  });
}

std::vector<model::Customer> CustomerService::NextInWalk(int64_t licenseID, repository::RowidWalk& walk,
                                                         size_t count) {
  const std::vector<int64_t> rowids = walk.Next(count);
  if (rowids.empty()) return {};
  return db::ReadOn(reads_.get(), db_, [&](const std::shared_ptr<db::Database>& rdb) {
    return repository::CustomerRepository(rdb).ByRowids(licenseID, rowids);
  });
}

repository::CustomerPage CustomerService::ListPage(int64_t licenseID, const repository::CustomerPageQuery& q) {
  // Phones are stored in international form, read with the branch's region: what staff type is
  // read with the same rule and region, so "050 000 1031" and "050" find "+971500001031".
  repository::CustomerPageQuery query = q;
  query.PhonePrefix = model::callerid::PhoneSearchPrefix(Trim(q.Search), Region());
  return db::ReadOn(reads_.get(), db_, [&](const std::shared_ptr<db::Database>& rdb) {
    return repository::CustomerRepository(rdb).ListPage(licenseID, query);
  });
}

model::Customer CustomerService::GetByID(const std::string& id, int64_t licenseID) {
  if (id.empty()) Invalid(customer_service::kIDRequired);
  return customers_->GetByID(id, licenseID);
}

// A phone or e-mail another live customer of the account already has is refused in
// the words of the import; other storage failures pass on.
namespace customer_service {
template <class Store>
void StoreCustomer(Store&& store) {
  try {
    store();
  } catch (const db::SqliteError& e) {
    if (e.IsUniqueViolation() && (Contains(e.what(), "customers.phone") || Contains(e.what(), "customers.email")))
      Refuse(ErrorKind::kInvalidInput, customerImportErrorMessage(e), customerRefusalCode(e));
    throw;
  }
}
}  // namespace customer_service

void CustomerService::requireFreeEmail(const model::Customer& c) {
  // One address is one mailbox whatever its letter case ("Noor@x.com" is "noor@x.com").
  if (c.Email && customers_->EmailTaken(c.LicenseID, *c.Email, c.ID))
    Refuse(ErrorKind::kInvalidInput, customer_refusals::kEmailTaken, customer_refusals::kEmailTakenCode);
}

void CustomerService::Create(model::Customer& c) {
  if (c.Name.empty()) Invalid(customer_service::kNameRequired);
  Normalize(c);
  requireFreeEmail(c);
  c.Balance = 0;
  customer_service::StoreCustomer([&] { customers_->Create(c); });
}

void CustomerService::Update(model::Customer& c) {
  if (c.ID.empty()) Invalid(customer_service::kIDRequired);
  if (c.Name.empty()) Invalid(customer_service::kNameRequired);
  std::optional<std::string> storedPhone;
  try {
    storedPhone = customers_->GetByID(c.ID, c.LicenseID).Phone;
  } catch (const NotFoundError&) {
    // The update itself answers that the customer is not there.
  }
  Normalize(c, storedPhone);
  requireFreeEmail(c);
  customer_service::StoreCustomer([&] { customers_->Update(c); });
}

void CustomerService::Delete(const std::string& id, int64_t licenseID) {
  if (id.empty()) Invalid(customer_service::kIDRequired);
  customers_->Delete(id, licenseID);
}

model::Customer CustomerService::SearchByPhone(const std::string& phone, int64_t licenseID) {
  const std::string typed = Trim(phone);
  if (typed.empty()) Invalid("phone number is required");
  // The typed number is read as the page search reads it (the international form phones are
  // stored in, for the branch's region), then as typed (a number not valid for the region is
  // stored so), then with a "+" in front of its digits (an international number typed without).
  std::vector<std::string> forms;
  auto add = [&](std::string form) {
    if (!form.empty() && std::find(forms.begin(), forms.end(), form) == forms.end()) forms.push_back(std::move(form));
  };
  add(model::callerid::PhoneSearchPrefix(typed, Region()));
  add(typed);
  if (std::string compact = model::callerid::CompactPhone(typed); !compact.empty() && compact[0] != '+')
    add("+" + compact);
  for (const auto& form : forms) {
    try {
      return customers_->SearchByPhone(form, licenseID);
    } catch (const NotFoundError&) {
    }
  }
  throw NotFoundError();
}

model::Customer CustomerService::SearchByEmail(const std::string& email, int64_t licenseID) {
  if (email.empty()) Invalid("email is required");
  return customers_->SearchByEmail(email, licenseID);
}

model::Customer CustomerService::AdjustBalance(const std::string& id, int64_t licenseID, int64_t amount) {
  if (id.empty()) Invalid(customer_service::kIDRequired);
  if (amount == 0) Invalid("amount must be greater than zero");
  // A wallet takes the bound of every other amount, so that its sums stay exact.
  CheckWithin("amount", amount, kMaxAmount);
  return customers_->AdjustBalance(id, licenseID, amount);
}

repository::CustomerBalanceSummary CustomerService::BalanceSummary(int64_t licenseID, Time from, Time to) {
  return customers_->BalanceSummary(licenseID, from, to);
}

repository::BalanceEntriesPage CustomerService::ListBalanceEntries(int64_t licenseID,
                                                                   const repository::BalanceEntriesQuery& q) {
  return db::ReadOn(reads_.get(), db_, [&](const std::shared_ptr<db::Database>& rdb) {
    return repository::CustomerRepository(rdb).ListBalanceEntries(licenseID, q);
  });
}

// ---- import ------------------------------------------------------------------------

std::string normalizeCustomerImportHeader(std::string_view header) {
  std::string_view h = TrimView(header);
  if (h.size() >= 3 && h.substr(0, 3) == "\xEF\xBB\xBF") h.remove_prefix(3);
  std::string out;
  for (char ch : h) {
    char c = (ch >= 'A' && ch <= 'Z') ? static_cast<char>(ch - 'A' + 'a') : ch;
    if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) out += c;
  }
  return out;
}

std::vector<std::vector<std::string>> ReadCsvRecords(const std::string& content, size_t maxRecordBytes,
                                                     size_t maxRecords) {
  std::vector<std::vector<std::string>> records;
  size_t i = 0, line = 1;
  const size_t n = content.size();
  while (i < n) {
    // A blank line (LF or CRLF) gives no record.
    if (content[i] == '\n') {
      ++i, ++line;
      continue;
    }
    if (content[i] == '\r' && i + 1 < n && content[i + 1] == '\n') {
      i += 2, ++line;
      continue;
    }
    const size_t recordStart = i, recordLine = line;
    std::vector<std::string> record;
    std::string field;
    bool endOfRecord = false;
    while (!endOfRecord) {
      if (i - recordStart > maxRecordBytes) throw Error(customer_service::CsvError(recordLine, "record is too long"));
      if (i < n && content[i] == '"') {
        // Quoted field: commas and line breaks are data; "" is one quote.
        ++i;
        for (;;) {
          if (i >= n) throw Error(customer_service::CsvError(recordLine, "extraneous or missing \" in quoted-field"));
          if (i - recordStart > maxRecordBytes)
            throw Error(customer_service::CsvError(recordLine, "record is too long"));
          char c = content[i];
          if (c == '"') {
            if (i + 1 < n && content[i + 1] == '"') {
              field += '"';
              i += 2;
              continue;
            }
            ++i;
            break;
          }
          if (c == '\r' && i + 1 < n && content[i + 1] == '\n') {
            field += '\n';
            i += 2, ++line;
            continue;
          }
          if (c == '\n') ++line;
          field += c;
          ++i;
        }
        // After the closing quote: a separator, a line end or the end of the file.
        if (i >= n) {
          endOfRecord = true;
        } else if (content[i] == ',') {
          ++i;
        } else if (content[i] == '\n') {
          ++i, ++line;
          endOfRecord = true;
        } else if (content[i] == '\r' && i + 1 < n && content[i + 1] == '\n') {
          i += 2, ++line;
          endOfRecord = true;
        } else {
          throw Error(customer_service::CsvError(line, "extraneous or missing \" in quoted-field"));
        }
        record.push_back(std::move(field));
        field.clear();
        continue;
      }
      // Unquoted field: up to the next comma or line end; a quote inside is refused.
      for (;;) {
        if (i >= n) {
          endOfRecord = true;
          break;
        }
        char c = content[i];
        if (c == ',') {
          ++i;
          break;
        }
        if (c == '\n') {
          ++i, ++line;
          endOfRecord = true;
          break;
        }
        if (c == '\r' && i + 1 < n && content[i + 1] == '\n') {
          i += 2, ++line;
          endOfRecord = true;
          break;
        }
        if (c == '"') throw Error(customer_service::CsvError(line, "bare \" in non-quoted-field"));
        field += c;
        ++i;
        if (i - recordStart > maxRecordBytes) throw Error(customer_service::CsvError(recordLine, "record is too long"));
      }
      record.push_back(std::move(field));
      field.clear();
      // A comma as the last character of the file still ends one more (empty) field.
      if (!endOfRecord && i >= n) {
        record.emplace_back();
        endOfRecord = true;
      }
    }
    records.push_back(std::move(record));
    if (records.size() > maxRecords) Invalid("file has more than " + std::to_string(maxRecords - 1) + " customer rows");
  }
  return records;
}

std::vector<std::vector<std::string>> readCustomerImportRows(const std::string& fileName, const std::string& content) {
  std::string ext;
  if (auto dot = fileName.find_last_of('.');
      dot != std::string::npos && fileName.find_first_of("/\\", dot) == std::string::npos)
    ext = ToLower(fileName.substr(dot));
  if (ext != ".csv" && ext != ".xlsx") Invalid("upload an .xlsx or .csv file");
  if (content.size() > kMaxCustomerImportBytes) Invalid("file is larger than 50 MiB");

  if (ext == ".csv") {
    try {
      // The header and at most kMaxCustomerImportRows data rows.
      return ReadCsvRecords(content, kMaxCustomerCsvRecordBytes, kMaxCustomerImportRows + 1);
    } catch (const KindError&) {
      throw;
    } catch (const std::exception& e) {
      Invalid(std::string("invalid CSV file: ") + e.what());
    }
  }

  std::optional<xlsx::Workbook> book;
  try {
    book.emplace(xlsx::Workbook::Open(content));
  } catch (const xlsx::LimitError& e) {
    Invalid(e.what());  // its text names the limit
  } catch (const std::exception& e) {
    Invalid(std::string("invalid Excel file: ") + e.what());
  }
  for (const auto& sheet : book->SheetNames()) {
    xlsx::Rows rows;
    try {
      rows = book->ReadRows(sheet);
    } catch (const xlsx::LimitError& e) {
      Invalid(e.what());
    } catch (const std::exception&) {
      continue;  // an unreadable sheet is passed over
    }
    for (const auto& row : rows)
      if (!customer_service::BlankRow(row)) return rows;
  }
  Invalid("Excel file has no customer rows");
}

int64_t parsePositiveCustomerOpeningBalance(std::string_view raw, int64_t multiplier) {
  const std::string_view text = TrimView(raw);
  if (text.empty()) return 0;
  // The row is the import error's own field; said again here it read "Row 6: ... on row 6".
  const std::string where = "opening balance";
  if (multiplier <= 0) Invalid(where + " cannot be read: the currency multiplier is not set");
  if (text.front() == '-') Invalid(where + " cannot be negative");

  // Plain digits, or 1-3 digits then groups of ",ddd"; then optionally "." and digits.
  const size_t point = text.find('.');
  std::string_view whole = text.substr(0, point);
  std::string_view fraction = point == std::string_view::npos ? std::string_view() : text.substr(point + 1);
  auto allDigits = [](std::string_view s) {
    for (char c : s)
      if (c < '0' || c > '9') return false;
    return !s.empty();
  };
  bool ok = point == std::string_view::npos || allDigits(fraction);
  std::string digits;
  if (ok && whole.find(',') == std::string_view::npos) {
    ok = allDigits(whole);
    digits = std::string(whole);
  } else if (ok) {
    auto groups = Split(whole, ',');
    ok = groups[0].size() >= 1 && groups[0].size() <= 3 && allDigits(groups[0]);
    for (size_t g = 1; ok && g < groups.size(); ++g) ok = groups[g].size() == 3 && allDigits(groups[g]);
    for (const auto& g : groups) digits += g;
  }
  if (!ok) Invalid(where + " must be a plain amount such as 1250.50, without currency or sign");

  const char* tooLarge = "opening balance is too large";
  try {
    int64_t units = 0;
    for (char c : digits) units = CheckedAdd(CheckedMul(units, 10, tooLarge), c - '0', tooLarge);
    int64_t minor = CheckedMul(units, multiplier, tooLarge);
    // The fraction must come out whole in minor units: no more decimals than the currency has.
    std::string_view frac = fraction;
    while (!frac.empty() && frac.back() == '0') frac.remove_suffix(1);
    if (!frac.empty()) {
      if (frac.size() > 18) Invalid(where + " has more decimals than the currency allows");
      __int128 numerator = 0, denominator = 1;
      for (char c : frac) {
        numerator = numerator * 10 + (c - '0');
        denominator *= 10;
      }
      __int128 scaled = numerator * multiplier;
      if (scaled % denominator != 0) Invalid(where + " has more decimals than the currency allows");
      minor = CheckedAdd(minor, static_cast<int64_t>(scaled / denominator), tooLarge);
    }
    if (minor > kMaxAmount) Invalid(where + " is too large");
    return minor;
  } catch (const KindError&) {
    throw;
  } catch (const std::exception&) {
    Invalid(where + " is too large");
  }
}

std::string customerImportErrorMessage(const std::exception& e) {
  std::string text = e.what();
  if (Contains(text, "customers.phone")) return customer_refusals::kPhoneTaken;
  if (Contains(text, "customers.email")) return customer_refusals::kEmailTaken;
  // The database's own words stay in the log; the row gets plain ones.
  if (const auto* fault = dynamic_cast<const Fault*>(&e)) {
    logx::Printf("customer import: a row was not stored: %s", text.c_str());
    return fault->Refusal() ? fault->Refusal() : "the row could not be stored";
  }
  return text;
}

std::string customerRefusalCode(const std::exception& e) {
  if (const auto* refusal = dynamic_cast<const KindError*>(&e)) return refusal->code();
  const std::string text = e.what();
  if (Contains(text, "customers.phone")) return customer_refusals::kPhoneTakenCode;
  if (Contains(text, "customers.email")) return customer_refusals::kEmailTakenCode;
  return {};
}

model::CustomerImportResponse CustomerService::ImportCustomers(int64_t licenseID, const std::string& fileName,
                                                               const std::string& content) {
  const auto rows = readCustomerImportRows(fileName, content);
  size_t header = 0;
  while (header < rows.size() && customer_service::BlankRow(rows[header])) ++header;
  if (header + 1 >= rows.size()) Invalid("file is empty or has no customer rows");
  const auto columns = customer_service::MapImportHeaders(rows[header]);
  if (columns[customer_service::kFieldName] < 0) Invalid("required Name column is missing");

  const int64_t multiplier = config::GetCurrencyMultiplier();
  const std::string region = Region();
  model::CustomerImportResponse result;
  for (size_t r = header + 1; r < rows.size(); ++r) {
    const auto& row = rows[r];
    if (customer_service::BlankRow(row)) continue;
    const int64_t rowNumber = static_cast<int64_t>(r) + 1;
    try {
      auto cell = [&](customer_service::ImportField f) { return customer_service::ImportValue(row, columns[f]); };
      model::Customer c;
      c.LicenseID = licenseID;
      c.Name = cell(customer_service::kFieldName);
      if (c.Name.empty()) Invalid(customer_service::kNameRequired);
      std::string type = ToLower(cell(customer_service::kFieldType));
      if (type.empty() || type == "individual" || type == "person" || type == "personal") c.CustomerType = "individual";
      else if (type == "business" || type == "company" || type == "corporate") c.CustomerType = "business";
      else Invalid("customer type must be Individual or Business");
      const int64_t opening =
          parsePositiveCustomerOpeningBalance(cell(customer_service::kFieldOpening), multiplier);
      c.CustomerCode = customer_service::NullIfEmpty(cell(customer_service::kFieldCode));
      c.Address = customer_service::NullIfEmpty(cell(customer_service::kFieldAddress));
      c.Email = customer_service::NullIfEmpty(cell(customer_service::kFieldEmail));
      c.TaxNumber = customer_service::NullIfEmpty(cell(customer_service::kFieldTax));
      if (std::string phone = cell(customer_service::kFieldPhone); !phone.empty())
        c.Phone = customer_service::StoredPhone(phone, region);
      customer_service::CheckCustomerText(c);
      requireFreeEmail(c);
      customers_->CreateWithOpeningBalance(c, opening);
      ++result.Success;
    } catch (const std::exception& e) {
      ++result.Failed;
      if (result.Errors.size() < kMaxCustomerImportErrors)
        result.Errors.push_back({rowNumber, customerImportErrorMessage(e), customerRefusalCode(e)});
    }
  }
  if (result.Success == 0 && result.Failed == 0) throw KindError(ErrorKind::kInvalidInput, "file has no customer rows");
  return result;
}

}  // namespace pos::service
