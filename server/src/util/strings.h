#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pos {

// White space as Go's unicode.IsSpace sees it in ASCII.
bool IsSpace(char c);
std::string_view TrimView(std::string_view s);
std::string Trim(std::string_view s);
// UTF-8 text without the blanks at either end: white space of every kind (no-break space,
// ideographic space, the typographic spaces, line and paragraph separators...) and the
// invisible format characters a paste brings along (zero-width space and joiners, word joiner,
// byte order mark, direction marks, soft hyphen, Hangul fillers, the braille pattern blank).
// Bytes that are not UTF-8 are not blank.
std::string_view TrimBlanksView(std::string_view s);
std::string ToLower(std::string_view s);
std::string ToUpper(std::string_view s);
bool IEquals(std::string_view a, std::string_view b);
bool StartsWith(std::string_view s, std::string_view prefix);
bool IStartsWith(std::string_view s, std::string_view prefix);
bool Contains(std::string_view s, std::string_view part);
std::vector<std::string> Split(std::string_view s, char sep);

// Strict decimal integer with an optional sign, as Go's strconv.ParseInt(s, 10, 64).
std::optional<int64_t> ParseInt64(std::string_view s);

// Lower-case hexadecimal of bytes.
std::string HexEncode(const unsigned char* data, std::size_t n);
inline std::string HexEncode(std::string_view s) {
  return HexEncode(reinterpret_cast<const unsigned char*>(s.data()), s.size());
}

// Quoted as Go's %q does for the texts we log: double quotes, escapes for
// quotes, backslashes and control characters.
std::string Quote(std::string_view s);

// Control characters escaped so that a quoted outside text cannot forge log lines.
std::string EscapeControl(std::string_view s);

// Whether text holds a control character: U+0000..U+001F, U+007F or U+0080..U+009F.
bool HasControlCharacter(std::string_view s);

// HTML special characters escaped (& < > " ').
std::string HtmlEscape(std::string_view s);

// Percent-decoding of a URL component ('+' stays '+').
std::string UrlDecode(std::string_view s);

}  // namespace pos
