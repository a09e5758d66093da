// Reading the long name a FAT volume keeps beside an 8.3 entry: its VFAT
// long name, the UTF-16 name in pieces of 13 characters in the slots right
// before the entry (numbered 1, 2, ... from the entry back, the farthest
// marked as the last, each carrying the checksum of the 8.3 name), or else
// the lower-case form its case flags (byte 12) show ("readme.txt"). Only
// reads: nothing of the volume is changed or kept.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/core/namespaces.h"
#include "platform/fat/fat_volume.h"

namespace stashfix::fat {

// The long name, in UTF-8, of the entry at slot of the directory at key
// (0 the fixed root of FAT12/16), or nothing when it has none: no run of
// pieces whose order and checksum belong to it, and no case flag that
// changes how it shows. A piece's character that is half a surrogate pair
// reads as U+FFFD. Throws DosError 57 for a slot or chain out of range, 71
// when the device fails.
std::optional<std::string> ReadFatLongName(FatVolume& volume, std::uint32_t key,
                                           std::uint32_t slot);

}  // namespace stashfix::fat
