// Formatting a diskette image with one of the DOS diskette geometries: a
// boot sector whose parameter block describes it and whose code, when the
// diskette is booted, says it is not a system disk and restarts at a key; two
// empty FATs; an empty root holding only the volume label.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/core/dos_date_time.h"
#include "platform/core/dos_names.h"
#include "platform/core/namespaces.h"
#include "platform/fat/volume_file.h"

namespace stashfix::fat {

struct DisketteGeometry {
  int SizeKb = 0;
  std::uint16_t Sectors = 0;  // of 512 bytes
  std::uint8_t SectorsPerTrack = 0;
  std::uint8_t Heads = 0;
  std::uint16_t RootEntries = 0;
  std::uint8_t SectorsPerCluster = 0;
  std::uint8_t FatSectors = 0;  // of each of the two FATs
  std::uint8_t Media = 0;       // the media byte, in the boot sector and in FAT entry 0
};

// 160, 180, 320, 360, 720, 1200, 1440 and 2880 KB.
const std::vector<DisketteGeometry>& DisketteGeometries();
// The geometry of that size, or nullptr.
const DisketteGeometry* DisketteGeometryOf(int sizeKb);

// The boot sector of a freshly formatted diskette.
std::array<std::uint8_t, 512> DisketteBootSector(const DisketteGeometry& geometry,
                                                 const std::optional<PaddedName>& label,
                                                 std::uint32_t serial);
// The text the boot code shows.
extern const char DisketteBootMessage[];
// The offset of the boot code in the boot sector (where the jump leads).
constexpr std::size_t DisketteBootCodeOffset = 0x3E;

// A serial number made, as DOS makes it, from the date and time of formatting.
std::uint32_t DisketteSerialNumber(int year, int month, int day, int hours, int minutes,
                                   int seconds, int hundredths);

// Formats the whole image of file (a regular image file or a memory image)
// as geometry: first the old boot sector is wiped and the image emptied, so
// that a stop before the end leaves an unformatted diskette, never a mix of
// the old one and the new; then the FATs, the root with the label, and the
// boot sector last; then all of it flushed. Throws DosError.
void FormatDisketteImage(VolumeFile& file, const DisketteGeometry& geometry,
                         const std::optional<PaddedName>& label, std::uint32_t serial,
                         DosStamp stamp);

}  // namespace stashfix::fat
