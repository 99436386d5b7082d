#pragma once
// Server log lines go to standard error, prefixed with the local date and time
// ("2006/01/02 15:04:05 "). The HTTP access log is separate (api/http/request_log).
#include <string>
#include <string_view>

namespace pos::logx {

// Writes one line: prefix, text, line feed. Safe to call from any thread, and never waits for
// the output: lines are queued for a writer thread, and dropped (then counted in the log)
// while a bounded queue is full because nobody reads the output.
void Line(std::string_view text);

// Queues text for standard output the same way (the HTTP access log); the text is copied only
// when it has to wait.
void WriteStdout(std::string_view text);

// Waits a moment for queued lines to be written (before the process ends).
void Flush();

// printf-style convenience for the many fixed log texts.
void Printf(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

// "Warning: " lines.
void Warn(std::string_view text);

// Tests can capture log lines; nullptr restores standard error.
using Sink = void (*)(std::string_view line);
void SetSink(Sink sink);

}  // namespace pos::logx
