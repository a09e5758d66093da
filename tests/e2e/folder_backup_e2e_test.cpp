// The loop on a folder of the host as C:, in a real terminal: Stashfix lists
// what changed by the attributes in user.DOSATTRIB, a whole-drive backup
// through our DOS clears the archive bits where an emulator sees them (the
// xattrs read back with getfattr), the next run says Congratulations, and
// RESTORE into an empty folder brings back the host names, bytes, times and
// attributes.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/e2e_support.h"
#include "tests/support/fat_test_images.h"
#include "tests/support/fat_write_support.h"
#include "tests/support/folder_test_support.h"
#include "tests/support/shell_quoted.h"
#include "tests/support/stashfix_names.h"
#include "tests/support/test_support.h"
#include "tests/support/tmux_session.h"

namespace {

// A Samba-style value: the hex text, a NUL and a binary record after it.
std::string SambaValue(const std::string& hex) {
  return hex + std::string(1, '\0') +
         std::string("\x04\x00\x04\x00\x00\x00\x11\x00\x00\x00\x20\x00\x00\x00", 14);
}

struct FolderFile {
  std::string HostPath;  // under the folder
  std::string DosPath;   // as DOS names it
  std::string Bytes;
  std::optional<std::string> Attribute;  // user.DOSATTRIB as set; none: no xattr
  bool ReadOnly = false;                 // no write permission for the owner
  std::string AttributeAfterBackup;      // the leading hex text getfattr reads afterwards
  std::string RestoredAttribute;         // user.DOSATTRIB of the restored copy
};

std::vector<FolderFile> FolderFiles() {
  return {
      {"README.TXT", "\\README.TXT", "read me\n", std::string("0x20"), false, "0x00", "0x00"},
      {"DOCS/REPORT.TXT", "\\DOCS\\REPORT.TXT", "the report\n", std::string("0x20"), false, "0x00",
       "0x00"},
      {"DOCS/OLD.TXT", "\\DOCS\\OLD.TXT", "backed up long ago\n", std::string("0x00"), false,
       "0x00", "0x00"},
      {"GAMES/high scores.text", "\\GAMES\\HIGHSC~1.TEX", "AAA 9999\n", std::nullopt, false, "0x00",
       "0x00"},
      {"GAMES/SAVE.DAT", "\\GAMES\\SAVE.DAT", std::string(3000, 's'), SambaValue("0x22"), false,
       "0x02", "0x02"},
      {"WORK/2024/PLAN.TXT", "\\WORK\\2024\\PLAN.TXT", "plan\n", std::string("0x21"), true, "0x01",
       "0x01"},
      {"WORK/NOTES.TXT", "\\WORK\\NOTES.TXT", "notes\n", SambaValue("0x20"), false, "0x00", "0x00"},
      {"projects/main.c", "\\PROJECTS\\MAIN.C", "int main(void) { return 0; }\n", std::nullopt,
       false, "0x00", "0x00"},
  };
}

// The leading hex text of a user.DOSATTRIB value, as an emulator reads it.
std::string LeadingText(const std::optional<std::string>& value) {
  if (!value)
    return "(none)";
  return value->substr(0, value->find('\0'));
}

// What getfattr reads of user.DOSATTRIB of path: the value as text up to
// its first NUL, as getfattr prints it.
std::string GetfattrValue(const std::string& path) {
  const std::string output = CommandOutput("getfattr --only-values -n user.DOSATTRIB " +
                                           ShellQuoted(path) + " 2>/dev/null | tr '\\0' '\\n'");
  return output.substr(0, output.find('\n'));
}

// Of a FolderSnapshot line, what writing the attribute leaves as it was:
// the mode, size and modification time, and the bytes (not the change time
// nor the attribute).
std::string UnchangedPart(const std::string& facts) {
  std::istringstream fields(facts);
  std::string mode;
  std::string size;
  std::string modified;
  fields >> mode >> size >> modified;
  const std::size_t bytes = facts.find("] ");
  return mode + " " + size + " " + modified + " " +
         (bytes == std::string::npos ? "" : facts.substr(bytes + 2));
}

std::string StashfixOn(const std::string& folder, const std::string& box) {
  return ShellQuoted(STASHFIX_BINARY) + " --sound off --drive C=" + ShellQuoted(folder) +
         " --diskettes A=" + ShellQuoted(box);
}

TEST(FolderBackupE2E, BackUpClearsTheXattrsAndRestoreBringsTheFilesBack) {
  const std::string scratch = ScratchFolder();
  const std::string folder = scratch + "/c";
  const std::string box = scratch + "/box";
  const std::string restored = scratch + "/d";
  std::filesystem::create_directories(restored);
  for (const FolderFile& file : FolderFiles()) {
    const std::string path = folder + "/" + file.HostPath;
    PutHostFile(path, file.Bytes);
    if (file.Attribute)
      SetDosAttributeValue(path, *file.Attribute);
    std::filesystem::permissions(
        path, file.ReadOnly ? std::filesystem::perms(0444) : std::filesystem::perms(0644));
  }
  const std::map<std::string, std::string> before = FolderSnapshot(folder);

  TmuxSession pane(StashfixOn(folder, box), {"COMSPEC=" + std::string(STASHFIX_DOS_BINARY)});
  ASSERT_TRUE(pane.WaitForText("Number of Directories Requiring Backup =  4")) << pane.Dump();
  // C:\WORK\2024 holds only a read-only file whose archive bit is set: not
  // exactly 0x20, so it is not listed, though a whole-drive backup takes it.
  for (int row = 10; row <= 14; ++row) {
    const char* listed[] = {"C:\\DOCS", "C:\\GAMES", "C:\\PROJECTS", "C:\\WORK", ""};
    EXPECT_EQ(pane.Line(row), listed[row - 10]) << pane.Dump();
  }
  ASSERT_TRUE(OpenOptionsWindow(pane));
  pane.SendKeys({"5", "a"});
  ASSERT_TRUE(pane.WaitForText("to Proceed..")) << pane.Dump();
  pane.SendKeys({"Enter"});
  // The box takes its new image without a key; the run says how BACKUP ended.
  ASSERT_EQ(pane.WaitForExit(30), 0) << pane.Dump();
  EXPECT_NE(pane.Dump().find("BACKUP: 1 command ran, 1 ended with 0"), std::string::npos)
      << pane.Dump();

  // The archive bits cleared in user.DOSATTRIB (a Samba record kept as it
  // was after the NUL); nothing else of the folder changed.
  for (const FolderFile& file : FolderFiles()) {
    const std::string path = folder + "/" + file.HostPath;
    EXPECT_EQ(GetfattrValue(path), file.AttributeAfterBackup) << file.HostPath;
    const std::optional<std::string> value = DosAttributeValueOf(path);
    if (file.Attribute && file.Attribute->find('\0') != std::string::npos) {
      ASSERT_TRUE(value.has_value()) << file.HostPath;
      EXPECT_EQ(value->substr(value->find('\0')),
                file.Attribute->substr(file.Attribute->find('\0')))
          << file.HostPath << ": the record after the NUL";
    }
  }
  std::map<std::string, std::string> after = FolderSnapshot(folder);
  ASSERT_EQ(after.size(), before.size());
  for (const auto& [path, facts] : before)
    EXPECT_EQ(UnchangedPart(after[path]), UnchangedPart(facts)) << path;

  TmuxSession next(StashfixOn(folder, box));
  EXPECT_TRUE(next.WaitForText("Congratulations: All Directories are in a Current")) << next.Dump();
  next.SendKeys({"Escape"});
  EXPECT_TRUE(next.WaitForText("Stashfix Options:")) << next.Dump();
  next.SendKeys({"q"});
  EXPECT_EQ(next.WaitForExit(), 0) << next.Dump();

  // RESTORE into an empty folder: the files under their host names (the
  // set's LONGNAME.001 holds those that are not their DOS names), the same
  // bytes, the time rounded down to DOS's two seconds, the attributes
  // without the archive bit, read-only as no write permission.
  const std::string keys = scratch + "/keys";
  std::ofstream(keys) << std::string(8, ' ');
  ASSERT_EQ(RunCommand(ShellQuoted(STASHFIX_DOS_BINARY) + " --drive D=" + ShellQuoted(restored) +
                       " --diskettes A=" + ShellQuoted(box) + " /C 'RESTORE A: D:\\*.* /S' <" +
                       ShellQuoted(keys)),
            0);
  std::size_t files = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(restored))
    files += entry.is_regular_file() ? 1 : 0;
  EXPECT_EQ(files, FolderFiles().size());
  for (const FolderFile& file : FolderFiles()) {
    const std::string copy = restored + "/" + file.HostPath;
    SCOPED_TRACE(file.HostPath + " as " + copy);
    EXPECT_EQ(FileBytes(copy), file.Bytes);
    EXPECT_EQ(LeadingText(DosAttributeValueOf(copy)), file.RestoredAttribute);
    struct stat original {};
    struct stat back {};
    ASSERT_EQ(stat((folder + "/" + file.HostPath).c_str(), &original), 0);
    ASSERT_EQ(stat(copy.c_str(), &back), 0);
    EXPECT_EQ(back.st_mtim.tv_sec, original.st_mtim.tv_sec / 2 * 2);
    EXPECT_EQ((back.st_mode & S_IWUSR) == 0, file.ReadOnly);
  }
}

}  // namespace
