#pragma once
#include <chrono>
#include <string>

namespace pos::api::http {

// "${time} | ${status} | ${latency} | ${ip} | ${method} | ${path} | ${error}"
// with terminal colours, as the access log writes it.
std::string FormatRequestLog(int status, std::chrono::nanoseconds latency, const std::string& ip,
                             const std::string& method, const std::string& path, const std::string& error);
void WriteRequestLog(const std::string& line);

}  // namespace pos::api::http
