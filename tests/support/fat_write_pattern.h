// The bytes and names the FAT writer's tests and their probe program share.
#pragma once

#include <cstdint>
#include <string>

// Bytes that differ from position to position (and from seed to seed), so
// that a piece put in the wrong place shows.
inline std::string PatternBytes(std::size_t length, int seed) {
  std::string bytes(length, '\0');
  std::uint32_t state = static_cast<std::uint32_t>(seed) * 2654435761u + 7;
  for (char& c : bytes) {
    state = state * 1103515245u + 12345u;
    c = static_cast<char>(state >> 16);
  }
  return bytes;
}

// The large files the probe writes one after another.
inline std::string LargeFileName(int number) {
  return "C:\\OLDDIR\\BIG" + std::to_string(number) + ".DAT";
}
inline std::string LargeFileBytes(int number, std::size_t size) {
  return PatternBytes(size + static_cast<std::size_t>(number) * 37, number);
}
