// A diskette box shares its folder with no other drive: a folder drive that
// is the box's folder, holds it or lies in it would have the box's images
// backed up and restored over, and an image of the box mapped as a drive of
// its own would be written by two drives. Both programs refuse such a start
// (status 2) with one line naming both drives, whichever option or drive
// table entry comes first, and make nothing; a box beside a folder drive is
// fine.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/dos/sets/hand_backup_sets.h"
#include "tests/support/folder_test_support.h"
#include "tests/support/process_runs.h"
#include "tests/support/shell_quoted.h"
#include "tests/support/stashfix_names.h"
#include "tests/support/test_support.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* Apart = "a diskette box shares its folder with no other drive";

TEST(BoxesApart, BoxesSharingAFolderWithADriveAreRefusedAtStart) {
  const std::string home = fs::canonical(ScratchFolder()).string() + "/home";
  PutHostFile(home + "/letters/jan.txt", "january");
  // A box of two diskettes beside the home folder, and a link to home.
  const std::string box = fs::path(home).parent_path().string() + "/box";
  fs::create_directories(box);
  MakePlainDisketteImage(BoxImage(box, 1));
  MakePlainDisketteImage(BoxImage(box, 2));
  const std::string link = fs::path(home).parent_path().string() + "/link-home";
  fs::create_directory_symlink(home, link);
  const std::string inner = home + "/box";  // missing: a box would be made there
  struct Case {
    bool Dos;               // stashfix-dos, else stashfix
    std::string Table;      // STASHFIX_DRIVES, "" for none
    std::string Arguments;  // the drive options
    std::string Said;       // the line after the program's name
  };
  const std::string c = "--drive C=";
  const std::string a = " --diskettes A=";
  const std::vector<Case> cases{
      // The box lies in the folder drive, is it, or holds it.
      {false, "", c + home + a + inner,
       "--diskettes A=" + inner + ": lies in the folder of drive C: (" + home + "); " + Apart},
      {true, "", c + home + a + inner,
       "--diskettes A=" + inner + ": lies in the folder of drive C: (" + home + "); " + Apart},
      {false, "", c + link + a + inner,
       "--diskettes A=" + inner + ": lies in the folder of drive C: (" + home + "); " + Apart},
      {true, "", c + home + a + home,
       "--diskettes A=" + home + ": is the folder of drive C: (" + home + "); " + Apart},
      {false, "", c + home + "/letters" + a + home,
       "--diskettes A=" + home + ": holds the folder of drive C: (" + home + "/letters); " + Apart},
      // Two boxes in one folder.
      {true, "", a.substr(1) + box + " --diskettes B=" + box,
       "--diskettes B=" + box + ": is the diskette box of A: (" + box + "); " + Apart},
      // One of the box's images (not the one in the drive) as a drive of its own.
      {true, "", "--drive D=" + BoxImage(box, 1) + a + box,
       "--diskettes A=" + box + ": holds the image of drive D: (" + BoxImage(box, 1) + "); " +
           Apart},
      {false, "", "--drive D=" + BoxImage(box, 1) + a + box,
       "--diskettes A=" + box + ": holds the image of drive D: (" + BoxImage(box, 1) + "); " +
           Apart},
      // The drive table Stashfix hands on, and options besides it: the
      // boxes are mapped last, so the box is the one refused.
      {true, "A=diskettes,0," + inner + ",\\ C=folder,0," + home + ",\\ current=C", "",
       "STASHFIX_DRIVES: drive A: (" + inner + "): lies in the folder of drive C: (" + home +
           "); " + Apart},
      {true, "A=diskettes,0," + box + ",\\ current=A", "--drive D=" + BoxImage(box, 2),
       "STASHFIX_DRIVES: drive A: (" + box + "): holds the image of drive D: (" + BoxImage(box, 2) +
           "); " + Apart},
  };
  const auto before = FolderSnapshot(fs::path(home).parent_path().string());
  for (const Case& test : cases) {
    const std::string program = test.Dos ? "stashfix-dos" : "stashfix";
    SCOPED_TRACE(program + " " + test.Arguments + " " + test.Table);
    const std::string environment = test.Table.empty()
                                        ? "env -u STASHFIX_DRIVES "
                                        : "env STASHFIX_DRIVES=" + ShellQuoted(test.Table) + " ";
    const std::string command =
        environment + ShellQuoted(test.Dos ? STASHFIX_DOS_BINARY : STASHFIX_BINARY) + " " +
        test.Arguments + (test.Dos ? " /C DIR" : " --headless --sound off --keys '\\e\\eq'");
    const ProcessRun run = RunProcess(command);
    EXPECT_EQ(run.Status, 2) << run.Output;
    EXPECT_EQ(run.Errors, program + ": " + test.Said + "\n");
    EXPECT_EQ(run.Output, "");
    EXPECT_FALSE(fs::exists(inner)) << "a refused box is not made";
  }
  // (The times of a box's folder that was mapped change: a file is made
  // and taken away again in it, to learn whether it can be written.)
  const auto after = FolderSnapshot(fs::path(home).parent_path().string());
  for (const auto& [path, facts] : after) {
    EXPECT_TRUE(path == "box" || (before.count(path) == 1 && before.at(path) == facts))
        << path << " changed";
  }
  EXPECT_EQ(after.size(), before.size());

  // Beside each other, both programs take them.
  for (const bool dos : {false, true}) {
    const ProcessRun run = RunProcess(
        ShellQuoted(dos ? STASHFIX_DOS_BINARY : STASHFIX_BINARY) + " --drive C=" + home +
        " --diskettes A=" + box + (dos ? " /C DIR" : " --headless --sound off --keys '\\e\\eq'"));
    EXPECT_EQ(run.Status, 0) << run.Errors;
    EXPECT_EQ(run.Errors, "");
  }
}

}  // namespace
