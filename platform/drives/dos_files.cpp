/*
 * Carries out the services on files and directories of the mapped drives, by path or by open
 * handle. A path is resolved to the key of its directory and then to the slot of an entry, and
 * that pair is what the volume is asked to change. An opened file lives in its drive's table under
 * a handle, with its position and the ways it may be used. Changes made by path are flushed at
 * once, while the entry of a newly created file waits for CloseFile, or is deleted again by
 * AbandonFile. Errors get their place from Named, so the helpers raise them with an empty one.
 */
#include "platform/drives/dos_files.h"

#include <algorithm>
#include <limits>

#include "platform/core/codepage.h"
#include "platform/core/dos_error.h"
#include "platform/core/dos_names.h"
#include "platform/drives/dos_drives.h"
#include "platform/drives/dos_drives_internal.h"
#include "platform/host/dos_aliases.h"
#include "platform/host/host_folder.h"

namespace stashfix::drives {

namespace {

constexpr int FirstHandle = 5;  // 0-4 are DOS's standard devices
// Handles run from 5 to 68 (5 + 64 - 1) and are shared by all drives, since FreeHandle asks
// DriveOfHandle about each number.
constexpr int MaxOpenFiles = 64;
// The bits a caller may choose. Testing attributes against the complement of this mask is how the
// directory and label bits are refused.
constexpr std::uint8_t ChangeableAttributes =
    ReadOnlyAttribute | HiddenAttribute | SystemAttribute | ArchiveAttribute;

std::uint64_t BytesRead = 0;  // by ReadFile, of every file

// A path split into its drive, the directory that holds its last name, and
// that name.
struct EntryPath {
  ResolvedPath Path;
  // Its key, together with an entry's slot, is how the volume calls and the open files name an
  // entry.
  WalkedDirectory Parent;
  std::string Name;  // as given; "" for the root
};

// Only the directories above the last name must exist; the last name itself is not looked up, so
// that the creating services can use this too. For names {DOCS, A.TXT} one name is walked and
// "A.TXT" is left in Name.
EntryPath ResolveEntryPath(std::string_view text) {
  EntryPath entry;
  entry.Path = ResolvePath(text);
  // The root has no last name to split off, and size() - 1 would wrap round from 0. Its Parent is
  // the root itself, and the empty Name is what callers test for.
  if (entry.Path.Names.empty()) {
    entry.Parent = WalkDirectories(entry.Path, 0);
    return entry;
  }
  entry.Parent = WalkDirectories(entry.Path, entry.Path.Names.size() - 1);
  entry.Name = entry.Path.Names.back();
  return entry;
}

// The entry the path names: a file, a directory, or (when nothing else has
// its name) the root's label. 53 when there is none, 76 for the root.
const DriveEntry& ExistingEntry(const EntryPath& path) {
  if (path.Name.empty())
    RaiseDosError(PathNotFoundError, "");
  const DriveEntry* entry = FindNamedEntry(*path.Parent.Listing, path.Name);
  if (entry == nullptr)
    RaiseDosError(FileNotFoundError, "");
  return *entry;
}

bool IsLabel(const DriveEntry& entry) {
  return (entry.Attributes & VolumeLabelAttribute) != 0;
}

// The label bit wins: an entry with both bits is a label and is not treated as a directory.
bool IsDirectory(const DriveEntry& entry) {
  return !IsLabel(entry) && (entry.Attributes & DirectoryAttribute) != 0;
}

// The file entry the path names; 53 for a label, 70 for a directory.
const DriveEntry& ExistingFile(const EntryPath& path) {
  const DriveEntry& entry = ExistingEntry(path);
  if (IsLabel(entry))
    RaiseDosError(FileNotFoundError, "");
  if (IsDirectory(entry))
    throw DosError{PermissionDeniedError, "", "is a directory"};
  return entry;
}

// The entry of the name in the parent that is a file or directory (not the
// label), or nullptr.
const DriveEntry* ExistingFileOrDirectory(const EntryPath& path) {
  // FindNamedEntry gives the label only when nothing else has the name, so a label here means that
  // the name is still free. A volume labelled WORK can thus get a file or directory called WORK in
  // its root.
  const DriveEntry* entry = FindNamedEntry(*path.Parent.Listing, path.Name);
  return entry != nullptr && !IsLabel(*entry) ? entry : nullptr;
}

// Used by CreateNamedFile and MakeDirectory, which store the name as given. The long-name services
// do not refuse a bad DOS name but make up an alias instead (NameForLongName).
void CheckNewName(const EntryPath& path) {
  if (!IsValidDosName(path.Name))
    RaiseDosError(BadFileNameError, "");
}

// The sharing rule: a file may have several readers or a single writer. With forWriting false only
// a writer conflicts; with it true any open handle does, which is also what replacing and deleting
// ask for.
bool IsOpen(const MappedDrive& drive, std::uint32_t directory, std::uint32_t slot,
            bool forWriting) {
  for (const auto& [handle, file] : drive.Files) {
    if (file.DirectoryKey == directory && file.Slot == slot && (forWriting || file.Writing))
      return true;
  }
  return false;
}

// Gives the lowest free number: with 5 and 7 open it is 6. Nothing is reserved by this; the handle
// counts as taken only once OpenHandle has put the file in the drive's table.
int FreeHandle() {
  for (int handle = FirstHandle; handle < FirstHandle + MaxOpenFiles; ++handle) {
    if (DriveOfHandle(handle) == 0)
      return handle;
  }
  throw DosError{TooManyFilesError, "", "too many files are open"};
}

// Checks the sharing rule and finds a handle before the volume is asked to open anything, so that
// a refusal for either reason leaves the file as it was.
int OpenHandle(const EntryPath& path, const DriveEntry& entry, FileOpening how, bool reading,
               bool writing) {
  MappedDrive& drive = *path.Path.Drive;
  if (IsOpen(drive, path.Parent.Key, entry.Slot, writing))
    RaiseDosError(FileAlreadyOpenError, "");
  const int handle = FreeHandle();
  OpenDriveFile file;
  file.File = VolumeOf(drive).OpenFile(path.Parent.Key, entry.Slot, how);
  file.DirectoryKey = path.Parent.Key;
  file.Slot = entry.Slot;
  file.Reading = reading;
  file.Writing = writing;
  // The drive owns the file from here on, with its position at 0. When OpenFile throws, this is
  // not reached and no handle is used up.
  drive.Files.emplace(handle, std::move(file));
  return handle;
}

// The reference points into the drive's map. It stays good while other handles are opened or
// closed, but not after this handle is taken out by CloseFile or AbandonFile.
OpenDriveFile& FileOf(int handle) {
  const char letter = DriveOfHandle(handle);
  if (letter == 0)
    RaiseDosError(BadFileNumberError, "");
  return DriveOf(letter).Files.at(handle);
}

// Makes a place such as "ReadFile #5", since a handle service has no path to name.
std::string HandlePlace(std::string_view operation, int handle) {
  return std::string(operation) + " #" + std::to_string(handle);
}

void CheckWritable(DriveVolume& volume) {
  if (!volume.Writable())
    throw DosError{PermissionDeniedError, "", "the volume is read-only"};
}

// Does the work of CreateFile and CreateNewFile. With mustBeNew, any file or directory of the name
// is refused as existing; without it, a directory, a read-only file and an open file are refused
// and another file is replaced.
int CreateNamedFile(std::string_view text, std::uint8_t attributes, bool mustBeNew) {
  if ((attributes & ~ChangeableAttributes) != 0)
    throw DosError{PermissionDeniedError, "", "a file cannot have that attribute byte"};
  EntryPath path = ResolveEntryPath(text);
  CheckNewName(path);
  DriveVolume& volume = VolumeOf(*path.Path.Drive);
  CheckWritable(volume);
  // Each file created or replaced gets the archive bit, whether or not the caller gave it.
  attributes |= ArchiveAttribute;
  if (const DriveEntry* existing = ExistingFileOrDirectory(path)) {
    if (mustBeNew)
      RaiseDosError(FileExistsError, "");
    if (IsDirectory(*existing))
      throw DosError{PermissionDeniedError, "", "is a directory"};
    if ((existing->Attributes & ReadOnlyAttribute) != 0)
      throw DosError{PermissionDeniedError, "", "the file is read-only"};
    if (IsOpen(*path.Path.Drive, path.Parent.Key, existing->Slot, true))
      RaiseDosError(FileAlreadyOpenError, "");
    // Made stays false, because the entry was there before this call and AbandonFile must not
    // delete it. The attributes given take the place of the old ones.
    const int handle = OpenHandle(path, *existing, FileOpening::Replace, true, true);
    FileOf(handle).File->SetAttributes(attributes);
    return handle;
  }
  // The new entry (an empty file) is put on the disk with the file's data
  // by the flush of CloseFile: until then a stop leaves it empty or absent,
  // and the file's data reached from nothing.
  const DriveEntry entry =
      volume.CreateEntry(path.Parent.Key, PaddedFormOf(path.Name), attributes, CurrentDosStamp());
  const int handle = OpenHandle(path, entry, FileOpening::Write, true, true);
  // Tells AbandonFile that the entry goes away with the file.
  FileOf(handle).Made = true;
  return handle;
}

// The directory at path (its every name a directory).
struct DirectoryAtPath {
  ResolvedPath Path;
  WalkedDirectory Directory;
};
// Unlike ResolveEntryPath, this walks every name, the last included, so a path that ends in a file
// is an error. The root is allowed: no names are walked and its own listing is given.
DirectoryAtPath ResolveDirectory(std::string_view text) {
  DirectoryAtPath at;
  at.Path = ResolvePath(text);
  at.Directory = WalkDirectories(at.Path, at.Path.Names.size());
  return at;
}

// The DOS name a new entry of longName gets in the directory: name when it
// is a DOS name free there, else the alias a folder drive would make.
PaddedName NameForLongName(const DriveDirectory& listing, std::string_view name,
                           std::string_view longName) {
  // The names in use, in the form that both choices below are tested against: the caller's own
  // name first, then the alias made from longName.
  DosNameSet taken;
  for (const DriveEntry& entry : listing.Entries)
    taken.Add(entry.MatchName);
  if (IsValidDosName(name) && !taken.Holds(PaddedFormOf(name)))
    return PaddedFormOf(name);
  // One long name goes in, so the answer wanted is the first; it is empty when no alias could be
  // found.
  const std::vector<std::optional<PaddedName>> made =
      AssignDosNames({std::string(longName)}, taken);
  if (!made.front())
    throw DosError{TooManyFilesError, "", "no alias is free for the long name"};
  return *made.front();
}

// Makes the entry of a long name in the directory at path.
struct MadeLongNamedEntry {
  DirectoryAtPath At;
  // Held by value, so it can still be used after the volume has changed.
  DriveEntry Entry;
};
// Leaves the flush to the caller: MakeLongNamedDirectory flushes at once, while
// CreateLongNamedFile lets CloseFile put the entry on the disk along with the data.
MadeLongNamedEntry MakeLongNamedEntry(std::string_view directory, std::string_view name,
                                      std::string_view longName, std::uint8_t attributes) {
  MadeLongNamedEntry made;
  made.At = ResolveDirectory(directory);
  DriveVolume& volume = VolumeOf(*made.At.Path.Drive);
  CheckWritable(volume);
  const std::uint32_t key = made.At.Directory.Key;
  // Only the long name has to be new. A DOS name that is already taken is no error, since
  // NameForLongName then chooses another.
  if (volume.FindLongName(key, longName))
    RaiseDosError(FileExistsError, "");
  const PaddedName dosName = NameForLongName(volume.ReadDirectory(key), name, longName);
  made.Entry = volume.CreateLongNamedEntry(key, dosName, longName, attributes, CurrentDosStamp());
  return made;
}

EntryDetails DetailsOf(const DriveEntry& entry) {
  return EntryDetails{DisplayNameOf(entry.StoredName), entry.Attributes, entry.Size,
                      DosStamp{entry.WriteDate, entry.WriteTime}};
}

// Letter 0 stands for the current drive.
MappedDrive& DriveOfLetter(char letter) {
  return DriveOf(letter == 0 ? CurrentDrive() : letter);
}

// Takes the file of handle out of its drive's open files: the handle is
// gone whatever is done with the file next. The drive is given back in
// drive when asked for. DosError 52 for a handle that is not open.
OpenDriveFile TakeOpenFile(int handle, MappedDrive** drive = nullptr) {
  const char letter = DriveOfHandle(handle);
  if (letter == 0)
    RaiseDosError(BadFileNumberError, "");
  MappedDrive& owner = DriveOf(letter);
  // Moved out before the erase, which would otherwise destroy the file along with its place in the
  // map.
  OpenDriveFile file = std::move(owner.Files.at(handle));
  owner.Files.erase(handle);
  if (drive != nullptr)
    *drive = &owner;
  return file;
}

}  // namespace

int OpenFile(std::string_view text, FileAccess access) {
  return Named(PlaceOf("OpenFile", text), [&] {
    EntryPath path = ResolveEntryPath(text);
    const DriveEntry& entry = ExistingFile(path);
    // Read gives a handle that only reads and Write one that only writes; any other access gives
    // both. Whatever includes writing needs a writable volume and a file without the read-only
    // bit.
    const bool writing = access != FileAccess::Read;
    if (writing) {
      CheckWritable(VolumeOf(*path.Path.Drive));
      if ((entry.Attributes & ReadOnlyAttribute) != 0)
        throw DosError{PermissionDeniedError, "", "the file is read-only"};
    }
    return OpenHandle(path, entry, writing ? FileOpening::Write : FileOpening::Read,
                      access != FileAccess::Write, writing);
  });
}

int CreateFile(std::string_view path, std::uint8_t attributes) {
  return Named(PlaceOf("CreateFile", path),
               [&] { return CreateNamedFile(path, attributes, false); });
}

int CreateNewFile(std::string_view path, std::uint8_t attributes) {
  return Named(PlaceOf("CreateNewFile", path),
               [&] { return CreateNamedFile(path, attributes, true); });
}

// Reads from the handle's position and moves it by what was read, not by what was asked for: when
// 50 of 100 bytes come back at position 100, the next read starts at 150. ReadFileBytes takes a
// count of 0 as the end of the file.
std::size_t ReadFile(int handle, std::uint8_t* out, std::size_t length) {
  return Named(HandlePlace("ReadFile", handle), [&] {
    OpenDriveFile& file = FileOf(handle);
    if (!file.Reading)
      RaiseDosError(BadFileModeError, "");
    const std::size_t count = file.File->Read(file.Position, out, length);
    file.Position += static_cast<std::uint32_t>(count);
    BytesRead += count;
    return count;
  });
}

std::uint64_t FileBytesRead() {
  return BytesRead;
}

// Reads from the start up to the end of the file or to most bytes, whichever comes first; a longer
// file is cut without an error. With most at 100000 it asks for 65536 bytes and then for up to
// 34464.
std::string ReadFileBytes(std::string_view path, std::size_t most) {
  // Growing by pieces keeps a very large most from claiming that much memory for a small file.
  constexpr std::size_t pieceBytes = 64 * 1024;
  const int handle = OpenFile(path, FileAccess::Read);
  std::string bytes;
  try {
    while (bytes.size() < most) {
      const std::size_t at = bytes.size();
      bytes.resize(at + std::min(most - at, pieceBytes));
      const std::size_t got =
          ReadFile(handle, reinterpret_cast<std::uint8_t*>(bytes.data()) + at, bytes.size() - at);
      // Cuts off the part that was not filled; otherwise its zero bytes would be returned as data
      // and counted towards most.
      bytes.resize(at + got);
      if (got == 0)
        break;
    }
  } catch (const DosError&) {
    // The handle is known only here, so it has to be closed before the error goes on, or it would
    // stay taken.
    CloseFile(handle);
    throw;
  }
  CloseFile(handle);
  return bytes;
}

void WriteFile(int handle, const std::uint8_t* data, std::size_t length) {
  Named(HandlePlace("WriteFile", handle), [&] {
    OpenDriveFile& file = FileOf(handle);
    if (!file.Writing)
      RaiseDosError(BadFileModeError, "");
    // As in DOS, a write of no bytes sets the end of the file at the position: at position 400 a
    // file of 1000 bytes is cut to 400. A position at or past the end goes to Write with no data.
    if (length == 0) {
      if (file.Position < file.File->Size())
        file.File->Truncate(file.Position);
      else
        file.File->Write(file.Position, data, 0);
      return;
    }
    const std::uint32_t start = file.Position;
    try {
      file.File->Write(start, data, length);
    } catch (const DosError&) {
      // What fitted was written: the position stands after it.
      const std::uint64_t written = file.File->Size() > start ? file.File->Size() - start : 0;
      // Starting at 1000, a write of 500 bytes that leaves the file 1200 long has put down 200, so
      // the position becomes 1200. The cap at length matters when the file already reached beyond
      // the range written.
      file.Position = start + static_cast<std::uint32_t>(std::min<std::uint64_t>(written, length));
      throw;
    }
    file.Position = start + static_cast<std::uint32_t>(length);
  });
}

// Only the position changes, and it may lie past the end of the file. A refused seek leaves it
// where it was.
std::uint32_t SeekFile(int handle, std::int64_t offset, SeekOrigin origin) {
  return Named(HandlePlace("SeekFile", handle), [&] {
    OpenDriveFile& file = FileOf(handle);
    std::int64_t base = 0;
    if (origin == SeekOrigin::Current)
      base = file.Position;
    else if (origin == SeekOrigin::End)
      base = file.File->Size();
    // Added up in 64 signed bits, so that a result out of range is seen before it is narrowed:
    // position 10 with offset -20 gives -10, which is refused rather than wrapped to a huge
    // position.
    const std::int64_t position = base + offset;
    if (position < 0 || position > std::numeric_limits<std::uint32_t>::max())
      RaiseDosError(IllegalFunctionCallError, "");
    file.Position = static_cast<std::uint32_t>(position);
    return file.Position;
  });
}

std::uint32_t FileSize(int handle) {
  return Named(HandlePlace("FileSize", handle), [&] { return FileOf(handle).File->Size(); });
}

bool FileChangedOnDisk(int handle) {
  return Named(HandlePlace("FileChangedOnDisk", handle),
               [&] { return FileOf(handle).File->ChangedOnDisk(); });
}

// Works on the open file and does not flush, unlike SetEntryStamp, which takes a path and writes
// the entry at once.
void SetFileStamp(int handle, DosStamp stamp) {
  Named(HandlePlace("SetFileStamp", handle), [&] {
    OpenDriveFile& file = FileOf(handle);
    if (!file.Writing)
      RaiseDosError(BadFileModeError, "");
    file.File->SetStamp(stamp);
  });
}

// The handle is taken out before Close runs, so it is gone even when Close throws; closing it a
// second time gives the error for a handle that is not open.
void CloseFile(int handle) {
  Named(HandlePlace("CloseFile", handle), [&] { TakeOpenFile(handle).File->Close(); });
}

// The byte given replaces the attributes as it stands: the archive bit is not added here as it is
// on creation.
void SetFileAttributes(int handle, std::uint8_t attributes) {
  Named(HandlePlace("SetFileAttributes", handle), [&] {
    OpenDriveFile& file = FileOf(handle);
    if (!file.Writing)
      RaiseDosError(BadFileModeError, "");
    if ((attributes & ~ChangeableAttributes) != 0)
      throw DosError{PermissionDeniedError, "", "a file cannot have that attribute byte"};
    file.File->SetAttributes(attributes);
  });
}

// Ends the use of a handle without the normal Close. The open file is abandoned first, then an
// entry made for it is deleted, and the flush comes last so that it covers both.
void AbandonFile(int handle) {
  Named(HandlePlace("AbandonFile", handle), [&] {
    MappedDrive* drive = nullptr;
    OpenDriveFile file = TakeOpenFile(handle, &drive);
    file.File->Abandon();
    if (file.Made) {
      // A file that did not exist before goes again: nothing else has it
      // open, since it was made for this handle.
      DriveVolume& volume = VolumeOf(*drive);
      volume.DeleteEntry(file.DirectoryKey, file.Slot);
    }
    VolumeOf(*drive).Flush();
  });
}

void DeleteFile(std::string_view text) {
  Named(PlaceOf("DeleteFile", text), [&] {
    EntryPath path = ResolveEntryPath(text);
    const DriveEntry& entry = ExistingFile(path);
    DriveVolume& volume = VolumeOf(*path.Path.Drive);
    CheckWritable(volume);
    if ((entry.Attributes & ReadOnlyAttribute) != 0)
      throw DosError{PermissionDeniedError, "", "the file is read-only"};
    // An open handle refers to its entry by directory key and slot, so the entry must stay while
    // even a reader has it open.
    if (IsOpen(*path.Path.Drive, path.Parent.Key, entry.Slot, true))
      RaiseDosError(FileAlreadyOpenError, "");
    volume.DeleteEntry(path.Parent.Key, entry.Slot);
    volume.Flush();
  });
}

void MakeDirectory(std::string_view text) {
  Named(PlaceOf("MakeDirectory", text), [&] {
    EntryPath path = ResolveEntryPath(text);
    // An empty name is the root, which exists. This is tested before the name check so that the
    // caller is told so, rather than that the name is bad.
    if (path.Name.empty())
      RaiseDosError(FileExistsError, "");
    CheckNewName(path);
    DriveVolume& volume = VolumeOf(*path.Path.Drive);
    CheckWritable(volume);
    if (ExistingFileOrDirectory(path) != nullptr)
      RaiseDosError(FileExistsError, "");
    volume.CreateEntry(path.Parent.Key, PaddedFormOf(path.Name), DirectoryAttribute,
                       CurrentDosStamp());
    volume.Flush();
  });
}

void RemoveDirectory(std::string_view text) {
  Named(PlaceOf("RemoveDirectory", text), [&] {
    EntryPath path = ResolveEntryPath(text);
    if (path.Name.empty())
      throw DosError{PathFileAccessError, "", "the root cannot be removed"};
    // A file of this name is reported as a path not found, the same as no entry at all.
    const DriveEntry* found = ExistingFileOrDirectory(path);
    if (found == nullptr || !IsDirectory(*found))
      RaiseDosError(PathNotFoundError, "");
    // A copy, because its key is needed after DeleteEntry has changed the directory that found
    // points into.
    const DriveEntry entry = *found;
    MappedDrive& drive = *path.Path.Drive;
    DriveVolume& volume = VolumeOf(drive);
    CheckWritable(volume);
    // CurrentPath holds names as stored and the comparison is exact. WalkDirectories has already
    // put the upper names in that spelling; the last one is still as the caller typed it, so it is
    // replaced here: "old" becomes "OLD".
    std::vector<std::string> names = path.Path.Names;
    names.back() = DisplayNameOf(entry.StoredName);
    if (drive.CurrentPath == names)
      throw DosError{PathFileAccessError, "", "is the current directory"};
    volume.DeleteEntry(path.Parent.Key, entry.Slot);
    // Without this, a new directory given the same key would look like one that already has
    // another entry leading to it, and walks into it would fail.
    ForgetRemovedDirectory(path.Path.Letter, entry.Key);
    volume.Flush();
  });
}

EntryDetails GetEntryDetails(std::string_view text) {
  return Named(PlaceOf("GetEntryDetails", text), [&] {
    EntryPath path = ResolveEntryPath(text);
    return DetailsOf(ExistingEntry(path));
  });
}

// The form of GetEntryDetails for asking whether something is there: a missing entry or a missing
// directory above it gives no value instead of an error.
std::optional<EntryDetails> FindEntryDetails(std::string_view text) {
  return Named(PlaceOf("FindEntryDetails", text), [&]() -> std::optional<EntryDetails> {
    EntryPath path;
    try {
      path = ResolveEntryPath(text);
    } catch (const DosError& error) {
      // Only a missing path counts as "not there"; a drive that is not ready or a damaged
      // directory is still an error.
      if (error.Number == PathNotFoundError)
        return std::nullopt;
      throw;
    }
    // The root exists but has no entry of its own to describe.
    if (path.Name.empty())
      return std::nullopt;
    const DriveEntry* entry = FindNamedEntry(*path.Parent.Listing, path.Name);
    if (entry == nullptr)
      return std::nullopt;
    return DetailsOf(*entry);
  });
}

std::optional<std::string> GetLongName(std::string_view text) {
  return Named(PlaceOf("GetLongName", text), [&] {
    EntryPath path = ResolveEntryPath(text);
    const DriveEntry& entry = ExistingEntry(path);
    return VolumeOf(*path.Path.Drive).LongName(path.Parent.Key, entry.Slot);
  });
}

// Gives back the DOS name of the entry, which the services that take a path can use.
std::optional<std::string> FindLongNamedEntry(std::string_view directory,
                                              std::string_view longName) {
  return Named(PlaceOf("FindLongNamedEntry", directory), [&]() -> std::optional<std::string> {
    DirectoryAtPath at = ResolveDirectory(directory);
    DriveVolume& volume = VolumeOf(*at.Path.Drive);
    const std::optional<std::uint32_t> slot = volume.FindLongName(at.Directory.Key, longName);
    if (!slot)
      return std::nullopt;
    const DriveEntry* entry = EntryAtSlot(volume.ReadDirectory(at.Directory.Key), *slot);
    if (entry == nullptr)
      return std::nullopt;
    return DisplayNameOf(entry->StoredName);
  });
}

LongNamedFile CreateLongNamedFile(std::string_view directory, std::string_view name,
                                  std::string_view longName, std::uint8_t attributes) {
  return Named(PlaceOf("CreateLongNamedFile", directory), [&] {
    if ((attributes & ~ChangeableAttributes) != 0)
      throw DosError{PermissionDeniedError, "", "a file cannot have that attribute byte"};
    MadeLongNamedEntry made =
        MakeLongNamedEntry(directory, name, longName, attributes | ArchiveAttribute);
    // Built by hand, since the entry is already known and needs no second lookup. OpenHandle uses
    // its drive and its directory key.
    EntryPath path;
    path.Path = made.At.Path;
    path.Parent = made.At.Directory;
    // The name actually given, which may differ from the one asked for, so it is returned with the
    // handle.
    path.Name = DisplayNameOf(made.Entry.StoredName);
    // As CreateNewFile's new entry: put on the disk with the file's data by
    // the flush of CloseFile.
    const int handle = OpenHandle(path, made.Entry, FileOpening::Write, true, true);
    FileOf(handle).Made = true;
    return LongNamedFile{handle, path.Name};
  });
}

std::string MakeLongNamedDirectory(std::string_view directory, std::string_view name,
                                   std::string_view longName) {
  return Named(PlaceOf("MakeLongNamedDirectory", directory), [&] {
    MadeLongNamedEntry made = MakeLongNamedEntry(directory, name, longName, DirectoryAttribute);
    // No handle is left open whose closing would flush, so the new directory is put on the disk
    // now.
    VolumeOf(*made.At.Path.Drive).Flush();
    return DisplayNameOf(made.Entry.StoredName);
  });
}

std::optional<std::string> HostFileBehindAlias(std::string_view text) {
  return Named(PlaceOf("HostFileBehindAlias", text), [&]() -> std::optional<std::string> {
    EntryPath path = ResolveEntryPath(text);
    const DriveEntry& entry = ExistingEntry(path);
    const std::optional<std::string> host =
        FolderAliasedHostName(VolumeOf(*path.Path.Drive), path.Parent.Key, entry.Slot);
    if (!host)
      return std::nullopt;
    // The host's name is UTF-8; callers get it in code page 437.
    return Utf8ToCp437(*host);
  });
}

EntryDetails FoundEntryDetails() {
  return Named("FoundEntryDetails", [&] {
    const FoundEntry found = LastFoundEntry();
    if (found.Entry == nullptr)
      RaiseDosError(FileNotFoundError, "");
    return DetailsOf(*found.Entry);
  });
}

void SetAttributes(std::string_view text, std::uint8_t attributes) {
  Named(PlaceOf("SetAttributes", text), [&] {
    EntryPath path = ResolveEntryPath(text);
    const DriveEntry& entry = ExistingEntry(path);
    // The directory bit of a directory may be given; no other bit beyond
    // read-only, hidden, system and archive.
    const std::uint8_t kept = entry.Attributes & DirectoryAttribute;
    // The directory bit passes only for an entry that has it: 0x11 (directory and read-only) is
    // accepted for a directory and refused for a file.
    if (IsLabel(entry) || (attributes & ~ChangeableAttributes & ~kept) != 0)
      throw DosError{PermissionDeniedError, "", "the directory and label bits cannot be changed"};
    DriveVolume& volume = VolumeOf(*path.Path.Drive);
    CheckWritable(volume);
    // Bits outside the changeable ones come from the entry, so a directory given just 0x01 ends up
    // as 0x11 and stays a directory.
    const std::uint8_t wanted = static_cast<std::uint8_t>(
        (entry.Attributes & ~ChangeableAttributes) | (attributes & ChangeableAttributes));
    // Nothing is written when nothing changes, though a read-only volume has already been refused
    // above.
    if (wanted == entry.Attributes)
      return;
    volume.SetEntryAttributes(path.Parent.Key, entry.Slot, wanted);
    volume.Flush();
  });
}

// Files and directories can both be stamped, and the read-only attribute does not prevent it; only
// a label is refused.
void SetEntryStamp(std::string_view text, DosStamp stamp) {
  Named(PlaceOf("SetEntryStamp", text), [&] {
    EntryPath path = ResolveEntryPath(text);
    const DriveEntry& entry = ExistingEntry(path);
    if (IsLabel(entry))
      RaiseDosError(FileNotFoundError, "");
    DriveVolume& volume = VolumeOf(*path.Path.Drive);
    CheckWritable(volume);
    volume.SetEntryStamp(path.Parent.Key, entry.Slot, stamp);
    volume.Flush();
  });
}

std::string GetVolumeLabel(char letter) {
  return Named(PlaceOf("GetVolumeLabel", std::string(1, letter)), [&] {
    // A volume without a label gives an empty string, not an error.
    const std::optional<PaddedName> label = VolumeOf(DriveOfLetter(letter)).VolumeLabel();
    return label ? DisplayNameOf(*label) : std::string();
  });
}

void SetVolumeLabel(char letter, std::string_view text) {
  Named(PlaceOf("SetVolumeLabel", text), [&] {
    MappedDrive& drive = DriveOfLetter(letter);
    DriveVolume& volume = VolumeOf(drive);
    CheckWritable(volume);
    std::optional<PaddedName> label;
    // An empty text leaves label without a value, which asks the volume to have no label.
    // Otherwise the value must exist first, because LabelFormOf fills it in place.
    if (!text.empty()) {
      label.emplace();
      if (!LabelFormOf(text, *label))
        RaiseDosError(BadFileNameError, "");
    }
    volume.SetVolumeLabel(label);
    volume.Flush();
  });
}

void BeginDriveWriteGroup(char letter) {
  Named(PlaceOf("BeginDriveWriteGroup", std::string(1, letter)), [&] {
    MappedDrive& drive = DriveOfLetter(letter);
    // Groups are not counted: a second begin does nothing, and a single EndDriveWriteGroup ends
    // the group.
    if (drive.WriteGroup)
      return;
    // Set even when the drive has no volume or a read-only one, so that a volume put in later can
    // join the group. The volume is tested directly below because VolumeOf would throw for an
    // empty drive.
    drive.WriteGroup = true;
    if (drive.Volume && drive.Volume->Writable())
      drive.Volume->BeginWriteGroup();
  });
}

// Commits what the group holds so far and leaves it open, as the flag is not touched. Without a
// group it does nothing.
void CommitDriveWrites(char letter) {
  Named(PlaceOf("CommitDriveWrites", std::string(1, letter)), [&] {
    MappedDrive& drive = DriveOfLetter(letter);
    if (drive.WriteGroup && drive.Volume && drive.Volume->Writable())
      drive.Volume->CommitWriteGroup();
  });
}

void EndDriveWriteGroup(char letter) {
  Named(PlaceOf("EndDriveWriteGroup", std::string(1, letter)), [&] {
    MappedDrive& drive = DriveOfLetter(letter);
    if (!drive.WriteGroup)
      return;
    // Cleared before the volume is asked, so that the drive no longer counts as having a group
    // even when EndWriteGroup throws.
    drive.WriteGroup = false;
    if (drive.Volume && drive.Volume->Writable())
      drive.Volume->EndWriteGroup();
  });
}

DriveSpace GetDriveSpace(char letter) {
  return Named(PlaceOf("GetDriveSpace", std::string(1, letter)), [&] {
    const DiskSpace space = VolumeOf(DriveOfLetter(letter)).FreeSpace();
    return DriveSpace{space.ClusterBytes, space.TotalClusters, space.FreeClusters};
  });
}

}  // namespace stashfix::drives
