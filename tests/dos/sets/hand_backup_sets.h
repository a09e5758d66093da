// Backup sets laid out by hand from the format's tables (the disk header,
// directory blocks and file records of CONTROL.nnn, the data of
// BACKUP.nnn; BACKUPID.@@@ and the pieces of the older form), on 1.44 MB
// diskette images made by mkfs.fat and filled by mtools. Nothing here uses
// the program's own writer, so what RESTORE reads of them it reads as it
// would read a set of DOS's.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/core/dos_date_time.h"
#include "tests/support/stashfix_names.h"

// A file as it was backed up.
struct HandFile {
  std::string Directory;  // "UTIL\NEW", "" for the root
  std::string Name;       // "A.TXT"
  std::string Bytes;
  std::uint8_t Attributes = 0x20;
  DosStamp Stamp;
};

// One file record and the bytes of its part.
struct HandRecord {
  std::string Name;
  std::uint8_t Flags = 0x03;
  std::uint32_t FileSize = 0;
  std::uint16_t Part = 1;
  std::string Bytes;  // of this part
  std::uint16_t Attributes = 0x20;
  DosStamp Stamp;
  std::uint8_t Length = 0x22;  // 0x26: with the 4-byte offset of extended attributes
};

struct HandBlock {
  std::string Path;
  std::vector<HandRecord> Records;
};

struct HandDiskette {
  int Sequence = 1;
  bool Last = true;
  std::vector<HandBlock> Blocks;
  DosStamp Written{PackDosDate(1993, 3, 5), PackDosTime(18, 30, 0)};  // CONTROL's entry
};

// The files laid out on diskettes as a writer does it: one after another,
// a new block whenever the directory changes, a file that does not fit
// filling the diskette (flags 0x02) and going on as the next diskette's
// first part, in a block of its directory; at most capacity data bytes a
// diskette. The last diskette is marked last.
std::vector<HandDiskette> LayOutSet(const std::vector<HandFile>& files, std::uint32_t capacity);

// CONTROL.nnn and BACKUP.nnn of the diskette, byte for byte from the tables:
// each block's next-block offset the next one's, the last 0xFFFFFFFF.
std::string HandControlBytes(const HandDiskette& diskette);
std::string HandDataBytes(const HandDiskette& diskette);

// A 1.44 MB image at path made by mkfs.fat, labelled "BACKUP  nnn", holding
// CONTROL.nnn and BACKUP.nnn (attributes 0x21) with these bytes, CONTROL's
// entry dated written.
void MakeSetDisketteImage(const std::string& path, int sequence, const std::string& control,
                          const std::string& data, DosStamp written);
// The same for a diskette laid out as above.
void MakeSetDisketteImage(const std::string& path, const HandDiskette& diskette);
// A formatted diskette holding one unrelated file.
void MakePlainDisketteImage(const std::string& path);

// A piece of a file backed up in the older form: its header's fields and
// the bytes after the header, stored under name with the file's date,
// time and attributes.
struct OlderFormPiece {
  std::string Name;  // on the diskette
  std::string Path;  // in the header: "\UTIL\A.TXT"
  bool LastPiece = true;
  int Piece = 1;
  std::string Bytes;
  std::uint8_t Attributes = 0x20;
  DosStamp Stamp;
};
// A diskette of the older form: BACKUPID.@@@ (last mark, number, date) and
// the pieces, in this order.
void MakeOlderFormImage(const std::string& path, int diskette, bool last, int year, int month,
                        int day, const std::vector<OlderFormPiece>& pieces);

// Puts a file on any image at path ("UTIL\C.TXT", its directories made
// as needed) with its date, time and attribute byte, through mtools.
void PutFileOnImage(const std::string& image, const std::string& path, const std::string& bytes,
                    DosStamp stamp, std::uint8_t attributes);

// "BOX/DISK0001.IMG".
std::string BoxImage(const std::string& box, int number);
