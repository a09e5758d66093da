// The one place a FAT volume's bytes are read and written: a file or block
// device, or an image held in memory, bounded by the volume's size. A volume
// is written only when it was opened for writing.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/core/file_type.h"
#include "platform/core/host_locks.h"
#include "platform/core/namespaces.h"

namespace stashfix::fat {

// Writes held in memory instead of being made at once, while the volume's
// writer keeps a group commit open (fat_writer.h): by the step of the
// commit they belong to, each step's bytes as runs by their offset within
// the volume (runs that touch are one). The steps are written out in order,
// with a flush after each, so that no write of a step reaches the disk
// before every write of the steps before it is there.
constexpr int HeldWriteSteps = 4;
struct HeldWrites {
  std::array<std::map<std::uint64_t, std::vector<std::uint8_t>>, HeldWriteSteps> Steps;
  std::uint64_t Bytes = 0;  // held in all the steps together
};

struct VolumeFile {
  int Descriptor = -1;           // the open file or device, or -1 when the image is in memory
  std::string Memory;            // the whole image when it was mapped from memory
  std::uint64_t ImageSize = 0;   // bytes of the file, device or memory image
  std::uint64_t BaseOffset = 0;  // where the volume starts (a partition's first byte)
  std::uint64_t Size = 0;        // bytes of the volume from BaseOffset on
  bool Writable = false;         // opened read-write (a memory image: made writable)
  bool RegularFile = false;      // a file (or a memory image), which may change its size
  std::string Path;              // as it was named, for messages
  FileFacts Identity;            // the file or device opened (no identity for memory)
  HostLock Lock;                 // exclusive while Writable, else shared (host_locks.h)
  // A volume that is only read may have one read in ProbeEveryReads (the
  // first one included) first ask for what the host's page cache holds
  // alone (preadv2 RWF_NOWAIT, which costs more than a plain read): a read
  // that would wait for the disk marks it cold (and then reads as usual), so
  // that its reader can ask the host to fetch ahead what it will need
  // (HintVolumeBytes).
  bool ProbeCache = false;
  mutable bool Cold = false;
  mutable bool ProbeUnsupported = false;  // the host cannot tell (tmpfs, old kernels)
  mutable std::uint32_t ReadsSinceProbe = 0;
  HeldWrites Held;

  VolumeFile() = default;
  VolumeFile(const VolumeFile&) = delete;
  VolumeFile& operator=(const VolumeFile&) = delete;
  ~VolumeFile();
};

constexpr std::uint32_t ProbeEveryReads = 16;

// A write that lies inside one aligned block of this many bytes of the image
// is, after the process stops at any moment (SIGKILL, a crash, a full host
// disk), either wholly on the image or not at all: the host's page cache
// takes a write page by page and a signal or a failed allocation cuts it only
// between pages. 4096 is the smallest page of a Linux host; larger pages hold
// whole 4096-byte blocks. The FAT writer splits every write of the volume's
// structures at these boundaries and orders the pieces.
constexpr std::uint64_t AtomicWriteBytes = 4096;

// Opens path (read-only, or read-write when writable is true) and learns its
// size (st_size for a file, BLKGETSIZE64 for a device); the volume is the
// whole of it until a partition is chosen. A file that may only be read is
// opened read-only even when writable is asked for, and the volume then
// refuses writes. Only a regular file or a block device is a volume: the type
// is learnt without blocking, so a named pipe nobody writes is refused, not
// waited on. The file or device is locked (host_locks.h) for as long as it
// is open: exclusively when it was opened for writing, else shared, so that
// no other program writes it meanwhile; a lock in the way refuses it at once.
// Throws DosError 71 whose Message says why: "no such file", "permission
// denied", "is a folder, not a volume image", "is a named pipe, not a volume
// image", ...; 70 "is in use by another program" for a lock in the way, or
// when a file to be written cannot be locked at all.
void OpenVolumeFile(VolumeFile& file, const std::string& path, bool writable = false);
// Makes the in-memory image the volume; writes change the memory image.
void OpenVolumeMemory(VolumeFile& file, std::string bytes, bool writable = false);

// Reads length bytes at offset (counted from the volume's start) into out,
// with what is held of them (HoldVolumeBytes) in place of what the disk has.
// Throws DosError 57 when the range passes the end of the volume, 71 when
// the device fails to read.
void ReadVolumeBytes(const VolumeFile& file, std::uint64_t offset, std::size_t length,
                     std::uint8_t* out);
// Asks the host to start reading length bytes at offset (counted from the
// volume's start) into its page cache, and returns at once. Nothing for an
// image in memory, or a range outside the volume.
void HintVolumeBytes(const VolumeFile& file, std::uint64_t offset, std::uint64_t length);
// The same, with the offset counted from the start of the file or device
// (for the partition table).
void ReadImageBytes(const VolumeFile& file, std::uint64_t offset, std::size_t length,
                    std::uint8_t* out);

// Writes length bytes at offset (counted from the volume's start) in one
// write of the host. Throws DosError, having written nothing, when the
// volume is read-only (70) or the range is not inside [0, Size) of the
// volume (57); when the host fails part-way, DosError 61 for a full host disk
// (ENOSPC, EDQUOT, EFBIG), 70 for a host that refuses to write, 71 for a
// device gone, 57 for any other failure.
void WriteVolumeBytes(VolumeFile& file, std::uint64_t offset, std::size_t length,
                      const std::uint8_t* data);
// Holds length bytes for offset (counted from the volume's start) in step
// (0 to HeldWriteSteps - 1) instead of writing them. Bytes that a later step
// holds already are changed there, so that each byte is written last by the
// latest write made of it; the others are held in step. Throws DosError as
// WriteVolumeBytes does for a volume that is read-only or a range outside it.
void HoldVolumeBytes(VolumeFile& file, int step, std::uint64_t offset, std::size_t length,
                     const std::uint8_t* data);
// Writes the runs step holds, in the order of their offsets, each in one
// write (WriteVolumeBytes); each run is held no more once it is written.
// Returns whether the step held any. Throws as WriteVolumeBytes does; the
// runs not yet written stay held.
bool WriteHeldVolumeBytes(VolumeFile& file, int step);

// Asks the host to put everything written so far on the disk (fdatasync).
// Throws DosError as WriteVolumeBytes does when it fails.
void FlushVolume(VolumeFile& file);
// Makes a regular image file (or memory image) size bytes long, the volume
// being the whole of it: a diskette image formatted to another size. Throws
// DosError 70 for a device or a read-only image, 61 when the host disk is full.
void ResizeVolumeImage(VolumeFile& file, std::uint64_t size);

// Test hooks. Each write and flush of any volume is logged while the log is
// on; the offsets are counted from the image's start. A log started with
// bytes keeps what each write wrote, so that a test can make the image a
// host crash at any point would leave.
struct VolumeWriteRecord {
  std::uint64_t ImageOffset = 0;
  std::size_t Length = 0;  // 0 for a flush
  bool Flush = false;
  std::string Path;   // of the volume written, as it was named ("" for memory)
  std::string Bytes;  // what was written, when the log keeps bytes
};
void StartVolumeWriteLog(bool withBytes = false);
std::vector<VolumeWriteRecord> TakeVolumeWriteLog();  // and stops the log
// After `writes` more writes have succeeded, every write fails as on a full
// host disk (DosError 61), having written nothing: a stop at that point.
// UINT64_MAX (the start state) writes without a limit.
void SetVolumeWriteLimit(std::uint64_t writes);

}  // namespace stashfix::fat
