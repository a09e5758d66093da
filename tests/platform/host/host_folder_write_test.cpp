// Writing host folders through the DOS file services, as our DOS does (the
// writes of BACKUP, ATTRIB and RESTORE): files, directories, dates and
// times, and attribute bytes in user.DOSATTRIB and the write permission;
// a file system that cannot keep them is a DOS error, never a silent
// success; and a drive mapped without writing is never changed.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/core/clock.h"
#include "platform/core/dos_date_time.h"
#include "platform/core/dos_error.h"
#include "platform/drives/dos_drives.h"
#include "platform/drives/dos_drives_internal.h"
#include "platform/drives/dos_files.h"
#include "platform/host/host_folder.h"
#include "tests/support/fat_write_support.h"
#include "tests/support/folder_test_support.h"
#include "tests/support/shell_quoted.h"
#include "tests/support/stashfix_names.h"
#include "tests/support/test_support.h"

namespace {

namespace fs = std::filesystem;

unsigned ModeOf(const std::string& path) {
  struct stat status {};
  EXPECT_EQ(lstat(path.c_str(), &status), 0) << path;
  return status.st_mode & 07777;
}

ino_t InodeOf(const std::string& path) {
  struct stat status {};
  EXPECT_EQ(lstat(path.c_str(), &status), 0) << path;
  return status.st_ino;
}

// The local date and time of a file's modification, as "YYYY-MM-DD HH:MM:SS".
std::string ModifiedAt(const std::string& path) {
  struct stat status {};
  EXPECT_EQ(lstat(path.c_str(), &status), 0) << path;
  std::tm local{};
  localtime_r(&status.st_mtim.tv_sec, &local);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
  return text;
}

// The value of the extended attribute name of path, or nothing.
std::optional<std::string> ExtendedAttributeOf(const std::string& path, const std::string& name) {
  std::string value(4096, '\0');
  const ssize_t got = lgetxattr(path.c_str(), name.c_str(), value.data(), value.size());
  if (got < 0)
    return std::nullopt;
  value.resize(static_cast<std::size_t>(got));
  return value;
}

// The names in a folder, sorted, to see that nothing was left behind.
std::vector<std::string> HostNames(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// C:'s root is read again from the host when next asked for, so that a
// file made there meanwhile is seen.
void ForgetFolderListingOfRoot() {
  DriveVolume& volume = VolumeOf(DriveOf('C'));
  ForgetFolderListing(volume, volume.RootKey());
}

class FolderWrites : public ::testing::Test {
 protected:
  void SetUp() override {
    SetDateAndTime(3, 14, 2025, TimeOfDay{15, 9, 26, 53});
    Folder = ScratchFolder() + "/drive";
    fs::create_directories(Folder);
  }
  void MapForWriting() {
    EnableDriveWriting();
    MapDrive('C', Folder);
    SelectDrive('C');
  }
  // The drive mapped again, as the next program to use it would.
  void MapAgain() {
    const bool writing = DriveWritingEnabled();
    ResetDrives();
    if (writing)
      EnableDriveWriting();
    MapDrive('C', Folder);
  }
  std::string Host(const std::string& name) const { return Folder + "/" + name; }
  std::string Folder;
};

using FolderReadOnly = FolderWrites;
using FolderWithoutAttributes = FolderWrites;

// A file that a host program changes while DOS has it open: reads give the
// bytes the host file holds and no more (one cut short reads short, never
// padded), and the handle tells that the file changed, in each way a host
// program changes one, or changed after it was listed and before it was
// opened. A file opened to write keeps what is left of it.
TEST_F(FolderWrites, FilesChangedOnTheHostReadAsTheyAreAndSaySo) {
  const std::string bytes = std::string(1000, 'a') + std::string(1000, 'b');
  const struct {
    const char* Name;
    std::function<void(const std::string&)> Change;
  } changes[] = {
      {"cut short", [](const std::string& path) { fs::resize_file(path, 1500); }},
      {"grown", [](const std::string& path) { fs::resize_file(path, 2500); }},
      {"written in place",
       [](const std::string& path) {
         std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
         file.seekp(10);
         file << "changed";
       }},
      {"replaced by a rename, the same size and time",
       [](const std::string& path) {
         PutHostFile(path + ".new", std::string(2000, 'c'));
         ASSERT_EQ(RunCommand("touch -r " + ShellQuoted(path) + " " + ShellQuoted(path + ".new")),
                   0);
         fs::rename(path + ".new", path);
       }},
      {"removed", [](const std::string& path) { fs::remove(path); }},
  };
  MapForWriting();
  for (const auto& change : changes) {
    SCOPED_TRACE(change.Name);
    PutHostFile(Host("WATCHED.DAT"), bytes);
    ForgetFolderListingOfRoot();
    const int handle = OpenFile("C:\\WATCHED.DAT", FileAccess::Read);
    EXPECT_FALSE(FileChangedOnDisk(handle));
    change.Change(Host("WATCHED.DAT"));
    EXPECT_TRUE(FileChangedOnDisk(handle));
    CloseFile(handle);
  }

  // Cut short: the rest is not read as zeros.
  PutHostFile(Host("SHORT.DAT"), bytes);
  ForgetFolderListingOfRoot();
  int handle = OpenFile("C:\\SHORT.DAT", FileAccess::Read);
  EXPECT_EQ(FileSize(handle), 2000u);
  fs::resize_file(Host("SHORT.DAT"), 1200);
  std::string read(2000, '\0');
  EXPECT_EQ(ReadFile(handle, reinterpret_cast<std::uint8_t*>(read.data()), read.size()), 1200u);
  EXPECT_EQ(read.substr(0, 1200), bytes.substr(0, 1200));
  EXPECT_EQ(ReadFile(handle, reinterpret_cast<std::uint8_t*>(read.data()), read.size()), 0u);
  CloseFile(handle);

  // Changed between its listing and its opening.
  PutHostFile(Host("LISTED.DAT"), bytes);
  ForgetFolderListingOfRoot();
  GetEntryDetails("C:\\LISTED.DAT");
  PutHostFile(Host("LISTED.DAT"), bytes + "more");
  handle = OpenFile("C:\\LISTED.DAT", FileAccess::Read);
  EXPECT_TRUE(FileChangedOnDisk(handle));
  CloseFile(handle);

  // Opened to write, then cut short on the host: what is written goes into
  // what is left.
  PutHostFile(Host("WRITTEN.DAT"), bytes);
  ForgetFolderListingOfRoot();
  handle = OpenFile("C:\\WRITTEN.DAT", FileAccess::Write);
  fs::resize_file(Host("WRITTEN.DAT"), 100);
  WriteFile(handle, reinterpret_cast<const std::uint8_t*>("XY"), 2);
  CloseFile(handle);
  EXPECT_EQ(FileBytes(Host("WRITTEN.DAT")), "XY" + bytes.substr(2, 98));
}

// A new file: its bytes on the host, the archive bit without an attribute
// written (a file without one reads as changed), the time of its closing
// as its modification time.
TEST_F(FolderWrites, NewFilesAndTheirAttributes) {
  MapForWriting();
  PutDosFile("C:\\NEW.TXT", "new bytes");
  EXPECT_EQ(FileBytes(Host("NEW.TXT")), "new bytes");
  EXPECT_EQ(DosAttributeValueOf(Host("NEW.TXT")), std::nullopt);
  EXPECT_EQ(int{GetAttributes("C:\\NEW.TXT")}, 0x20);
  EXPECT_EQ(ModifiedAt(Host("NEW.TXT")), "2025-03-14 15:09:26");
  // Made hidden, read-only and system: the attribute holds the byte; the
  // write permissions go for read-only.
  const int handle = CreateFile("C:\\HIDDEN.SYS", 0x07);
  CloseFile(handle);
  EXPECT_EQ(DosAttributeValueOf(Host("HIDDEN.SYS")), "0x27");
  EXPECT_EQ(ModeOf(Host("HIDDEN.SYS")) & 0222, 0u);
  MakeDirectory("C:\\SUB");
  EXPECT_TRUE(fs::is_directory(Host("SUB")));
  EXPECT_EQ(DosAttributeValueOf(Host("SUB")), std::nullopt);
  PutDosFile("C:\\SUB\\DEEP.TXT", "deep");
  EXPECT_EQ(FileBytes(Host("SUB/DEEP.TXT")), "deep");
  MapAgain();
  EXPECT_EQ(int{GetAttributes("C:\\HIDDEN.SYS")}, 0x27);
  EXPECT_EQ(int{GetAttributes("C:\\SUB")}, 0x10);
  EXPECT_EQ(GetDosFile("C:\\SUB\\DEEP.TXT"), "deep");
  EXPECT_EQ(HostNames(Folder), (std::vector<std::string>{"HIDDEN.SYS", "NEW.TXT", "SUB"}))
      << "nothing of the writing is left in the folder";
}

// ATTRIB and BACKUP: the byte written as "0x" and two hex digits, Samba's
// record after the NUL kept, read-only as the write permissions, the file's
// bytes and time untouched.
TEST_F(FolderWrites, AttributesWrittenAsDosEmulatorsKeepThem) {
  PutHostFile(Host("PLAIN.TXT"), "plain");
  PutHostFile(Host("SAMBA.TXT"), "samba");
  const std::string record("\0\x04\x00\x04\x00\x00\x00\x11\x00\x00\x00", 11);
  SetDosAttributeValue(Host("SAMBA.TXT"), "0x20" + record);
  PutHostFile(Host("LOCKED.TXT"), "locked");
  fs::permissions(Host("LOCKED.TXT"), fs::perms(0444));
  ASSERT_EQ(RunCommand("touch -d '1993-03-05 14:07:08' " + ShellQuoted(Host("PLAIN.TXT"))), 0);
  const std::string plainTime = ModifiedAt(Host("PLAIN.TXT"));
  MapForWriting();
  const struct {
    const char* Path;
    std::uint8_t Attributes;
    std::string Value;
    unsigned WriteBits;  // of the mode afterwards
  } steps[] = {
      {"C:\\PLAIN.TXT", 0x00, "0x00", 0200},  // BACKUP clears the archive bit
      {"C:\\PLAIN.TXT", 0x01, "0x01", 0},     // ATTRIB +R: no write permission left
      {"C:\\PLAIN.TXT", 0x20, "0x20", 0200},  // ATTRIB -R +A: the owner's back
      {"C:\\PLAIN.TXT", 0x26, "0x26", 0200},  // hidden and system
      {"C:\\SAMBA.TXT", 0x00, "0x00" + record, 0200},
      {"C:\\LOCKED.TXT", 0x01, "0x01", 0},  // read-only, archive cleared
      {"C:\\LOCKED.TXT", 0x20, "0x20", 0200},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(std::string(step.Path) + " " + std::to_string(step.Attributes));
    SetAttributes(step.Path, step.Attributes);
    const std::string host = Host(std::string(step.Path).substr(3));
    EXPECT_EQ(DosAttributeValueOf(host), step.Value);
    EXPECT_EQ(ModeOf(host) & 0222 & ~0022u, step.WriteBits);
    EXPECT_EQ(int{GetAttributes(step.Path)}, step.Attributes) << "as the listing has it";
  }
  EXPECT_EQ(FileBytes(Host("PLAIN.TXT")), "plain");
  EXPECT_EQ(ModifiedAt(Host("PLAIN.TXT")), plainTime);
  MapAgain();
  EXPECT_EQ(int{GetAttributes("C:\\PLAIN.TXT")}, 0x26);
  EXPECT_EQ(int{GetAttributes("C:\\SAMBA.TXT")}, 0x00);
  EXPECT_EQ(int{GetAttributes("C:\\LOCKED.TXT")}, 0x20);
  // A directory keeps its byte in the attribute alone.
  fs::create_directory(Host("DIR"));
  MapAgain();
  SetAttributes("C:\\DIR", 0x12);
  EXPECT_EQ(DosAttributeValueOf(Host("DIR")), "0x12");
  EXPECT_EQ(ModeOf(Host("DIR")) & 0200, 0200u);
}

// The owner of a read-only file (no write permission) may not write its
// extended attributes; the permission is lent for the write and taken back,
// so the file stays read-only. Root is not stopped by permissions, so the
// probe runs as the user nobody, who owns the files.
TEST_F(FolderWrites, OwnerWritesTheAttributeOfAReadOnlyFile) {
  if (!RunningAsRoot())
    GTEST_SKIP() << "the files are given to the user nobody, which takes root";
  const std::string prefix = NobodyPrefix();
  if (prefix.empty())
    GTEST_SKIP() << "setpriv is missing to run as nobody";
  PutHostFile(Host("LOCKED.TXT"), "locked");
  SetDosAttributeValue(Host("LOCKED.TXT"), "0x21");
  PutHostFile(Host("OPENED.TXT"), "opened");
  SetDosAttributeValue(Host("OPENED.TXT"), "0x21");
  for (const char* name : {"", "LOCKED.TXT", "OPENED.TXT"})
    ASSERT_EQ(RunCommand("chown 65534:65534 " + ShellQuoted(Host(name))), 0) << name;
  fs::permissions(Host("LOCKED.TXT"), fs::perms(0444));
  fs::permissions(Host("OPENED.TXT"), fs::perms(0444));
  const ProbeResult run = RunFolderProbe(
      prefix, {"--write", Host(""), "setattr", "C:\\LOCKED.TXT", "01", "attr", "C:\\LOCKED.TXT",
               "setattr", "C:\\OPENED.TXT", "00", "attr", "C:\\OPENED.TXT"});
  EXPECT_EQ(run.Status, 0) << run.Output;
  EXPECT_EQ(run.Output, "ok\n0x01\nok\n0x00\n");
  // BACKUP's clearing of the archive bit leaves the file read-only; ATTRIB -R
  // gives the owner the write permission.
  EXPECT_EQ(DosAttributeValueOf(Host("LOCKED.TXT")), "0x01");
  EXPECT_EQ(ModeOf(Host("LOCKED.TXT")) & 0777, 0444u);
  EXPECT_EQ(DosAttributeValueOf(Host("OPENED.TXT")), "0x00");
  EXPECT_EQ(ModeOf(Host("OPENED.TXT")) & 0200, 0200u);
}

// A file written again keeps its old bytes on the host until it is closed,
// and then has the new ones all at once under its name (a new file of its
// own, the mode and owner kept); a file left unclosed changes nothing.
TEST_F(FolderWrites, NewContentTakesTheOldOnesPlaceAtClose) {
  PutHostFile(Host("OLD.TXT"), "the old content");
  fs::permissions(Host("OLD.TXT"), fs::perms(0640));
  PutHostFile(Host("EDIT.TXT"), "0123456789");
  PutHostFile(Host("readme.txt"), "lower case");
  MapForWriting();
  const ino_t before = InodeOf(Host("OLD.TXT"));
  const int replaced = CreateFile("C:\\OLD.TXT");
  WriteFile(replaced, BytesOf(std::string("new")), 3);
  EXPECT_EQ(FileBytes(Host("OLD.TXT")), "the old content") << "before Close";
  CloseFile(replaced);
  EXPECT_EQ(FileBytes(Host("OLD.TXT")), "new");
  EXPECT_NE(InodeOf(Host("OLD.TXT")), before);
  EXPECT_EQ(ModeOf(Host("OLD.TXT")), 0640u);

  const int edited = OpenFile("C:\\EDIT.TXT", FileAccess::ReadWrite);
  SeekFile(edited, 4, SeekOrigin::Start);
  WriteFile(edited, BytesOf(std::string("ab")), 2);
  SeekFile(edited, 12, SeekOrigin::Start);
  WriteFile(edited, BytesOf(std::string("z")), 1);
  EXPECT_EQ(FileBytes(Host("EDIT.TXT")), "0123456789");
  std::uint8_t first[4] = {};
  SeekFile(edited, 0, SeekOrigin::Start);
  ASSERT_EQ(ReadFile(edited, first, 4), 4u);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(first), 4), "0123")
      << "the handle reads its own writes";
  CloseFile(edited);
  EXPECT_EQ(FileBytes(Host("EDIT.TXT")), std::string("0123ab6789\0\0z", 13));

  // A name DOS sees upper-case is written under its host name.
  PutDosFile("C:\\README.TXT", "replaced");
  EXPECT_EQ(FileBytes(Host("readme.txt")), "replaced");

  const int abandoned = CreateFile("C:\\OLD.TXT");
  WriteFile(abandoned, BytesOf(std::string("lost")), 4);
  ResetDrives();  // the handle dropped without Close
  EXPECT_EQ(FileBytes(Host("OLD.TXT")), "new");
  EXPECT_EQ(HostNames(Folder), (std::vector<std::string>{"EDIT.TXT", "OLD.TXT", "readme.txt"}));
}

// The new content of a file gets every extended attribute the old one had
// (a comment, a binary value, and for root one of trusted.*), then its own
// user.DOSATTRIB, Samba's record after the NUL kept; those of security.*
// are the host's to give a new file, and are not copied.
TEST_F(FolderWrites, NewContentKeepsTheOtherExtendedAttributes) {
  const std::string path = Host("NOTES.TXT");
  PutHostFile(path, "old");
  std::vector<std::pair<std::string, std::string>> kept = {
      {"user.comment", "the March figures"},
      {"user.checksum", std::string("\0\x01\xff", 3)},
  };
  if (RunningAsRoot())
    kept.emplace_back("trusted.origin", "scanner");
  for (const auto& [name, value] : kept) {
    if (setxattr(path.c_str(), name.c_str(), value.data(), value.size(), 0) != 0)
      GTEST_SKIP() << "the scratch folder's file system keeps no " << name;
  }
  SetDosAttributeValue(path, std::string("0x00\0samba", 10));
  const bool labelled =
      RunningAsRoot() && setxattr(path.c_str(), "security.stashfix-test", "x", 1, 0) == 0;
  MapForWriting();
  PutDosFile("C:\\NOTES.TXT", "the new content");
  EXPECT_EQ(FileBytes(path), "the new content");
  for (const auto& [name, value] : kept)
    EXPECT_EQ(ExtendedAttributeOf(path, name), value) << name;
  EXPECT_EQ(DosAttributeValueOf(path), std::string("0x20\0samba", 10));
  if (labelled) {
    EXPECT_EQ(ExtendedAttributeOf(path, "security.stashfix-test"), std::nullopt);
  }
}

// Files given up instead of closed change nothing on the host: a replaced
// file keeps its bytes, inode, mode and attribute, a made one is gone, and
// nothing of the writing is left; a byte given on the handle is written as
// given, read-only as the write permissions.
TEST_F(FolderWrites, GivenUpFilesChangeNothingAndClosedOnesTakeTheirByte) {
  PutHostFile(Host("OLD.TXT"), "the old content");
  SetDosAttributeValue(Host("OLD.TXT"), "0x06");
  fs::create_directories(Host("SUB"));
  const auto before = FolderSnapshot(Folder);
  MapForWriting();
  const int replaced = CreateFile("C:\\OLD.TXT");
  WriteFile(replaced, BytesOf(std::string("new bytes")), 9);
  const int made = CreateFile("C:\\SUB\\NEW.TXT");
  WriteFile(made, BytesOf(std::string("made")), 4);
  AbandonFile(replaced);
  AbandonFile(made);
  EXPECT_EQ(ErrorNumberOf([&] { CloseFile(made); }), 52);
  EXPECT_EQ(ErrorNumberOf([&] { GetAttributes("C:\\SUB\\NEW.TXT"); }), 53);
  const auto after = FolderSnapshot(Folder);
  EXPECT_EQ(after.at("OLD.TXT"), before.at("OLD.TXT"));
  EXPECT_EQ(HostNames(Folder), (std::vector<std::string>{"OLD.TXT", "SUB"}));
  EXPECT_TRUE(HostNames(Host("SUB")).empty());

  const int closed = CreateFile("C:\\SUB\\KEPT.TXT");
  WriteFile(closed, BytesOf(std::string("kept")), 4);
  SetFileStamp(closed, DosStamp{PackDosDate(1993, 3, 5), PackDosTime(14, 7, 8)});
  SetFileAttributes(closed, 0x03);
  CloseFile(closed);
  EXPECT_EQ(FileBytes(Host("SUB/KEPT.TXT")), "kept");
  EXPECT_EQ(DosAttributeValueOf(Host("SUB/KEPT.TXT")), "0x03");
  EXPECT_EQ(ModeOf(Host("SUB/KEPT.TXT")) & 0222, 0u);
  EXPECT_EQ(ModifiedAt(Host("SUB/KEPT.TXT")), "1993-03-05 14:07:08");
  MapAgain();
  EXPECT_EQ(int{GetAttributes("C:\\SUB\\KEPT.TXT")}, 0x03);
  EXPECT_EQ(HostNames(Host("SUB")), std::vector<std::string>{"KEPT.TXT"});
}

// RESTORE into an empty folder: directories made, each file's bytes, its
// date and time (to the host's modification time) and its attribute byte
// without the archive bit.
TEST_F(FolderWrites, RestoredFilesHaveTheirBytesTimesAndAttributes) {
  MapForWriting();
  const struct {
    const char* Path;
    std::string Bytes;
    DosStamp Stamp;
    std::uint8_t Attributes;  // as backed up
    const char* HostTime;
    const char* Value;  // user.DOSATTRIB afterwards
  } files[] = {
      {"C:\\WORK\\LETTERS\\DEAR.TXT",
       "Dear Ann,",
       {PackDosDate(1993, 3, 5), PackDosTime(14, 7, 8)},
       0x20,
       "1993-03-05 14:07:08",
       "0x00"},
      {"C:\\WORK\\BUDGET.WK1",
       std::string(5000, '\x01'),
       {PackDosDate(1991, 12, 31), PackDosTime(23, 59, 58)},
       0x21,
       "1991-12-31 23:59:58",
       "0x01"},
      {"C:\\IO.SYS", "", {PackDosDate(1990, 1, 1), 0}, 0x27, "1990-01-01 00:00:00", "0x07"},
  };
  for (const auto& file : files) {
    SCOPED_TRACE(file.Path);
    std::string directory = file.Path;
    directory.resize(directory.rfind('\\'));
    for (std::size_t at = 3; at <= directory.size(); ++at) {
      if (at == directory.size() || directory[at] == '\\') {
        if (ErrorNumberOf([&] { GetAttributes(directory.substr(0, at)); }) != 0)
          MakeDirectory(directory.substr(0, at));
      }
    }
    const int handle = CreateFile(file.Path);
    WriteFile(handle, BytesOf(file.Bytes), file.Bytes.size());
    SetFileStamp(handle, file.Stamp);
    CloseFile(handle);
    SetAttributes(file.Path, file.Attributes & ~0x20);
  }
  MapAgain();
  for (const auto& file : files) {
    SCOPED_TRACE(file.Path);
    std::string host = std::string(file.Path).substr(3);
    std::replace(host.begin(), host.end(), '\\', '/');
    EXPECT_TRUE(FileBytes(Host(host)) == file.Bytes);
    EXPECT_EQ(ModifiedAt(Host(host)), file.HostTime);
    EXPECT_EQ(DosAttributeValueOf(Host(host)), file.Value);
    const EntryDetails details = GetEntryDetails(file.Path);
    EXPECT_EQ(details.Stamp.Date, file.Stamp.Date);
    EXPECT_EQ(details.Stamp.Time, file.Stamp.Time);
    EXPECT_EQ(int{details.Attributes}, file.Attributes & ~0x20);
  }
  // The date and time of an entry set on its own.
  SetEntryStamp("C:\\WORK", DosStamp{PackDosDate(2000, 2, 29), PackDosTime(12, 0, 0)});
  EXPECT_EQ(ModifiedAt(Host("WORK")), "2000-02-29 12:00:00");
}

// Deleting and removing: DOS's rules first (a read-only file, a directory
// that is not empty), then the host's; a link is deleted, not its target.
TEST_F(FolderWrites, DeletedAndRemoved) {
  PutHostFile(Host("GONE.TXT"), "x");
  PutHostFile(Host("KEPT/FILE.TXT"), "x");
  fs::create_directories(Host("EMPTY"));
  fs::create_directories(Host("HOSTONLY"));
  ASSERT_EQ(mkfifo(Host("HOSTONLY/PIPE").c_str(), 0644), 0);
  PutHostFile(Host("TARGET.TXT"), "target");
  fs::create_symlink("TARGET.TXT", Host("LINK.TXT"));
  MapForWriting();
  DeleteFile("C:\\GONE.TXT");
  EXPECT_FALSE(fs::exists(Host("GONE.TXT")));
  EXPECT_EQ(ErrorNumberOf([] { GetAttributes("C:\\GONE.TXT"); }), 53);
  RemoveDirectory("C:\\EMPTY");
  EXPECT_FALSE(fs::exists(Host("EMPTY")));
  EXPECT_EQ(ErrorNumberOf([] { RemoveDirectory("C:\\KEPT"); }), 75);
  EXPECT_EQ(ErrorMessageOf([] { RemoveDirectory("C:\\HOSTONLY"); }),
            "the folder holds host files that DOS does not see");
  EXPECT_TRUE(fs::exists(Host("HOSTONLY/PIPE")));
  DeleteFile("C:\\LINK.TXT");
  EXPECT_FALSE(fs::is_symlink(Host("LINK.TXT")));
  EXPECT_EQ(FileBytes(Host("TARGET.TXT")), "target");
}

// Stashfix maps drives without writing: every change is refused, and a
// whole run, listing, printing and all, leaves every entry of the folder as
// it was (change times included, which any write of an attribute, a mode
// or a time would move).
TEST_F(FolderReadOnly, NothingIsWrittenWithoutDriveWriting) {
  PutHostFile(Host("WORK/LETTER.TXT"), "letter");
  PutHostFile(Host("WORK/DONE.TXT"), "done");
  SetDosAttributeValue(Host("WORK/DONE.TXT"), "0x00");
  PutHostFile(Host("MAIL/INBOX/MSG.TXT"), "mail");
  PutHostFile(Host("Long Name.document"), "long");
  const auto before = FolderSnapshot(Folder);
  MapDrive('C', Folder);
  EXPECT_EQ(ErrorMessageOf([] { SetAttributes("C:\\WORK\\LETTER.TXT", 0x00); }),
            "the volume is read-only");
  EXPECT_EQ(ErrorNumberOf([] { PutDosFile("C:\\NEW.TXT", "x"); }), 70);
  EXPECT_EQ(ErrorNumberOf([] { MakeDirectory("C:\\NEWDIR"); }), 70);
  EXPECT_EQ(ErrorNumberOf([] { DeleteFile("C:\\WORK\\DONE.TXT"); }), 70);
  const std::string printed = ScratchFolder() + "/LPT1.PRN";
  ASSERT_EQ(RunInProcess({"--drive", "C=" + Folder, "--printer", printed, "--keys", "\\ep"}), 0);
  EXPECT_NE(FileBytes(printed).find("C:\\WORK"), std::string::npos) << "the run found WORK";
  EXPECT_EQ(FolderSnapshot(Folder), before);
}

// The real binary under strace: no call that could change a file names
// anything in the mapped folder.
TEST_F(FolderReadOnly, RealBinaryUnderStraceChangesNothingInTheFolder) {
  PutHostFile(Host("WORK/LETTER.TXT"), "letter");
  PutHostFile(Host("lower.txt"), "lower");
  SetDosAttributeValue(Host("lower.txt"), "0x00");
  fs::create_symlink("WORK/LETTER.TXT", Host("LINK.TXT"));
  const std::string scratch = ScratchFolder();
  const std::string trace = scratch + "/trace.txt";
  const std::string command =
      "cd " + ShellQuoted(scratch) + " && ASAN_OPTIONS=detect_leaks=0 strace -f -y -o " +
      ShellQuoted(trace) + " " + ShellQuoted(STASHFIX_BINARY) +
      " --headless --sound off --keys '\\ep' --printer LPT1.PRN --drive C=" + ShellQuoted(Folder);
  ASSERT_EQ(RunCommand(command), 0) << command;
  const std::string root = fs::canonical(Folder).string();
  const std::set<std::string> changing = {
      "setxattr",  "lsetxattr", "fsetxattr", "removexattr", "lremovexattr", "fremovexattr",
      "chmod",     "fchmod",    "fchmodat",  "fchmodat2",   "utimensat",    "utimes",
      "rename",    "renameat",  "renameat2", "unlink",      "unlinkat",     "mkdir",
      "mkdirat",   "link",      "linkat",    "symlink",     "symlinkat",    "truncate",
      "ftruncate", "fallocate", "write",     "pwrite64",    "writev",       "pwritev"};
  std::istringstream lines(FileBytes(trace));
  int folderCalls = 0;
  for (std::string line; std::getline(lines, line);) {
    if (line.find(root) == std::string::npos)
      continue;
    ++folderCalls;
    // "PID name(arguments...": the call's name.
    const std::size_t start = line.find(' ') + 1;
    const std::string call = line.substr(start, line.find('(') - start);
    EXPECT_EQ(changing.count(call), 0u) << line;
    if (call == "openat" || call == "open") {
      for (const char* flag : {"O_WRONLY", "O_RDWR", "O_CREAT", "O_TMPFILE", "O_TRUNC"})
        EXPECT_EQ(line.find(flag), std::string::npos) << line;
    }
  }
  EXPECT_GT(folderCalls, 10) << "the folder was read";
}

// A read-only mount: the drive says so before anything is tried. Run in a
// mount namespace of its own, where the folder is bound read-only.
TEST_F(FolderReadOnly, ReadOnlyMountRefusesEveryWrite) {
  PutHostFile(Host("FILE.TXT"), "x");
  const std::string prefix =
      MountNamespacePrefix("mount --bind " + ShellQuoted(Folder) + " " + ShellQuoted(Folder) +
                           " && mount -o remount,bind,ro " + ShellQuoted(Folder));
  if (prefix.empty())
    GTEST_SKIP() << "no mount namespace can be made here (unshare -m and unshare -r -m fail)";
  const ProbeResult run =
      RunFolderProbe(prefix, {"--write", Folder, "attr", "C:\\FILE.TXT", "setattr", "C:\\FILE.TXT",
                              "00", "create", "C:\\NEW.TXT", "20", "new", "mkdir", "C:\\DIR"});
  EXPECT_EQ(run.Status, 0) << run.Output;
  EXPECT_EQ(run.Output,
            "0x20\n"
            "error 70: the volume is read-only\n"
            "error 70: the volume is read-only\n"
            "error 70: the volume is read-only\n");
  EXPECT_EQ(DosAttributeValueOf(Host("FILE.TXT")), std::nullopt);
  EXPECT_EQ(HostNames(Folder), (std::vector<std::string>{"FILE.TXT"}));
}

// A file system without user extended attributes (ramfs): what needs an
// attribute written is a DOS error that says why, and leaves nothing half
// done; what needs none (a new file that is only archive) is written.
TEST_F(FolderWithoutAttributes, WritesThatNeedAnAttributeFail) {
  const std::string setup = "mount -t ramfs none " + ShellQuoted(Folder) + " && echo x > " +
                            ShellQuoted(Folder + "/FILE.TXT");
  const std::string prefix = MountNamespacePrefix(setup);
  if (prefix.empty())
    GTEST_SKIP() << "no mount namespace can be made here (unshare -m and unshare -r -m fail)";
  const ProbeResult run = RunFolderProbe(prefix, {"--write",
                                                  Folder,
                                                  "setattr",
                                                  "C:\\FILE.TXT",
                                                  "00",
                                                  "attr",
                                                  "C:\\FILE.TXT",
                                                  "create",
                                                  "C:\\HIDDEN.TXT",
                                                  "22",
                                                  "hidden",
                                                  "list",
                                                  "C:\\*.*",
                                                  "16",
                                                  "create",
                                                  "C:\\PLAIN.TXT",
                                                  "20",
                                                  "plain",
                                                  "attr",
                                                  "C:\\PLAIN.TXT",
                                                  "setattr",
                                                  "C:\\FILE.TXT",
                                                  "21",
                                                  "attr",
                                                  "C:\\FILE.TXT",
                                                  "setattr",
                                                  "C:\\FILE.TXT",
                                                  "23",
                                                  "attr",
                                                  "C:\\FILE.TXT"});
  const std::string unsupported =
      "error 70: the file system keeps no user extended attributes, so the DOS attributes "
      "(user.DOSATTRIB) cannot be written\n";
  EXPECT_EQ(run.Status, 0) << run.Output;
  // Read-only and archive need no attribute: the write permissions say it.
  EXPECT_EQ(run.Output, unsupported + "0x20\n" + unsupported +
                            "FILE.TXT\n"
                            "ok\n"
                            "0x20\n"
                            "ok\n"
                            "0x21\n" +
                            unsupported + "0x21\n");
}

// A vfat mount: the kernel's attribute byte (FAT_IOCTL_GET_ATTRIBUTES) is
// read and written, and the image shows the change once unmounted. Needs a
// kernel with vfat and a loop device in a mount namespace of the test's own.
TEST_F(FolderWrites, VfatMountUsesTheKernelsAttributeByte) {
  const std::string scratch = ScratchFolder();
  const std::string image = scratch + "/vfat.img";
  const std::string quotedImage = ShellQuoted(image);
  PutHostFile(scratch + "/x", "x");
  const std::string put = "mcopy -i " + quotedImage + " " + ShellQuoted(scratch + "/x");
  ASSERT_EQ(RunCommand("mkfs.fat -C " + quotedImage + " 1440 && " + put + " ::A.TXT && " + put +
                       " ::H.TXT && " + put + " ::R.TXT && mattrib -i " + quotedImage +
                       " +h ::H.TXT && mattrib -i " + quotedImage + " +r -a ::R.TXT"),
            0);
  const std::string prefix = MountNamespacePrefix("mount -t vfat -o loop " + ShellQuoted(image) +
                                                  " " + ShellQuoted(Folder));
  if (prefix.empty() || !PrefixRuns(prefix))
    GTEST_SKIP() << "no vfat mount can be made here (no vfat in the kernel, no loop device, or "
                    "no mount namespace)";
  const ProbeResult run = RunFolderProbe(
      prefix, {"--write", Folder, "attr", "C:\\A.TXT", "attr", "C:\\H.TXT", "attr", "C:\\R.TXT",
               "setattr", "C:\\A.TXT", "00", "setattr", "C:\\H.TXT", "20", "attr", "C:\\A.TXT"});
  EXPECT_EQ(run.Status, 0) << run.Output;
  EXPECT_EQ(run.Output, "0x20\n0x22\n0x01\nok\nok\n0x00\n");
  const std::map<std::string, MtoolsItem> tree = MtoolsTree(image);
  ASSERT_EQ(tree.count("\\A.TXT"), 1u);
  EXPECT_EQ(int{tree.at("\\A.TXT").Entry.Attributes}, 0x00);
  EXPECT_EQ(int{tree.at("\\H.TXT").Entry.Attributes}, 0x20);
}

}  // namespace
