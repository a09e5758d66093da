// The search of every mapped directory but the root for an ordinary file
// whose attribute byte is exactly 0x20 (changed since the last backup, no
// other bit). A directory is settled by its first such file.
#include "scan/backup_search.h"

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/dos_drives.h"
#include "platform/screen.h"
#include "run/progress_row.h"
#include "run/run_values.h"
#include "scan/directory_table.h"

using enum Colour;

namespace {

// Every ordinary file, read-only ones included; no hidden or system file and
// no subdirectory. (The archive bit in the mask selects nothing: the archive
// bit is tested afterwards on the attribute byte.)
constexpr std::uint8_t FileMask = ArchiveAttribute;

// True when directory directly holds a file whose attribute byte is exactly
// 0x20. The listing is read to its end when no file settles it, however many
// files it has.
bool DirectoryRequiresBackup(const std::string& directory) {
  for (std::string name = FindFirstEntry(directory + "\\*.*", FileMask); !name.empty();
       name = FindNextEntry()) {
    const std::string path = directory + "\\" + name;
    ShowProgress(path);
    if (GetAttributes(path) == ArchiveAttribute)
      return true;
  }
  return false;
}

void DrawSearchHeading() {
  MoveCursor(ProgressRow, 1);
  SetColour(Yellow, Blue);
  WriteText("Searching ");
  SetColour(LightCyan, Blue);
  WriteText(RootPath);
  SetColour(Yellow, Blue);
  WriteText(" Drive....   ");
  ProgressColumn = CursorColumn() - 2;
  SetColour(LightCyan, Blue);
  WriteText("\\Map Search in Progess...");
  WriteText(Blanks(22));
}

}  // namespace

void SearchBackupNeeded() {
  DrawSearchHeading();
  // Room for every mapped directory; those found fill it from entry 1 in the
  // order of the search. (Every entry found is a path, never empty, so the
  // list needs no second pass to close gaps.)
  BackupList.assign(ListIndex(MappedCount) + 1, std::string());
  BackupCount = 0;
  // Branch 1, the root, is never searched.
  for (int k = 2; k <= FirstLevelCount; ++k) {
    for (int j = 1; j <= BranchSize[ListIndex(k)] + 1; ++j) {
      const std::string& directory = BranchTable[ListIndex(k)][ListIndex(j)];
      if (DirectoryRequiresBackup(directory)) {
        ++BackupCount;
        BackupList[ListIndex(BackupCount)] = directory;
      }
    }
  }
}
