// The one place a FAT volume's bytes are read: a file or block device opened
// read-only, or an image held in memory, bounded by the volume's size.
#pragma once

#include <cstdint>
#include <string>

#include "platform/file_type.h"

struct VolumeFile {
  int Descriptor = -1;           // open read-only, or -1 when the image is in memory
  std::string Memory;            // the whole image when it was mapped from memory
  std::uint64_t ImageSize = 0;   // bytes of the file, device or memory image
  std::uint64_t BaseOffset = 0;  // where the volume starts (a partition's first byte)
  std::uint64_t Size = 0;        // bytes of the volume from BaseOffset on
  std::string Path;              // as it was named, for messages
  FileFacts Identity;            // the file or device opened (no identity for memory)

  VolumeFile() = default;
  VolumeFile(const VolumeFile&) = delete;
  VolumeFile& operator=(const VolumeFile&) = delete;
  ~VolumeFile();
};

// Opens path read-only and learns its size (st_size for a file, BLKGETSIZE64
// for a device); the volume is the whole of it until a partition is chosen.
// Only a regular file or a block device is a volume: the type is learnt
// without blocking, so a named pipe nobody writes is refused, not waited on.
// Throws DosError 71 whose Message says why: "no such file", "permission
// denied", "is a folder, not a volume image", "is a named pipe, not a volume
// image", ...
void OpenVolumeFile(VolumeFile& file, const std::string& path);
// The path of the open volume file that is the same file as facts (same
// device and inode, so through any link), or "" when none is. The outputs of
// the run are checked against it: no output may be a mapped volume.
std::string OpenVolumeFileAt(const FileFacts& facts);
// Makes the in-memory image the volume.
void OpenVolumeMemory(VolumeFile& file, std::string bytes);

// Reads length bytes at offset (counted from the volume's start) into out.
// Throws DosError 57 when the range passes the end of the volume, 71 when
// the device fails to read.
void ReadVolumeBytes(const VolumeFile& file, std::uint64_t offset, std::size_t length,
                     std::uint8_t* out);
// The same, with the offset counted from the start of the file or device
// (for the partition table).
void ReadImageBytes(const VolumeFile& file, std::uint64_t offset, std::size_t length,
                    std::uint8_t* out);
