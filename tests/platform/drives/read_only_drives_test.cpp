// Stashfix only reads the drives it maps: a whole run, in-process and as
// the real binary under strace, opens no mapped volume or diskette image for
// writing and leaves them as they were. A --diskettes folder that cannot be
// made or written is refused with a clear message and status 2.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "platform/drives/diskette_drives.h"
#include "platform/drives/dos_drives.h"
#include "platform/drives/dos_files.h"
#include "tests/support/fat_write_support.h"
#include "tests/support/stashfix_names.h"
#include "tests/support/test_support.h"

namespace {

// A copy of the sample drive and a box holding one formatted diskette.
struct ReadOnlySetup {
  std::string Drive;
  std::string Box;
  std::string Diskette;
};

ReadOnlySetup MakeSetup() {
  ReadOnlySetup setup;
  const std::string folder = ScratchFolder();
  setup.Drive = folder + "/sample.img";
  std::filesystem::copy_file(FixtureImage("sample"), setup.Drive);
  setup.Box = folder + "/box";
  ResetDrives();
  EnableDriveWriting();
  MapDisketteBox('A', setup.Box);
  InsertNewDiskette('A');
  FormatDrive('A', 1440, "BOX");
  PutDosFile("A:\\ON.DSK", "on the diskette");
  setup.Diskette = DisketteImagePath('A', 1);
  ResetDrives();
  return setup;
}

TEST(ReadOnlyDrives, WholeRunInProcessOpensNothingForWriting) {
  const ReadOnlySetup setup = MakeSetup();
  const std::string drive = FileBytes(setup.Drive);
  const std::string diskette = FileBytes(setup.Diskette);
  const auto driveTime = std::filesystem::last_write_time(setup.Drive);
  const auto disketteTime = std::filesystem::last_write_time(setup.Diskette);
  // Paged through the listing to the menu, then quit.
  ASSERT_EQ(RunInProcess(
                {"--drive", "C=" + setup.Drive, "--diskettes", "A=" + setup.Box, "--keys", "xxxq"}),
            0);
  EXPECT_FALSE(DriveWritingEnabled());
  EXPECT_TRUE(IsDisketteDrive('A'));
  EXPECT_EQ(DisketteInDrive('A'), 1);
  EXPECT_FALSE(DriveOpenedForWriting('C'));
  EXPECT_FALSE(DriveOpenedForWriting('A'));
  ResetDrives();
  EXPECT_TRUE(FileBytes(setup.Drive) == drive);
  EXPECT_TRUE(FileBytes(setup.Diskette) == diskette);
  EXPECT_EQ(std::filesystem::last_write_time(setup.Drive), driveTime);
  EXPECT_EQ(std::filesystem::last_write_time(setup.Diskette), disketteTime);
}

// Every openat of the real binary that names a mapped image opens it
// O_RDONLY, never O_RDWR or O_WRONLY.
TEST(ReadOnlyDrives, RealBinaryUnderStraceOpensImagesReadOnly) {
  const ReadOnlySetup setup = MakeSetup();
  const std::string folder = ScratchFolder();
  const std::string trace = folder + "/trace.txt";
  // LeakSanitizer cannot run under ptrace; the leak checks run elsewhere.
  const std::string command =
      "cd '" + folder + "' && ASAN_OPTIONS=detect_leaks=0 strace -f -e trace=openat -o '" + trace +
      "' '" STASHFIX_BINARY
      "' --headless --sound off --keys xxxq --drive "
      "C='" +
      setup.Drive + "' --diskettes A='" + setup.Box + "'";
  ASSERT_EQ(RunCommand(command), 0) << command;
  std::istringstream lines(FileBytes(trace));
  int imageOpens = 0;
  for (std::string line; std::getline(lines, line);) {
    if (line.find(setup.Drive) == std::string::npos &&
        line.find(setup.Diskette) == std::string::npos)
      continue;
    ++imageOpens;
    EXPECT_NE(line.find("O_RDONLY"), std::string::npos) << line;
    EXPECT_EQ(line.find("O_RDWR"), std::string::npos) << line;
    EXPECT_EQ(line.find("O_WRONLY"), std::string::npos) << line;
  }
  // The drive and the diskette in A: were opened.
  EXPECT_GE(imageOpens, 2);
}

TEST(ReadOnlyDrives, DiskettesFolderThatCannotBeUsedIsRefused) {
  const std::string folder = ScratchFolder();
  const std::string file = folder + "/a-file";
  std::ofstream(file) << "x";
  const std::string unwritable = UnwritableFolder(folder);
  const std::string sample = FixtureImage("sample");
  struct Case {
    std::vector<std::string> Arguments;
    std::string Message;
  };
  std::vector<Case> cases{
      {{"--drive", "C=" + sample, "--diskettes", "C=" + folder + "/box"},
       "stashfix: --diskettes wants A=FOLDER or B=FOLDER, not 'C=" + folder + "/box'\n"},
      {{"--drive", "C=" + sample, "--diskettes", "A"},
       "stashfix: --diskettes wants A=FOLDER or B=FOLDER, not 'A'\n"},
      {{"--drive", "C=" + sample, "--diskettes", "A=" + file + "/box"},
       "stashfix: --diskettes A=" + file + "/box: the folder cannot be made (Not a directory)\n"},
  };
  // Stashfix asks the permissions, since it writes nothing to find out; they
  // stop a user, not root (for whom UnwritableFolder is a folder of sysfs).
  if (unwritable != "/sys/kernel") {
    cases.push_back({{"--drive", "C=" + sample, "--diskettes", "B=" + unwritable},
                     "stashfix: --diskettes B=" + unwritable +
                         ": the folder cannot be written (Permission denied)\n"});
    cases.push_back({{"--drive", "C=" + sample, "--diskettes", "B=" + unwritable + "/box"},
                     "stashfix: --diskettes B=" + unwritable +
                         "/box: the folder cannot be made (Permission denied)\n"});
  }
  for (const Case& test : cases) {
    ::testing::internal::CaptureStderr();
    const int status = RunInProcess(test.Arguments);
    const std::string message = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, 2) << test.Arguments.back();
    EXPECT_EQ(message, test.Message);
  }
  // A folder that is missing stays missing (the program that writes the box
  // makes it), and the drive has no diskette in it; an existing box is left
  // as it was, without a file made in it even for a moment.
  const std::string missing = folder + "/new/box";
  EXPECT_EQ(
      RunInProcess({"--drive", "C=" + sample, "--diskettes", "b=" + missing, "--keys", "xxxq"}), 0);
  EXPECT_FALSE(std::filesystem::exists(folder + "/new"));
  EXPECT_EQ(DisketteInDrive('B'), 0);
  const std::string box = folder + "/box";
  std::filesystem::create_directories(box);
  const auto before = std::filesystem::last_write_time(box);
  EXPECT_EQ(RunInProcess({"--drive", "C=" + sample, "--diskettes", "a=" + box, "--keys", "xxxq"}),
            0);
  EXPECT_EQ(std::filesystem::last_write_time(box), before);
  EXPECT_TRUE(std::filesystem::is_empty(box));
}

}  // namespace
