// Random sequences of DOS file operations (create, replace, append,
// overwrite, cut, delete, make and remove directories, files and
// directories under long names, attributes, dates, labels, a disk filled
// to its last cluster) applied to volumes mkfs.fat
// and mtools made, and to a model of what the volume holds. After each
// sequence fsck.fat -n finds nothing, and mtools lists the same tree, with
// the same attributes, sizes, dates and times, as the model, and reads the
// same bytes from every file; the services themselves, with what they
// keep in memory, list and read the same.
//
// Stamps go up to 2099 only: mcopy -m gives a date after February 2100 a
// day late (it counts 2100 as a leap year), though mdir shows it right.
//
// The same sequences run in a group commit too (committed at random
// moments), so that what the group holds in memory reads as the disk would.
//
// STASHFIX_MODEL_SEQUENCES sets the sequences per FAT type (default 100),
// STASHFIX_MODEL_SEED the first seed; a failure names the seed and the
// operations of its sequence. tools/run-model-long.sh runs many more.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <random>
#include <sstream>

#include "platform/core/clock.h"
#include "platform/core/dos_error.h"
#include "platform/drives/dos_drives.h"
#include "platform/drives/dos_files.h"
#include "tests/support/fat_write_support.h"
#include "tests/support/stashfix_names.h"
#include "tests/support/test_support.h"

namespace {

struct ModelEntry {
  bool Directory = false;
  std::uint8_t Attributes = 0;
  std::string Bytes;
  DosStamp Stamp;
  std::string LongName;
};

// What the volume holds, by DOS path from the root ("\\OLDDIR\\SMALL").
struct Model {
  std::map<std::string, ModelEntry> Entries;
  std::string Label;  // as mlabel shows it, blank-trimmed
};

std::string Parent(const std::string& path) {
  return path.substr(0, path.rfind('\\'));
}

bool HasChildren(const Model& model, const std::string& directory) {
  for (const auto& [path, entry] : model.Entries) {
    if (Parent(path) == directory)
      return true;
  }
  return false;
}

int EnvironmentNumber(const char* name, int fallback) {
  const char* text = std::getenv(name);
  return text != nullptr && *text != 0 ? std::atoi(text) : fallback;
}

std::string StampText(DosStamp stamp) {
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", DosYear(stamp.Date),
                DosMonth(stamp.Date), DosDay(stamp.Date), DosHours(stamp.Time),
                DosMinutes(stamp.Time), DosSeconds(stamp.Time));
  return text;
}

// mdir's date and time of a stamp: "2025-03-14" and "8:05".
std::string MdirDate(DosStamp stamp) {
  return StampText(stamp).substr(0, 10);
}
std::string MdirTime(DosStamp stamp) {
  return std::to_string(DosHours(stamp.Time)) + StampText(stamp).substr(13, 3);
}

// Writes data at position of bytes as a file write does: a gap after the
// end reads as zeros.
void WriteInto(std::string& bytes, std::size_t position, const std::string& data) {
  if (bytes.size() < position)
    bytes.resize(position, '\0');
  if (bytes.size() < position + data.size())
    bytes.resize(position + data.size());
  bytes.replace(position, data.size(), data);
}

// One sequence: the operations, chosen at random, applied to the drive and
// to the model; each expected outcome (an error number, or success) checked
// as it happens.
class Sequence {
 public:
  Sequence(std::uint32_t seed, Model& model) : random_(seed), state_(model) {}

  std::vector<std::string> Log;  // what was done, for a failure's message

  void Run(int operations, bool fill) {
    const int fillAt = fill ? Pick(operations) : -1;
    for (int i = 0; i < operations && !::testing::Test::HasFatalFailure(); ++i) {
      if (Grouped && Pick(6) == 0) {
        Log.push_back("commit");
        CommitDriveWrites('C');
      }
      AdvanceClock();
      const int choice = Pick(100);
      if (i == fillAt)
        Fill();
      else if (choice < 20)
        Create();
      else if (choice < 25)
        CreateLongNamed();
      else if (choice < 32)
        Append();
      else if (choice < 40)
        Overwrite();
      else if (choice < 47)
        Cut();
      else if (choice < 56)
        Delete();
      else if (choice < 64)
        MakeDirectoryHere();
      else if (choice < 70)
        RemoveDirectoryHere();
      else if (choice < 81)
        ChangeAttributes();
      else if (choice < 86)
        ChangeStamp();
      else if (choice < 89)
        ChangeLabel();
      else if (choice < 94)
        ReadBack();
      else
        Remap();
    }
  }

  std::function<void()> Remapper;  // maps the drive again from what is on the disk
  bool Grouped = false;            // the drive's writes are a group commit, committed now and then

 private:
  int Pick(int below) { return std::uniform_int_distribution<int>(0, below - 1)(random_); }

  void AdvanceClock() {
    seconds_ += 1 + Pick(5000);
    const int day = 1 + (seconds_ / 86400) % 28;
    SetDateAndTime(1 + Pick(12), day, 1990 + Pick(30),
                   TimeOfDay{seconds_ / 3600 % 24, seconds_ / 60 % 60, seconds_ % 60, 0});
  }

  std::vector<std::string> Paths(bool directories) const {
    std::vector<std::string> paths;
    for (const auto& [path, entry] : state_.Entries) {
      if (entry.Directory == directories)
        paths.push_back(path);
    }
    return paths;
  }

  std::string AnyDirectory() {
    std::vector<std::string> directories = Paths(true);
    directories.push_back("");
    return directories[static_cast<std::size_t>(Pick(static_cast<int>(directories.size())))];
  }

  std::string AnyFile() {
    const std::vector<std::string> files = Paths(false);
    return files.empty() ? ""
                         : files[static_cast<std::size_t>(Pick(static_cast<int>(files.size())))];
  }

  // A name from a small pool, so that names meet again; in either case.
  std::string NewName() {
    static const char* const bases[] = {"A", "B", "LOG", "DATA", "X1", "FILE", "Q", "report"};
    static const char* const extensions[] = {"", ".TXT", ".dat", ".1"};
    return std::string(bases[Pick(8)]) + extensions[Pick(4)];
  }

  static std::string Upper(std::string text) {
    for (char& c : text) {
      if (c >= 'a' && c <= 'z')
        c = static_cast<char>(c - 'a' + 'A');
    }
    return text;
  }

  std::string Content() {
    const int kind = Pick(10);
    const std::size_t size = static_cast<std::size_t>(kind < 2   ? 0
                                                      : kind < 7 ? Pick(3000)
                                                                 : Pick(40000));
    return PatternBytes(size, Pick(1 << 30));
  }

  int ErrorOf(const std::function<void()>& operation) {
    try {
      operation();
    } catch (const DosError& error) {
      return error.Number;
    }
    return 0;
  }

  void Expect(int number, int expected, const std::string& what) {
    Log.push_back(what + " -> " + std::to_string(number));
    EXPECT_EQ(number, expected) << what;
  }

  // Writes data at position through an open handle: into the model as far
  // as the drive took it.
  void WriteThrough(int handle, const std::string& path, std::size_t position,
                    const std::string& data) {
    ModelEntry& entry = state_.Entries[path];
    const int number = ErrorOf([&] {
      SeekFile(handle, static_cast<std::int64_t>(position), SeekOrigin::Start);
      WriteFile(handle, BytesOf(data), data.size());
    });
    WriteInto(entry.Bytes, position, data);
    if (number == DiskFullError) {
      entry.Bytes.resize(FileSize(handle));
      Log.push_back("  disk full at " + std::to_string(entry.Bytes.size()));
      EXPECT_EQ(GetDriveSpace('C').FreeClusters, 0u) << "disk full with clusters free";
    } else {
      EXPECT_EQ(number, 0) << path;
    }
  }

  void Close(int handle, const std::string& path, bool changed) {
    EXPECT_EQ(ErrorOf([handle] { CloseFile(handle); }), 0) << path;
    if (changed) {
      ModelEntry& entry = state_.Entries[path];
      entry.Attributes |= ArchiveAttribute;
      entry.Stamp = CurrentDosStamp();
    }
  }

  void Create() {
    const std::string directory = AnyDirectory();
    const std::string name = NewName();
    const std::string path = directory + "\\" + Upper(name);
    static const std::uint8_t attributeChoices[] = {0x20, 0x20, 0x21, 0x22, 0x24, 0x00};
    const std::uint8_t attributes = attributeChoices[Pick(6)];
    const std::string what = "create " + path + " attributes " + std::to_string(attributes);
    const auto existing = state_.Entries.find(path);
    if (existing != state_.Entries.end() &&
        (existing->second.Directory || (existing->second.Attributes & ReadOnlyAttribute) != 0)) {
      Expect(ErrorOf([&] { CreateFile("C:" + directory + "\\" + name, attributes); }),
             PermissionDeniedError, what);
      return;
    }
    int handle = 0;
    const int number =
        ErrorOf([&] { handle = CreateFile("C:" + directory + "\\" + name, attributes); });
    if (number == DiskFullError && GetDriveSpace('C').FreeClusters == 0) {
      Log.push_back(what + " -> disk full");
      return;
    }
    Expect(number, 0, what);
    if (number != 0)
      return;
    ModelEntry& entry = state_.Entries[path];
    const std::string longName = entry.LongName;
    entry = ModelEntry{};
    entry.LongName = longName;
    entry.Attributes = static_cast<std::uint8_t>(attributes | ArchiveAttribute);
    std::size_t position = 0;
    for (int piece = Pick(3); piece >= 0; --piece) {
      const std::string data = Content();
      WriteThrough(handle, path, position, data);
      position = entry.Bytes.size();
    }
    if (Pick(4) == 0) {
      const DosStamp stamp{PackDosDate(1980 + Pick(120), 1 + Pick(12), 1 + Pick(28)),
                           PackDosTime(Pick(24), Pick(60), 2 * Pick(30))};
      SetFileStamp(handle, stamp);
      Close(handle, path, true);
      entry.Stamp = stamp;
      Log.push_back("  stamped " + StampText(stamp));
    } else {
      Close(handle, path, true);
    }
  }

  // A long name from a small pool, so that names meet again, in any case
  // (VFAT takes names that differ only in case for the same name).
  std::string NewLongName() {
    static const char* const names[] = {"Annual Report 2026.txt",
                                        "notes for later",
                                        "a.b.c.d",
                                        "Long Directory Name",
                                        "LOG file.dat",
                                        "X1 and more",
                                        "report of march",
                                        "a name long enough to need three pieces of thirteen"};
    std::string name = names[Pick(8)];
    if (Pick(3) == 0)
      name = Upper(name);
    return name;
  }

  static bool SameLongName(const std::string& a, const std::string& b) {
    return Upper(a) == Upper(b);
  }

  // The model's entry of a directory that longName names: its long name,
  // or its 8.3 name, equal but for case; "" when there is none.
  std::string NamedBy(const std::string& directory, const std::string& longName) const {
    for (const auto& [path, entry] : state_.Entries) {
      if (Parent(path) != directory)
        continue;
      const std::string dosName = path.substr(path.rfind('\\') + 1);
      if (SameLongName(entry.LongName, longName) || SameLongName(dosName, longName))
        return path;
    }
    return "";
  }

  // A file or directory made under a long name: its DOS name the one asked
  // for when it is free, else an alias; refused when the name is taken.
  void CreateLongNamed() {
    const bool directory = Pick(4) == 0;
    const std::string parent = AnyDirectory();
    if (directory && std::count(parent.begin(), parent.end(), '\\') >= 4)
      return;
    const std::string longName = NewLongName();
    const std::string wanted = Upper(NewName());
    const std::string what = std::string(directory ? "mkdir" : "create") + " long " + parent +
                             "\\\"" + longName + "\" as " + wanted;
    const std::string place = "C:" + parent + (parent.empty() ? "\\" : "");
    if (!NamedBy(parent, longName).empty()) {
      Expect(ErrorOf([&] {
               if (directory)
                 MakeLongNamedDirectory(place, wanted, longName);
               else
                 CreateLongNamedFile(place, wanted, longName);
             }),
             FileExistsError, what);
      return;
    }
    std::string given;
    LongNamedFile file;
    const int number = ErrorOf([&] {
      if (directory) {
        given = MakeLongNamedDirectory(place, wanted, longName);
      } else {
        file = CreateLongNamedFile(place, wanted, longName);
        given = file.Name;
      }
    });
    if ((number == DiskFullError || number == TooManyFilesError) &&
        GetDriveSpace('C').FreeClusters <= 4) {
      Log.push_back(what + " -> full");
      return;
    }
    Expect(number, 0, what);
    if (number != 0)
      return;
    const std::string path = parent + "\\" + given;
    Log.push_back("  given " + given);
    EXPECT_EQ(state_.Entries.count(path), 0u) << path << " was taken";
    if (state_.Entries.count(wanted.empty() ? "" : parent + "\\" + wanted) == 0) {
      EXPECT_EQ(given, wanted) << "the name asked for was free";
    }
    ModelEntry entry;
    entry.Directory = directory;
    entry.Attributes = directory ? DirectoryAttribute : ArchiveAttribute;
    entry.Stamp = CurrentDosStamp();
    entry.LongName = longName;
    state_.Entries[path] = entry;
    if (!directory) {
      WriteThrough(file.Handle, path, 0, Content());
      Close(file.Handle, path, true);
    }
  }

  // Opens a file the model has to write it; "" when the pick is not
  // writable (its error checked).
  std::string OpenToWrite(int& handle, const std::string& how) {
    const std::string path = AnyFile();
    if (path.empty())
      return "";
    if ((state_.Entries[path].Attributes & ReadOnlyAttribute) != 0) {
      Expect(ErrorOf([&] { OpenFile("C:" + path, FileAccess::ReadWrite); }), PermissionDeniedError,
             how + " read-only " + path);
      return "";
    }
    Expect(ErrorOf([&] { handle = OpenFile("C:" + path, FileAccess::ReadWrite); }), 0,
           how + " " + path);
    return path;
  }

  void Append() {
    int handle = 0;
    const std::string path = OpenToWrite(handle, "append to");
    if (path.empty())
      return;
    WriteThrough(handle, path, state_.Entries[path].Bytes.size(), Content());
    Close(handle, path, true);
  }

  void Overwrite() {
    int handle = 0;
    const std::string path = OpenToWrite(handle, "overwrite");
    if (path.empty())
      return;
    const std::size_t size = state_.Entries[path].Bytes.size();
    const std::size_t position = static_cast<std::size_t>(Pick(static_cast<int>(size) + 2000));
    WriteThrough(handle, path, position,
                 PatternBytes(static_cast<std::size_t>(Pick(5000)), Pick(99999)));
    Log.push_back("  at " + std::to_string(position));
    Close(handle, path, true);
  }

  void Cut() {
    int handle = 0;
    const std::string path = OpenToWrite(handle, "cut");
    if (path.empty())
      return;
    ModelEntry& entry = state_.Entries[path];
    const std::size_t position =
        static_cast<std::size_t>(Pick(static_cast<int>(entry.Bytes.size()) + 1));
    EXPECT_EQ(ErrorOf([&] {
                SeekFile(handle, static_cast<std::int64_t>(position), SeekOrigin::Start);
                WriteFile(handle, nullptr, 0);
              }),
              0);
    entry.Bytes.resize(position);
    Log.push_back("  to " + std::to_string(position));
    Close(handle, path, true);
  }

  void Delete() {
    const std::string path = AnyFile();
    if (path.empty())
      return;
    if ((state_.Entries[path].Attributes & ReadOnlyAttribute) != 0) {
      Expect(ErrorOf([&] { DeleteFile("C:" + path); }), PermissionDeniedError,
             "delete read-only " + path);
      return;
    }
    Expect(ErrorOf([&] { DeleteFile("C:" + path); }), 0, "delete " + path);
    state_.Entries.erase(path);
  }

  void MakeDirectoryHere() {
    const std::string directory = AnyDirectory();
    if (std::count(directory.begin(), directory.end(), '\\') >= 4)
      return;
    const std::string name = NewName();
    const std::string path = directory + "\\" + Upper(name);
    const std::string what = "mkdir " + path;
    if (state_.Entries.count(path) != 0) {
      Expect(ErrorOf([&] { MakeDirectory("C:" + directory + "\\" + name); }), FileExistsError,
             what);
      return;
    }
    const int number = ErrorOf([&] { MakeDirectory("C:" + directory + "\\" + name); });
    if (number == DiskFullError && GetDriveSpace('C').FreeClusters == 0) {
      Log.push_back(what + " -> disk full");
      return;
    }
    Expect(number, 0, what);
    ModelEntry entry;
    entry.Directory = true;
    entry.Attributes = DirectoryAttribute;
    entry.Stamp = CurrentDosStamp();
    state_.Entries[path] = entry;
  }

  void RemoveDirectoryHere() {
    const std::vector<std::string> directories = Paths(true);
    if (directories.empty())
      return;
    const std::string path =
        directories[static_cast<std::size_t>(Pick(static_cast<int>(directories.size())))];
    if (HasChildren(state_, path)) {
      Expect(ErrorOf([&] { RemoveDirectory("C:" + path); }), PathFileAccessError,
             "rmdir full " + path);
      return;
    }
    Expect(ErrorOf([&] { RemoveDirectory("C:" + path); }), 0, "rmdir " + path);
    state_.Entries.erase(path);
  }

  void ChangeAttributes() {
    const bool directory = Pick(4) == 0;
    std::vector<std::string> paths = Paths(directory);
    if (paths.empty())
      return;
    const std::string path = paths[static_cast<std::size_t>(Pick(static_cast<int>(paths.size())))];
    const std::uint8_t attributes =
        static_cast<std::uint8_t>((Pick(16) & 0x07) | (Pick(2) != 0 ? 0x20 : 0));
    Expect(ErrorOf([&] { SetAttributes("C:" + path, attributes); }), 0,
           "attributes " + path + " " + std::to_string(attributes));
    ModelEntry& entry = state_.Entries[path];
    entry.Attributes =
        static_cast<std::uint8_t>((entry.Attributes & DirectoryAttribute) | attributes);
  }

  void ChangeStamp() {
    const std::string path = Pick(3) == 0 ? AnyDirectory() : AnyFile();
    if (path.empty())
      return;
    const DosStamp stamp{PackDosDate(1980 + Pick(120), 1 + Pick(12), 1 + Pick(28)),
                         PackDosTime(Pick(24), Pick(60), 2 * Pick(30))};
    Expect(ErrorOf([&] { SetEntryStamp("C:" + path, stamp); }), 0,
           "stamp " + path + " " + StampText(stamp));
    state_.Entries[path].Stamp = stamp;
  }

  void ChangeLabel() {
    static const char* const labels[][2] = {
        {"", ""}, {"BACKUP.001", "BACKUP  001"}, {"disk one", "DISK ONE"}, {"X", "X"}};
    const auto& label = labels[Pick(4)];
    const int number = ErrorOf([&] { SetVolumeLabel('C', label[0]); });
    if (number == DiskFullError && GetDriveSpace('C').FreeClusters == 0) {
      Log.push_back(std::string("label ") + label[0] + " -> disk full");
      return;
    }
    Expect(number, 0, std::string("label ") + label[0]);
    state_.Label = label[1];
  }

  void ReadBack() {
    const std::string path = AnyFile();
    if (path.empty())
      return;
    Log.push_back("read " + path);
    EXPECT_TRUE(GetDosFile("C:" + path) == state_.Entries[path].Bytes) << path;
  }

  void Remap() {
    Log.push_back("map again");
    Remapper();
  }

  // A file that takes the rest of the disk, written until the disk is full.
  void Fill() {
    const std::string directory = AnyDirectory();
    const std::string path = directory + "\\FILL.BIG";
    if (state_.Entries.count(path) != 0)
      return;
    Log.push_back("fill " + path);
    int handle = 0;
    if (ErrorOf([&] { handle = CreateFile("C:" + path); }) != 0)
      return;
    ModelEntry& entry = state_.Entries[path];
    entry = ModelEntry{};
    entry.Attributes = ArchiveAttribute;
    const std::string chunk = PatternBytes(1 << 16, Pick(1000));
    int number = 0;
    while (number == 0 && entry.Bytes.size() < (std::size_t{64} << 20)) {
      number = ErrorOf([&] { WriteFile(handle, BytesOf(chunk), chunk.size()); });
      entry.Bytes += chunk;
      if (number != 0)
        entry.Bytes.resize(FileSize(handle));
      EXPECT_EQ(SeekFile(handle, 0, SeekOrigin::Current), entry.Bytes.size());
    }
    EXPECT_EQ(number, DiskFullError);
    EXPECT_EQ(GetDriveSpace('C').FreeClusters, 0u);
    Close(handle, path, true);
  }

  std::mt19937 random_;
  Model& state_;
  int seconds_ = 0;
};

Model ModelOf(const std::map<std::string, MtoolsItem>& tree, const std::string& label) {
  Model model;
  model.Label = label;
  for (const auto& [path, item] : tree) {
    ModelEntry entry;
    entry.Directory = item.Directory;
    entry.Attributes = item.Entry.Attributes;
    entry.Bytes = item.Bytes;
    entry.Stamp = item.Stamp;
    entry.LongName = item.Entry.LongName;
    model.Entries[path] = entry;
  }
  return model;
}

// mdir shows directories to the minute; the model keeps their stamps whole.
void CompareWithMtools(const Model& model, const std::string& image) {
  const std::map<std::string, MtoolsItem> tree = MtoolsTree(image);
  std::vector<std::string> modelPaths;
  std::vector<std::string> treePaths;
  for (const auto& [path, entry] : model.Entries)
    modelPaths.push_back(path);
  for (const auto& [path, item] : tree)
    treePaths.push_back(path);
  ASSERT_EQ(treePaths, modelPaths);
  for (const auto& [path, entry] : model.Entries) {
    const MtoolsItem& item = tree.at(path);
    EXPECT_EQ(item.Directory, entry.Directory) << path;
    EXPECT_EQ(int{item.Entry.Attributes}, int{entry.Attributes}) << path;
    EXPECT_EQ(item.Entry.LongName, entry.LongName) << path;
    if (entry.Stamp.Date != 0 || !entry.Directory) {
      EXPECT_EQ(item.Entry.Date, MdirDate(entry.Stamp)) << path;
      EXPECT_EQ(item.Entry.Time, MdirTime(entry.Stamp)) << path;
    }
    if (!entry.Directory) {
      EXPECT_EQ(item.Entry.Size, entry.Bytes.size()) << path;
      EXPECT_TRUE(item.Bytes == entry.Bytes) << path << ": mtools read " << item.Bytes.size()
                                             << " bytes, the model holds " << entry.Bytes.size();
      EXPECT_EQ(StampText(item.Stamp), StampText(entry.Stamp)) << path;
    }
  }
  EXPECT_EQ(MtoolsLabel(image), model.Label);
}

// The services' own view, from what they keep: every directory listed, each
// entry's details and each file's bytes.
void CompareWithServices(const Model& model) {
  for (const auto& [path, entry] : model.Entries) {
    const EntryDetails details = GetEntryDetails("C:" + path);
    EXPECT_EQ(int{details.Attributes}, int{entry.Attributes}) << path;
    EXPECT_EQ(GetLongName("C:" + path).value_or(""), entry.LongName) << path;
    if (!entry.Directory) {
      EXPECT_EQ(details.Size, entry.Bytes.size()) << path;
      EXPECT_EQ(StampText(details.Stamp), StampText(entry.Stamp)) << path;
    }
  }
  std::size_t listed = 0;
  std::vector<std::string> directories{""};
  for (const auto& [path, entry] : model.Entries) {
    if (entry.Directory)
      directories.push_back(path);
  }
  for (const std::string& directory : directories) {
    for (std::string name = FindFirstEntry("C:" + directory + "\\*.*", 0x37); !name.empty();
         name = FindNextEntry()) {
      EXPECT_EQ(model.Entries.count(directory + "\\" + name), 1u) << directory << "\\" << name;
      ++listed;
    }
  }
  EXPECT_EQ(listed, model.Entries.size());
}

// Sequences on each FAT type; grouped, each in a group commit committed at
// random moments and when the drive is mapped again, its services compared
// with the model while the group holds writes.
void RunModelSequences(const WriteTestVolume& volume, bool grouped = false) {
  const int sequences = EnvironmentNumber("STASHFIX_MODEL_SEQUENCES", 100);
  const int firstSeed = EnvironmentNumber("STASHFIX_MODEL_SEED", 1000 * volume.FatBits);
  const std::string folder = ScratchFolder();
  const std::string made = folder + "/made.img";
  MakeWriteTestVolume(volume, made, true);
  const std::string pristine = FileBytes(made);
  const Model start = ModelOf(MtoolsTree(made), MtoolsLabel(made));
  const std::string image = folder + "/model.img";
  int operations = 0;
  int fills = 0;
  for (int sequence = 0; sequence < sequences; ++sequence) {
    const std::uint32_t seed = static_cast<std::uint32_t>(firstSeed + sequence);
    Model model = start;
    Sequence run(seed, model);
    // Half the sequences write an image file, half a memory image.
    const bool onFile = sequence % 2 == 0;
    std::string memory = pristine;
    if (onFile)
      WriteSparseImage(image, pristine);
    const auto map = [&] {
      if (grouped && DriveIsMapped('C'))
        EndDriveWriteGroup('C');
      if (!onFile && DriveIsMapped('C'))
        memory = MappedImageBytes('C').Bytes;
      ResetDrives();
      EnableDriveWriting();
      if (onFile)
        MapDrive('C', image);
      else
        MapDriveImage('C', memory);
      if (grouped)
        BeginDriveWriteGroup('C');
    };
    run.Remapper = map;
    run.Grouped = grouped;
    map();
    const int length = 15 + static_cast<int>(seed % 25);
    run.Run(length, seed % 8 == 3);
    operations += static_cast<int>(run.Log.size());
    fills +=
        static_cast<int>(std::count_if(run.Log.begin(), run.Log.end(), [](const std::string& line) {
          return line.rfind("fill", 0) == 0;
        }));
    CompareWithServices(model);
    if (grouped)
      EndDriveWriteGroup('C');
    if (!onFile)
      WriteSparseImage(image, MappedImageBytes('C').Bytes);
    ResetDrives();
    const FsckReport report = RunFsck(image);
    EXPECT_TRUE(report.Status == 0 && report.Findings.empty()) << report.Output;
    CompareWithMtools(model, image);
    if (::testing::Test::HasFailure()) {
      std::ostringstream log;
      for (const std::string& line : run.Log)
        log << "  " << line << "\n";
      FAIL() << volume.Name << (grouped ? " grouped" : "") << " sequence with seed " << seed << " ("
             << (onFile ? "file" : "memory") << "):\n"
             << log.str();
    }
  }
  ResetClock();
  std::cout << volume.Name << (grouped ? " grouped" : "") << ": " << sequences << " sequences, "
            << operations << " operations, " << fills << " disks filled, from seed " << firstSeed
            << "\n";
}

// On each of FAT12, FAT16 and FAT32 (WriteTestVolumes()).
class FatModel : public ::testing::TestWithParam<std::size_t> {};

TEST_P(FatModel, Sequences) {
  RunModelSequences(WriteTestVolumes()[GetParam()]);
}
TEST_P(FatModel, GroupedSequences) {
  RunModelSequences(WriteTestVolumes()[GetParam()], true);
}

INSTANTIATE_TEST_SUITE_P(EveryFatType, FatModel, ::testing::Values(0, 1, 2),
                         [](const ::testing::TestParamInfo<std::size_t>& type) {
                           return WriteTestVolumes()[type.param].Name;
                         });

}  // namespace
