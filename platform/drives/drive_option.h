// The values of the options that map drives, --drive L=PATH[:N] and
// --diskettes L=FOLDER, as both programs read them.
#pragma once

#include <string>

#include "platform/core/namespaces.h"

namespace stashfix::drives {

struct DriveOption {
  char Letter = 0;    // upper case
  std::string Path;   // the image, device, folder or diskette box
  int Partition = 0;  // 0 the first FAT partition (or a bare volume), 1-4 that MBR entry
};

// "C=disk.img" or "C=disk.img:2" (partition 2 of the MBR). A trailing ":N"
// whose N is not 1 to 4 is a bad partition number, unless a file of that
// whole name exists (it is then the path). Returns "" or the problem, a
// message that names the option and its value.
std::string ParseDriveOption(const std::string& value, DriveOption& option);
// "A=FOLDER" or "B=FOLDER". Returns "" or the problem.
std::string ParseDisketteOption(const std::string& value, DriveOption& option);

}  // namespace stashfix::drives
