#pragma once
// Server log lines go to standard error, prefixed with the local date and time
// ("2006/01/02 15:04:05 "). The HTTP access log is separate (api/http/request_log).
#include <string>
#include <string_view>

namespace pos::logx {

// Writes one line: prefix, text, line feed. Safe to call from any thread.
void Line(std::string_view text);

// printf-style convenience for the many fixed log texts.
void Printf(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

// "Warning: " lines.
void Warn(std::string_view text);

// Tests can capture log lines; nullptr restores standard error.
using Sink = void (*)(std::string_view line);
void SetSink(Sink sink);

}  // namespace pos::logx
