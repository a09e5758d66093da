// What one kind of DOS drive offers the path-based services above it
// (dos_drives.h, dos_files.h): listings of directories by key, and the
// changes a DOS makes to entries and files. A FAT volume is one kind
// (fat_files.h); a host folder can be another. The services resolve paths,
// keep the handles and the current directories, and check names; a kind
// works on directories by key and entries by slot, keeps its listings right
// after each change, and decides the order of its own writes.
//
// Every changing call either completes or throws DosError having left what
// was there before readable. The services call Flush at the end of each DOS
// operation; a kind may also flush on its own. In a group commit
// (BeginWriteGroup) a kind may keep the operations' writes until
// CommitWriteGroup, in an order that a stop at any moment, a crash of the
// host too, cannot turn into damage.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/core/dos_date_time.h"
#include "platform/core/drive_directory.h"
#include "platform/core/namespaces.h"

namespace stashfix::core {

// How a file is opened.
enum class FileOpening {
  Read,     // reading only
  Write,    // reading and writing its content as it is
  Replace,  // writing new content in place of the old (DOS create of an existing file)
};

// The size of a drive and what is free of it.
struct DiskSpace {
  std::uint32_t ClusterBytes = 0;
  std::uint32_t TotalClusters = 0;
  std::uint32_t FreeClusters = 0;
};

// An open file of a drive. Positions are byte offsets from its start.
class DriveFile {
 public:
  virtual ~DriveFile() = default;
  // Bytes of the file as written through this handle so far.
  virtual std::uint32_t Size() const = 0;
  // Reads up to length bytes at position; returns how many (0 at the end).
  // Only bytes the disk holds are given: a file cut short on the host
  // meanwhile reads as far as it now goes, never with bytes made up.
  virtual std::size_t Read(std::uint32_t position, std::uint8_t* out, std::size_t length) = 0;
  // True when the file on the disk is no longer the one its entry listed
  // when it was opened: another program changed or replaced it since the
  // listing was read (a host folder's file: its size, modification time, or
  // the file its name stands for; a FAT volume's: its directory entry as the
  // disk now holds it). For a file only read.
  virtual bool ChangedOnDisk() = 0;
  // Writes at position, filling a gap after the end with zeros. When the
  // drive fills up, writes as much as fits and throws DosError 61. Any
  // write, of no bytes too, makes the file one that was written.
  virtual void Write(std::uint32_t position, const std::uint8_t* data, std::size_t length) = 0;
  // Makes the file size bytes long (only shorter).
  virtual void Truncate(std::uint32_t size) = 0;
  // The date and time the entry gets at Close, in place of the present one.
  virtual void SetStamp(DosStamp stamp) = 0;
  // The attribute byte the entry gets at Close, as given: the archive bit
  // is not added for the writing (a replaced file is given the attributes
  // it was created with this way).
  virtual void SetAttributes(std::uint8_t attributes) = 0;
  // Completes the file: when it was changed, its entry gets the new size,
  // first cluster, date and time and the archive bit (unless SetAttributes
  // chose the byte), and the drive is flushed. Nothing is written for a file
  // only read. The object may only be destroyed afterwards; destroying it
  // without Close writes nothing.
  virtual void Close() = 0;
  // Gives the file up instead of completing it: what was written to new
  // places since it was opened is let go (the clusters taken freed, a new
  // content dropped), and the entry stays as it was, so that a file opened
  // to be replaced keeps its old content. Writes made in place into what
  // the file held (opened to write as it is) stay. The object may only be
  // destroyed afterwards.
  virtual void Abandon() = 0;
};

class DriveVolume {
 public:
  virtual ~DriveVolume() = default;

  // Reading. The key of the root, and the listing of the directory at key,
  // read on first use and kept; the listing stays at the same address while
  // the directory exists and ListingGeneration stays the same, and is
  // changed in place by every call below. A drive that may be written, and a
  // host folder, keep every listing and their generation never changes; a
  // FAT volume opened read-only keeps only some (kept_listings.h), lets the
  // others go (a new generation: any listing handed out before may have
  // gone) and reads one again when it is asked for. The listing returned
  // last stays until the next call of ReadDirectory.
  virtual std::uint32_t RootKey() = 0;
  virtual const DriveDirectory& ReadDirectory(std::uint32_t key) = 0;
  virtual std::uint64_t ListingGeneration() const { return 0; }
  // The entry called name (upper-cased padded 8 + 3) in the directory at
  // key when it is a directory that a look-up by that name finds
  // (FindDirectoryEntry): what a walk down the tree needs, which a kind may
  // keep without the listing. Nothing when there is none, or the name finds a
  // file or the label.
  virtual std::optional<DriveEntry> FindSubdirectory(std::uint32_t key, const PaddedName& name) {
    const DriveEntry* entry = FindDirectoryEntry(ReadDirectory(key), name);
    if (entry == nullptr || !IsDirectoryEntry(*entry))
      return std::nullopt;
    return *entry;
  }

  // Reading ahead: a kind that reads directories ahead on threads of its
  // own says so, and is told which directory (by its key, in the directory
  // at parentKey) will be read soon. A hint only: it never fails, and the
  // directory is read as ever when it is asked for.
  virtual bool ReadsAhead() const { return false; }
  virtual void ReadAhead(std::uint32_t /*key*/, std::uint32_t /*parentKey*/) {}

  // Writing: every call below throws DosError 70 when this is false.
  virtual bool Writable() const = 0;

  // A new entry in directory: a file of size 0, or, when attributes hold
  // the directory bit, an empty directory with its "." and ".." entries.
  // Throws 67 when the directory cannot take one more entry, 61 when the
  // drive is full. Returns the entry as listed.
  virtual DriveEntry CreateEntry(std::uint32_t directory, const PaddedName& name,
                                 std::uint8_t attributes, DosStamp stamp) = 0;
  // Changes one entry's attribute byte, or its date and time: that entry's
  // bytes and nothing else are written.
  virtual void SetEntryAttributes(std::uint32_t directory, std::uint32_t slot,
                                  std::uint8_t attributes) = 0;
  virtual void SetEntryStamp(std::uint32_t directory, std::uint32_t slot, DosStamp stamp) = 0;
  // Deletes a file, or a directory that holds no entries, and frees what it
  // held. The caller has checked that no open file is this one.
  virtual void DeleteEntry(std::uint32_t directory, std::uint32_t slot) = 0;
  // Opens the file at slot of directory.
  virtual std::unique_ptr<DriveFile> OpenFile(std::uint32_t directory, std::uint32_t slot,
                                              FileOpening how) = 0;

  // Long names. The long name of the entry at slot of directory: on a FAT
  // volume its VFAT long name, or the name its case flags show
  // ("readme.txt"), in UTF-8; on a host folder its host name, byte for
  // byte, when DOS sees it under another name. Nothing when it has none.
  virtual std::optional<std::string> LongName(std::uint32_t directory, std::uint32_t slot) = 0;
  // The slot of the entry of directory that longName names: on a FAT volume
  // the entry whose long name, or 8.3 name, is longName but for the case of
  // its letters; on a host folder the entry whose host name is longName.
  // Nothing when there is none.
  virtual std::optional<std::uint32_t> FindLongName(std::uint32_t directory,
                                                    std::string_view longName) = 0;
  // A new entry as CreateEntry makes one, under the 8.3 name (free in the
  // directory) and the long name (naming no entry there): on a FAT volume
  // with the long name's pieces (or case flags) written with the entry, on
  // a host folder as the host name. Throws DosError 64 when the drive
  // cannot hold longName as a long name, 67 when the directory has no room
  // for it.
  virtual DriveEntry CreateLongNamedEntry(std::uint32_t directory, const PaddedName& name,
                                          std::string_view longName, std::uint8_t attributes,
                                          DosStamp stamp) = 0;

  // The volume label as stored (padded 11 bytes), or nothing.
  virtual std::optional<PaddedName> VolumeLabel() = 0;
  // The volume's serial number, or nothing when it has none.
  virtual std::optional<std::uint32_t> VolumeSerial() = 0;
  // Sets the label (nothing removes it).
  virtual void SetVolumeLabel(const std::optional<PaddedName>& label) = 0;
  virtual DiskSpace FreeSpace() = 0;
  // Puts what was written on the disk: the end of a DOS operation.
  virtual void Flush() = 0;
  // A group commit: from BeginWriteGroup on, Flush need not put each
  // operation on the disk; CommitWriteGroup puts every operation since on
  // it; EndWriteGroup commits and ends the group. A kind that has no use for
  // it flushes.
  virtual void BeginWriteGroup() {}
  virtual void CommitWriteGroup() { Flush(); }
  virtual void EndWriteGroup() { Flush(); }
};

}  // namespace stashfix::core
