// The places the search does not look at: each mapped directory (the root
// included) is listed once more, every entry but the label, for the
// subdirectories the mapping passed over; each of those is then walked
// with everything beneath it, breadth first, one listing open at a time,
// counting the files whose attribute byte is exactly 0x20.
#include "scan/blind_spots.h"

#include <cstddef>

#include "platform/core/dos_error.h"
#include "platform/drives/dos_drives.h"
#include "run/run_values.h"
#include "scan/directory_table.h"
#include "scan/scan_values.h"

namespace stashfix::scan {

namespace {

// Every entry but the volume label: files and directories, hidden and
// system ones included.
constexpr std::uint8_t EveryEntryMask = DirectoryAttribute | HiddenAttribute | SystemAttribute;
constexpr std::string_view EveryNamePattern = "*.*";
// The bits above the archive bit, which DOS leaves unused.
constexpr std::uint8_t ReservedBits = 0xC0;

struct Subdirectory {
  std::string Name;
  std::uint8_t Attributes = 0;
};

// What one listing of a directory gave: its changed files and its subdirectories.
struct DirectoryContents {
  std::int64_t ChangedFiles = 0;
  std::vector<Subdirectory> Subdirectories;
};

std::string PathIn(const std::string& directory, const std::string& name) {
  return directory.back() == '\\' ? directory + name : directory + "\\" + name;
}

DirectoryContents ListDirectory(const std::string& path) {
  DirectoryContents contents;
  const DirectoryHandle directory = OpenDirectoryAt(path);
  for (EntryFound entry = FindFirstIn(directory, SearchPatternOf(EveryNamePattern), EveryEntryMask);
       entry.Found; entry = FindNextIn()) {
    if ((entry.Attributes & DirectoryAttribute) != 0)
      contents.Subdirectories.push_back({DisplayNameOf(entry.Name), entry.Attributes});
    else if (entry.Attributes == ArchiveAttribute)
      ++contents.ChangedFiles;
  }
  return contents;
}

void AddBlindSpot(BlindSpot spot) {
  TheScan.BlindSpotChangedFiles += spot.ChangedFiles;
  TheScan.BlindSpotList.push_back(std::move(spot));
}

// The directory passed over at path, by rule, and everything beneath it,
// breadth first: each that holds changed files, or cannot be read, is a
// place of the list.
void WalkPassedOver(const std::string& path, PassOverRule rule, std::uint8_t attributes) {
  std::vector<Subdirectory> queue{{path, attributes}};
  for (std::size_t next = 0; next < queue.size(); ++next) {
    BlindSpot spot;
    spot.Path = queue[next].Name;
    spot.Attributes = queue[next].Attributes;
    spot.Rule = next == 0 ? rule : PassOverRule::Below;
    if (next != 0)
      spot.Below = path;
    try {
      const DirectoryContents contents = ListDirectory(spot.Path);
      spot.ChangedFiles = contents.ChangedFiles;
      for (const Subdirectory& subdirectory : contents.Subdirectories)
        queue.push_back({PathIn(spot.Path, subdirectory.Name), subdirectory.Attributes});
    } catch (const DosError& error) {
      // A directory the search never reads may be damaged, or kept from
      // this user, without the run being the worse for it: the list says so.
      spot.Unread = "Error " + std::to_string(error.Number) + ": " + error.Message;
    }
    if (spot.ChangedFiles > 0 || !spot.Unread.empty())
      AddBlindSpot(std::move(spot));
  }
}

// The subdirectories of a mapped directory that the mapping passed over,
// each walked; for the root, its own changed files first.
void LookAround(const std::string& path, bool root) {
  const DirectoryContents contents = ListDirectory(path);
  if (root && contents.ChangedFiles > 0) {
    BlindSpot spot;
    spot.Path = path;
    spot.ChangedFiles = contents.ChangedFiles;
    AddBlindSpot(std::move(spot));
  }
  for (const Subdirectory& subdirectory : contents.Subdirectories) {
    if (const auto rule = PassOverRuleOf(subdirectory.Name, subdirectory.Attributes, root))
      WalkPassedOver(PathIn(path, subdirectory.Name), *rule, subdirectory.Attributes);
  }
}

}  // namespace

std::optional<PassOverRule> PassOverRuleOf(std::string_view name, std::uint8_t attributes,
                                           bool firstLevel) {
  // The mapping lists only names without an extension.
  if (name.find('.') != std::string_view::npos)
    return PassOverRule::Extension;
  // In the root every such directory is mapped, whatever its attributes.
  if (firstLevel)
    return std::nullopt;
  // Below it the listing leaves hidden and system entries out, and only a
  // directory whose attribute byte is exactly 0x10 is taken.
  if ((attributes & HiddenAttribute) != 0)
    return PassOverRule::Hidden;
  if ((attributes & SystemAttribute) != 0)
    return PassOverRule::System;
  if ((attributes & ReadOnlyAttribute) != 0)
    return PassOverRule::ReadOnly;
  if ((attributes & ArchiveAttribute) != 0)
    return PassOverRule::Archive;
  if ((attributes & ReservedBits) != 0)
    return PassOverRule::ReservedBits;
  return std::nullopt;
}

void FindBlindSpots() {
  TheScan.BlindSpotList.clear();
  TheScan.BlindSpotChangedFiles = 0;
  TheScan.BlindSpotsFound = false;
  LookAround(TheRun.RootPath, true);
  for (int k = 2; k <= TheScan.FirstLevelCount; ++k) {
    for (int j = 1; j <= TheScan.BranchSize[ListIndex(k)] + 1; ++j)
      LookAround(DirectoryPathText(TheScan.BranchTable[ListIndex(k)].NumberAt(ListIndex(j))),
                 false);
  }
  TheScan.BlindSpotsFound = true;
}

std::string_view PassOverRuleName(PassOverRule rule) {
  switch (rule) {
    case PassOverRule::Root:
      return "root";
    case PassOverRule::Extension:
      return "extension";
    case PassOverRule::Hidden:
      return "hidden";
    case PassOverRule::System:
      return "system";
    case PassOverRule::ReadOnly:
      return "read-only";
    case PassOverRule::Archive:
      return "archive";
    case PassOverRule::ReservedBits:
      return "reserved-bits";
    case PassOverRule::Below:
      return "below";
  }
  return "";
}

}  // namespace stashfix::scan
