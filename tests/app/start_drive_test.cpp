// The drive to map, from "/" and a letter at the start of the command tail.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <string>

#include "app/app_values.h"
#include "app/error_handlers.h"
#include "app/start_drive.h"
#include "platform/drives/dos_drives.h"
#include "platform/pc/command_tail.h"
#include "platform/pc/speaker.h"
#include "run/run_values.h"
#include "tests/app/app_test_support.h"
#include "tests/support/stashfix_names.h"
#include "tests/support/test_support.h"

namespace {

// A FAT32 volume cut off where its data clusters begin: the boot sector and
// the FATs are there, the root directory (in cluster 2) cannot be read.
std::string VolumeWithoutItsRoot() {
  std::ifstream in(FixtureImage("fat_32"), std::ios::binary);
  std::string boot(512, '\0');
  in.read(boot.data(), 512);
  const auto byte = [&](size_t at) { return std::uint32_t{static_cast<unsigned char>(boot[at])}; };
  const std::uint32_t reservedSectors = byte(14) | byte(15) << 8;
  const std::uint32_t fatSectors = byte(36) | byte(37) << 8 | byte(38) << 16 | byte(39) << 24;
  const std::uint32_t dataOffset = (reservedSectors + byte(16) * fatSectors) * 512;
  std::string bytes(dataOffset, '\0');
  in.seekg(0);
  in.read(bytes.data(), static_cast<std::streamsize>(dataOffset));
  return bytes;
}

// C: a root with a file; D: a root with a file; E: only directories;
// F: only a hidden file; H: a root that cannot be read; A and S: roots with
// files, but not accepted letters; G: not mapped.
void MapTheDrives() {
  ResetEverything();
  MapDrive('C', FixtureImage("spine_order"));
  MapDrive('D', FixtureImage("scan_search"));
  MapDrive('E', FixtureImage("scan_tree"));
  MapDrive('F', FixtureImage("spine_hidden_root"));
  MapDriveImage('H', VolumeWithoutItsRoot());
  MapDrive('A', FixtureImage("scan_search"));
  MapDrive('S', FixtureImage("scan_search"));
  SelectDrive('C');
  ChangeDirectory("D:\\ZED");
}

TEST(ChooseStartDrive, CommandTails) {
  const struct {
    const char* Tail;
    char Drive;
  } cases[] = {
      {"", 'C'},          {"     ", 'C'}, {"/d", 'D'}, {" /D ", 'D'},  {"/DXYZ", 'D'},
      {"/D:\\TEMP", 'D'}, {"/D:", 'D'},   {"D", 'C'},  {"D:", 'C'},    {"/A", 'C'},
      {"/B", 'C'},        {"/S", 'C'},    {"/Z", 'C'}, {"/1", 'C'},    {"/", 'C'},
      {"/ D", 'C'},       {"/G", 'C'},    {"/E", 'C'}, {"/F", 'F'},    {"/f extra", 'F'},
      {"/C", 'C'},        {"-D", 'C'},    {"/H", 'C'}, {"/h:\\", 'C'},
  };
  for (const auto& c : cases) {
    MapTheDrives();
    SetCommandTail(c.Tail);
    InstallDiskErrorHandler();
    ChooseStartDrive();
    EXPECT_EQ(CurrentDrive(), c.Drive) << "tail [" << c.Tail << "]";
    // The disk-error handler is back in force, whatever the drive check met.
    EXPECT_TRUE(TheApp.DiskErrorHandlerInstalled) << "tail [" << c.Tail << "]";
    // The check looks at the root but changes no directory.
    EXPECT_EQ(CurrentDirectory('D'), "D:\\ZED") << "tail [" << c.Tail << "]";
    EXPECT_TRUE(ToneLog().empty()) << "tail [" << c.Tail << "]";
  }
}

TEST(ChooseStartDrive, ChosenDriveIsMappedAndTheStartingOneCurrentAtTheEnd) {
  EXPECT_EQ(RunInProcess(RunArguments({"C=spine_order", "D=scan_search"}, "xq", "/D")), 0);
  EXPECT_EQ(TheRun.RootPath, "D:\\");
  EXPECT_EQ(CurrentDrive(), 'C');
  EXPECT_TRUE(ShowsOnlyTheTitleScreen());
  // A drive that is not there is ignored without a word: C is mapped.
  EXPECT_EQ(RunInProcess(RunArguments({"C=spine_order"}, "q", "/K")), 0);
  EXPECT_EQ(TheRun.RootPath, "C:\\");
  EXPECT_TRUE(ToneLog().empty());
  EXPECT_TRUE(ShowsOnlyTheTitleScreen());
}

}  // namespace
