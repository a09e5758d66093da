#include "platform/dos_drives.h"

#include <algorithm>
#include <array>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/ascii_text.h"
#include "platform/dos_error.h"
#include "platform/dos_names.h"
#include "platform/fat_layout.h"
#include "platform/fat_volume.h"
#include "platform/partition_table.h"
#include "platform/session.h"

namespace {

struct MappedDrive {
  FatVolume Volume;
  std::vector<std::string> CurrentPath;  // names from the root, as stored
  // For each directory entered, by its first cluster, the one entry that
  // leads to it. On a sound volume a directory has exactly one entry; a
  // second one (a cross-link) would let a walk of the tree visit the same
  // directories under ever more names.
  std::unordered_map<std::uint32_t, const FatDirectoryEntry*> EntryOfDirectory;
};

// The one open search of find first / find next.
struct OpenSearch {
  bool Active = false;
  char Letter = 0;
  const FatDirectory* Directory = nullptr;  // kept in the drive's cache, which never drops one
  PaddedName Pattern{};
  std::uint8_t Mask = 0;
  std::size_t NextEntry = 0;
};

std::array<std::unique_ptr<MappedDrive>, 26> Drives;
char CurrentDriveLetter = 0;
OpenSearch Search;

// The directories already found by a full path with drive ("C:\\A\\B", the
// root as "C:"). The walk and the search name every directory by its full
// path, once to list it and once per entry to ask for attributes, so the way
// down from the root is followed once per directory instead of once per entry.
// The pointers stay valid: a drive's cache never drops a directory.
struct PathHash {
  using is_transparent = void;  // look up by string_view without building a string
  std::size_t operator()(std::string_view text) const {
    return std::hash<std::string_view>{}(text);
  }
};
std::unordered_map<std::string, const FatDirectory*, PathHash, std::equal_to<>> DirectoryByFullPath;

// Bits an entry must have in the mask to be returned.
constexpr std::uint8_t MaskedAttributes = HiddenAttribute | SystemAttribute | DirectoryAttribute;

bool IsSeparator(char c) {
  return c == '\\' || c == '/';
}

std::size_t DriveIndex(char letter) {
  return static_cast<std::size_t>(UpperAscii(letter) - 'A');
}

bool IsDriveLetter(char letter) {
  char upper = UpperAscii(letter);
  return upper >= 'A' && upper <= 'Z';
}

// The mapped drive of letter; DosError 68 when it is not mapped.
MappedDrive& DriveOf(char letter) {
  if (!IsDriveLetter(letter) || !Drives[DriveIndex(letter)]) {
    RaiseDosError(DeviceUnavailableError, "");
  }
  return *Drives[DriveIndex(letter)];
}

// A path split into its drive and the names from the root, with "." and ".."
// resolved against the drive's current directory.
struct ResolvedPath {
  char Letter = 0;
  MappedDrive* Drive = nullptr;
  std::vector<std::string> Names;
};

ResolvedPath ResolvePath(std::string_view path) {
  ResolvedPath resolved;
  resolved.Letter = CurrentDriveLetter;
  if (path.size() >= 2 && path[1] == ':') {
    resolved.Letter = UpperAscii(path[0]);
    path.remove_prefix(2);
  }
  resolved.Drive = &DriveOf(resolved.Letter);
  if (path.empty() || !IsSeparator(path.front()))
    resolved.Names = resolved.Drive->CurrentPath;
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = start;
    while (end < path.size() && !IsSeparator(path[end]))
      ++end;
    std::string_view name = path.substr(start, end - start);
    if (name == "..") {
      if (resolved.Names.empty())
        RaiseDosError(PathNotFoundError, "");
      resolved.Names.pop_back();
    } else if (!name.empty() && name != ".") {
      resolved.Names.emplace_back(name);
    }
    start = end + 1;
  }
  return resolved;
}

// The entry called name in directory, or nullptr.
const FatDirectoryEntry* FindEntry(const FatDirectory& directory, std::string_view name) {
  return FindDirectoryEntry(directory, PaddedFormOf(name));
}

bool IsDirectoryEntry(const FatDirectoryEntry& entry) {
  return (entry.Attributes & DirectoryAttribute) != 0 &&
         (entry.Attributes & VolumeLabelAttribute) == 0;
}

// Walks from the root through the first count names, each of which must be a
// directory: 76 when one is missing or a file, 57 when a directory's cluster
// is out of range, it would contain one of the directories above it, or
// another entry already leads to it.
// Replaces the names by their stored spelling. Returns the last directory.
const FatDirectory& WalkDirectories(ResolvedPath& path, std::size_t count) {
  FatVolume& volume = path.Drive->Volume;
  std::uint32_t key = RootDirectoryKey(volume);
  std::vector<std::uint32_t> ancestors{key};
  const FatDirectory* directory = &ReadDirectory(volume, key);
  for (std::size_t i = 0; i < count; ++i) {
    const FatDirectoryEntry* entry = FindEntry(*directory, path.Names[i]);
    if (entry == nullptr || !IsDirectoryEntry(*entry))
      RaiseDosError(PathNotFoundError, "");
    key = entry->FirstCluster;
    if (key == 0)
      RaiseDosError(DeviceIoError, "");
    for (std::uint32_t above : ancestors) {
      if (above == key)
        RaiseDosError(DeviceIoError, "");
    }
    const auto [known, isNew] = path.Drive->EntryOfDirectory.emplace(key, entry);
    if (!isNew && known->second != entry)
      RaiseDosError(DeviceIoError, "");
    ancestors.push_back(key);
    path.Names[i] = DisplayNameOf(entry->StoredName);
    directory = &ReadDirectory(volume, key);
  }
  return *directory;
}

// Runs the open search on to its next entry that matches; "" at the end.
std::string NextMatch() {
  if (!Search.Active)
    return "";
  const std::vector<FatDirectoryEntry>& entries = Search.Directory->Entries;
  while (Search.NextEntry < entries.size()) {
    const FatDirectoryEntry& entry = entries[Search.NextEntry++];
    if ((entry.Attributes & VolumeLabelAttribute) != 0) {
      if ((Search.Mask & VolumeLabelAttribute) == 0)
        continue;
    } else if ((~Search.Mask & entry.Attributes & MaskedAttributes) != 0) {
      continue;
    }
    if (PaddedNameMatches(Search.Pattern, entry.StoredName))
      return DisplayNameOf(entry.StoredName);
  }
  Search.Active = false;
  return "";
}

std::string PlaceOf(std::string_view operation, std::string_view path) {
  std::string place(operation);
  place += ' ';
  place += path;
  return place;
}

void NamePlace(DosError& error, std::string place) {
  if (error.Place.empty())
    error.Place = std::move(place);
}

// The parent part of an absolute path with drive ("C:\A" of "C:\A\NAME") and
// its last name, when the path has that form and the name is a plain one.
bool SplitFullPath(std::string_view path, std::string_view& parent, std::string_view& name) {
  if (path.size() < 4 || path[1] != ':' || !IsSeparator(path[2]))
    return false;
  std::size_t last = path.size();
  while (last > 0 && !IsSeparator(path[last - 1]))
    --last;
  parent = path.substr(0, last - 1);
  name = path.substr(last);
  return !name.empty() && name != "." && name != "..";
}

// The directory that text names ("C:\\A\\B", "C:\\A\\B\\" or "C:\\"), through
// DirectoryByFullPath when text is a full path with drive.
const FatDirectory& DirectoryNamedBy(std::string_view text) {
  const bool fullPath = text.size() >= 3 && text[1] == ':' && IsSeparator(text[2]);
  std::string_view key = text;
  if (fullPath && IsSeparator(key.back()))
    key.remove_suffix(1);
  if (fullPath) {
    auto found = DirectoryByFullPath.find(key);
    if (found != DirectoryByFullPath.end())
      return *found->second;
  }
  ResolvedPath resolved = ResolvePath(text);
  const FatDirectory& directory = WalkDirectories(resolved, resolved.Names.size());
  if (fullPath)
    DirectoryByFullPath.emplace(std::string(key), &directory);
  return directory;
}

void ForgetDrive(char letter) {
  DirectoryByFullPath.clear();
  if (Search.Active && Search.Letter == UpperAscii(letter))
    Search = OpenSearch{};
  Drives[DriveIndex(letter)].reset();
}

// Puts the volume in place as drive letter, once it has passed its checks.
void InstallDrive(char letter, std::unique_ptr<MappedDrive> drive, int partition) {
  ChooseFatPartition(drive->Volume.File, partition);
  OpenFatVolume(drive->Volume);
  ForgetDrive(letter);
  Drives[DriveIndex(letter)] = std::move(drive);
}

}  // namespace

void MapDrive(char letter, const std::string& path, int partition) {
  std::string place = "MapDrive " + std::string(1, UpperAscii(letter)) + "=" + path;
  if (!IsDriveLetter(letter))
    throw DosError{DeviceUnavailableError, place, "not a drive letter"};
  if (partition < 0 || partition > 4) {
    throw DosError{DeviceUnavailableError, place, "the partition must be 1 to 4"};
  }
  try {
    auto drive = std::make_unique<MappedDrive>();
    OpenVolumeFile(drive->Volume.File, path);
    InstallDrive(letter, std::move(drive), partition);
  } catch (DosError& error) {
    NamePlace(error, place);
    if (error.Message == DosErrorMessage(error.Number)) {
      error.Message = "cannot be read (" + error.Message + ")";
    }
    throw;
  }
}

void MapDriveImage(char letter, std::string bytes) {
  std::string place = "MapDrive " + std::string(1, UpperAscii(letter)) + "=(memory)";
  if (!IsDriveLetter(letter))
    throw DosError{DeviceUnavailableError, place, "not a drive letter"};
  try {
    auto drive = std::make_unique<MappedDrive>();
    OpenVolumeMemory(drive->Volume.File, std::move(bytes));
    InstallDrive(letter, std::move(drive), 0);
  } catch (DosError& error) {
    NamePlace(error, place);
    throw;
  }
}

bool DriveIsMapped(char letter) {
  return IsDriveLetter(letter) && Drives[DriveIndex(letter)];
}

char CurrentDrive() {
  return CurrentDriveLetter;
}

void SelectDrive(char letter) {
  if (!DriveIsMapped(letter)) {
    RaiseDosError(DeviceUnavailableError, "SelectDrive " + std::string(1, letter) + ":");
  }
  CurrentDriveLetter = UpperAscii(letter);
}

std::string CurrentDirectory(char letter) {
  if (letter == 0)
    letter = CurrentDriveLetter;
  if (!DriveIsMapped(letter)) {
    RaiseDosError(DeviceUnavailableError, "CurrentDirectory " + std::string(1, letter) + ":");
  }
  std::string text(1, UpperAscii(letter));
  text += ":\\";
  const std::vector<std::string>& names = Drives[DriveIndex(letter)]->CurrentPath;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0)
      text += '\\';
    text += names[i];
  }
  return text;
}

void ChangeDirectory(std::string_view path) {
  try {
    ResolvedPath resolved = ResolvePath(path);
    WalkDirectories(resolved, resolved.Names.size());
    resolved.Drive->CurrentPath = std::move(resolved.Names);
  } catch (DosError& error) {
    NamePlace(error, PlaceOf("ChangeDirectory", path));
    throw;
  }
}

std::string FindFirstEntry(std::string_view pattern, std::uint8_t mask) {
  Search = OpenSearch{};
  try {
    // The last component is the name pattern; what comes before it names the directory.
    std::size_t nameStart = pattern.size() >= 2 && pattern[1] == ':' ? 2 : 0;
    for (std::size_t i = nameStart; i < pattern.size(); ++i) {
      if (IsSeparator(pattern[i]))
        nameStart = i + 1;
    }
    const FatDirectory& directory = DirectoryNamedBy(pattern.substr(0, nameStart));
    std::string_view namePattern = pattern.substr(nameStart);
    if (namePattern.empty())
      return "";
    Search.Active = true;
    Search.Letter =
        pattern.size() >= 2 && pattern[1] == ':' ? UpperAscii(pattern[0]) : CurrentDriveLetter;
    Search.Directory = &directory;
    Search.Pattern = PaddedFormOf(namePattern);
    Search.Mask = mask;
    Search.NextEntry = 0;
    return NextMatch();
  } catch (DosError& error) {
    NamePlace(error, PlaceOf("FindFirstEntry", pattern));
    throw;
  }
}

std::string FindNextEntry() {
  CheckInterrupt();
  return NextMatch();
}

std::uint8_t GetAttributes(std::string_view path) {
  try {
    std::string_view parentPath;
    std::string_view name;
    const FatDirectory* parent = nullptr;
    std::string lastName;
    if (SplitFullPath(path, parentPath, name)) {
      parent = &DirectoryNamedBy(parentPath.size() == 2 ? path.substr(0, 3) : parentPath);
      lastName = name;
    } else {
      ResolvedPath resolved = ResolvePath(path);
      // The root has no entry of its own to hold an attribute byte.
      if (resolved.Names.empty())
        RaiseDosError(PathNotFoundError, "");
      parent = &WalkDirectories(resolved, resolved.Names.size() - 1);
      lastName = resolved.Names.back();
    }
    const FatDirectoryEntry* entry = FindEntry(*parent, lastName);
    if (entry == nullptr)
      RaiseDosError(FileNotFoundError, "");
    return entry->Attributes;
  } catch (DosError& error) {
    NamePlace(error, PlaceOf("GetAttributes", path));
    throw;
  }
}

std::string VolumeLabelOf(char letter) {
  try {
    FatVolume& volume = DriveOf(letter).Volume;
    for (const FatDirectoryEntry& entry : ReadDirectory(volume, RootDirectoryKey(volume)).Entries) {
      if ((entry.Attributes & VolumeLabelAttribute) == 0)
        continue;
      std::string label(entry.StoredName.begin(), entry.StoredName.end());
      label.erase(label.find_last_not_of(' ') + 1);
      return label;
    }
    return "";
  } catch (DosError& error) {
    NamePlace(error, PlaceOf("VolumeLabelOf", std::string(1, letter)));
    throw;
  }
}

std::optional<std::uint32_t> VolumeSerialOf(char letter) {
  try {
    const FatVolume& volume = DriveOf(letter).Volume;
    // FAT32 keeps its extended block after its own fields.
    const bool fat32 = volume.FatBits == 32;
    const std::size_t signatureAt =
        fat32 ? BootSector::ExtendedSignature32 : BootSector::ExtendedSignature;
    const std::size_t serialAt = fat32 ? BootSector::VolumeSerial32 : BootSector::VolumeSerial;
    std::array<std::uint8_t, BootSector::Bytes> boot{};
    ReadVolumeBytes(volume.File, 0, boot.size(), boot.data());
    if (boot[signatureAt] != BootSector::ExtendedSignatureMark)
      return std::nullopt;
    return Load32(boot.data() + serialAt);
  } catch (DosError& error) {
    NamePlace(error, PlaceOf("VolumeSerialOf", std::string(1, letter)));
    throw;
  }
}

void ResetDrives() {
  Search = OpenSearch{};
  DirectoryByFullPath.clear();
  for (auto& drive : Drives)
    drive.reset();
  CurrentDriveLetter = 0;
}
