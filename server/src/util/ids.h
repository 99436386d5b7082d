#pragma once
#include <cstddef>
#include <string>
#include <vector>

namespace pos {

// Bytes from the operating system's secure random source; throws on failure.
std::vector<unsigned char> RandomBytes(std::size_t n);

// A random version-4 UUID, 36 lower-case characters with hyphens.
std::string NewUUID();

}  // namespace pos
