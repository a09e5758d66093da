#include "platform/drives/dos_drives.h"

#include <fcntl.h>

#include <algorithm>
#include <array>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <utility>
#include <vector>

#include "platform/core/ascii_text.h"
#include "platform/core/dos_error.h"
#include "platform/core/dos_names.h"
#include "platform/core/file_type.h"
#include "platform/core/host_paths.h"
#include "platform/core/interrupt.h"
#include "platform/drives/diskette_box.h"
#include "platform/drives/dos_drives_internal.h"
#include "platform/drives/drive_places.h"
#include "platform/fat/fat_files.h"
#include "platform/fat/fat_layout.h"
#include "platform/fat/kept_listings.h"
#include "platform/fat/partition_table.h"
#include "platform/host/host_folder.h"

namespace stashfix::drives {

namespace {

// The one open search of find first / find next. It goes on from a slot of
// its directory, not from a position in the listing, so that entries made or
// deleted while it is open (ATTRIB /S changes attributes as it searches)
// neither stop it nor make it repeat an entry.
struct OpenSearch {
  bool Active = false;
  char Letter = 0;
  DriveVolume* Volume = nullptr;
  std::uint32_t DirectoryKey = 0;
  // Kept by the drive while the directory exists and the drive's listing
  // generation is Generation; read again by its key after that.
  const DriveDirectory* Directory = nullptr;
  std::uint64_t Generation = 0;
  SearchPattern Pattern;
  std::uint8_t Mask = 0;
  std::uint32_t NextSlot = 0;
  std::size_t NextEntry = 0;  // where NextSlot was found last, tried first
};

// The entry the search returned last, for the details of what was found.
struct LastFound {
  bool Valid = false;
  char Letter = 0;
  DriveVolume* Volume = nullptr;
  std::uint32_t DirectoryKey = 0;
  const DriveDirectory* Directory = nullptr;
  std::uint64_t Generation = 0;
  std::uint32_t Slot = 0;
  std::size_t Position = 0;  // where the entry stood in Directory's entries
};

std::array<std::unique_ptr<MappedDrive>, 26> Drives;
char CurrentDriveLetter = 0;
OpenSearch Search;
LastFound Found;
bool WritingEnabled = false;

// Bits an entry must have in the mask to be returned.
constexpr std::uint8_t MaskedAttributes = HiddenAttribute | SystemAttribute | DirectoryAttribute;

bool IsSeparator(char c) {
  return c == '\\' || c == '/';
}

std::size_t DriveIndex(char letter) {
  return static_cast<std::size_t>(UpperAscii(letter) - 'A');
}

constexpr std::uint32_t NoKey = 0xFFFFFFFF;

std::size_t EntryPlaceOf(std::uint32_t key, std::size_t places) {
  return static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ULL) >> 32) & (places - 1);
}

// The listing of the open search's directory, read again when the drive has
// let listings go since it was taken.
const DriveDirectory& SearchListing() {
  const std::uint64_t generation = Search.Volume->ListingGeneration();
  if (generation != Search.Generation) {
    Search.Directory = &Search.Volume->ReadDirectory(Search.DirectoryKey);
    Search.Generation = Search.Volume->ListingGeneration();
  }
  return *Search.Directory;
}

// The entry the search returned last, as it is now; nullptr when it is gone.
const DriveEntry* FoundListedEntry() {
  if (!Found.Valid || !DriveIsMapped(Found.Letter))
    return nullptr;
  if (Found.Volume->ListingGeneration() != Found.Generation) {
    Found.Directory = &Found.Volume->ReadDirectory(Found.DirectoryKey);
    Found.Generation = Found.Volume->ListingGeneration();
    Found.Position = SIZE_MAX;
  }
  const std::vector<DriveEntry>& entries = Found.Directory->Entries;
  if (Found.Position < entries.size() && entries[Found.Position].Slot == Found.Slot)
    return &entries[Found.Position];
  return EntryAtSlot(*Found.Directory, Found.Slot);
}

// One step of a walk down the tree: the directory called name in the
// directory at parentKey. 76 when there is none or the name is a file's,
// 57 when its key cannot be a directory's or another entry leads to it.
// (Every directory of a walk was reached through the one entry noted for
// it, so a directory met a second time on the way, which would contain one
// above it, is caught there too: its entry is the one noted for the first.)
DriveEntry StepInto(MappedDrive& drive, DriveVolume& volume, std::uint32_t parentKey,
                    std::string_view name) {
  const std::optional<DriveEntry> entry = volume.FindSubdirectory(parentKey, PaddedFormOf(name));
  if (!entry)
    RaiseDosError(PathNotFoundError, "");
  const std::uint32_t key = entry->Key;
  if (key == 0 || key == NoKey || key == volume.RootKey())
    RaiseDosError(DeviceIoError, "");
  if (!NoteEntryOfDirectory(drive.EntryOfDirectory, key, parentKey, entry->Slot))
    RaiseDosError(DeviceIoError, "");
  return *entry;
}

// True when a search of pattern with mask returns entry: its hidden, system
// and directory bits all in the mask (the label only for a mask with 0x08),
// and every character of the pattern '?' or the name's. MatchName is the
// stored name upper-cased as the pattern is, so the two compare as they are
// (PaddedNameMatches for names already upper-cased).
bool SearchReturns(const DriveEntry& entry, const SearchPattern& pattern, std::uint8_t mask) {
  if ((entry.Attributes & VolumeLabelAttribute) != 0) {
    if ((mask & VolumeLabelAttribute) == 0)
      return false;
  } else if ((~mask & entry.Attributes & MaskedAttributes) != 0) {
    return false;
  }
  std::uint64_t base = 0;
  std::memcpy(&base, entry.MatchName.data(), 8);
  std::uint32_t extension = 0;
  std::memcpy(&extension, entry.MatchName.data() + 8, 3);
  return (base & pattern.BaseFixed) == pattern.BaseBytes &&
         (extension & pattern.ExtensionFixed) == pattern.ExtensionBytes;
}

// Where the name pattern starts in a search's pattern: after the last
// separator, or after the drive.
std::size_t NamePatternStart(std::string_view pattern) {
  const std::size_t driveEnd = pattern.size() >= 2 && pattern[1] == ':' ? 2 : 0;
  std::size_t nameStart = pattern.size();
  while (nameStart > driveEnd && !IsSeparator(pattern[nameStart - 1]))
    --nameStart;
  return nameStart;
}

// Runs the open search on to its next entry that matches; nullptr at the end.
const DriveEntry* NextMatch() {
  if (!Search.Active)
    return nullptr;
  const DriveDirectory& listing = SearchListing();
  const std::vector<DriveEntry>& entries = listing.Entries;
  std::size_t at = Search.NextEntry;
  if (at > entries.size() || (at < entries.size() && entries[at].Slot < Search.NextSlot) ||
      (at > 0 && entries[at - 1].Slot >= Search.NextSlot)) {
    at = FirstEntryFrom(listing, Search.NextSlot);
  }
  const SearchPattern pattern = Search.Pattern;
  const std::uint8_t mask = Search.Mask;
  for (const std::size_t end = entries.size(); at < end; ++at) {
    const DriveEntry& entry = entries[at];
    if (SearchReturns(entry, pattern, mask)) {
      Search.NextSlot = entry.Slot + 1;
      Search.NextEntry = at + 1;
      Found = LastFound{true,     Search.Letter,     Search.Volume, Search.DirectoryKey,
                        &listing, Search.Generation, entry.Slot,    at};
      return &entry;
    }
  }
  Search.Active = false;
  return nullptr;
}

std::string NextMatchName() {
  const DriveEntry* entry = NextMatch();
  return entry == nullptr ? std::string() : DisplayNameOf(entry->StoredName);
}

EntryFound NextMatchFound() {
  const DriveEntry* entry = NextMatch();
  if (entry == nullptr)
    return EntryFound{};
  return EntryFound{true, entry->StoredName, entry->Attributes,
                    DirectoryKey{entry->Key, Search.DirectoryKey, entry->Slot}};
}

// Starts the one open search in the directory at key of the drive, in
// place of the search before it. A search of the directory that search was
// in (the walk asks a directory two questions) takes its listing as it is,
// while the drive has let no listing go.
void StartSearch(char letter, DriveVolume& volume, std::uint32_t key, const SearchPattern& pattern,
                 std::uint8_t mask) {
  const bool sameListing = Search.Volume == &volume && Search.DirectoryKey == key &&
                           Search.Directory != nullptr &&
                           Search.Generation == volume.ListingGeneration();
  const DriveDirectory* kept = sameListing ? Search.Directory : nullptr;
  Search = OpenSearch{};
  const DriveDirectory& listing = kept != nullptr ? *kept : volume.ReadDirectory(key);
  if (pattern.MatchesNothing)
    return;
  Search.Active = true;
  Search.Letter = letter;
  Search.Volume = &volume;
  Search.DirectoryKey = key;
  Search.Directory = &listing;
  Search.Generation = volume.ListingGeneration();
  Search.Pattern = pattern;
  Search.Mask = mask;
}

// The last entry of the directory at key that a search of pattern and mask
// returns, by its name; "" when none does.
std::string LastMatchName(DriveVolume& volume, std::uint32_t key, const SearchPattern& pattern,
                          std::uint8_t mask) {
  const DriveDirectory& listing = volume.ReadDirectory(key);
  if (pattern.MatchesNothing)
    return "";
  for (auto entry = listing.Entries.rbegin(); entry != listing.Entries.rend(); ++entry) {
    if (SearchReturns(*entry, pattern, mask))
      return DisplayNameOf(entry->StoredName);
  }
  return "";
}

// The drive and the key of the directory that text names ("C:\\A\\B",
// "C:\\A\\B\\", "C:\\" or any path ResolvePath takes).
struct NamedDirectory {
  char Letter = 0;
  DriveVolume* Volume = nullptr;
  std::uint32_t Key = 0;
};
NamedDirectory DirectoryNamedBy(std::string_view text) {
  ResolvedPath resolved = ResolvePath(text);
  const WalkedDirectory directory = WalkDirectories(resolved, resolved.Names.size());
  return NamedDirectory{resolved.Letter, &VolumeOf(*resolved.Drive), directory.Key};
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

MappedDrive& DriveOf(char letter) {
  if (!IsDriveLetter(letter) || !Drives[DriveIndex(letter)]) {
    RaiseDosError(DeviceUnavailableError, "");
  }
  return *Drives[DriveIndex(letter)];
}

const MappedDrive* MappedDriveAt(char letter) {
  return IsDriveLetter(letter) ? Drives[DriveIndex(letter)].get() : nullptr;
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
  for (std::size_t i = 0; i < count; ++i) {
    const DriveEntry entry = StepInto(*path.Drive, volume, walked.Key, path.Names[i]);
    path.Names[i] = DisplayNameOf(entry.StoredName);
    walked.Key = entry.Key;
  }
  walked.Listing = &volume.ReadDirectory(walked.Key);
  return walked;
}

bool NoteEntryOfDirectory(EntriesOfDirectories& entries, std::uint32_t key, std::uint32_t directory,
                          std::uint32_t slot) {
  if (entries.Places.empty() || (entries.Count + 1) * 4 > entries.Places.size() * 3) {
    std::vector<EntriesOfDirectories::Place> places(
        std::max<std::size_t>(256, entries.Places.size() * 2));
    for (const EntriesOfDirectories::Place& place : entries.Places) {
      if (place.Key == NoKey)
        continue;
      std::size_t at = EntryPlaceOf(place.Key, places.size());
      while (places[at].Key != NoKey)
        at = (at + 1) & (places.size() - 1);
      places[at] = place;
    }
    entries.Places = std::move(places);
  }
  const std::size_t mask = entries.Places.size() - 1;
  for (std::size_t at = EntryPlaceOf(key, entries.Places.size());; at = (at + 1) & mask) {
    EntriesOfDirectories::Place& place = entries.Places[at];
    if (place.Key == key)
      return place.Directory == directory && place.Slot == slot;
    if (place.Key == NoKey) {
      place = EntriesOfDirectories::Place{key, directory, slot};
      ++entries.Count;
      return true;
    }
  }
}

void ForgetEntryOfDirectory(EntriesOfDirectories& entries, std::uint32_t key) {
  if (entries.Places.empty())
    return;
  const std::size_t mask = entries.Places.size() - 1;
  std::size_t at = EntryPlaceOf(key, entries.Places.size());
  while (entries.Places[at].Key != key) {
    if (entries.Places[at].Key == NoKey)
      return;
    at = (at + 1) & mask;
  }
  // The places after it that were moved on by it move back (linear probing).
  for (std::size_t next = (at + 1) & mask; entries.Places[next].Key != NoKey;
       next = (next + 1) & mask) {
    const std::size_t home = EntryPlaceOf(entries.Places[next].Key, entries.Places.size());
    // The entry at next may fill the hole at `at` when its home is not in (at, next].
    const bool homeBetween = at <= next ? (home > at && home <= next) : (home > at || home <= next);
    if (!homeBetween) {
      entries.Places[at] = entries.Places[next];
      at = next;
    }
  }
  entries.Places[at] = EntriesOfDirectories::Place{};
  --entries.Count;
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

void ForgetDriveState(char letter) {
  if (Search.Active && Search.Letter == UpperAscii(letter))
    Search = OpenSearch{};
  if (Found.Valid && Found.Letter == UpperAscii(letter))
    Found = LastFound{};
  if (DriveIsMapped(letter))
    Drives[DriveIndex(letter)]->EntryOfDirectory = EntriesOfDirectories{};
}

void ForgetRemovedDirectory(char letter, std::uint32_t key) {
  letter = UpperAscii(letter);
  if (Search.Active && Search.Letter == letter && Search.DirectoryKey == key)
    Search = OpenSearch{};
  if (Found.Valid && Found.Letter == letter && Found.DirectoryKey == key)
    Found = LastFound{};
  if (DriveIsMapped(letter))
    ForgetEntryOfDirectory(Drives[DriveIndex(letter)]->EntryOfDirectory, key);
}

FoundEntry LastFoundEntry() {
  if (!Found.Valid || !DriveIsMapped(Found.Letter))
    return FoundEntry{};
  return FoundEntry{Found.Letter, Found.DirectoryKey, FoundListedEntry()};
}

void InstallDrive(char letter, std::unique_ptr<MappedDrive> drive) {
  ForgetDriveState(letter);
  Drives[DriveIndex(letter)] = std::move(drive);
}

void TakeOutVolume(MappedDrive& drive) {
  if (!drive.Volume)
    return;
  if (drive.WriteGroup && drive.Volume->Writable()) {
    try {
      drive.Volume->EndWriteGroup();
    } catch (const DosError&) {
      drive.Volume.reset();
      throw;
    }
  }
  drive.Volume.reset();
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
  // A file size limit (ulimit -f) makes a write that passes it fail with
  // EFBIG, which is a full disk, said as such; SIGXFSZ would end the writer
  // without a word, its work half done.
  signal(SIGXFSZ, SIG_IGN);
}

bool DriveWritingEnabled() {
  return WritingEnabled;
}

void MapDrive(char letter, const std::string& path, int partition, FolderView view) {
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
      drive->Volume = OpenFolderDrive(path, WritingEnabled, view == FolderView::BackupRecords);
      drive->Origin = DriveOrigin{DriveKind::Folder, AbsoluteHostPath(path), 0, view};
      CheckPlaceApart(letter, FolderDrivePlace(*drive->Volume));
      InstallDrive(letter, std::move(drive));
      return;
    }
    auto volume = std::make_unique<FatDrive>();
    OpenVolumeFile(volume->Volume.File, path, WritingEnabled);
    const bool wholeImage = volume->Volume.File.RegularFile;
    std::unique_ptr<MappedDrive> drive = DriveOfVolume(std::move(volume), partition);
    const VolumeFile& file = static_cast<FatDrive&>(*drive->Volume).Volume.File;
    CheckPlaceApart(letter, VolumePlace(file));
    if (wholeImage && partition == 0 && file.BaseOffset == 0)
      drive->WholeImagePath = path;
    drive->Origin = DriveOrigin{DriveKind::Volume, AbsoluteHostPath(path), partition};
    InstallDrive(letter, std::move(drive));
  } catch (DosError& error) {
    NamePlace(error, place);
    if (error.Kind == DosErrorKind::NumberText) {
      error.Message = "cannot be read (" + error.Message + ")";
      error.Kind = DosErrorKind::Reason;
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
  std::string text = DriveRootPath(letter);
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
    const std::size_t nameStart = NamePatternStart(pattern);
    const NamedDirectory directory = DirectoryNamedBy(pattern.substr(0, nameStart));
    StartSearch(directory.Letter, *directory.Volume, directory.Key,
                SearchPatternOf(pattern.substr(nameStart)), mask);
    return NextMatchName();
  } catch (DosError& error) {
    NamePlace(error, PlaceOf("FindFirstEntry", pattern));
    throw;
  }
}

std::string FindNextEntry() {
  CheckInterrupt();
  return NextMatchName();
}

DirectoryHandle OpenRootDirectory(char letter) {
  return DirectoryHandle{UpperAscii(letter), VolumeOf(DriveOf(letter)).RootKey()};
}

DirectoryHandle OpenDirectoryAt(std::string_view path) {
  const NamedDirectory directory = DirectoryNamedBy(path);
  return DirectoryHandle{directory.Letter, directory.Key};
}

DirectoryHandle OpenDirectory(char letter, const DirectoryKey& key) {
  MappedDrive& drive = DriveOf(letter);
  DriveVolume& volume = VolumeOf(drive);
  // The checks of a step down a walk by path (StepInto).
  if (key.Key == 0 || key.Key == NoKey || key.Key == volume.RootKey())
    RaiseDosError(DeviceIoError, "");
  if (!NoteEntryOfDirectory(drive.EntryOfDirectory, key.Key, key.ParentKey, key.Slot))
    RaiseDosError(DeviceIoError, "");
  return DirectoryHandle{UpperAscii(letter), key.Key};
}

SearchPattern SearchPatternOf(std::string_view namePattern) {
  SearchPattern pattern;
  if (namePattern.empty()) {
    pattern.MatchesNothing = true;
    return pattern;
  }
  const PaddedName padded = PaddedFormOf(namePattern);
  for (std::size_t i = 0; i < padded.size(); ++i) {
    if (padded[i] == '?')
      continue;
    const auto byte = static_cast<unsigned char>(padded[i]);
    if (i < 8) {
      pattern.BaseBytes |= std::uint64_t{byte} << (8 * i);
      pattern.BaseFixed |= std::uint64_t{0xFF} << (8 * i);
    } else {
      pattern.ExtensionBytes |= std::uint32_t{byte} << (8 * (i - 8));
      pattern.ExtensionFixed |= std::uint32_t{0xFF} << (8 * (i - 8));
    }
  }
  return pattern;
}

EntryFound FindFirstIn(const DirectoryHandle& directory, const SearchPattern& pattern,
                       std::uint8_t mask) {
  Found = LastFound{};
  StartSearch(directory.Letter, VolumeOf(DriveOf(directory.Letter)), directory.Key, pattern, mask);
  return NextMatchFound();
}

EntryFound FindNextIn() {
  CheckInterrupt();
  return NextMatchFound();
}

bool DriveReadsAhead(char letter) {
  return DriveIsMapped(letter) && Drives[DriveIndex(letter)]->Volume &&
         Drives[DriveIndex(letter)]->Volume->ReadsAhead();
}

void ReadDirectoryAhead(char letter, const DirectoryKey& key) {
  if (DriveReadsAhead(letter))
    Drives[DriveIndex(letter)]->Volume->ReadAhead(key.Key, key.ParentKey);
}

std::string FindLastIn(const DirectoryHandle& directory, const SearchPattern& pattern,
                       std::uint8_t mask) {
  return LastMatchName(VolumeOf(DriveOf(directory.Letter)), directory.Key, pattern, mask);
}

std::uint8_t GetAttributes(std::string_view path) {
  try {
    ResolvedPath resolved = ResolvePath(path);
    // The root has no entry of its own to hold an attribute byte.
    if (resolved.Names.empty())
      RaiseDosError(PathNotFoundError, "");
    const DriveDirectory* parent = WalkDirectories(resolved, resolved.Names.size() - 1).Listing;
    const DriveEntry* entry = FindNamedEntry(*parent, resolved.Names.back());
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
  for (auto& drive : Drives)
    drive.reset();
  CurrentDriveLetter = 0;
  WritingEnabled = false;
}

}  // namespace stashfix::drives
