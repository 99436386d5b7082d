#pragma once
// Text searches through SQL LIKE: what a person types is searched for as typed, so "%", "_"
// and the escape character itself match only themselves. Every pattern made here goes with
// the clause kLikeEscape, as a bound parameter, never pasted into the statement.
#include <string>
#include <string_view>

namespace pos::repository {

// Follows "column LIKE ?" in a statement whose parameter is a pattern made below.
inline constexpr const char* kLikeEscape = " ESCAPE '\\'";

// A LIKE pattern that matches text containing s literally (escape character '\').
inline std::string LikeContainsPattern(std::string_view s) {
  std::string out = "%";
  for (char c : s) {
    if (c == '\\' || c == '%' || c == '_') out += '\\';
    out += c;
  }
  out += '%';
  return out;
}

}  // namespace pos::repository
