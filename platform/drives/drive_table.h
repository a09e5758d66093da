// The drive table: the drives of one program handed to the programs it
// starts, in the environment variable STASHFIX_DRIVES. Stashfix puts it in
// the environment of its command interpreter, so that our DOS started
// there works on Stashfix's own drives; stashfix-dos reads it and maps
// them again, in their current directories, with the same current drive.
//
// The text is words separated by single blanks: one a drive,
//   LETTER=KIND,PARTITION,PATH,DIRECTORY
// with KIND "volume" (an image or block device, PARTITION 0-4 as --drive
// takes it), "folder", "emulator-folder" (a folder seen as the DOS
// emulators see it: FolderView::Emulators) or "diskettes" (a diskette box,
// A or B), PATH the
// absolute host path and DIRECTORY the drive's current directory from its
// root ("\UTIL", cp437); then "current=LETTER". PATH and DIRECTORY are
// percent-encoded (every byte but letters, digits and - . _ ~ / \ : + @ as
// %XX), so that any path comes through, blanks and commas included:
//   C=volume,0,/home/ann/My%20Disks/c.img,\UTIL A=diskettes,0,/home/ann/box,\ current=C
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/core/namespaces.h"
#include "platform/drives/folder_view.h"

namespace stashfix::drives {

constexpr const char* DriveTableVariable = "STASHFIX_DRIVES";

enum class TableDriveKind {
  Volume,
  Folder,
  DisketteBox,
};

struct TableDrive {
  char Letter = 0;
  TableDriveKind Kind = TableDriveKind::Volume;
  int Partition = 0;
  std::string Path;                             // the host path
  std::string Directory = "\\";                 // the current directory, from the root
  FolderView View = FolderView::BackupRecords;  // of a folder
};

struct DriveTable {
  std::vector<TableDrive> Drives;  // by letter
  char CurrentDrive = 0;           // 0 when there are no drives
};

// The drives mapped now, each with its current directory, and the current
// drive. Drives held in memory (a test hook's) are left out.
DriveTable MappedDriveTable();

// The text of a table, and a table read from its text. ReadDriveTable
// returns "" or what is wrong with the text (it then leaves table empty):
// a word of another form, a letter twice, a kind, partition, path or
// directory that cannot be, a current drive that is not in the table. An
// empty text is a table without drives.
std::string DriveTableText(const DriveTable& table);
std::string ReadDriveTable(std::string_view text, DriveTable& table);

// Maps each drive of the table whose letter is not in replacedLetters, as
// MapDrive and MapDisketteBox map them: the volumes and folders, then the
// diskette boxes (or only the ones or the others), so that a box is made
// only when no drive refuses it its place. Throws DosError whose Message
// names the drive and says why it cannot be mapped (also when a path no
// longer is of its kind: a folder that became a file).
enum class TableDrivesToMap {
  All,
  AllButBoxes,
  DisketteBoxes,
};
void MapTableDrives(const DriveTable& table, std::string_view replacedLetters,
                    TableDrivesToMap which = TableDrivesToMap::All);
// Makes the table's current drive current (when it is mapped) and enters
// the current directory of each table drive not in replacedLetters. Throws
// DosError whose Message names the directory when one cannot be entered.
void EnterTableDirectories(const DriveTable& table, std::string_view replacedLetters);

}  // namespace stashfix::drives
