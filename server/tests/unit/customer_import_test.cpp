// The customer import's readers: opening balances read exactly or refused, RFC 4180
// records, and header names.
#include <gtest/gtest.h>

#include "service/customers/customer_service.h"

namespace pos::service {
namespace {

// Amounts come back in minor units, the text scaled by the multiplier: "1,234.56" at 100 gives
// 123456. Blank text counts as zero. A comma is accepted where it splits off exactly three digits,
// so "12,34" and "1,2345" are refused and not guessed at.
TEST(CustomerImportTest, OpeningBalancesAreExactOrRefused) {
  struct Case {
    std::string text;
    int64_t multiplier;
    int64_t want;       // when error is empty
    std::string error;  // the end of the refusal's text
  };
  const std::string plain = "must be a plain amount such as 1250.50, without currency or sign";
  const std::string decimals = "has more decimals than the currency allows";
  const Case cases[] = {
      {"", 100, 0, ""},
      {"  ", 100, 0, ""},
      {"0", 100, 0, ""},
      {"0.00", 100, 0, ""},
      {"12", 100, 1200, ""},
      {"1,234.56", 100, 123456, ""},
      {" 1234.5 ", 100, 123450, ""},
      {"1.230", 100, 123, ""},    // trailing zeros are not decimals
      {"1.234", 1000, 1234, ""},  // a currency with three decimals
      {"7", 1, 7, ""},
      {"1234.565", 100, 0, decimals},
      {"0.004", 100, 0, decimals},
      {"1.5", 1, 0, decimals},
      {"-500", 100, 0, "cannot be negative"},
      {"5 AED", 100, 0, plain},
      {"12,34", 100, 0, plain},
      {"1,2345", 100, 0, plain},
      {",123", 100, 0, plain},
      {"1234,567", 100, 0, plain},
      {"1.", 100, 0, plain},
      {".5", 100, 0, plain},
      {"+5", 100, 0, plain},
      {"1e3", 100, 0, plain},
      {"1.2.3", 100, 0, plain},
      // Wallet amounts take the bound of every other amount (10^13 minor units).
      {"100000000000.00", 100, 10000000000000, ""},
      {"100000000000.01", 100, 0, "is too large"},
      {"92233720368547758.07", 100, 0, "is too large"},
      {"92233720368547758.08", 100, 0, "is too large"},
      {"99999999999999999999", 100, 0, "is too large"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text + " x" + std::to_string(c.multiplier));
    // An empty error marks a case that must parse; the others must throw KindError, and another
    // exception type would escape and fail the test.
    if (c.error.empty()) {
      EXPECT_EQ(parsePositiveCustomerOpeningBalance(c.text, c.multiplier), c.want);
      continue;
    }
    try {
      parsePositiveCustomerOpeningBalance(c.text, c.multiplier);
      ADD_FAILURE() << "accepted";
    } catch (const KindError& e) {
      EXPECT_EQ(std::string(e.what()), "opening balance " + c.error);
    }
  }
}

TEST(CustomerImportTest, CsvRecordsFollowRfc4180) {
  using Records = std::vector<std::vector<std::string>>;
  struct Case {
    std::string text;
    Records want;
    std::string error;
  };
  const Case cases[] = {
      {"a,b\nc,d\n", {{"a", "b"}, {"c", "d"}}, ""},
      {"a,b\r\nc,d", {{"a", "b"}, {"c", "d"}}, ""},
      {"\n\na\n\r\n\nb\n", {{"a"}, {"b"}}, ""},
      {"\"x, y\",z\n", {{"x, y", "z"}}, ""},
      {"\"line1\r\nline2\",\"say \"\"hi\"\"\"\n", {{"line1\nline2", "say \"hi\""}}, ""},
      {"a,\n", {{"a", ""}}, ""},
      {"a,", {{"a", ""}}, ""},
      {",,\n", {{"", "", ""}}, ""},
      {"a,b\nc\n", {{"a", "b"}, {"c"}}, ""},
      {"\"\"\n", {{""}}, ""},
      {"a\n\"b\nc", {}, "record on line 2: extraneous or missing \" in quoted-field"},
      {"\"a\"b\n", {}, "record on line 1: extraneous or missing \" in quoted-field"},
      {"a\"b\n", {}, "record on line 1: bare \" in non-quoted-field"},
      {"x\n" + std::string(40, 'a') + "\n", {}, "record on line 2: record is too long"},
      {"x\n\"" + std::string(40, 'a') + "\"\n", {}, "record on line 2: record is too long"},
      {"1\n2\n3\n4\n", {}, "file has more than 2 customer rows"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 40));
    try {
      // The limits are small so short cases can cross them: 40 letters exceed the record length of
      // 32, and 3 records mean a header plus the 2 customer rows named in the error.
      auto got = ReadCsvRecords(c.text, 32, 3);
      EXPECT_TRUE(c.error.empty()) << "accepted";
      EXPECT_EQ(got, c.want);
    } catch (const std::exception& e) {
      // Also catches a refusal of a case that should parse: its message is compared with empty
      // text and fails visibly.
      EXPECT_EQ(std::string(e.what()), c.error);
    }
  }
}

// The byte order mark, spaces, brackets and hyphens drop out and letters become lower case. Both
// bytes of an accented letter are dropped as well, so "Téléphone" becomes "tlphone" and would not
// match "telephone".
TEST(CustomerImportTest, HeaderNames) {
  EXPECT_EQ(normalizeCustomerImportHeader("\xEF\xBB\xBF Customer ID (optional) "), "customeridoptional");
  EXPECT_EQ(normalizeCustomerImportHeader("E-mail Address"), "emailaddress");
  EXPECT_EQ(normalizeCustomerImportHeader("T\xC3\xA9l\xC3\xA9phone"), "tlphone");
}

}  // namespace
}  // namespace pos::service
