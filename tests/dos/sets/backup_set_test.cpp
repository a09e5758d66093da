// The records of a backup set against the format's layout tables: every
// offset and length here is the table's, written out, never the code's own.
#include "dos/sets/backup_set.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/core/dos_error.h"
#include "tests/dos/sets/backup_checks.h"
#include "tests/support/stashfix_names.h"

namespace {

// The range is half open, to excluded. A string too short for it throws from at() instead of
// passing.
bool AllZero(const std::string& bytes, std::size_t from, std::size_t to) {
  for (std::size_t at = from; at < to; ++at) {
    if (bytes.at(at) != '\0')
      return false;
  }
  return true;
}

// Low byte first: 0x1234 is stored as 34 12.
void Set16(std::string& bytes, std::size_t at, unsigned value) {
  bytes.at(at) = static_cast<char>(value & 0xFF);
  bytes.at(at + 1) = static_cast<char>(value >> 8);
}
// Low half first: 0x0123ABCD is stored as CD AB 23 01.
void Set32(std::string& bytes, std::size_t at, unsigned value) {
  Set16(bytes, at, value & 0xFFFF);
  Set16(bytes, at + 2, value >> 16);
}

// The records written out by hand from the tables.
std::string HandHeader(int sequence, bool last) {
  // Starts as zeros, so the reserved bytes from 0x0A to 0x89 need no further step.
  std::string bytes(139, '\0');
  // The header's own length, 139.
  bytes[0] = static_cast<char>(0x8B);
  bytes.replace(1, 8, "BACKUP  ");
  bytes[9] = static_cast<char>(sequence);
  bytes[0x8A] = static_cast<char>(last ? 0xFF : 0x00);
  return bytes;
}
// The path overwrites as many NULs as it has characters, so the block stays 70 bytes (0x46) long
// and the rest of the field stays zero. A next of 0xFFFFFFFF ends the chain.
std::string HandBlock(const std::string& path, unsigned count, unsigned next) {
  std::string bytes(70, '\0');
  bytes[0] = 0x46;
  bytes.replace(1, path.size(), path);
  Set16(bytes, 0x40, count);
  Set32(bytes, 0x42, next);
  return bytes;
}
std::string HandRecord(const std::string& name, unsigned flags, unsigned size, unsigned part,
                       unsigned offset, unsigned length, unsigned recordLength = 0x22) {
  // A recordLength above 0x22 leaves zero bytes after the last field, which makes a record longer
  // than its known fields.
  std::string bytes(recordLength, '\0');
  bytes[0] = static_cast<char>(recordLength);
  bytes.replace(1, name.size(), name);
  bytes[0x0D] = static_cast<char>(flags);
  Set32(bytes, 0x0E, size);
  Set16(bytes, 0x12, part);
  Set32(bytes, 0x14, offset);
  Set32(bytes, 0x18, length);
  Set16(bytes, 0x1C, 0x21);
  // Time and date differ, so a reader that swapped the two fields would be noticed.
  Set16(bytes, 0x1E, 0x7345);
  Set16(bytes, 0x20, 0x1A65);
  return bytes;
}

TEST(BackupSetRecords, DiskHeaderAsTheTableLaysItOut) {
  const std::string last = DiskHeaderBytes(3, true);
  ASSERT_EQ(last.size(), 139u);
  EXPECT_EQ(Byte(last, 0x00), 0x8Bu);
  EXPECT_EQ(last.substr(0x01, 8), "BACKUP  ");
  EXPECT_EQ(Byte(last, 0x09), 3u);
  EXPECT_TRUE(AllZero(last, 0x0A, 0x8A));
  EXPECT_EQ(Byte(last, 0x8A), 0xFFu);
  // 255 fills the sequence byte, and the mark of a diskette that is not the last is 0.
  const std::string notLast = DiskHeaderBytes(255, false);
  EXPECT_EQ(Byte(notLast, 0x09), 255u);
  EXPECT_EQ(Byte(notLast, 0x8A), 0x00u);
  // Ties the handwritten header to the writer's, so the later tests built on HandHeader use the
  // same layout.
  EXPECT_EQ(last, HandHeader(3, true));
}

TEST(BackupSetRecords, DirectoryBlockAsTheTableLaysItOut) {
  // The four bytes of the link all differ, so any mix-up in their order shows.
  const std::string block = DirectoryBlockBytes("UTIL\\NEW", 5, 0x0123ABCD);
  ASSERT_EQ(block.size(), 70u);
  EXPECT_EQ(Byte(block, 0x00), 0x46u);
  EXPECT_EQ(block.substr(0x01, 8), "UTIL\\NEW");
  // The path's eight characters end at 0x08; from there to 0x3F the field must be zero, with the
  // file count right behind it.
  EXPECT_TRUE(AllZero(block, 0x09, 0x40));
  EXPECT_EQ(Word(block, 0x40), 5u);
  EXPECT_EQ(Long(block, 0x42), 0x0123ABCDu);
  const std::string root = DirectoryBlockBytes("", 0, 0xFFFFFFFF);
  EXPECT_TRUE(AllZero(root, 0x01, 0x40));
  EXPECT_EQ(Long(root, 0x42), 0xFFFFFFFFu);
  // The longest path leaves its NUL at 0x3F.
  const std::string longest = DirectoryBlockBytes(std::string(62, 'D'), 1, 0);
  // 62 characters fill 0x01 to 0x3E.
  EXPECT_EQ(longest.substr(0x01, 62), std::string(62, 'D'));
  EXPECT_EQ(Byte(longest, 0x3F), 0u);
}

TEST(BackupSetRecords, FileRecordAsTheTableLaysItOut) {
  BackupFileRecord record;
  record.Name = "REPORT.DOC";
  record.Flags = 0x02;
  // The file size and the length below are both above 65535, so a field written with 16 bits would
  // lose its upper part.
  record.FileSize = 100000;
  record.Part = 2;
  record.Offset = 0x10;
  record.Length = 70000;
  record.Attributes = 0x23;
  // DosStamp is given the date first, but the record holds the time at 0x1E and the date after it
  // at 0x20.
  record.Stamp = DosStamp{0x1A65, 0x7345};
  const std::string bytes = FileRecordBytes(record);
  ASSERT_EQ(bytes.size(), 34u);
  EXPECT_EQ(Byte(bytes, 0x00), 0x22u);
  EXPECT_EQ(bytes.substr(0x01, 10), "REPORT.DOC");
  EXPECT_TRUE(AllZero(bytes, 0x0B, 0x0D));
  EXPECT_EQ(Byte(bytes, 0x0D), 0x02u);
  EXPECT_EQ(Long(bytes, 0x0E), 100000u);
  EXPECT_EQ(Word(bytes, 0x12), 2u);
  EXPECT_EQ(Long(bytes, 0x14), 0x10u);
  EXPECT_EQ(Long(bytes, 0x18), 70000u);
  EXPECT_EQ(Word(bytes, 0x1C), 0x23u);
  EXPECT_EQ(Word(bytes, 0x1E), 0x7345u);
  EXPECT_EQ(Word(bytes, 0x20), 0x1A65u);
  // A name of twelve characters fills its field.
  record.Name = "FILENAME.EXT";
  // Twelve characters take 0x01 to 0x0C, up to the flags at 0x0D, so no NUL ends such a name.
  EXPECT_EQ(FileRecordBytes(record).substr(0x01, 12), "FILENAME.EXT");
}

TEST(BackupSetRecords, ChangesInPlaceAtTheTablesOffsets) {
  // The first block ends the chain, so the DOS block at the end cannot be reached until
  // SetNextBlock links it.
  std::string control = HandHeader(4, true) + HandBlock("UTIL", 1, 0xFFFFFFFF) +
                        HandRecord("A.TXT", 3, 1, 1, 0, 1) + HandBlock("DOS", 0, 0xFFFFFFFF);
  const std::string before = control;
  // 139 + 70 + 34 = 243: behind the header, the first block and its one record.
  const unsigned second = 0x8B + 70 + 34;
  SetNextBlock(control, 0x8B, second);
  SetBlockFileCount(control, second, 0x1234);
  SetLastDisketteMark(control, false);
  EXPECT_EQ(Long(control, 0x8B + 0x42), second);
  EXPECT_EQ(Word(control, second + 0x40), 0x1234u);
  EXPECT_EQ(BlockFileCount(control, second), 0x1234u);
  EXPECT_EQ(BlockFileCount(control, 0x8B), 1u);
  EXPECT_EQ(Byte(control, 0x8A), 0x00u);
  // Nothing else changed.
  std::size_t changed = 0;
  for (std::size_t at = 0; at < before.size(); ++at)
    changed += before[at] != control[at] ? 1 : 0;
  // The link goes from FF FF FF FF to F3 00 00 00, which changes four bytes, the count from 0 to
  // 0x1234 two, and the mark one.
  EXPECT_EQ(changed, 4u + 2u + 1u);
  SetLastDisketteMark(control, true);
  EXPECT_EQ(Byte(control, 0x8A), 0xFFu);
  // No records follow the DOS block, so its count must be 0 again before reading; 0x1234 records
  // would run past the end and be refused.
  SetBlockFileCount(control, second, 0);
  const BackupControl read = ReadBackupControl(control);
  // Finding the second directory shows that the new link is followed.
  ASSERT_EQ(read.Directories.size(), 2u);
  EXPECT_EQ(read.Directories[1].Path, "DOS");
}

TEST(BackupSetRecords, NamesAndLabelsOfADiskette) {
  EXPECT_EQ(BackupDataFileName(1), "BACKUP.001");
  EXPECT_EQ(BackupControlFileName(12), "CONTROL.012");
  EXPECT_EQ(BackupLabelText(255), "BACKUP.255");
}

TEST(BackupSetRecords, ControlFileReadAsItsLinksLead) {
  // Header, the root's block with two files, a block of UTIL with one long
  // record, and a block added later at the end and linked from UTIL's.
  std::string control = HandHeader(2, true);
  // The blocks stand at 139, at 139 + 70 + 68 = 277 and at 277 + 70 + 38 = 385. The links below
  // use these numbers, so adding or resizing a record means changing the sums.
  const unsigned rootBlock = 0x8B;
  const unsigned utilBlock = rootBlock + 70 + 2 * 34;
  const unsigned addedBlock = utilBlock + 70 + 38;
  control += HandBlock("", 2, utilBlock);
  control += HandRecord("A.TXT", 0x03, 10, 1, 0, 10);
  // A second part: 60000 of the file's 70000 bytes, placed right after the 10 bytes of A.TXT. The
  // next free offset is therefore 60010.
  control += HandRecord("BIG.DAT", 0x03, 70000, 2, 10, 60000);
  control += HandBlock("UTIL", 1, addedBlock);
  // The record states 38 bytes, four more than the fields need, and must still be accepted. The
  // file is empty, so it shares offset 60010 with C.TXT.
  control += HandRecord("NOTE", 0x03, 0, 1, 60010, 0, 0x26);
  control += HandBlock("UTIL\\NEW", 1, 0xFFFFFFFF);
  control += HandRecord("C.TXT", 0x02, 5, 1, 60010, 5);

  const BackupControl read = ReadBackupControl(control);
  EXPECT_EQ(read.Sequence, 2);
  EXPECT_TRUE(read.LastDiskette);
  ASSERT_EQ(read.Directories.size(), 3u);
  EXPECT_EQ(read.Directories[0].Path, "");
  EXPECT_EQ(read.Directories[0].BlockOffset, rootBlock);
  EXPECT_EQ(read.Directories[0].NextBlock, utilBlock);
  ASSERT_EQ(read.Directories[0].Files.size(), 2u);
  const BackupFileRecord& big = read.Directories[0].Files[1];
  EXPECT_EQ(big.Name, "BIG.DAT");
  EXPECT_EQ(big.Flags, 0x03);
  EXPECT_EQ(big.FileSize, 70000u);
  EXPECT_EQ(big.Part, 2);
  EXPECT_EQ(big.Offset, 10u);
  EXPECT_EQ(big.Length, 60000u);
  EXPECT_EQ(big.Attributes, 0x21);
  EXPECT_EQ(big.Stamp.Time, 0x7345);
  EXPECT_EQ(big.Stamp.Date, 0x1A65);
  // The second record of the root's block: 139 + 70 + 34 = 243 from the start of the file.
  EXPECT_EQ(big.RecordOffset, rootBlock + 70 + 34);
  EXPECT_EQ(read.Directories[1].Path, "UTIL");
  ASSERT_EQ(read.Directories[1].Files.size(), 1u);
  EXPECT_EQ(read.Directories[1].Files[0].Name, "NOTE");
  EXPECT_EQ(read.Directories[2].Path, "UTIL\\NEW");
  EXPECT_EQ(read.Directories[2].BlockOffset, addedBlock);
  EXPECT_EQ(read.Directories[2].Files[0].Flags, 0x02);

  // What the writer makes reads back as it was written.
  BackupFileRecord record;
  record.Name = "X.BIN";
  record.FileSize = 3;
  record.Length = 3;
  const std::string written = DiskHeaderBytes(1, false) +
                              DirectoryBlockBytes("DOS", 1, NoNextBlock) + FileRecordBytes(record);
  const BackupControl again = ReadBackupControl(written);
  EXPECT_FALSE(again.LastDiskette);
  ASSERT_EQ(again.Directories.size(), 1u);
  EXPECT_EQ(again.Directories[0].Path, "DOS");
  EXPECT_EQ(again.Directories[0].Files[0].Name, "X.BIN");
  EXPECT_EQ(again.Directories[0].Files[0].Length, 3u);
  // A header with nothing after it is valid and gives no directories.
  EXPECT_TRUE(ReadBackupControl(HandHeader(1, true)).Directories.empty());
}

TEST(BackupSetRecords, DamagedControlFilesAreRefused) {
  const std::string header = HandHeader(1, true);
  // The undamaged file from which many of the cases below are made by one change: 243 bytes, with
  // one block and one record.
  const std::string good =
      header + HandBlock("DOS", 1, 0xFFFFFFFF) + HandRecord("A.TXT", 3, 1, 1, 0, 1);
  std::string badSignature = good;
  badSignature[3] = 'X';
  std::string sequenceZero = good;
  sequenceZero[9] = 0;
  std::string loop = good;
  // The block's link leads back to the block itself; a reader that does not notice would not come
  // to an end.
  Set32(loop, 0x8B + 0x42, 0x8B);
  std::string linkOutside = good;
  Set32(linkOutside, 0x8B + 0x42, 5000);
  std::string badBlockLength = good;
  // One less than the 0x46 a block must state.
  badBlockLength[0x8B] = 0x45;
  std::string shortRecord = good;
  shortRecord[0x8B + 70] = 0x21;
  std::string tooManyRecords = good;
  // The count promises a second record, which would start at 243, just where the file ends.
  Set16(tooManyRecords, 0x8B + 0x40, 2);
  const struct {
    const char* What;
    std::string Bytes;
  } cases[] = {
      {"empty", ""},
      {"a header cut short", header.substr(0, 138)},
      {"a bad signature", badSignature},
      {"sequence 0", sequenceZero},
      {"a block linked to itself", loop},
      {"a link past the end", linkOutside},
      {"a block cut short", header + HandBlock("DOS", 0, 0xFFFFFFFF).substr(0, 69)},
      {"a bad block length", badBlockLength},
      {"a record shorter than 0x22", shortRecord},
      {"a record past the end", tooManyRecords},
      {"a record cut short", good.substr(0, good.size() - 1)},
      {"a path up the tree", header + HandBlock("..\\DOS", 0, 0xFFFFFFFF)},
      {"a path with an empty part", header + HandBlock("DOS\\\\BIN", 0, 0xFFFFFFFF)},
      {"a path from the root", header + HandBlock("\\DOS", 0, 0xFFFFFFFF)},
      {"a name that climbs",
       header + HandBlock("DOS", 1, 0xFFFFFFFF) + HandRecord("..", 3, 1, 1, 0, 1)},
      {"a name with a backslash",
       header + HandBlock("DOS", 1, 0xFFFFFFFF) + HandRecord("..\\IO.SYS", 3, 1, 1, 0, 1)},
      {"an empty name", header + HandBlock("DOS", 1, 0xFFFFFFFF) + HandRecord("", 3, 1, 1, 0, 1)},
  };
  for (const auto& damaged : cases) {
    try {
      ReadBackupControl(damaged.Bytes);
      // Reached when nothing was thrown. A plain EXPECT_THROW would not let the number and message
      // be checked as well.
      ADD_FAILURE() << damaged.What << ": read without an error";
    } catch (const DosError& error) {
      EXPECT_EQ(error.Number, 57) << damaged.What;
      EXPECT_NE(error.Message.find("damaged backup set"), std::string::npos) << damaged.What;
    }
  }
  // The base file must itself be readable, or the cases made from it would be refused for a reason
  // other than their damage.
  EXPECT_NO_THROW(ReadBackupControl(good));
}

// The header alone is read from a CONTROL file whose blocks are damaged,
// and refused as ReadBackupControl refuses it.
TEST(BackupSetRecords, DiskHeaderReadOnItsOwn) {
  std::string control = HandHeader(7, true) + HandBlock("DOS", 1, 0xFFFFFFFF);
  control[0x8B] = 0x45;
  // Makes sure the block really is damaged, so the next call shows that the header reader does not
  // look at it.
  EXPECT_THROW(ReadBackupControl(control), DosError);
  const BackupControl header = ReadBackupDiskHeader(control);
  EXPECT_EQ(header.Sequence, 7);
  EXPECT_TRUE(header.LastDiskette);
  EXPECT_TRUE(header.Directories.empty());
  EXPECT_FALSE(ReadBackupDiskHeader(HandHeader(2, false)).LastDiskette);
  std::string sequenceZero = HandHeader(1, true);
  sequenceZero[9] = 0;
  // In the last string the 0x8B stands in a literal of its own, because the B, A and C after it
  // are hex digits too and would be drawn into the escape.
  for (const std::string& bad : {sequenceZero, HandHeader(1, true).substr(0, 138),
                                 std::string("\x8B") + "BACKUX  " + std::string(130, '\0')}) {
    try {
      ReadBackupDiskHeader(bad);
      ADD_FAILURE() << "a bad header read without an error";
    } catch (const DosError& error) {
      EXPECT_EQ(error.Number, 57);
    }
  }
}

TEST(BackupSetRecords, OlderFormReadAsItsTablesSay) {
  std::string id(128, '\0');
  id[0] = static_cast<char>(0xFF);
  Set16(id, 1, 3);
  Set16(id, 3, 1987);
  // The day comes before the month. 14 cannot be a month, so swapping them would show.
  id[5] = 14;
  id[6] = 7;
  const OlderFormDisketteId read = ReadOlderFormDisketteId(id);
  EXPECT_TRUE(read.LastDiskette);
  EXPECT_EQ(read.Diskette, 3);
  EXPECT_EQ(read.Year, 1987);
  EXPECT_EQ(read.Month, 7);
  EXPECT_EQ(read.Day, 14);
  id[0] = 0;
  EXPECT_FALSE(ReadOlderFormDisketteId(id).LastDiskette);

  std::string header(128, '\0');
  header[0] = static_cast<char>(0xFF);
  header[1] = 2;
  const std::string path = "\\UTIL\\NEW\\A.TXT";
  header.replace(5, path.size(), path);
  // The length byte counts the closing NUL: the path has 15 characters, so 16 is stored.
  header[0x53] = static_cast<char>(path.size() + 1);
  const OlderFormFileHeader file = ReadOlderFormFileHeader(header);
  EXPECT_TRUE(file.LastPiece);
  EXPECT_EQ(file.Piece, 2);
  // The stored path starts at the root with a backslash; the reader takes it off, which gives the
  // form used for paths in a set.
  EXPECT_EQ(file.Path, "UTIL\\NEW\\A.TXT");

  // A path up the tree, one without a file name, an empty one and one with an empty part. The
  // length byte fits the text in each, so the refusal is due to the path.
  for (const std::string bad : {"\\..\\IO.SYS", "\\UTIL\\", "", "\\A\\\\B.TXT"}) {
    std::string damaged(128, '\0');
    damaged.replace(5, bad.size(), bad);
    damaged[0x53] = static_cast<char>(bad.size() + 1);
    EXPECT_THROW(ReadOlderFormFileHeader(damaged), DosError) << bad;
  }
  // One byte short of the 128-byte header.
  EXPECT_THROW(ReadOlderFormFileHeader(header.substr(0, 127)), DosError);
  // Six bytes end with the day at offset 5, so the month is missing.
  EXPECT_THROW(ReadOlderFormDisketteId(id.substr(0, 6)), DosError);
}

}  // namespace
