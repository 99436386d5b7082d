// How deep a request body nests, read without parsing it: brackets inside strings (escaped
// quotes included) do not count, closing brackets never make the count negative, and a
// body of any size costs one pass.
#include <gtest/gtest.h>

#include <string>

#include "util/json.h"

namespace pos {
namespace {

TEST(JsonDepthTest, CountsOnlyTheBracketsOutsideStrings) {
  struct Case {
    std::string text;
    size_t limit;
    bool deeper;
  } cases[] = {
      {"", 0, false},
      {"1", 0, false},
      {"[]", 0, true},
      {"[]", 1, false},
      {"[[]]", 1, true},
      {"[[]]", 2, false},
      {"[1,[2],{\"a\":[3]}]", 2, true},
      {"[1,[2],{\"a\":[3]}]", 3, false},
      {"{\"a\":{\"b\":[1]}}", 2, true},
      {"{\"a\":{\"b\":[1]}}", 3, false},
      {"[][][][][]", 1, false},  // side by side, never inside one another
      // Brackets inside strings are text.
      {"\"[[[[{{{{\"", 0, false},
      {"[\"[[[[\"]", 1, false},
      {"{\"[{\":\"}]\"}", 1, false},
      // An escaped quote does not end the string; an escaped backslash does not escape the quote.
      {"[\"\\\"[[[\"]", 1, false},
      {"[\"\\\\\"[[]]]", 1, true},
      {"[\"\\\\\"[[]]]", 3, false},
      // Closing brackets before any opening one do not buy depth for later ones.
      {"]]]][[", 1, true},
      {"}}}{", 1, false},
      // An unterminated document counts what it opened.
      {"[[[", 2, true},
      {"[\"", 0, true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(JsonNestedDeeperThan(c.text, c.limit), c.deeper) << c.text << " limit " << c.limit;
}

TEST(JsonDepthTest, AHundredThousandLevelsAreFoundWithoutRecursion) {
  const size_t levels = 100'000;
  const std::string deep = std::string(levels, '[') + std::string(levels, ']');
  EXPECT_TRUE(JsonNestedDeeperThan(deep, kMaxJsonDepth));
  EXPECT_FALSE(JsonNestedDeeperThan(deep, levels));
  EXPECT_TRUE(JsonNestedDeeperThan(deep, levels - 1));
  // The same brackets as the text of one string nest nothing.
  EXPECT_FALSE(JsonNestedDeeperThan("\"" + deep + "\"", 0));
}

}  // namespace
}  // namespace pos
