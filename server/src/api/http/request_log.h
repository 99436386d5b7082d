#pragma once
#include <chrono>
#include <string>
#include <string_view>

namespace pos::api::http {

// "${time} | ${status} | ${latency} | ${ip} | ${method} | ${path} | ${error}"
// with terminal colours, as the access log writes it. AppendRequestLog adds the line to out
// (a buffer the caller reuses, so that a request's line costs no allocation).
void AppendRequestLog(std::string& out, int status, std::chrono::nanoseconds latency, std::string_view ip,
                      std::string_view method, std::string_view path, std::string_view error);
std::string FormatRequestLog(int status, std::chrono::nanoseconds latency, const std::string& ip,
                             const std::string& method, const std::string& path, const std::string& error);
void WriteRequestLog(std::string_view line);

}  // namespace pos::api::http
