// Folder files changed by programs of the host: clearing the archive bit
// records the file (size, modification time to the nanosecond, inode) in
// user.stashfix.backup beside user.DOSATTRIB, whose value stays exactly the
// emulators' form; a file whose record no longer describes it reads with
// the archive bit set; setting the bit drops the record; new content,
// dates and the emulators' view each keep it right.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/core/clock.h"
#include "platform/core/dos_date_time.h"
#include "platform/drives/dos_drives.h"
#include "platform/drives/dos_files.h"
#include "platform/host/backup_record.h"
#include "tests/support/fat_write_support.h"
#include "tests/support/folder_test_support.h"
#include "tests/support/shell_quoted.h"
#include "tests/support/stashfix_names.h"
#include "tests/support/test_support.h"

namespace {

namespace fs = std::filesystem;

struct stat StatusOf(const std::string& path) {
  struct stat status {};
  EXPECT_EQ(stat(path.c_str(), &status), 0) << path;
  return status;
}

// Sets the modification time of path to the second and nanosecond given.
void SetModified(const std::string& path, std::int64_t seconds, long nanoseconds) {
  const struct timespec times[2] = {{0, UTIME_OMIT}, {seconds, nanoseconds}};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

// Writes bytes over the file in place, as an editor that keeps the inode does.
void RewriteInPlace(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::in | std::ios::out) << bytes;
}

// True when the root of C: holds an entry of exactly 0x20, as the search
// for files that require backup finds them.
bool RootHoldsChangedFile() {
  const DirectoryHandle root = OpenRootDirectory('C');
  for (EntryFound found = FindFirstIn(root, SearchPatternOf("*.*"), 0x27); found.Found;
       found = FindNextIn()) {
    if (found.Attributes == 0x20)
      return true;
  }
  return false;
}

void SetRecordValue(const std::string& path, const std::string& value) {
  ASSERT_EQ(lsetxattr(path.c_str(), "user.stashfix.backup", value.data(), value.size(), 0), 0);
}

TEST(BackupRecordText, WrittenAndReadBack) {
  const RecordedFile file{1234, 1767225600, 5, 987654};
  EXPECT_EQ(BackupRecordText(file), "v1 size=1234 mtime=1767225600.000000005 ino=987654");
  EXPECT_TRUE(BackupRecordMatches(BackupRecordText(file), file));
  const RecordedFile early{0, -86400, 999999999, 1};
  EXPECT_EQ(BackupRecordText(early), "v1 size=0 mtime=-86400.999999999 ino=1");
  EXPECT_TRUE(BackupRecordMatches(BackupRecordText(early), early));
  // Each field tells: a file that differs in any one is another.
  for (const RecordedFile& other :
       {RecordedFile{1235, 1767225600, 5, 987654}, RecordedFile{1234, 1767225601, 5, 987654},
        RecordedFile{1234, 1767225600, 6, 987654}, RecordedFile{1234, 1767225600, 5, 987655}}) {
    EXPECT_FALSE(BackupRecordMatches(BackupRecordText(file), other)) << BackupRecordText(other);
  }
  // A text of another form describes no file.
  for (const char* text :
       {"", "v1", "v2 size=1234 mtime=1767225600.000000005 ino=987654",
        "v1 size=1234 mtime=1767225600.5 ino=987654", "v1 size=1234 mtime=1767225600 ino=987654",
        "v1 size=-1 mtime=1767225600.000000005 ino=987654",
        "v1 size=1234 mtime=1767225600.000000005 ino=987654 ",
        "v1 size=1234  mtime=1767225600.000000005 ino=987654",
        "v1 ino=987654 size=1234 mtime=1767225600.000000005", "0x00"}) {
    EXPECT_FALSE(ParseBackupRecord(text).has_value()) << text;
    EXPECT_FALSE(BackupRecordMatches(text, file)) << text;
  }
}

class FolderBackupRecords : public ::testing::Test {
 protected:
  void SetUp() override {
    SetDateAndTime(3, 14, 2025, TimeOfDay{15, 9, 26, 53});
    Folder = ScratchFolder() + "/drive";
    fs::create_directories(Folder);
  }
  // The drive mapped again (writable), as the next program to use it would.
  void Map(FolderView view = FolderView::BackupRecords) {
    ResetDrives();
    EnableDriveWriting();
    MapDrive('C', Folder, 0, view);
    SelectDrive('C');
  }
  int AttributesNow(const std::string& dosPath, FolderView view = FolderView::BackupRecords) {
    Map(view);
    return GetAttributes(dosPath);
  }
  std::string Host(const std::string& name) const { return Folder + "/" + name; }
  std::string Folder;
};

// BACKUP's clearing of the bit: the emulators' value as they write it and
// the record beside it. Rewritten in place with the same size the file
// reads as changed (the search sees it); given its content and recorded
// time back it reads as backed up again; the same bytes and time in a new
// inode (a copy moved into its place) is another file. The emulators' view
// sees what the emulators see throughout.
TEST_F(FolderBackupRecords, AChangeOnTheHostSetsTheArchiveBit) {
  const std::string path = Host("REPORT.TXT");
  PutHostFile(path, "first version");
  SetDosAttributeValue(path, "0x20");
  SetModified(path, 1741961366, 123456789);
  Map();
  SetAttributes("C:\\REPORT.TXT", 0x00);
  EXPECT_EQ(DosAttributeValueOf(path), "0x00");
  EXPECT_EQ(BackupRecordValueOf(path), ExpectedBackupRecord(path));
  EXPECT_EQ(BackupRecordValueOf(path),
            "v1 size=13 mtime=1741961366.123456789 ino=" + std::to_string(StatusOf(path).st_ino));
  EXPECT_EQ(AttributesNow("C:\\REPORT.TXT"), 0x00);

  const ino_t inode = StatusOf(path).st_ino;
  RewriteInPlace(path, "FIRST VERSION");
  SetModified(path, 1741961400, 0);
  ASSERT_EQ(StatusOf(path).st_ino, inode);
  EXPECT_EQ(AttributesNow("C:\\REPORT.TXT"), 0x20);
  EXPECT_TRUE(RootHoldsChangedFile()) << "the search finds it";
  EXPECT_EQ(DosAttributeValueOf(path), "0x00") << "reading wrote nothing";
  EXPECT_EQ(AttributesNow("C:\\REPORT.TXT", FolderView::Emulators), 0x00);
  Map(FolderView::Emulators);
  EXPECT_FALSE(RootHoldsChangedFile());

  // One nanosecond off is a change too.
  RewriteInPlace(path, "first version");
  SetModified(path, 1741961366, 123456788);
  EXPECT_EQ(AttributesNow("C:\\REPORT.TXT"), 0x20);
  SetModified(path, 1741961366, 123456789);
  EXPECT_EQ(AttributesNow("C:\\REPORT.TXT"), 0x00);

  ASSERT_EQ(RunCommand("cp -p " + ShellQuoted(path) + " " + ShellQuoted(Host("copy")) + " && mv " +
                       ShellQuoted(Host("copy")) + " " + ShellQuoted(path)),
            0);
  ASSERT_NE(StatusOf(path).st_ino, inode);
  SetDosAttributeValue(path, "0x00");
  SetRecordValue(path, "v1 size=13 mtime=1741961366.123456789 ino=" + std::to_string(inode));
  EXPECT_EQ(AttributesNow("C:\\REPORT.TXT"), 0x20);
  EXPECT_EQ(AttributesNow("C:\\REPORT.TXT", FolderView::Emulators), 0x00);
}

// Without a record a file reads as the emulators read it, changed or not;
// a record of another form describes nothing, so its file reads as changed.
TEST_F(FolderBackupRecords, FilesWithoutARecordReadAsToday) {
  PutHostFile(Host("OLD.TXT"), "backed up by an emulator");
  SetDosAttributeValue(Host("OLD.TXT"), "0x00");
  RewriteInPlace(Host("OLD.TXT"), "changed on the host since");
  PutHostFile(Host("NEVER.TXT"), "never backed up");
  PutHostFile(Host("ODD.TXT"), "a record of another form");
  SetDosAttributeValue(Host("ODD.TXT"), "0x00");
  SetRecordValue(Host("ODD.TXT"), "written by something else");
  PutHostFile(Host("SET.TXT"), "archive bit set in the byte");
  SetDosAttributeValue(Host("SET.TXT"), "0x22");
  SetRecordValue(Host("SET.TXT"), ExpectedBackupRecord(Host("SET.TXT")));
  EXPECT_EQ(AttributesNow("C:\\OLD.TXT"), 0x00);
  EXPECT_EQ(AttributesNow("C:\\NEVER.TXT"), 0x20);
  EXPECT_EQ(AttributesNow("C:\\ODD.TXT"), 0x20);
  EXPECT_EQ(AttributesNow("C:\\SET.TXT"), 0x22) << "a matching record clears no bit";
  EXPECT_EQ(AttributesNow("C:\\ODD.TXT", FolderView::Emulators), 0x00);
}

// ATTRIB +A, and any byte with the archive bit: the bit goes into
// user.DOSATTRIB and the record goes. A file seen as changed keeps that
// when ATTRIB makes it read-only, since DOS hands back the byte it read.
TEST_F(FolderBackupRecords, SettingTheArchiveBitDropsTheRecord) {
  PutHostFile(Host("A.TXT"), "a");
  PutHostFile(Host("B.TXT"), "b");
  Map();
  SetAttributes("C:\\A.TXT", 0x00);
  SetAttributes("C:\\B.TXT", 0x00);
  ASSERT_TRUE(BackupRecordValueOf(Host("A.TXT")).has_value());
  SetAttributes("C:\\A.TXT", 0x20);
  EXPECT_EQ(DosAttributeValueOf(Host("A.TXT")), "0x20");
  EXPECT_EQ(BackupRecordValueOf(Host("A.TXT")), std::nullopt);
  EXPECT_EQ(AttributesNow("C:\\A.TXT"), 0x20);

  RewriteInPlace(Host("B.TXT"), "B");
  SetModified(Host("B.TXT"), 1000000000, 0);
  const int seen = AttributesNow("C:\\B.TXT");
  ASSERT_EQ(seen, 0x20);
  SetAttributes("C:\\B.TXT", static_cast<std::uint8_t>(seen | 0x01));
  EXPECT_EQ(DosAttributeValueOf(Host("B.TXT")), "0x21");
  EXPECT_EQ(BackupRecordValueOf(Host("B.TXT")), std::nullopt);
  EXPECT_EQ(AttributesNow("C:\\B.TXT"), 0x21);
  // ATTRIB -A on it records it as it is now.
  SetAttributes("C:\\B.TXT", 0x01);
  EXPECT_EQ(DosAttributeValueOf(Host("B.TXT")), "0x01");
  EXPECT_EQ(BackupRecordValueOf(Host("B.TXT")), ExpectedBackupRecord(Host("B.TXT")));
  EXPECT_EQ(AttributesNow("C:\\B.TXT"), 0x01);
}

// DOS setting a date marks no file changed: a backed-up file's record
// follows its new time; a file seen as changed keeps its archive bit, now
// in user.DOSATTRIB, its record gone.
TEST_F(FolderBackupRecords, ADateSetByDosKeepsWhatTheFileWas) {
  PutHostFile(Host("KEPT.TXT"), "kept");
  PutHostFile(Host("EDITED.TXT"), "edited");
  Map();
  SetAttributes("C:\\KEPT.TXT", 0x00);
  SetAttributes("C:\\EDITED.TXT", 0x00);
  RewriteInPlace(Host("EDITED.TXT"), "EDITED");
  SetModified(Host("EDITED.TXT"), 1000000000, 0);
  Map();
  const DosStamp stamp{PackDosDate(1993, 3, 5), PackDosTime(14, 7, 8)};
  SetEntryStamp("C:\\KEPT.TXT", stamp);
  SetEntryStamp("C:\\EDITED.TXT", stamp);
  EXPECT_EQ(BackupRecordValueOf(Host("KEPT.TXT")), ExpectedBackupRecord(Host("KEPT.TXT")));
  EXPECT_EQ(DosAttributeValueOf(Host("KEPT.TXT")), "0x00");
  EXPECT_EQ(DosAttributeValueOf(Host("EDITED.TXT")), "0x20");
  EXPECT_EQ(BackupRecordValueOf(Host("EDITED.TXT")), std::nullopt);
  EXPECT_EQ(AttributesNow("C:\\KEPT.TXT"), 0x00);
  EXPECT_EQ(AttributesNow("C:\\EDITED.TXT"), 0x20);
  // Through a handle that writes nothing, the same.
  const int handle = OpenFile("C:\\KEPT.TXT", FileAccess::Write);
  SetFileStamp(handle, DosStamp{PackDosDate(2001, 9, 1), PackDosTime(8, 0, 0)});
  CloseFile(handle);
  EXPECT_EQ(BackupRecordValueOf(Host("KEPT.TXT")), ExpectedBackupRecord(Host("KEPT.TXT")));
  EXPECT_EQ(AttributesNow("C:\\KEPT.TXT"), 0x00);
}

// New content takes the old one's name in a rename, as a new inode: the
// old record is never carried over to it. Written as RESTORE writes a file
// (its stored date and attributes without the archive bit), it is
// recorded for its own inode and time, and reads as backed up until a
// program of the host changes it; written as any other file, it has no
// record and its archive bit is set.
TEST_F(FolderBackupRecords, NewContentIsRecordedForItsOwnInode) {
  PutHostFile(Host("DATA.BIN"), "old content");
  Map();
  SetAttributes("C:\\DATA.BIN", 0x00);
  const std::string oldRecord = *BackupRecordValueOf(Host("DATA.BIN"));
  const ino_t oldInode = StatusOf(Host("DATA.BIN")).st_ino;

  const int restored = CreateFile("C:\\DATA.BIN");
  WriteFile(restored, BytesOf("restored content"), 16);
  SetFileStamp(restored, DosStamp{PackDosDate(1993, 3, 5), PackDosTime(14, 7, 8)});
  SetFileAttributes(restored, 0x01);
  CloseFile(restored);
  ASSERT_NE(StatusOf(Host("DATA.BIN")).st_ino, oldInode);
  EXPECT_EQ(DosAttributeValueOf(Host("DATA.BIN")), "0x01");
  EXPECT_EQ(BackupRecordValueOf(Host("DATA.BIN")), ExpectedBackupRecord(Host("DATA.BIN")));
  EXPECT_NE(BackupRecordValueOf(Host("DATA.BIN")), oldRecord);
  EXPECT_EQ(AttributesNow("C:\\DATA.BIN"), 0x01);
  fs::permissions(Host("DATA.BIN"), fs::perms(0644));
  RewriteInPlace(Host("DATA.BIN"), "RESTORED CONTENT");
  SetModified(Host("DATA.BIN"), 1000000000, 0);
  EXPECT_EQ(AttributesNow("C:\\DATA.BIN"), 0x20);

  // A new file made as RESTORE makes one where there was none.
  const int made = CreateNewFile("C:\\MADE.TXT");
  WriteFile(made, BytesOf("made"), 4);
  SetFileAttributes(made, 0x00);
  CloseFile(made);
  EXPECT_EQ(BackupRecordValueOf(Host("MADE.TXT")), ExpectedBackupRecord(Host("MADE.TXT")));
  EXPECT_EQ(AttributesNow("C:\\MADE.TXT"), 0x00);

  // Written as DOS writes a file: the bit set, no record.
  PutDosFile("C:\\MADE.TXT", "written again");
  EXPECT_EQ(DosAttributeValueOf(Host("MADE.TXT")), "0x20");
  EXPECT_EQ(BackupRecordValueOf(Host("MADE.TXT")), std::nullopt);
  EXPECT_EQ(AttributesNow("C:\\MADE.TXT"), 0x20);
}

// The emulators' view writes nothing of ours: no record made, none taken
// away, none given to new content.
TEST_F(FolderBackupRecords, TheEmulatorsViewKeepsNoRecords) {
  PutHostFile(Host("A.TXT"), "a");
  PutHostFile(Host("STALE.TXT"), "stale");
  SetDosAttributeValue(Host("STALE.TXT"), "0x00");
  SetRecordValue(Host("STALE.TXT"), "v1 size=1 mtime=1.000000000 ino=1");
  Map(FolderView::Emulators);
  SetAttributes("C:\\A.TXT", 0x00);
  EXPECT_EQ(DosAttributeValueOf(Host("A.TXT")), "0x00");
  EXPECT_EQ(BackupRecordValueOf(Host("A.TXT")), std::nullopt);
  SetAttributes("C:\\STALE.TXT", 0x20);
  EXPECT_EQ(BackupRecordValueOf(Host("STALE.TXT")), "v1 size=1 mtime=1.000000000 ino=1");
  const int handle = CreateFile("C:\\A.TXT");
  WriteFile(handle, BytesOf("b"), 1);
  SetFileAttributes(handle, 0x00);
  CloseFile(handle);
  EXPECT_EQ(BackupRecordValueOf(Host("A.TXT")), std::nullopt);
  EXPECT_EQ(AttributesNow("C:\\A.TXT", FolderView::Emulators), 0x00);
}

}  // namespace
