// A FAT12, FAT16 or FAT32 volume as a kind of DOS drive: its listings read
// by the FAT reader, and files, directories, attributes, dates and the label
// changed through the FAT writer in the order that keeps what was there
// before intact at every moment:
// - a new file's data and chain are written first and stay unreachable (lost
//   clusters) until its entry gets first cluster and size in one write;
// - data written to a file that has clusters goes in place or into new
//   clusters that stay unreachable until Close links them and sets the size;
// - a file opened to be replaced keeps its old clusters until Close has
//   written the new entry, and only then are they freed;
// - a deleted entry is marked before its chain is freed.
// In a group commit (fat_writer.h) each of these writes goes in the step
// that keeps the order against a crash of the host: a new file's data and
// chain, then its entry; an appended file's data and chain, its link, then
// its size; a replaced or deleted file's old clusters freed once the commit
// has put the entry that let go of them on the disk. A file made in a group
// has its entry held as a deleted one until it is closed, so that a commit
// while it is written leaves no empty file behind it, only lost clusters.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/core/drive_volume.h"
#include "platform/core/namespaces.h"
#include "platform/fat/fat_volume.h"
#include "platform/fat/writer/fat_directory_writer.h"
#include "platform/fat/writer/fat_writer.h"

namespace stashfix::fat {

struct FatDrive final : public DriveVolume {
  FatVolume Volume;  // its File opened by the caller
  FatWriter Writer;
  // By directory, the slots of files made in a group and not yet closed,
  // which the disk holds as deleted entries (and their long names' pieces).
  std::map<std::uint32_t, std::set<std::uint32_t>> SlotsBeingMade;
  // Of those files, the long-name pieces held with them, by directory and
  // entry slot, written live with the entry at the close: the first slot of
  // the run and the pieces as they are to be.
  struct HeldPieces {
    std::uint32_t First = 0;
    std::vector<RawEntry> Pieces;
  };
  std::map<std::pair<std::uint32_t, std::uint32_t>, HeldPieces> LongNamePiecesBeingMade;
  // The long names of each directory looked up by long name since it was
  // last changed, by slot of their entries: a RESTORE looks up every file.
  std::map<std::uint32_t, std::vector<std::pair<std::uint32_t, std::u16string>>> LongNames;

  FatDrive() = default;
  FatDrive(const FatDrive&) = delete;
  FatDrive& operator=(const FatDrive&) = delete;

  std::uint32_t RootKey() override;
  const DriveDirectory& ReadDirectory(std::uint32_t key) override;
  std::uint64_t ListingGeneration() const override;
  std::optional<DriveEntry> FindSubdirectory(std::uint32_t key, const PaddedName& name) override;
  bool Writable() const override;
  DriveEntry CreateEntry(std::uint32_t directory, const PaddedName& name, std::uint8_t attributes,
                         DosStamp stamp) override;
  void SetEntryAttributes(std::uint32_t directory, std::uint32_t slot,
                          std::uint8_t attributes) override;
  void SetEntryStamp(std::uint32_t directory, std::uint32_t slot, DosStamp stamp) override;
  void DeleteEntry(std::uint32_t directory, std::uint32_t slot) override;
  std::unique_ptr<DriveFile> OpenFile(std::uint32_t directory, std::uint32_t slot,
                                      FileOpening how) override;
  std::optional<std::string> LongName(std::uint32_t directory, std::uint32_t slot) override;
  std::optional<std::uint32_t> FindLongName(std::uint32_t directory,
                                            std::string_view longName) override;
  DriveEntry CreateLongNamedEntry(std::uint32_t directory, const PaddedName& name,
                                  std::string_view longName, std::uint8_t attributes,
                                  DosStamp stamp) override;
  std::optional<PaddedName> VolumeLabel() override;
  std::optional<std::uint32_t> VolumeSerial() override;
  void SetVolumeLabel(const std::optional<PaddedName>& label) override;
  DiskSpace FreeSpace() override;
  void Flush() override;
  void BeginWriteGroup() override;
  void CommitWriteGroup() override;
  void EndWriteGroup() override;
};

// Opens the FAT volume in drive.Volume.File (its partition already chosen):
// the boot sector checked (DosError 57 when it is not a FAT volume) and
// what writing needs read.
void OpenFatDrive(FatDrive& drive);

}  // namespace stashfix::fat
