// The part two texts share from their start, found a block at a time: deep
// paths that share all but their last name are compared in a few calls of
// memcmp rather than byte by byte.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string_view>

inline std::size_t CommonPrefixLength(std::string_view a, std::string_view b) {
  std::size_t low = 0;
  std::size_t high = std::min(a.size(), b.size());
  if (std::memcmp(a.data(), b.data(), high) == 0)
    return high;
  // [0, low) is the same in both; they differ somewhere in [low, high).
  constexpr std::size_t byteByByte = 32;
  while (high - low > byteByByte) {
    const std::size_t middle = low + (high - low) / 2;
    if (std::memcmp(a.data() + low, b.data() + low, middle - low) == 0)
      low = middle;
    else
      high = middle;
  }
  while (low < high && a[low] == b[low])
    ++low;
  return low;
}
