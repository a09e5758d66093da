// The real programs on a folder that Linux programs change: a file backed
// up by our BACKUP and then rewritten with the same size is listed as
// requiring backup by the next Stashfix run; given back its content and its
// recorded time (the same inode) it is not; --emulator-view gives the
// emulators' answer; and the emulators' own attribute is byte for byte
// what they write.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>

#include "tests/support/folder_test_support.h"
#include "tests/support/shell_quoted.h"
#include "tests/support/stashfix_names.h"
#include "tests/support/test_support.h"

namespace {

using nlohmann::json;

// Runs a shell script with both programs first on PATH; its exit status,
// and what it wrote to standard output in *output.
int RunScript(const std::string& folder, const std::string& script, std::string* output) {
  const std::string programs = std::filesystem::path(STASHFIX_BINARY).parent_path().string();
  const std::string out = folder + "/script.out";
  const std::string command = "cd " + ShellQuoted(folder) + " && PATH=" + ShellQuoted(programs) +
                              ":\"$PATH\" bash -c " + ShellQuoted(script) + " > " +
                              ShellQuoted(out) + " 2>&1 < /dev/null";
  const int status = std::system(command.c_str());
  *output = FileBytes(out);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The directories a headless run of Stashfix lists as requiring backup.
json ListedDirectories(const std::string& scratch, const std::string& options = "") {
  std::string output;
  EXPECT_EQ(RunScript(scratch,
                      "stashfix --drive C=c " + options +
                          " --headless --sound off --keys '\\e\\eq' --report -",
                      &output),
            0)
      << output;
  const json read = json::parse(output);
  json paths = json::array();
  for (const json& directory : read["directories"])
    paths.push_back(directory["path"]);
  return paths;
}

TEST(FolderChangesE2E, ALinuxEditIsListedAndAnEmulatorsViewIsNot) {
  const std::string scratch = ScratchFolder();
  const std::string report = scratch + "/c/WORK/REPORT.TXT";
  PutHostFile(report, "quarterly figures: 1234\n");
  PutHostFile(scratch + "/c/WORK/NOTES.TXT", "notes\n");
  PutHostFile(scratch + "/c/GAMES/SAVE.DAT", "level 3\n");
  std::string output;
  ASSERT_EQ(RunScript(scratch,
                      "yes ' ' | head -4 | stashfix-dos --drive C=c --diskettes A=box "
                      "/C 'BACKUP C:\\*.* A: /S'",
                      &output),
            0)
      << output;
  EXPECT_EQ(ListedDirectories(scratch), json::array());
  EXPECT_EQ(DosAttributeValueOf(report), "0x00");
  const std::optional<std::string> record = BackupRecordValueOf(report);
  ASSERT_EQ(record, ExpectedBackupRecord(report));

  // The same size, written in place a while later: the inode stays.
  ASSERT_EQ(RunScript(scratch,
                      "printf 'quarterly figures: 4321\\n' > c/WORK/REPORT.TXT && "
                      "touch -d '+1 hour' c/WORK/REPORT.TXT",
                      &output),
            0)
      << output;
  EXPECT_EQ(ListedDirectories(scratch), json::array({"C:\\WORK"}));
  EXPECT_EQ(ListedDirectories(scratch, "--emulator-view"), json::array())
      << "the emulators see no change";
  EXPECT_EQ(DosAttributeValueOf(report), "0x00") << "reading writes nothing";

  // Its content and recorded time back: the file that was backed up.
  const std::string recorded = record->substr(record->find("mtime=") + 6,
                                              record->find(" ino=") - record->find("mtime=") - 6);
  ASSERT_EQ(RunScript(scratch,
                      "printf 'quarterly figures: 1234\\n' > c/WORK/REPORT.TXT && "
                      "touch -d @" +
                          recorded + " c/WORK/REPORT.TXT",
                      &output),
            0)
      << output;
  EXPECT_EQ(BackupRecordValueOf(report), ExpectedBackupRecord(report));
  EXPECT_EQ(ListedDirectories(scratch), json::array());
}

}  // namespace
