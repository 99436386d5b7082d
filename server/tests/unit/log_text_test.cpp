// Outside text quoted into a log line (spreadsheet cells, pasted names) keeps to one
// line: every control character comes out as a visible escape.
#include <gtest/gtest.h>

#include <string>

#include "util/strings.h"

namespace pos {
namespace {

TEST(LogTextTest, ControlCharactersAreEscaped) {
  struct Case {
    std::string in;
    std::string escaped;  // EscapeControl
    std::string quoted;   // Quote
  } cases[] = {
      {"plain text", "plain text", "\"plain text\""},
      {"", "", "\"\""},
      {"a\nb", "a\\nb", "\"a\\nb\""},
      {"a\r\nb", "a\\r\\nb", "\"a\\r\\nb\""},
      {"tab\there", "tab\\there", "\"tab\\there\""},
      {"\x1b[31mred", "\\x1b[31mred", "\"\\x1b[31mred\""},
      {std::string("nul\0byte", 8), "nul\\x00byte", "\"nul\\x00byte\""},
      {"\x01\x1f\x7f", "\\x01\\x1f\\x7f", "\"\\x01\\x1f\\x7f\""},
      // Quotes and backslashes stay as they are in the bare form and are escaped when
      // quoted, so a quoted cell cannot close its own quotes.
      {"say \"hi\" \\n", "say \"hi\" \\n", "\"say \\\"hi\\\" \\\\n\""},
      // Bytes from 0x20 up, 0x7f aside, pass through: UTF-8 names stay readable.
      {"Caf\xc3\xa9 ~ \x80\xff", "Caf\xc3\xa9 ~ \x80\xff", "\"Caf\xc3\xa9 ~ \x80\xff\""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(EscapeControl(c.in), c.escaped) << c.quoted;
    EXPECT_EQ(Quote(c.in), c.quoted) << c.quoted;
  }
}

TEST(LogTextTest, NoEscapedFormHoldsALineBreakOrControlByte) {
  std::string every;
  for (int c = 0; c < 256; ++c) every.push_back(static_cast<char>(c));
  for (const std::string& out : {EscapeControl(every), Quote(every)}) {
    for (unsigned char c : out) EXPECT_FALSE(c < 0x20 || c == 0x7f) << static_cast<int>(c);
  }
  // Escaping is not applied twice over: a quoted text escaped again is unchanged.
  EXPECT_EQ(EscapeControl(Quote(every)), Quote(every));
}

}  // namespace
}  // namespace pos
