// The records of a backup set, written and read.
#include "dos/sets/backup_set.h"

#include <set>
#include <sstream>

#include "dos/shell/command_text.h"
#include "platform/core/dos_error.h"
#include "platform/core/dos_names.h"

namespace stashfix::dos {

namespace {

// Turns the records of a backup set into bytes and back, using one table of offsets for both
// directions. The writers fill a zeroed string of the record's fixed length, and the Set functions
// later patch counts, links and the last-diskette mark in a CONTROL.nnn held in memory. The
// readers check lengths before they load fields and raise one kind of error for whatever does not
// fit. ReadBackupControl starts with ReadBackupDiskHeader and then follows the chain of directory
// blocks; the older form has readers only.
constexpr std::string_view DiskSignature = "BACKUP  ";
constexpr std::size_t DiskSignatureOffset = 0x01;
constexpr std::size_t DiskSequenceOffset = 0x09;
constexpr std::size_t BlockPathOffset = 0x01;
// One more than MaxBackupPathLength, to which the writer cuts a path, so a written field always
// ends in a NUL.
constexpr std::size_t BlockPathBytes = 63;
constexpr std::size_t RecordNameOffset = 0x01;
constexpr std::size_t RecordNameBytes = 12;
constexpr std::size_t RecordFlagsOffset = 0x0D;
constexpr std::size_t RecordFileSizeOffset = 0x0E;
constexpr std::size_t RecordPartOffset = 0x12;
constexpr std::size_t RecordDataOffset = 0x14;
constexpr std::size_t RecordLengthOffset = 0x18;
constexpr std::size_t RecordAttributesOffset = 0x1C;
constexpr std::size_t RecordTimeOffset = 0x1E;
constexpr std::size_t RecordDateOffset = 0x20;

// Low byte first: 0x1234 is stored as 34 12. Both bytes must already exist in the string, since
// nothing here makes it longer.
void Put16(std::string& bytes, std::size_t at, std::uint32_t value) {
  bytes[at] = static_cast<char>(value & 0xFF);
  bytes[at + 1] = static_cast<char>((value >> 8) & 0xFF);
}

void Put32(std::string& bytes, std::size_t at, std::uint32_t value) {
  Put16(bytes, at, value & 0xFFFF);
  Put16(bytes, at + 2, value >> 16);
}

std::uint32_t Load8(std::string_view bytes, std::size_t at) {
  // The step through uint8_t matters where char is signed: 0x8B would otherwise widen to
  // 0xFFFFFF8B and never equal a record length.
  return static_cast<std::uint8_t>(bytes[at]);
}

// Has no bounds check of its own, so a caller must know that both bytes lie inside.
std::uint32_t Load16(std::string_view bytes, std::size_t at) {
  return Load8(bytes, at) | (Load8(bytes, at + 1) << 8);
}

std::uint32_t Load32(std::string_view bytes, std::size_t at) {
  return Load16(bytes, at) | (Load16(bytes, at + 2) << 16);
}

// The text of a NUL-padded field: up to its first NUL.
std::string FieldText(std::string_view bytes, std::size_t at, std::size_t length) {
  const std::string_view field = bytes.substr(at, length);
  // Without a NUL, find gives npos and the whole field is the text, as for a name of 12
  // characters.
  return std::string(field.substr(0, field.find('\0')));
}

void PutText(std::string& bytes, std::size_t at, std::size_t length, std::string_view text) {
  // Replaces as many bytes as it puts in, so the record keeps its length; text that is too long is
  // cut, and after shorter text the zeros already there serve as padding.
  bytes.replace(at, std::min(text.size(), length), text.substr(0, length));
}

std::string HexOffset(std::size_t offset) {
  std::ostringstream text;
  text << "0x" << std::hex << std::uppercase << offset;
  return text.str();
}

}  // namespace

std::string DiskHeaderBytes(int sequence, bool lastDiskette) {
  std::string bytes(DiskHeaderLength, '\0');
  bytes[0] = static_cast<char>(DiskHeaderLength);
  PutText(bytes, DiskSignatureOffset, DiskSignature.size(), DiskSignature);
  // The field is one byte, so sequence must be 1 to MaxBackupSequence; 256 would be stored as 0,
  // which ReadBackupDiskHeader refuses.
  bytes[DiskSequenceOffset] = static_cast<char>(sequence);
  bytes[LastDisketteMarkOffset] = static_cast<char>(lastDiskette ? LastDisketteMark : 0);
  return bytes;
}

std::string DirectoryBlockBytes(std::string_view path, std::uint16_t fileCount,
                                std::uint32_t nextBlock) {
  std::string bytes(DirectoryBlockLength, '\0');
  bytes[0] = static_cast<char>(DirectoryBlockLength);
  PutText(bytes, BlockPathOffset, MaxBackupPathLength, path);
  Put16(bytes, BlockFileCountOffset, fileCount);
  Put32(bytes, BlockNextOffset, nextBlock);
  return bytes;
}

std::string FileRecordBytes(const BackupFileRecord& record) {
  std::string bytes(FileRecordLength, '\0');
  bytes[0] = static_cast<char>(FileRecordLength);
  // The name field runs right up to the flags at 0x0D, so a full name such as "ABCDEFGH.TXT" fills
  // it with no NUL left. RecordOffset is not written, as it only tells where a record was read.
  PutText(bytes, RecordNameOffset, RecordNameBytes, record.Name);
  bytes[RecordFlagsOffset] = static_cast<char>(record.Flags);
  Put32(bytes, RecordFileSizeOffset, record.FileSize);
  Put16(bytes, RecordPartOffset, record.Part);
  Put32(bytes, RecordDataOffset, record.Offset);
  Put32(bytes, RecordLengthOffset, record.Length);
  Put16(bytes, RecordAttributesOffset, record.Attributes);
  Put16(bytes, RecordTimeOffset, record.Stamp.Time);
  Put16(bytes, RecordDateOffset, record.Stamp.Date);
  return bytes;
}

std::uint16_t BlockFileCount(std::string_view control, std::uint32_t blockOffset) {
  return static_cast<std::uint16_t>(Load16(control, blockOffset + BlockFileCountOffset));
}

// The count must equal the number of records that follow the block, because ReadBackupControl
// walks exactly that many.
void SetBlockFileCount(std::string& control, std::uint32_t blockOffset, std::uint16_t fileCount) {
  Put16(control, blockOffset + BlockFileCountOffset, fileCount);
}

// Links are offsets from the start of CONTROL.nnn, not from this block; NoNextBlock ends the
// chain.
void SetNextBlock(std::string& control, std::uint32_t blockOffset, std::uint32_t nextBlock) {
  Put32(control, blockOffset + BlockNextOffset, nextBlock);
}

void SetLastDisketteMark(std::string& control, bool lastDiskette) {
  control[LastDisketteMarkOffset] = static_cast<char>(lastDiskette ? LastDisketteMark : 0);
}

std::string BackupDataFileName(int sequence) {
  return "BACKUP." + ThreeDigits(sequence);
}

std::string BackupControlFileName(int sequence) {
  return "CONTROL." + ThreeDigits(sequence);
}

std::string BackupLabelText(int sequence) {
  return "BACKUP." + ThreeDigits(sequence);
}

// Checks the path part by part: "UTIL\NEW" gives "UTIL" up to the backslash at 4, then "NEW" from
// 5 to the end. A leading, trailing or doubled backslash makes an empty part and fails.
bool IsValidBackupPath(std::string_view path) {
  if (path.empty())
    return true;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = path.find('\\', start);
    // For the last part end is npos, and substr clips the huge length to what is left.
    const std::string_view part = path.substr(start, end - start);
    if (part.empty() || part == "." || part == ".." || !IsValidDosName(part))
      return false;
    if (end == std::string_view::npos)
      return true;
    start = end + 1;
  }
}

BackupControl ReadBackupDiskHeader(std::string_view bytes) {
  constexpr std::string_view file = "CONTROL";
  // The size test must come first, as the loads after it rely on the header being there in full.
  if (bytes.size() < DiskHeaderLength || Load8(bytes, 0) != DiskHeaderLength ||
      bytes.substr(DiskSignatureOffset, DiskSignature.size()) != DiskSignature) {
    RaiseDamagedBackupSet(file, "no disk header");
  }
  BackupControl control;
  control.Sequence = static_cast<int>(Load8(bytes, DiskSequenceOffset));
  // A single byte cannot exceed 255, so 0 is the one value to refuse.
  if (control.Sequence < 1)
    RaiseDamagedBackupSet(file, "it says it is diskette 0");
  control.LastDiskette = Load8(bytes, LastDisketteMarkOffset) == LastDisketteMark;
  return control;
}

BackupControl ReadBackupControl(std::string_view bytes) {
  constexpr std::string_view file = "CONTROL";
  BackupControl control = ReadBackupDiskHeader(bytes);

  // Offsets of the blocks already read; without them a link leading back would keep the loop going
  // for ever.
  std::set<std::uint32_t> blocksRead;
  // A file that ends with its header is valid and has no directories.
  std::uint32_t blockOffset = bytes.size() > DiskHeaderLength ? DiskHeaderLength : NoNextBlock;
  while (blockOffset != NoNextBlock) {
    const std::string where = "the directory block at " + HexOffset(blockOffset);
    // The first comparison guards the subtraction, which is unsigned and would wrap to a huge
    // number for an offset past the end.
    if (blockOffset > bytes.size() || bytes.size() - blockOffset < DirectoryBlockLength)
      RaiseDamagedBackupSet(file, where + " lies past the end");
    if (!blocksRead.insert(blockOffset).second)
      RaiseDamagedBackupSet(file, where + " is linked twice");
    if (Load8(bytes, blockOffset) != DirectoryBlockLength)
      RaiseDamagedBackupSet(file, where + " has a bad length");
    BackupDirectoryBlock block;
    block.BlockOffset = blockOffset;
    block.Path = FieldText(bytes, blockOffset + BlockPathOffset, BlockPathBytes);
    if (!IsValidBackupPath(block.Path))
      RaiseDamagedBackupSet(file, where + " names no DOS path");
    const std::uint32_t fileCount = Load16(bytes, blockOffset + BlockFileCountOffset);
    block.NextBlock = Load32(bytes, blockOffset + BlockNextOffset);
    // The records follow their block directly: for the block at 0x8B they start at 0x8B + 0x46 =
    // 0xD1.
    std::size_t recordOffset = blockOffset + DirectoryBlockLength;
    for (std::uint32_t index = 0; index < fileCount; ++index) {
      const std::string record = "the file record at " + HexOffset(recordOffset);
      // Must precede the load of the length byte, which would otherwise be read outside the text.
      if (recordOffset >= bytes.size())
        RaiseDamagedBackupSet(file, record + " lies past the end");
      const std::uint32_t length = Load8(bytes, recordOffset);
      // The lower bound keeps the fixed fields inside the record and makes each step move forward.
      if (length < FileRecordLength || bytes.size() - recordOffset < length)
        RaiseDamagedBackupSet(file, record + " has a bad length");
      BackupFileRecord entry;
      entry.RecordOffset = static_cast<std::uint32_t>(recordOffset);
      entry.Name = FieldText(bytes, recordOffset + RecordNameOffset, RecordNameBytes);
      if (entry.Name.empty() || entry.Name == "." || entry.Name == ".." ||
          !IsValidDosName(entry.Name)) {
        RaiseDamagedBackupSet(file, record + " names no DOS file");
      }
      entry.Flags = static_cast<std::uint8_t>(Load8(bytes, recordOffset + RecordFlagsOffset));
      entry.FileSize = Load32(bytes, recordOffset + RecordFileSizeOffset);
      entry.Part = static_cast<std::uint16_t>(Load16(bytes, recordOffset + RecordPartOffset));
      entry.Offset = Load32(bytes, recordOffset + RecordDataOffset);
      entry.Length = Load32(bytes, recordOffset + RecordLengthOffset);
      entry.Attributes =
          static_cast<std::uint16_t>(Load16(bytes, recordOffset + RecordAttributesOffset));
      entry.Stamp.Time = static_cast<std::uint16_t>(Load16(bytes, recordOffset + RecordTimeOffset));
      entry.Stamp.Date = static_cast<std::uint16_t>(Load16(bytes, recordOffset + RecordDateOffset));
      block.Files.push_back(entry);
      // Steps by the record's own length, so the extra bytes of a longer one are passed over: from
      // 0xD1 the next record is at 0xF3 after 0x22 bytes, or at 0xF7 after 0x26.
      recordOffset += length;
    }
    // A link may lead forward or backward in the file; the checks at the top of the loop decide
    // whether it can be followed.
    blockOffset = block.NextBlock;
    control.Directories.push_back(std::move(block));
  }
  return control;
}

OlderFormDisketteId ReadOlderFormDisketteId(std::string_view bytes) {
  // The seven bytes are the mark, two of diskette number, two of year, then the day before the
  // month.
  if (bytes.size() < 7)
    RaiseDamagedBackupSet(OlderFormIdFileName, "the file is too short");
  OlderFormDisketteId id;
  id.LastDiskette = Load8(bytes, 0) == LastDisketteMark;
  id.Diskette = static_cast<int>(Load16(bytes, 1));
  id.Year = static_cast<int>(Load16(bytes, 3));
  id.Day = static_cast<int>(Load8(bytes, 5));
  id.Month = static_cast<int>(Load8(bytes, 6));
  return id;
}

OlderFormFileHeader ReadOlderFormFileHeader(std::string_view bytes) {
  constexpr std::size_t pathOffset = 5;
  constexpr std::size_t pathBytes = 64;
  constexpr std::size_t pathLengthOffset = 0x53;
  if (bytes.size() < OlderFormRecordLength)
    RaiseDamagedBackupSet("file header", "the header is too short");
  OlderFormFileHeader header;
  header.LastPiece = Load8(bytes, 0) == LastDisketteMark;
  header.Piece = static_cast<int>(Load8(bytes, 1));
  std::string path = FieldText(bytes, pathOffset, pathBytes);
  // The length byte counts the path and one more; a path without its NUL
  // inside the field takes the length from it.
  const std::uint32_t pathLength = Load8(bytes, pathLengthOffset);
  // For a field holding "\A.TXTZZ" and a length byte of 7, the text is cut to 6 characters,
  // "\A.TXT". A length byte of 0 is ignored, as taking 1 from it would wrap, and one beyond the
  // text changes nothing.
  if (pathLength >= 1 && pathLength - 1 < path.size())
    path.resize(pathLength - 1);
  // Has to go before the check below, since IsValidBackupPath refuses the empty part in front of a
  // leading backslash.
  if (!path.empty() && path.front() == '\\')
    path.erase(path.begin());
  const std::size_t lastSlash = path.rfind('\\');
  const std::string name = lastSlash == std::string::npos ? path : path.substr(lastSlash + 1);
  // The test for an empty name catches an empty path, which IsValidBackupPath alone would accept
  // as the root.
  if (name.empty() || !IsValidBackupPath(path))
    RaiseDamagedBackupSet("file header", "'" + path + "' is no DOS path");
  header.Path = path;
  return header;
}

namespace {

// Shared by RaiseDamagedBackupSet, which puts it in front, and DamagedBackupSetReason, which takes
// it off again.
constexpr std::string_view DamagedSetText = "damaged backup set: ";

constexpr std::string_view RootSystemFiles[] = {"IO.SYS", "MSDOS.SYS", "IBMBIO.COM", "IBMDOS.COM",
                                                "COMMAND.COM"};

}  // namespace

bool IsRootSystemFile(std::string_view directory, std::string_view name) {
  if (!directory.empty())
    return false;
  for (const std::string_view system : RootSystemFiles) {
    // An exact comparison, so the name must come in upper case to match.
    if (name == system)
      return true;
  }
  return false;
}

void RaiseDamagedBackupSet(std::string_view place, const std::string& why) {
  throw DosError{DeviceIoError, std::string(place), std::string(DamagedSetText) + why,
                 DosErrorKind::DamagedBackupSet};
}

std::string DamagedBackupSetReason(const DosError& error) {
  // Searching backward from position 0 tests the start of the message only. An error of another
  // kind, or without the prefix, gives its message whole.
  if (error.Kind == DosErrorKind::DamagedBackupSet && error.Message.rfind(DamagedSetText, 0) == 0)
    return error.Message.substr(DamagedSetText.size());
  return error.Message;
}

}  // namespace stashfix::dos
