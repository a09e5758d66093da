// The six bits of a DOS attribute byte, as directory entries, find first /
// find next, ATTRIB and user.DOSATTRIB hold them.
#pragma once

#include <cstdint>

#include "platform/core/namespaces.h"

namespace stashfix::core {

constexpr std::uint8_t ReadOnlyAttribute = 0x01;
constexpr std::uint8_t HiddenAttribute = 0x02;
constexpr std::uint8_t SystemAttribute = 0x04;
constexpr std::uint8_t VolumeLabelAttribute = 0x08;
constexpr std::uint8_t DirectoryAttribute = 0x10;
constexpr std::uint8_t ArchiveAttribute = 0x20;

}  // namespace stashfix::core
