// Writing a backup set's files on the diskette in the target drive, in an
// order that a stop at any moment cannot turn into a damaged set:
// - BACKUP.nnn takes the parts' data through one handle, which a commit
//   closes, so that the data are on the diskette before any record names
//   them; data written after the last commit are not reachable. The
//   diskette's writes are a group commit, committed between the two (and
//   between BACKUP.nnn made and CONTROL.nnn made), since a group keeps the
//   order of each file's own writes but not of one file's against another's.
// - CONTROL.nnn is kept whole in memory and each commit writes it in place
//   of the old one (a file replaced takes its new content in one step), so
//   that it is always the old set or the new one, never a mix.
// - The room the next CONTROL.nnn needs is held back from the data, so that
//   a full diskette never leaves it half written.
// - The last-diskette mark is a byte changed in place: a diskette is written
//   marked last, and the mark is taken off only when the next diskette holds
//   the set's header.
// - LONGNAME.nnn (backup_long_names.h), made once a long name is recorded,
//   is written anew by a commit as CONTROL.nnn is, and before it, so that
//   it names at least every file CONTROL.nnn holds; its room is held back
//   from the data as CONTROL.nnn's is.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "dos/sets/backup_long_names.h"
#include "dos/sets/backup_set.h"
#include "platform/core/namespaces.h"

namespace stashfix::dos {

struct SetDiskette {
  char Letter = 0;
  std::string Folder;  // where its files are: "A:\\", or "C:\\BACKUP\\" on a fixed disk
  int Sequence = 0;
  std::string Control;  // CONTROL.nnn as the next commit writes it
  bool ControlChanged = false;
  std::uint32_t LastBlock = 0;  // offset of the last directory block in Control, 0 for none
  std::string LastBlockPath;
  bool LastBlockTakesFiles = false;    // false for a block of an earlier run: /A starts a new one
  int DataHandle = -1;                 // BACKUP.nnn while it is open
  std::uint32_t DataSize = 0;          // of BACKUP.nnn with what was written since the last commit
  std::uint32_t RecordedDataSize = 0;  // the end of the last part given a record
  BackupLongNames LongNames;           // LONGNAME.nnn as the next commit writes it
  std::size_t LongNameBytes = 0;       // its size (0 while it holds no name)
  bool LongNamesChanged = false;
  // False when /A found a LONGNAME.nnn it cannot read: it is left as it
  // is, and this diskette records no more long names.
  bool LongNamesKept = true;
};

// Starts the set's diskette number sequence in folder ("A:\\", "C:\\BACKUP\\")
// of the diskette in the drive (made ready: new or erased, labelled): an
// empty BACKUP.nnn, then a CONTROL.nnn of only the disk header, marked last.
SetDiskette StartSetDiskette(const std::string& folder, int sequence);
// Takes up a set's last diskette to add to it (/A): control is its
// CONTROL.nnn as read; its files lose the read-only bit while they are written.
SetDiskette ResumeSetDiskette(const std::string& folder, int sequence, std::string control);

// The most bytes of a file of directory ("UTIL\NEW") that this diskette can
// take now together with the file's record and the long names to be
// recorded with it; nothing when not even the record fits.
std::optional<std::uint32_t> PartRoom(const SetDiskette& diskette, std::string_view directory,
                                      const BackupLongNames& names = {});
// Appends data to BACKUP.nnn (after the last commit, not yet reachable).
void WritePartData(SetDiskette& diskette, const std::uint8_t* data, std::size_t length);
// The record of the part written since the last record: its offset and
// length are the data's; the rest as given. Goes into the block of
// directory, which is started when the last block is another one's.
void RecordPart(SetDiskette& diskette, std::string_view directory, BackupFileRecord record);
// Records long names (of a file whose first part was just recorded, and of
// its directories) for LONGNAME.nnn; those it holds already stay.
void RecordLongNames(SetDiskette& diskette, const BackupLongNames& names);
// Cuts BACKUP.nnn back to the end of the last part recorded.
void DropUnrecordedData(SetDiskette& diskette);
// Puts everything recorded on the diskette: BACKUP.nnn closed, then
// CONTROL.nnn written anew. Afterwards the files recorded are on the diskette.
void CommitSetDiskette(SetDiskette& diskette);
// Closes the diskette: committed, its last-diskette mark as lastDiskette,
// both files read-only and archive (0x21), LONGNAME.nnn hidden too (0x23).
void CloseSetDiskette(SetDiskette& diskette, bool lastDiskette);
// Takes the last-diskette mark off a closed diskette of the set that is in
// the drive again, its files in folder.
void TakeOffLastMark(const std::string& folder, int sequence);

}  // namespace stashfix::dos
