/*
 * Builds backup diskette images byte by byte for tests, so that reading them does not depend on
 * the program's own writer. LayOutSet splits files into records over diskettes, HandControlBytes
 * and HandDataBytes turn one diskette into its two files, and MakeSetDisketteImage puts those on a
 * fresh FAT12 image. The older form goes its own way, straight from pieces to an image. Image
 * contents pass through PutOnImage, which needs the image to exist already.
 */
#include "tests/dos/sets/hand_backup_sets.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "tests/support/fat_write_support.h"
#include "tests/support/shell_quoted.h"
#include "tests/support/stashfix_names.h"
#include "tests/support/test_support.h"

namespace {

// Low byte first: 0x1234 becomes 34 12. The bounds-checked at() throws if the field does not fit,
// so the string must have its full size beforehand.
void Put16(std::string& bytes, std::size_t at, unsigned value) {
  bytes.at(at) = static_cast<char>(value & 0xFF);
  bytes.at(at + 1) = static_cast<char>((value >> 8) & 0xFF);
}

void Put32(std::string& bytes, std::size_t at, unsigned value) {
  Put16(bytes, at, value & 0xFFFF);
  Put16(bytes, at + 2, value >> 16);
}

std::string ThreeDigits(int number) {
  char text[8];
  std::snprintf(text, sizeof text, "%03d", number);
  return text;
}

// "1993-03-05 18:30:00", for touch with TZ=UTC.
std::string StampText(DosStamp stamp) {
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", DosYear(stamp.Date),
                DosMonth(stamp.Date), DosDay(stamp.Date), DosHours(stamp.Time),
                DosMinutes(stamp.Time), DosSeconds(stamp.Time));
  return text;
}

// ASSERT_EQ needs a function returning void, and on failure it leaves only Run: the caller carries
// on with its next step, the test marked as failed.
void Run(const std::string& command) {
  ASSERT_EQ(RunCommand(command), 0) << command;
}

// Copies bytes onto the image as ::/name with the date and attribute byte.
void PutOnImage(const std::string& image, const std::string& name, const std::string& bytes,
                DosStamp stamp, std::uint8_t attributes) {
  // Only the last part of the name is used on the host, so "UTIL/C.TXT" goes through "C.TXT" and
  // needs no host directory. Without a slash, npos + 1 wraps to 0 and the whole name is kept.
  const std::string host = ScratchFolder() + "/" + name.substr(name.rfind('/') + 1);
  // The temporary stream closes at the end of this statement, so the bytes are on disk before
  // touch sets the time; a later write would change it again.
  std::ofstream(host, std::ios::binary) << bytes;
  Run("TZ=UTC touch -d " + ShellQuoted(StampText(stamp)) + " " + ShellQuoted(host));
  // -m carries the host file's time over to the image. Both commands run in UTC so that the stamp
  // is not shifted by the local time zone.
  Run("TZ=UTC mcopy -m -i " + ShellQuoted(image) + " " + ShellQuoted(host) + " " +
      ShellQuoted("::/" + name));
  std::string flags;
  if ((attributes & 0x01) != 0)
    flags += " +r";
  if ((attributes & 0x02) != 0)
    flags += " +h";
  if ((attributes & 0x04) != 0)
    flags += " +s";
  // Archive is written both ways, since the copied file may already carry it; the other bits are
  // only added. 0x21 gives " +r +a".
  flags += (attributes & 0x20) != 0 ? " +a" : " -a";
  Run("mattrib -i " + ShellQuoted(image) + flags + " " + ShellQuoted("::/" + name));
}

void MakeEmptyDiskette(const std::string& path, const std::string& label) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  // mkfs.fat -C creates the image itself and refuses a path that already exists.
  std::remove(path.c_str());
  Run("mkfs.fat -C -F 12 -n " + ShellQuoted(label) + " " + ShellQuoted(path) + " 1440");
}

}  // namespace

// With capacity 100, files of 60 and 70 bytes give diskette 1 records of 60 and 40 bytes, the
// second flagged 0x02 as part 1, and diskette 2 one record of 30 bytes, flagged 0x03 as part 2.
// Capacity must be above zero if a file has bytes, or the loop never advances.
std::vector<HandDiskette> LayOutSet(const std::vector<HandFile>& files, std::uint32_t capacity) {
  std::vector<HandDiskette> diskettes(1);
  std::uint32_t used = 0;
  const auto addRecord = [&diskettes](const std::string& directory, const HandRecord& record) {
    std::vector<HandBlock>& blocks = diskettes.back().Blocks;
    if (blocks.empty() || blocks.back().Path != directory)
      blocks.push_back(HandBlock{directory, {}});
    blocks.back().Records.push_back(record);
  };
  const auto newDiskette = [&diskettes, &used] {
    diskettes.back().Last = false;
    HandDiskette next;
    next.Sequence = diskettes.back().Sequence + 1;
    diskettes.push_back(next);
    used = 0;
  };
  for (const HandFile& file : files) {
    const std::uint32_t size = static_cast<std::uint32_t>(file.Bytes.size());
    std::uint32_t at = 0;
    std::uint16_t part = 1;
    for (;;) {
      // An earlier file may have filled the diskette exactly. The next one is opened only when
      // bytes remain to be stored, so an empty file still gets its record here and no empty
      // diskette ends the set.
      if (used == capacity && at < size)
        newDiskette();
      const std::uint32_t take = std::min(capacity - used, size - at);
      HandRecord record;
      record.Name = file.Name;
      record.Flags = at + take == size ? 0x03 : 0x02;
      record.FileSize = size;
      record.Part = part;
      record.Bytes = file.Bytes.substr(at, take);
      record.Attributes = file.Attributes;
      record.Stamp = file.Stamp;
      addRecord(file.Directory, record);
      used += take;
      at += take;
      if (at == size)
        break;
      newDiskette();
      ++part;
    }
  }
  diskettes.back().Last = true;
  return diskettes;
}

std::string HandControlBytes(const HandDiskette& diskette) {
  std::string bytes(0x8B, '\0');
  bytes[0] = static_cast<char>(0x8B);
  bytes.replace(0x01, 8, "BACKUP  ");
  bytes[0x09] = static_cast<char>(diskette.Sequence);
  bytes[0x8A] = static_cast<char>(diskette.Last ? 0xFF : 0x00);
  std::uint32_t dataOffset = 0;
  for (std::size_t index = 0; index < diskette.Blocks.size(); ++index) {
    const HandBlock& block = diskette.Blocks[index];
    // Offset just past this block, counted from the start of the control file. A first block with
    // one 0x22 record ends at 0x8B + 0x46 + 0x22 = 0xF3, where the next header starts.
    std::uint32_t blockEnd = static_cast<std::uint32_t>(bytes.size()) + 0x46;
    for (const HandRecord& record : block.Records)
      blockEnd += record.Length;
    std::string header(0x46, '\0');
    header[0] = 0x46;
    // Replacing as many bytes as are inserted keeps the header at 0x46 bytes. The path must stay
    // within 63 bytes to end before the record count at 0x40.
    header.replace(0x01, block.Path.size(), block.Path);
    Put16(header, 0x40, static_cast<unsigned>(block.Records.size()));
    Put32(header, 0x42, index + 1 < diskette.Blocks.size() ? blockEnd : 0xFFFFFFFF);
    bytes += header;
    for (const HandRecord& record : block.Records) {
      // Length must be at least 0x22, as the date fills 0x20 and 0x21; with 0x26 the last four
      // bytes stay zero.
      std::string entry(record.Length, '\0');
      entry[0] = static_cast<char>(record.Length);
      entry.replace(0x01, record.Name.size(), record.Name);
      entry[0x0D] = static_cast<char>(record.Flags);
      Put32(entry, 0x0E, record.FileSize);
      Put16(entry, 0x12, record.Part);
      // The offset runs on across blocks, so it holds only while HandDataBytes joins the parts in
      // this same order.
      Put32(entry, 0x14, dataOffset);
      Put32(entry, 0x18, static_cast<unsigned>(record.Bytes.size()));
      Put16(entry, 0x1C, record.Attributes);
      Put16(entry, 0x1E, record.Stamp.Time);
      Put16(entry, 0x20, record.Stamp.Date);
      bytes += entry;
      dataOffset += static_cast<std::uint32_t>(record.Bytes.size());
    }
  }
  return bytes;
}

std::string HandDataBytes(const HandDiskette& diskette) {
  std::string bytes;
  for (const HandBlock& block : diskette.Blocks) {
    for (const HandRecord& record : block.Records)
      bytes += record.Bytes;
  }
  return bytes;
}

void MakeSetDisketteImage(const std::string& path, int sequence, const std::string& control,
                          const std::string& data, DosStamp written) {
  // Eight characters and three digits fill the 11 characters of a FAT label.
  MakeEmptyDiskette(path, "BACKUP  " + ThreeDigits(sequence));
  PutOnImage(path, "BACKUP." + ThreeDigits(sequence), data, written, 0x21);
  PutOnImage(path, "CONTROL." + ThreeDigits(sequence), control, written, 0x21);
}

void MakeSetDisketteImage(const std::string& path, const HandDiskette& diskette) {
  MakeSetDisketteImage(path, diskette.Sequence, HandControlBytes(diskette), HandDataBytes(diskette),
                       diskette.Written);
}

void MakePlainDisketteImage(const std::string& path) {
  MakeEmptyDiskette(path, "LETTERS");
  PutOnImage(path, "LETTER.TXT", "Dear Ann,\r\n", DosStamp{PackDosDate(1992, 1, 2), 0}, 0x20);
}

void MakeOlderFormImage(const std::string& path, int diskette, bool last, int year, int month,
                        int day, const std::vector<OlderFormPiece>& pieces) {
  MakeEmptyDiskette(path, "BACKUP");
  std::string id(128, '\0');
  id[0] = static_cast<char>(last ? 0xFF : 0x00);
  Put16(id, 1, static_cast<unsigned>(diskette));
  Put16(id, 3, static_cast<unsigned>(year));
  // The day comes before the month: 5 March 1986 gives C2 07 05 03 from byte 3 on.
  id[5] = static_cast<char>(day);
  id[6] = static_cast<char>(month);
  PutOnImage(path, "BACKUPID.@@@", id, DosStamp{PackDosDate(year, month, day), 0}, 0x20);
  for (const OlderFormPiece& piece : pieces) {
    std::string header(128, '\0');
    header[0] = static_cast<char>(piece.LastPiece ? 0xFF : 0x00);
    header[1] = static_cast<char>(piece.Piece);
    header.replace(5, piece.Path.size(), piece.Path);
    // Path length plus one: "\UTIL\A.TXT" has 11 characters, so 12 is stored.
    header[0x53] = static_cast<char>(piece.Path.size() + 1);
    PutOnImage(path, piece.Name, header + piece.Bytes, piece.Stamp, piece.Attributes);
  }
}

void PutFileOnImage(const std::string& image, const std::string& path, const std::string& bytes,
                    DosStamp stamp, std::uint8_t attributes) {
  std::string name = path;
  std::replace(name.begin(), name.end(), '\\', '/');
  // Makes parents before children: "UTIL/NEW/C.TXT" tries "UTIL", then "UTIL/NEW".
  for (std::size_t slash = name.find('/'); slash != std::string::npos;
       slash = name.find('/', slash + 1)) {
    // A directory that is there already makes mmd fail, which is fine.
    RunCommand("mmd -i " + ShellQuoted(image) + " " + ShellQuoted("::/" + name.substr(0, slash)));
  }
  PutOnImage(image, name, bytes, stamp, attributes);
}

std::string BoxImage(const std::string& box, int number) {
  char name[16];
  std::snprintf(name, sizeof name, "DISK%04d.IMG", number);
  return box + "/" + name;
}
