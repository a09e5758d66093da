// Finding the FAT volume in a disk image: a bare volume, or a partition of
// an MBR partition table.
#pragma once

#include "platform/core/namespaces.h"
#include "platform/fat/volume_file.h"

namespace stashfix::fat {

// Sets where the FAT volume lies in the image and how long it is: the whole
// image when sector 0 is itself a FAT boot sector (partition 0 only), else
// MBR entry `partition` (1-4) or, for 0, the first FAT entry of the table.
// Throws DosError 57 whose Message says what is wrong.
void ChooseFatPartition(VolumeFile& file, int partition);

}  // namespace stashfix::fat
