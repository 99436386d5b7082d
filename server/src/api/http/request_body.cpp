/*
 * Undoes a body's compression within a size limit and cuts multipart form data into named parts.
 * The two entry points do not call each other; a body that is both compressed and multipart has to
 * be decoded first, because the splitter looks for the boundary in plain bytes. Both use the
 * helpers in request_body to read header text. A malformed body is reported through the return
 * value.
 */
#include "api/http/request_body.h"

#include <memory>

#include "util/strings.h"

namespace pos::api::http {
namespace request_body {

// The result is a view into s and lives no longer than the text behind it.
std::string_view TrimSpaces(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// The value of a parameter (name=value or name="value") of a header value such
// as Content-Type or Content-Disposition; nullopt when absent.
std::optional<std::string> HeaderParam(std::string_view header, std::string_view name) {
  // The main value before the first ';' is skipped. Pass name in lower case, since only the
  // header's side is lowered.
  size_t i = header.find(';');
  while (i != std::string_view::npos) {
    ++i;
    size_t end = i;
    bool quoted = false;
    // The parameter ends at the next ';' outside quotes.
    while (end < header.size() && (quoted || header[end] != ';')) {
      // Inside quotes a backslash takes the next character along, so an escaped quote does not end
      // the quoted stretch.
      if (header[end] == '"') quoted = !quoted;
      else if (quoted && header[end] == '\\') ++end;
      ++end;
    }
    std::string_view param = TrimSpaces(header.substr(i, end - i));
    size_t eq = param.find('=');
    if (eq != std::string_view::npos && ToLower(std::string(TrimSpaces(param.substr(0, eq)))) == name) {
      std::string_view v = TrimSpaces(param.substr(eq + 1));
      if (v.size() >= 2 && v.front() == '"' && v.back() == '"') {
        std::string out;
        for (size_t k = 1; k + 1 < v.size(); ++k) {
          // The bound keeps the closing quote out of reach: a backslash right before it is copied
          // as a plain character.
          if (v[k] == '\\' && k + 2 < v.size()) ++k;
          out += v[k];
        }
        return out;
      }
      return std::string(v);
    }
    i = end < header.size() ? end : std::string_view::npos;
  }
  return std::nullopt;
}

}  // namespace request_body

BodyOutcome DecodeContentEncoding(const std::string& encoding, std::string& body, size_t limit) {
  // The whole value is compared as one coding, so a list such as "gzip, br" ends as
  // UnsupportedEncoding.
  std::string coding = ToLower(std::string(request_body::TrimSpaces(encoding)));
  if (coding.empty() || coding == "identity") return BodyOutcome::Ok;
  std::unique_ptr<httplib::detail::decompressor> d;
  if (coding == "gzip" || coding == "deflate" || coding == "x-gzip")
    d = std::make_unique<httplib::detail::gzip_decompressor>();
  else if (coding == "br")
    d = std::make_unique<httplib::detail::brotli_decompressor>();
  else
    return BodyOutcome::UnsupportedEncoding;
  if (!d->is_valid()) return BodyOutcome::Malformed;
  std::string out;
  bool tooLarge = false;
  bool ok = d->decompress(body.data(), body.size(), [&](const char* p, size_t n) {
    // With a limit of 10 and 8 bytes out, a piece of 2 is still taken; a piece of 3 would make 11
    // and stops the decoding.
    if (out.size() + n > limit) {
      tooLarge = true;
      return false;
    }
    out.append(p, n);
    return true;
  });
  // Asked before ok, since a stop for size would otherwise be reported as a malformed body.
  if (tooLarge) return BodyOutcome::TooLarge;
  if (!ok) return BodyOutcome::Malformed;
  // The caller's body is replaced only here, so a failed decoding leaves it as it came.
  body.swap(out);
  return BodyOutcome::Ok;
}

bool ParseMultipartFormData(const std::string& contentType, const std::string& body,
                            httplib::MultipartFormDataMap& files) {
  auto boundary = request_body::HeaderParam(contentType, "boundary");
  if (!boundary || boundary->empty() || boundary->size() > 200) return false;
  const std::string delimiter = "--" + *boundary;
  // The line break before a delimiter belongs to the delimiter, so it is not part of the content.
  const std::string nextPart = "\r\n" + delimiter;
  size_t pos = body.find(delimiter);
  if (pos == std::string::npos) return false;
  pos += delimiter.size();
  for (;;) {
    // pos is right after a delimiter, at most at the body's end, where both comparisons fail and
    // the body is refused.
    if (body.compare(pos, 2, "--") == 0) return true;  // the closing delimiter
    if (body.compare(pos, 2, "\r\n") != 0) return false;
    pos += 2;
    size_t headEnd = body.find("\r\n\r\n", pos);
    if (headEnd == std::string::npos) return false;
    httplib::MultipartFormData part;
    bool named = false;
    std::string_view head(body.data() + pos, headEnd - pos);
    while (!head.empty()) {
      size_t eol = head.find("\r\n");
      std::string_view line = head.substr(0, eol);
      head = eol == std::string_view::npos ? std::string_view() : head.substr(eol + 2);
      size_t colon = line.find(':');
      if (colon == std::string_view::npos) return false;
      std::string name = ToLower(std::string(request_body::TrimSpaces(line.substr(0, colon))));
      std::string_view value = request_body::TrimSpaces(line.substr(colon + 1));
      if (name == "content-type") {
        part.content_type = std::string(value);
      } else if (name == "content-disposition") {
        if (ToLower(std::string(value.substr(0, value.find(';')))) != "form-data") return false;
        if (auto n = request_body::HeaderParam(value, "name")) {
          part.name = *n;
          named = true;
        }
        if (auto f = request_body::HeaderParam(value, "filename")) part.filename = *f;
      }
    }
    if (!named) return false;
    size_t contentStart = headEnd + 4;
    // A part with no delimiter after it fails the whole body; files may by then hold the parts
    // before it.
    size_t contentEnd = body.find(nextPart, contentStart);
    if (contentEnd == std::string::npos) return false;
    part.content = body.substr(contentStart, contentEnd - contentStart);
    // Copied before the move so that the stored part keeps its name as well. The map allows
    // repeated keys, so parts of the same name all stay.
    std::string key = part.name;
    files.emplace(std::move(key), std::move(part));
    pos = contentEnd + nextPart.size();
  }
}

}  // namespace pos::api::http
