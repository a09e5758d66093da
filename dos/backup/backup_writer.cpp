// The files of a set's diskette, written and committed.
#include "dos/backup/backup_writer.h"

#include <algorithm>
#include <limits>

#include "platform/core/dos_error.h"
#include "platform/drives/dos_drives.h"
#include "platform/drives/dos_files.h"

namespace stashfix::dos {

namespace {

// BACKUP.nnn and CONTROL.nnn on a diskette that is closed, and LONGNAME.nnn
// while it is written and once it is closed.
constexpr std::uint8_t ClosedSetFileAttributes = ReadOnlyAttribute | ArchiveAttribute;
constexpr std::uint8_t OpenLongNameAttributes = HiddenAttribute | ArchiveAttribute;
constexpr std::uint8_t ClosedLongNameAttributes = HiddenAttribute | ClosedSetFileAttributes;
// A LONGNAME file larger than this is no set's (a name line is at most a
// few hundred bytes).
constexpr std::uint32_t MaxLongNameFileBytes = 64U << 20U;
// A block's count of files is 16 bits: a directory with more starts another block.
constexpr std::uint16_t MostFilesInBlock = std::numeric_limits<std::uint16_t>::max();

std::string DataPath(const SetDiskette& diskette) {
  return diskette.Folder + BackupDataFileName(diskette.Sequence);
}

std::string ControlPath(const SetDiskette& diskette) {
  return diskette.Folder + BackupControlFileName(diskette.Sequence);
}

std::string LongNamePath(const SetDiskette& diskette) {
  return diskette.Folder + BackupLongNameFileName(diskette.Sequence);
}

const std::uint8_t* BytesOf(std::string_view text) {
  return reinterpret_cast<const std::uint8_t*>(text.data());
}

std::uint64_t ClustersFor(std::uint64_t bytes, std::uint32_t clusterBytes) {
  return (bytes + clusterBytes - 1) / clusterBytes;
}

// Writes the whole of a file in place of what it held: the old content stays
// until the close has written the new one. A write that finds the diskette
// full leaves the handle open, for a close would keep the part written.
void ReplaceFile(const std::string& path, std::string_view bytes,
                 std::uint8_t attributes = ArchiveAttribute) {
  const char letter = path[0];
  const DriveSpace space = GetDriveSpace(letter);
  if (ClustersFor(bytes.size(), space.ClusterBytes) > space.FreeClusters)
    throw DosError{DiskFullError, path, "no room on the diskette for " + path};
  const int handle = CreateFile(path, attributes);
  try {
    WriteFile(handle, BytesOf(bytes), bytes.size());
  } catch (const DosError& error) {
    if (error.Number != DiskFullError) {
      // The drive stopped writing: the close writes nothing more.
      try {
        CloseFile(handle);
      } catch (const DosError&) {
      }
    }
    throw;
  }
  CloseFile(handle);
}

// Writes one byte of a file in place and closes it.
void WriteByteInPlace(const std::string& path, std::uint32_t offset, std::uint8_t value) {
  const int handle = OpenFile(path, FileAccess::Write);
  try {
    SeekFile(handle, offset, SeekOrigin::Start);
    WriteFile(handle, &value, 1);
  } catch (const DosError&) {
    try {
      CloseFile(handle);
    } catch (const DosError&) {
    }
    throw;
  }
  CloseFile(handle);
}

// The size LONGNAME.nnn will have once names are recorded too.
std::size_t LongNameBytesWith(const SetDiskette& diskette, const BackupLongNames& names) {
  if (!diskette.LongNamesKept)
    return diskette.LongNameBytes;
  std::size_t bytes = diskette.LongNameBytes;
  for (const auto& [path, name] : names) {
    if (diskette.LongNames.count(path) != 0)
      continue;
    if (bytes == 0)
      bytes = LongNameFileBytes({}).size();
    bytes += LongNameLineBytes(path, name);
  }
  return bytes;
}

bool NeedsNewBlock(const SetDiskette& diskette, std::string_view directory) {
  return diskette.LastBlock == 0 || !diskette.LastBlockTakesFiles ||
         diskette.LastBlockPath != directory ||
         BlockFileCount(diskette.Control, diskette.LastBlock) == MostFilesInBlock;
}

void OpenData(SetDiskette& diskette) {
  if (diskette.DataHandle >= 0)
    return;
  diskette.DataHandle = OpenFile(DataPath(diskette), FileAccess::Write);
  const std::uint32_t end = SeekFile(diskette.DataHandle, 0, SeekOrigin::End);
  if (end != diskette.DataSize) {
    CloseFile(diskette.DataHandle);
    diskette.DataHandle = -1;
    throw DosError{DeviceIoError, DataPath(diskette), "BACKUP file is not as it was written"};
  }
}

}  // namespace

SetDiskette StartSetDiskette(const std::string& folder, int sequence) {
  SetDiskette diskette;
  diskette.Letter = folder[0];
  diskette.Folder = folder;
  diskette.Sequence = sequence;
  // BACKUP.nnn first: a CONTROL.nnn always has its data file beside it.
  CloseFile(CreateFile(DataPath(diskette)));
  CommitDriveWrites(diskette.Letter);
  diskette.Control = DiskHeaderBytes(sequence, true);
  ReplaceFile(ControlPath(diskette), diskette.Control);
  return diskette;
}

SetDiskette ResumeSetDiskette(const std::string& folder, int sequence, std::string control) {
  SetDiskette diskette;
  diskette.Letter = folder[0];
  diskette.Folder = folder;
  diskette.Sequence = sequence;
  const BackupControl read = ReadBackupControl(control);
  diskette.Control = std::move(control);
  if (!read.Directories.empty()) {
    diskette.LastBlock = read.Directories.back().BlockOffset;
    diskette.LastBlockPath = read.Directories.back().Path;
  }
  SetAttributes(DataPath(diskette), ArchiveAttribute);
  SetAttributes(ControlPath(diskette), ArchiveAttribute);
  diskette.DataSize = GetEntryDetails(DataPath(diskette)).Size;
  diskette.RecordedDataSize = diskette.DataSize;
  // The long names of the files there already, to be written again with
  // the new ones; a file that cannot be read is left as it is.
  const std::string longNames = LongNamePath(diskette);
  std::optional<EntryDetails> entry;
  try {
    entry = GetEntryDetails(longNames);
  } catch (const DosError& error) {
    if (error.Number != FileNotFoundError)
      throw;
  }
  if (entry) {
    std::string problem;
    std::optional<BackupLongNames> names;
    if (entry->Size <= MaxLongNameFileBytes)
      names = ReadLongNameFile(ReadFileBytes(longNames, entry->Size), problem);
    if (names) {
      diskette.LongNames = std::move(*names);
      diskette.LongNameBytes = entry->Size;
      SetAttributes(longNames, OpenLongNameAttributes);
    } else {
      diskette.LongNamesKept = false;
    }
  }
  return diskette;
}

std::optional<std::uint32_t> PartRoom(const SetDiskette& diskette, std::string_view directory,
                                      const BackupLongNames& names) {
  const DriveSpace space = GetDriveSpace(diskette.Letter);
  const std::uint32_t clusterBytes = space.ClusterBytes;
  const std::uint64_t controlBytes =
      diskette.Control.size() + FileRecordLength +
      (NeedsNewBlock(diskette, directory) ? DirectoryBlockLength : 0);
  // The new CONTROL.nnn (and LONGNAME.nnn before it) is written while the
  // old one still holds its clusters.
  const std::uint64_t controlClusters =
      ClustersFor(controlBytes, clusterBytes) +
      ClustersFor(LongNameBytesWith(diskette, names), clusterBytes);
  if (controlClusters > space.FreeClusters)
    return std::nullopt;
  const std::uint64_t slack =
      ClustersFor(diskette.DataSize, clusterBytes) * clusterBytes - diskette.DataSize;
  const std::uint64_t room = (space.FreeClusters - controlClusters) * clusterBytes + slack;
  const std::uint64_t mostInFile = std::numeric_limits<std::uint32_t>::max() - diskette.DataSize;
  return static_cast<std::uint32_t>(std::min(room, mostInFile));
}

void WritePartData(SetDiskette& diskette, const std::uint8_t* data, std::size_t length) {
  OpenData(diskette);
  WriteFile(diskette.DataHandle, data, length);
  diskette.DataSize += static_cast<std::uint32_t>(length);
}

void RecordPart(SetDiskette& diskette, std::string_view directory, BackupFileRecord record) {
  if (NeedsNewBlock(diskette, directory)) {
    const auto offset = static_cast<std::uint32_t>(diskette.Control.size());
    if (diskette.LastBlock != 0)
      SetNextBlock(diskette.Control, diskette.LastBlock, offset);
    diskette.Control += DirectoryBlockBytes(directory, 0, NoNextBlock);
    diskette.LastBlock = offset;
    diskette.LastBlockPath = std::string(directory);
    diskette.LastBlockTakesFiles = true;
  }
  record.Offset = diskette.RecordedDataSize;
  record.Length = diskette.DataSize - diskette.RecordedDataSize;
  diskette.Control += FileRecordBytes(record);
  SetBlockFileCount(
      diskette.Control, diskette.LastBlock,
      static_cast<std::uint16_t>(BlockFileCount(diskette.Control, diskette.LastBlock) + 1));
  diskette.RecordedDataSize = diskette.DataSize;
  diskette.ControlChanged = true;
}

void RecordLongNames(SetDiskette& diskette, const BackupLongNames& names) {
  if (!diskette.LongNamesKept)
    return;
  const std::size_t bytes = LongNameBytesWith(diskette, names);
  for (const auto& [path, name] : names) {
    if (diskette.LongNames.emplace(path, name).second)
      diskette.LongNamesChanged = true;
  }
  diskette.LongNameBytes = bytes;
}

void DropUnrecordedData(SetDiskette& diskette) {
  if (diskette.DataSize == diskette.RecordedDataSize)
    return;
  OpenData(diskette);
  SeekFile(diskette.DataHandle, diskette.RecordedDataSize, SeekOrigin::Start);
  const std::uint8_t none = 0;
  WriteFile(diskette.DataHandle, &none, 0);
  diskette.DataSize = diskette.RecordedDataSize;
}

void CommitSetDiskette(SetDiskette& diskette) {
  if (diskette.DataHandle >= 0) {
    const int handle = diskette.DataHandle;
    diskette.DataHandle = -1;
    CloseFile(handle);
    // The parts' data on the disk before the records that name them.
    CommitDriveWrites(diskette.Letter);
  }
  if (diskette.LongNamesChanged) {
    ReplaceFile(LongNamePath(diskette), LongNameFileBytes(diskette.LongNames),
                OpenLongNameAttributes);
    diskette.LongNamesChanged = false;
    // The names on the disk before the records of their files.
    CommitDriveWrites(diskette.Letter);
  }
  if (diskette.ControlChanged) {
    ReplaceFile(ControlPath(diskette), diskette.Control);
    diskette.ControlChanged = false;
  }
}

void CloseSetDiskette(SetDiskette& diskette, bool lastDiskette) {
  DropUnrecordedData(diskette);
  CommitSetDiskette(diskette);
  const bool marked =
      static_cast<std::uint8_t>(diskette.Control[LastDisketteMarkOffset]) == LastDisketteMark;
  if (marked != lastDiskette) {
    SetLastDisketteMark(diskette.Control, lastDiskette);
    WriteByteInPlace(ControlPath(diskette), LastDisketteMarkOffset,
                     static_cast<std::uint8_t>(diskette.Control[LastDisketteMarkOffset]));
  }
  SetAttributes(DataPath(diskette), ClosedSetFileAttributes);
  SetAttributes(ControlPath(diskette), ClosedSetFileAttributes);
  if (diskette.LongNamesKept && !diskette.LongNames.empty())
    SetAttributes(LongNamePath(diskette), ClosedLongNameAttributes);
}

void TakeOffLastMark(const std::string& folder, int sequence) {
  const std::string path = folder + BackupControlFileName(sequence);
  SetAttributes(path, ArchiveAttribute);
  WriteByteInPlace(path, LastDisketteMarkOffset, 0);
  SetAttributes(path, ClosedSetFileAttributes);
}

}  // namespace stashfix::dos
