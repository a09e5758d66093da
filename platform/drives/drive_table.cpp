// The drive table's text, made from the mapped drives and read back.
#include "platform/drives/drive_table.h"

#include <array>
#include <optional>

#include "platform/core/ascii_text.h"
#include "platform/core/dos_error.h"
#include "platform/core/dos_names.h"
#include "platform/core/percent_coding.h"
#include "platform/drives/diskette_drives.h"
#include "platform/drives/dos_drives.h"
#include "platform/drives/dos_drives_internal.h"

namespace stashfix::drives {

namespace {

constexpr std::string_view VolumeKindText = "volume";
constexpr std::string_view FolderKindText = "folder";
constexpr std::string_view EmulatorFolderKindText = "emulator-folder";
constexpr std::string_view DisketteKindText = "diskettes";
// This starts with a small letter and a drive's word with a capital, so ReadWords can tell the two
// apart by their beginning.
constexpr std::string_view CurrentWord = "current=";

bool IsUpperLetter(char c) {
  return c >= 'A' && c <= 'Z';
}

// The bytes a field keeps as they are; every other is %XX.
bool StaysPlain(char c) {
  // The space between words, the comma between fields and the '%' of the coding itself are left
  // out, so an encoded field never holds one and the text can be split before it is decoded. "/my
  // disk" is written "/my%20disk".
  return IsUpperLetter(c) || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
         std::string_view("-._~/\\:+@").find(c) != std::string_view::npos;
}

std::string Encoded(std::string_view text) {
  return PercentEncoded(text,
                        [](unsigned char byte) { return StaysPlain(static_cast<char>(byte)); });
}

// The bytes of an encoded field; none when it holds a byte that should have
// been encoded or a '%' without two hex digits.
std::optional<std::string> Decoded(std::string_view text) {
  return PercentDecoded(text,
                        [](unsigned char byte) { return StaysPlain(static_cast<char>(byte)); });
}

// The view matters for a folder alone. Each word returned here must also be known to KindOfText,
// or a table that was written could not be read back.
std::string_view KindText(TableDriveKind kind, FolderView view) {
  switch (kind) {
    case TableDriveKind::Folder:
      return view == FolderView::Emulators ? EmulatorFolderKindText : FolderKindText;
    case TableDriveKind::DisketteBox:
      return DisketteKindText;
    case TableDriveKind::Volume:
      break;
  }
  return VolumeKindText;
}

std::optional<TableDriveKind> KindOfText(std::string_view text) {
  if (text == VolumeKindText)
    return TableDriveKind::Volume;
  // Both folder words give the same kind; which view was meant is lost here, and ReadDriveWord
  // takes it from the word itself.
  if (text == FolderKindText || text == EmulatorFolderKindText)
    return TableDriveKind::Folder;
  if (text == DisketteKindText)
    return TableDriveKind::DisketteBox;
  return std::nullopt;
}

// Empty parts are kept: "a,,b" gives three parts and an empty text gives one. A doubled or
// trailing space in a table thus makes an empty word, which is refused as a drive's. The parts are
// views into text and last only as long as it does.
std::vector<std::string_view> SplitAt(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = text.find(separator, start);
    // When no separator is left, end is npos, and as a length that takes the rest of the text.
    parts.push_back(text.substr(start, end == std::string_view::npos ? end : end - start));
    if (end == std::string_view::npos)
      return parts;
    start = end + 1;
  }
}

// One drive's word, "C=volume,0,/x/c.img,\UTIL"; "" or what is wrong.
std::string ReadDriveWord(std::string_view word, TableDrive& drive) {
  if (word.size() < 3 || !IsUpperLetter(word[0]) || word[1] != '=')
    return "'" + std::string(word) + "' is not LETTER=KIND,PARTITION,PATH,DIRECTORY";
  drive.Letter = word[0];
  const std::string named = "drive " + std::string(1, drive.Letter) + ": ";
  // A comma within a path or directory is encoded, so a well-formed word splits into exactly four
  // fields here.
  const std::vector<std::string_view> fields = SplitAt(word.substr(2), ',');
  if (fields.size() != 4)
    return named + "has " + std::to_string(fields.size()) + " fields, not 4";
  const std::optional<TableDriveKind> kind = KindOfText(fields[0]);
  if (!kind)
    return named + "unknown kind '" + std::string(fields[0]) + "'";
  drive.Kind = *kind;
  drive.View =
      fields[0] == EmulatorFolderKindText ? FolderView::Emulators : FolderView::BackupRecords;
  // The length is tested first, so the digit can be read and turned into 0 to 4 by one
  // subtraction; "12" or an empty field is refused.
  if (fields[1].size() != 1 || fields[1][0] < '0' || fields[1][0] > '4')
    return named + "bad partition '" + std::string(fields[1]) + "'";
  drive.Partition = fields[1][0] - '0';
  if (drive.Kind != TableDriveKind::Volume && drive.Partition != 0)
    return named + "a " + std::string(fields[0]) + " drive has no partition";
  if (drive.Kind == TableDriveKind::DisketteBox && drive.Letter != 'A' && drive.Letter != 'B')
    return named + "a diskette drive is A: or B:";
  const std::optional<std::string> path = Decoded(fields[2]);
  // The path must be absolute, so that it does not depend on the folder the reading program runs
  // in. "%00" decodes to a NUL byte, where a host path would end early, hence the search for one.
  if (!path || path->empty() || path->front() != '/' || path->find('\0') != std::string::npos) {
    return named + "bad path '" + std::string(fields[2]) + "'";
  }
  drive.Path = *path;
  const std::optional<std::string> directory = Decoded(fields[3]);
  // The directory has no drive letter but starts at the root, as in "\UTIL"; EnterTableDirectories
  // puts the letter in front.
  if (!directory || directory->empty() || directory->front() != '\\' ||
      directory->find('\0') != std::string::npos) {
    return named + "bad directory '" + std::string(fields[3]) + "'";
  }
  drive.Directory = *directory;
  return "";
}

std::string ReadWords(std::string_view text, DriveTable& table) {
  // One flag for each letter, A at 0 to Z at 25. ReadDriveWord accepts only capital letters, which
  // keeps the index within the array.
  std::array<bool, 26> seen{};
  bool currentSeen = false;
  for (const std::string_view word : SplitAt(text, ' ')) {
    if (word.rfind(CurrentWord, 0) == 0) {
      const std::string_view letter = word.substr(CurrentWord.size());
      if (currentSeen || letter.size() != 1 || !IsUpperLetter(letter[0]))
        return "bad current drive '" + std::string(word) + "'";
      currentSeen = true;
      table.CurrentDrive = letter[0];
      continue;
    }
    TableDrive drive;
    if (std::string problem = ReadDriveWord(word, drive); !problem.empty())
      return problem;
    if (seen[static_cast<std::size_t>(drive.Letter - 'A')])
      return "drive " + std::string(1, drive.Letter) + ": is given twice";
    seen[static_cast<std::size_t>(drive.Letter - 'A')] = true;
    table.Drives.push_back(drive);
  }
  if (!currentSeen)
    return "no current drive";
  // This waits until all words are read, so "current=" may stand before or after its drive's word.
  // CurrentDrive is known to be a capital letter by now, which the index needs.
  if (!seen[static_cast<std::size_t>(table.CurrentDrive - 'A')]) {
    return "the current drive " + std::string(1, table.CurrentDrive) + ": is not in the table";
  }
  return "";
}

bool IsReplaced(char letter, std::string_view replacedLetters) {
  return replacedLetters.find(letter) != std::string_view::npos;
}

std::string DriveName(const TableDrive& drive) {
  return "drive " + std::string(1, drive.Letter) + ": (" + drive.Path + ")";
}

}  // namespace

// Lists the drives in letter order, whatever order they were mapped in, with what MapTableDrives
// and EnterTableDirectories need to set them up again.
DriveTable MappedDriveTable() {
  DriveTable table;
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    if (!DriveIsMapped(letter))
      continue;
    const DriveOrigin& origin = DriveOf(letter).Origin;
    TableDrive drive;
    drive.Letter = letter;
    switch (origin.Kind) {
      case DriveKind::Memory:
        // A drive held in memory has no host path to map again. This goes on with the next letter,
        // not just out of the switch, so nothing is added for it.
        continue;
      case DriveKind::Volume:
        drive.Kind = TableDriveKind::Volume;
        break;
      case DriveKind::Folder:
        drive.Kind = TableDriveKind::Folder;
        drive.View = origin.View;
        break;
      case DriveKind::DisketteBox:
        drive.Kind = TableDriveKind::DisketteBox;
        break;
    }
    drive.Path = origin.Path;
    drive.Partition = origin.Partition;
    // Drops the letter and colon: "C:\UTIL" becomes "\UTIL", the form ReadDriveWord asks for.
    drive.Directory = CurrentDirectory(letter).substr(2);
    table.Drives.push_back(drive);
  }
  const char current = CurrentDrive();
  // The current drive is taken over only when it is listed, since ReadWords refuses a table whose
  // current drive is not in it.
  for (const TableDrive& drive : table.Drives) {
    if (drive.Letter == current)
      table.CurrentDrive = current;
  }
  // When the current drive was left out, the first listed one stands in: with D: in memory and
  // current, and A: and C: listed, the table says A:.
  if (table.CurrentDrive == 0 && !table.Drives.empty())
    table.CurrentDrive = table.Drives.front().Letter;
  return table;
}

std::string DriveTableText(const DriveTable& table) {
  std::string text;
  for (const TableDrive& drive : table.Drives) {
    text += drive.Letter;
    text += '=';
    text += KindText(drive.Kind, drive.View);
    text += ',';
    text += static_cast<char>('0' + drive.Partition);
    // Each drive's word ends with the space that parts it from the next word or from "current=",
    // which comes last and has none after it.
    text += ',' + Encoded(drive.Path) + ',' + Encoded(drive.Directory) + ' ';
  }
  if (table.CurrentDrive != 0)
    text += std::string(CurrentWord) + table.CurrentDrive;
  return text;
}

std::string ReadDriveTable(std::string_view text, DriveTable& table) {
  table = DriveTable{};
  // An empty text is a table without drives and no problem; it is what DriveTableText makes of
  // one.
  if (text.empty())
    return "";
  std::string problem = ReadWords(text, table);
  // Words before the bad one are already in the table, so it is emptied again: a caller gets a
  // whole table or an empty one.
  if (!problem.empty())
    table = DriveTable{};
  return problem;
}

void MapTableDrives(const DriveTable& table, std::string_view replacedLetters,
                    TableDrivesToMap which) {
  // Two passes map every volume and folder before the first box, whatever the order in the table:
  // with a box at A: and an image at C:, C: is mapped first.
  if (which == TableDrivesToMap::All) {
    MapTableDrives(table, replacedLetters, TableDrivesToMap::AllButBoxes);
    MapTableDrives(table, replacedLetters, TableDrivesToMap::DisketteBoxes);
    return;
  }
  for (const TableDrive& drive : table.Drives) {
    const bool box = drive.Kind == TableDriveKind::DisketteBox;
    // Besides the replaced letters, each pass leaves out the drives of the other pass: a box when
    // the rest is wanted, anything else when boxes are.
    if (IsReplaced(drive.Letter, replacedLetters) ||
        box != (which == TableDrivesToMap::DisketteBoxes)) {
      continue;
    }
    try {
      if (box) {
        MapDisketteBox(drive.Letter, drive.Path);
        continue;
      }
      MapDrive(drive.Letter, drive.Path, drive.Partition, drive.View);
      // What lies at the path may have changed since the table was made, so the kind that MapDrive
      // found is held against the kind the table names.
      const bool isFolder = DriveOf(drive.Letter).Origin.Kind == DriveKind::Folder;
      if (isFolder != (drive.Kind == TableDriveKind::Folder)) {
        throw DosError{DeviceUnavailableError, "",
                       isFolder ? "is a folder now, not a volume" : "is no folder now"};
      }
    } catch (const DosError& error) {
      // The error thrown just above is caught here too, so each message names its drive: "drive C:
      // (/x/c.img): is a folder now, not a volume". Number and place are kept. The first failure
      // ends the mapping, and drives mapped before it stay mapped.
      throw DosError{error.Number, error.Place, DriveName(drive) + ": " + error.Message};
    }
  }
}

void EnterTableDirectories(const DriveTable& table, std::string_view replacedLetters) {
  // Needs the drives mapped already. A current drive that is not mapped is passed over without an
  // error, and the selection stays as it was.
  if (table.CurrentDrive != 0 && DriveIsMapped(table.CurrentDrive))
    SelectDrive(table.CurrentDrive);
  for (const TableDrive& drive : table.Drives) {
    // A replaced letter was not mapped from this table, so the directory noted for it belongs to
    // another drive and is not entered.
    if (IsReplaced(drive.Letter, replacedLetters) || drive.Directory == "\\")
      continue;
    // Joins the letter and the directory into a full path such as "C:\UTIL", so the change
    // concerns that drive whichever one is current.
    const std::string path = core::DriveName(drive.Letter) + drive.Directory;
    try {
      ChangeDirectory(path);
    } catch (const DosError& error) {
      throw DosError{
          error.Number, error.Place,
          "the current directory " + path + " of " + DriveName(drive) + ": " + error.Message};
    }
  }
}

}  // namespace stashfix::drives
