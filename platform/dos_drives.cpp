#include "platform/dos_drives.h"

#include <fcntl.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/ascii_text.h"
#include "platform/dos_drives_internal.h"
#include "platform/dos_error.h"
#include "platform/dos_names.h"
#include "platform/fat_files.h"
#include "platform/fat_layout.h"
#include "platform/file_type.h"
#include "platform/host_folder.h"
#include "platform/partition_table.h"
#include "platform/session.h"

namespace {

// The one open search of find first / find next. It goes on from a slot of
// its directory, not from a position in the listing, so that entries made or
// deleted while it is open (ATTRIB /S changes attributes as it searches)
// neither stop it nor make it repeat an entry.
struct OpenSearch {
  bool Active = false;
  char Letter = 0;
  std::uint32_t DirectoryKey = 0;
  const DriveDirectory* Directory = nullptr;  // kept by the drive while the directory exists
  PaddedName Pattern{};
  std::uint8_t Mask = 0;
  std::uint32_t NextSlot = 0;
  std::size_t NextEntry = 0;  // where NextSlot was found last, tried first
};

// The entry the search returned last, for the details of what was found.
struct LastFound {
  bool Valid = false;
  char Letter = 0;
  std::uint32_t DirectoryKey = 0;
  const DriveDirectory* Directory = nullptr;
  std::uint32_t Slot = 0;
};

std::array<std::unique_ptr<MappedDrive>, 26> Drives;
char CurrentDriveLetter = 0;
OpenSearch Search;
LastFound Found;
bool WritingEnabled = false;

// The directories already found by a full path with drive ("C:\\A\\B", the
// root as "C:"). The walk and the search name every directory by its full
// path, once to list it and once per entry to ask for attributes, so the way
// down from the root is followed once per directory instead of once per entry.
// The listings stay where they are while their directories exist; a removed
// directory or a changed diskette empties this map.
struct PathHash {
  using is_transparent = void;  // look up by string_view without building a string
  std::size_t operator()(std::string_view text) const {
    return std::hash<std::string_view>{}(text);
  }
};
std::unordered_map<std::string, WalkedDirectory, PathHash, std::equal_to<>> DirectoryByFullPath;

// Bits an entry must have in the mask to be returned.
constexpr std::uint8_t MaskedAttributes = HiddenAttribute | SystemAttribute | DirectoryAttribute;

bool IsSeparator(char c) {
  return c == '\\' || c == '/';
}

std::size_t DriveIndex(char letter) {
  return static_cast<std::size_t>(UpperAscii(letter) - 'A');
}

bool IsDirectoryEntry(const DriveEntry& entry) {
  return (entry.Attributes & DirectoryAttribute) != 0 &&
         (entry.Attributes & VolumeLabelAttribute) == 0;
}

std::uint64_t EntryIdentity(std::uint32_t directoryKey, std::uint32_t slot) {
  return std::uint64_t{directoryKey} << 32 | slot;
}

// Runs the open search on to its next entry that matches; "" at the end.
std::string NextMatch() {
  if (!Search.Active)
    return "";
  const std::vector<DriveEntry>& entries = Search.Directory->Entries;
  std::size_t at = Search.NextEntry;
  if (at > entries.size() || (at < entries.size() && entries[at].Slot < Search.NextSlot) ||
      (at > 0 && entries[at - 1].Slot >= Search.NextSlot)) {
    at = FirstEntryFrom(*Search.Directory, Search.NextSlot);
  }
  while (at < entries.size()) {
    const DriveEntry& entry = entries[at++];
    Search.NextSlot = entry.Slot + 1;
    Search.NextEntry = at;
    if ((entry.Attributes & VolumeLabelAttribute) != 0) {
      if ((Search.Mask & VolumeLabelAttribute) == 0)
        continue;
    } else if ((~Search.Mask & entry.Attributes & MaskedAttributes) != 0) {
      continue;
    }
    if (PaddedNameMatches(Search.Pattern, entry.StoredName)) {
      Found = LastFound{true, Search.Letter, Search.DirectoryKey, Search.Directory, entry.Slot};
      return DisplayNameOf(entry.StoredName);
    }
  }
  Search.Active = false;
  return "";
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
WalkedDirectory DirectoryNamedBy(std::string_view text) {
  const bool fullPath = text.size() >= 3 && text[1] == ':' && IsSeparator(text[2]);
  std::string_view key = text;
  if (fullPath && IsSeparator(key.back()))
    key.remove_suffix(1);
  if (fullPath) {
    auto found = DirectoryByFullPath.find(key);
    if (found != DirectoryByFullPath.end())
      return found->second;
  }
  ResolvedPath resolved = ResolvePath(text);
  const WalkedDirectory directory = WalkDirectories(resolved, resolved.Names.size());
  if (fullPath)
    DirectoryByFullPath.emplace(std::string(key), directory);
  return directory;
}

// A drive of one volume, opened from the file already in drive->Volume's
// place: its partition chosen and its boot sector checked.
std::unique_ptr<MappedDrive> DriveOfVolume(std::unique_ptr<FatDrive> volume, int partition) {
  ChooseFatPartition(volume->Volume.File, partition);
  OpenFatDrive(*volume);
  auto drive = std::make_unique<MappedDrive>();
  drive->Volume = std::move(volume);
  return drive;
}

}  // namespace

std::string AbsoluteHostPath(const std::string& path) {
  std::error_code error;
  const std::filesystem::path absolute = std::filesystem::absolute(path, error);
  return error ? path : absolute.string();
}

bool IsDriveLetter(char letter) {
  char upper = UpperAscii(letter);
  return upper >= 'A' && upper <= 'Z';
}

MappedDrive& DriveOf(char letter) {
  if (!IsDriveLetter(letter) || !Drives[DriveIndex(letter)]) {
    RaiseDosError(DeviceUnavailableError, "");
  }
  return *Drives[DriveIndex(letter)];
}

DriveVolume& VolumeOf(MappedDrive& drive) {
  if (!drive.Volume)
    throw DosError{drive.NotReady};
  return *drive.Volume;
}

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

const DriveEntry* FindNamedEntry(const DriveDirectory& listing, std::string_view name) {
  return FindDirectoryEntry(listing, PaddedFormOf(name));
}

WalkedDirectory WalkDirectories(ResolvedPath& path, std::size_t count) {
  DriveVolume& volume = VolumeOf(*path.Drive);
  WalkedDirectory walked{volume.RootKey(), nullptr};
  std::vector<std::uint32_t> ancestors{walked.Key};
  walked.Listing = &volume.ReadDirectory(walked.Key);
  for (std::size_t i = 0; i < count; ++i) {
    const DriveEntry* entry = FindNamedEntry(*walked.Listing, path.Names[i]);
    if (entry == nullptr || !IsDirectoryEntry(*entry))
      RaiseDosError(PathNotFoundError, "");
    const std::uint32_t key = entry->Key;
    if (key == 0)
      RaiseDosError(DeviceIoError, "");
    for (std::uint32_t above : ancestors) {
      if (above == key)
        RaiseDosError(DeviceIoError, "");
    }
    const std::uint64_t identity = EntryIdentity(walked.Key, entry->Slot);
    const auto [known, isNew] = path.Drive->EntryOfDirectory.emplace(key, identity);
    if (!isNew && known->second != identity)
      RaiseDosError(DeviceIoError, "");
    ancestors.push_back(key);
    path.Names[i] = DisplayNameOf(entry->StoredName);
    walked.Key = key;
    walked.Listing = &volume.ReadDirectory(key);
  }
  return walked;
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

void ForgetDirectoryPaths() {
  DirectoryByFullPath.clear();
}

void ForgetDriveState(char letter) {
  DirectoryByFullPath.clear();
  if (Search.Active && Search.Letter == UpperAscii(letter))
    Search = OpenSearch{};
  if (Found.Valid && Found.Letter == UpperAscii(letter))
    Found = LastFound{};
  if (DriveIsMapped(letter))
    Drives[DriveIndex(letter)]->EntryOfDirectory.clear();
}

void ForgetRemovedDirectory(char letter, std::uint32_t key) {
  DirectoryByFullPath.clear();
  letter = UpperAscii(letter);
  if (Search.Active && Search.Letter == letter && Search.DirectoryKey == key)
    Search = OpenSearch{};
  if (Found.Valid && Found.Letter == letter && Found.DirectoryKey == key)
    Found = LastFound{};
  if (DriveIsMapped(letter))
    Drives[DriveIndex(letter)]->EntryOfDirectory.erase(key);
}

FoundEntry LastFoundEntry() {
  if (!Found.Valid || !DriveIsMapped(Found.Letter))
    return FoundEntry{};
  return FoundEntry{Found.Letter, Found.DirectoryKey, EntryAtSlot(*Found.Directory, Found.Slot)};
}

void InstallDrive(char letter, std::unique_ptr<MappedDrive> drive) {
  ForgetDriveState(letter);
  Drives[DriveIndex(letter)] = std::move(drive);
}

void CheckNotMappedElsewhere(char letter, const VolumeFile& file) {
  if (file.Identity.Device == 0 && file.Identity.Inode == 0)
    return;
  for (std::size_t i = 0; i < Drives.size(); ++i) {
    if (!Drives[i] || static_cast<char>('A' + i) == UpperAscii(letter))
      continue;
    const auto* other = dynamic_cast<const FatDrive*>(Drives[i]->Volume.get());
    if (other == nullptr)
      continue;
    const VolumeFile& mapped = other->Volume.File;
    const bool sameFile = mapped.Identity.Device == file.Identity.Device &&
                          mapped.Identity.Inode == file.Identity.Inode;
    const bool overlap = mapped.BaseOffset < file.BaseOffset + file.Size &&
                         file.BaseOffset < mapped.BaseOffset + mapped.Size;
    if (sameFile && overlap && (mapped.Writable || file.Writable)) {
      throw DosError{DeviceUnavailableError, "",
                     "is mapped as " + std::string(1, static_cast<char>('A' + i)) + ": already"};
    }
  }
}

char DriveOfHandle(int handle) {
  for (std::size_t i = 0; i < Drives.size(); ++i) {
    if (Drives[i] && Drives[i]->Files.count(handle) != 0)
      return static_cast<char>('A' + i);
  }
  return 0;
}

void EnableDriveWriting() {
  WritingEnabled = true;
}

bool DriveWritingEnabled() {
  return WritingEnabled;
}

void MapDrive(char letter, const std::string& path, int partition) {
  std::string place = "MapDrive " + std::string(1, UpperAscii(letter)) + "=" + path;
  if (!IsDriveLetter(letter))
    throw DosError{DeviceUnavailableError, place, "not a drive letter"};
  if (partition < 0 || partition > 4) {
    throw DosError{DeviceUnavailableError, place, "the partition must be 1 to 4"};
  }
  try {
    if (FileFactsAt(path).Type == FileType::Folder) {
      if (partition != 0)
        throw DosError{DeviceUnavailableError, "", "a folder has no partitions"};
      auto drive = std::make_unique<MappedDrive>();
      drive->Volume = OpenFolderDrive(path, WritingEnabled);
      drive->Origin = DriveOrigin{DriveKind::Folder, AbsoluteHostPath(path), 0};
      CheckFolderNotMappedElsewhere(letter, *drive->Volume);
      InstallDrive(letter, std::move(drive));
      return;
    }
    auto volume = std::make_unique<FatDrive>();
    OpenVolumeFile(volume->Volume.File, path, WritingEnabled);
    const bool wholeImage = volume->Volume.File.RegularFile;
    std::unique_ptr<MappedDrive> drive = DriveOfVolume(std::move(volume), partition);
    const VolumeFile& file = static_cast<FatDrive&>(*drive->Volume).Volume.File;
    CheckNotMappedElsewhere(letter, file);
    if (wholeImage && partition == 0 && file.BaseOffset == 0)
      drive->WholeImagePath = path;
    drive->Origin = DriveOrigin{DriveKind::Volume, AbsoluteHostPath(path), partition};
    InstallDrive(letter, std::move(drive));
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
    auto volume = std::make_unique<FatDrive>();
    OpenVolumeMemory(volume->Volume.File, std::move(bytes), WritingEnabled);
    InstallDrive(letter, DriveOfVolume(std::move(volume), 0));
  } catch (DosError& error) {
    NamePlace(error, place);
    throw;
  }
}

DriveImageBytes MappedImageBytes(char letter) {
  const auto* volume = dynamic_cast<const FatDrive*>(DriveOf(letter).Volume.get());
  if (volume == nullptr)
    return DriveImageBytes{};
  const VolumeFile& file = volume->Volume.File;
  return DriveImageBytes{file.Memory, file.BaseOffset, file.Size};
}

bool DriveOpenedForWriting(char letter) {
  const auto* volume = dynamic_cast<const FatDrive*>(DriveOf(letter).Volume.get());
  if (volume == nullptr)
    return false;
  const VolumeFile& file = volume->Volume.File;
  if (file.Descriptor < 0)
    return file.Writable;
  const int flags = fcntl(file.Descriptor, F_GETFL);
  return flags >= 0 && (flags & O_ACCMODE) != O_RDONLY;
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
  Found = LastFound{};
  try {
    // The last component is the name pattern; what comes before it names the directory.
    std::size_t nameStart = pattern.size() >= 2 && pattern[1] == ':' ? 2 : 0;
    for (std::size_t i = nameStart; i < pattern.size(); ++i) {
      if (IsSeparator(pattern[i]))
        nameStart = i + 1;
    }
    const WalkedDirectory directory = DirectoryNamedBy(pattern.substr(0, nameStart));
    std::string_view namePattern = pattern.substr(nameStart);
    if (namePattern.empty())
      return "";
    Search.Active = true;
    Search.Letter =
        pattern.size() >= 2 && pattern[1] == ':' ? UpperAscii(pattern[0]) : CurrentDriveLetter;
    Search.DirectoryKey = directory.Key;
    Search.Directory = directory.Listing;
    Search.Pattern = PaddedFormOf(namePattern);
    Search.Mask = mask;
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
    const DriveDirectory* parent = nullptr;
    std::string lastName;
    if (SplitFullPath(path, parentPath, name)) {
      parent = DirectoryNamedBy(parentPath.size() == 2 ? path.substr(0, 3) : parentPath).Listing;
      lastName = name;
    } else {
      ResolvedPath resolved = ResolvePath(path);
      // The root has no entry of its own to hold an attribute byte.
      if (resolved.Names.empty())
        RaiseDosError(PathNotFoundError, "");
      parent = WalkDirectories(resolved, resolved.Names.size() - 1).Listing;
      lastName = resolved.Names.back();
    }
    const DriveEntry* entry = FindNamedEntry(*parent, lastName);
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
    const std::optional<PaddedName> stored = VolumeOf(DriveOf(letter)).VolumeLabel();
    if (!stored)
      return "";
    std::string label(stored->begin(), stored->end());
    label.erase(label.find_last_not_of(' ') + 1);
    return label;
  } catch (DosError& error) {
    NamePlace(error, PlaceOf("VolumeLabelOf", std::string(1, letter)));
    throw;
  }
}

std::optional<std::uint32_t> VolumeSerialOf(char letter) {
  try {
    return VolumeOf(DriveOf(letter)).VolumeSerial();
  } catch (DosError& error) {
    NamePlace(error, PlaceOf("VolumeSerialOf", std::string(1, letter)));
    throw;
  }
}

void ResetDrives() {
  Search = OpenSearch{};
  Found = LastFound{};
  DirectoryByFullPath.clear();
  for (auto& drive : Drives)
    drive.reset();
  CurrentDriveLetter = 0;
  WritingEnabled = false;
}
