// Diskette drives over a box of images, and formatting: every DOS geometry
// accepted by fsck.fat -n and read back by minfo with its standard values,
// its label and serial; a file written to it read back by mtools; the boot
// code that says the diskette is not a system disk; the box's diskettes
// chosen, taken new, ejected; what is refused and why.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>

#include "platform/core/clock.h"
#include "platform/core/dos_error.h"
#include "platform/drives/diskette_drives.h"
#include "platform/drives/dos_drives.h"
#include "platform/drives/dos_files.h"
#include "platform/fat/writer/diskette_format.h"
#include "tests/support/fat_write_support.h"
#include "tests/support/stashfix_names.h"
#include "tests/support/test_support.h"

namespace {

class Diskettes : public ::testing::Test {
 protected:
  void SetUp() override {
    EnableDriveWriting();
    SetDateAndTime(8, 9, 1991, TimeOfDay{14, 30, 5, 27});
  }
};

// What minfo says a field of the boot sector holds ("sectors per track: 18").
std::string MinfoField(const std::string& minfo, const std::string& field) {
  const std::regex line("(^|\\n)" + field + ": ([^\\n]*)");
  std::smatch match;
  return std::regex_search(minfo, match, line) ? match[2].str() : "(missing)";
}

// The standard DOS diskettes, as public descriptions of the FAT format give
// them, and the data clusters fsck.fat counts on each.
struct StandardDiskette {
  int SizeKb;
  int SectorsPerTrack;
  int Heads;
  int RootEntries;
  int ClusterSectors;
  int FatSectors;
  const char* Media;
  int Clusters;
};
const StandardDiskette StandardDiskettes[] = {
    {160, 8, 1, 64, 1, 1, "0xfe", 313},     {180, 9, 1, 64, 1, 2, "0xfc", 351},
    {320, 8, 2, 112, 2, 1, "0xff", 315},    {360, 9, 2, 112, 2, 2, "0xfd", 354},
    {720, 9, 2, 112, 2, 3, "0xf9", 713},    {1200, 15, 2, 224, 1, 7, "0xf9", 2371},
    {1440, 18, 2, 224, 1, 9, "0xf0", 2847}, {2880, 36, 2, 240, 2, 9, "0xf0", 2863},
};

TEST_F(Diskettes, EveryGeometryFormatsAndTakesAFile) {
  const std::string box = ScratchFolder() + "/box";
  MapDisketteBox('A', box);
  // The serial is made from the date and time of formatting: 08-09-1991 14:30:05.27.
  const std::uint32_t serial =
      ((14u << 8 | 30u) + 1991u) << 16 | ((8u << 8 | 9u) + (5u << 8 | 27u));
  for (const StandardDiskette& standard : StandardDiskettes) {
    SCOPED_TRACE(std::to_string(standard.SizeKb) + " KB");
    const int number = InsertNewDiskette('A');
    EXPECT_FALSE(DriveIsFormatted('A'));
    FormatDrive('A', standard.SizeKb, "BACKUP.001");
    EXPECT_TRUE(DriveIsFormatted('A'));
    const std::string text = PatternBytes(static_cast<std::size_t>(standard.SizeKb) * 100, number);
    PutDosFile("A:\\CONTROL.001", text);
    SetAttributes("A:\\CONTROL.001", 0x21);
    const std::string image = DisketteImagePath('A', number);
    EXPECT_EQ(std::filesystem::file_size(image), std::uintmax_t(standard.SizeKb) * 1024);

    const FsckReport report = RunFsck(image);
    EXPECT_TRUE(report.Status == 0 && report.Findings.empty()) << report.Output;
    EXPECT_NE(report.Output.find("2 files, "), std::string::npos) << report.Output;
    EXPECT_NE(report.Output.find("/" + std::to_string(standard.Clusters) + " clusters"),
              std::string::npos)
        << report.Output;
    const std::string minfo = CommandOutput("minfo -i '" + image + "' ::");
    EXPECT_EQ(MinfoField(minfo, "sectors per track"), std::to_string(standard.SectorsPerTrack));
    EXPECT_EQ(MinfoField(minfo, "heads"), std::to_string(standard.Heads));
    EXPECT_EQ(MinfoField(minfo, "small size"), std::to_string(standard.SizeKb * 2) + " sectors");
    EXPECT_EQ(MinfoField(minfo, "media descriptor byte"), standard.Media);
    EXPECT_EQ(MinfoField(minfo, "sectors per fat"), std::to_string(standard.FatSectors));
    EXPECT_EQ(MinfoField(minfo, "max available root directory slots"),
              std::to_string(standard.RootEntries));
    EXPECT_EQ(MinfoField(minfo, "cluster size"),
              std::to_string(standard.ClusterSectors) + " sectors");
    EXPECT_EQ(MinfoField(minfo, "fats"), "2");
    char serialText[16];
    std::snprintf(serialText, sizeof serialText, "%08X", serial);
    EXPECT_EQ(MinfoField(minfo, "serial number"), serialText);
    EXPECT_EQ(MtoolsLabel(image), "BACKUP  001");
    const auto tree = MtoolsTree(image);
    ASSERT_EQ(tree.count("\\CONTROL.001"), 1u);
    EXPECT_TRUE(tree.at("\\CONTROL.001").Bytes == text);
    EXPECT_EQ(tree.at("\\CONTROL.001").Entry.Attributes, 0x21);
    EXPECT_EQ(tree.at("\\CONTROL.001").Entry.Date, "1991-08-09");
  }
  EXPECT_EQ(DisketteCount('A'), 8);
}

// The boot code, taken apart by objdump: it writes the message that follows
// it with INT 10h, waits for a key with INT 16h and boots again with INT 19h.
TEST_F(Diskettes, BootCodeSaysItIsNotASystemDisk) {
  const std::array<std::uint8_t, 512> boot =
      DisketteBootSector(*DisketteGeometryOf(1440), std::nullopt, 0x12345678);
  EXPECT_EQ(boot[0], 0xEB);
  EXPECT_EQ(boot[1] + 2, static_cast<int>(DisketteBootCodeOffset));
  EXPECT_EQ(boot[510], 0x55);
  EXPECT_EQ(boot[511], 0xAA);
  const std::string sector(reinterpret_cast<const char*>(boot.data()), boot.size());
  const std::size_t message = sector.find("not a system disk");
  ASSERT_NE(message, std::string::npos);
  const std::size_t messageStart = sector.find("\r\nThis diskette");
  const std::string path = ScratchFolder() + "/boot.bin";
  std::ofstream(path, std::ios::binary) << sector;
  const std::string code = CommandOutput(
      "objdump -D -b binary -mi8086 --start-address=" + std::to_string(DisketteBootCodeOffset) +
      " --stop-address=" + std::to_string(messageStart) + " '" + path + "'");
  for (const char* instruction : {"int    $0x10", "int    $0x16", "int    $0x19", "lods"})
    EXPECT_NE(code.find(instruction), std::string::npos) << instruction << "\n" << code;
  char address[32];
  std::snprintf(address, sizeof address, "mov    $0x%zx,%%si", 0x7C00 + messageStart);
  EXPECT_NE(code.find(address), std::string::npos) << address << "\n" << code;
  // The message ends with a zero byte, where the printing loop stops.
  EXPECT_EQ(sector[messageStart + std::strlen(DisketteBootMessage)], '\0');
  EXPECT_EQ(code.find("(bad)"), std::string::npos) << code;
}

// The diskettes of a box: the last one in the drive at mapping, another one
// chosen, a new one taken, the drive emptied.
TEST_F(Diskettes, BoxChoosesTakesAndEjects) {
  const std::string box = ScratchFolder() + "/made/on/demand";
  MapDisketteBox('B', box);
  EXPECT_TRUE(std::filesystem::is_directory(box));
  EXPECT_TRUE(IsDisketteDrive('B'));
  EXPECT_EQ(DisketteCount('B'), 0);
  EXPECT_EQ(DisketteInDrive('B'), 0);
  EXPECT_EQ(ErrorNumberOf([] { FindFirstEntry("B:\\*.*", 0x37); }), DiskNotReadyError);
  EXPECT_EQ(ErrorNumberOf([] { DriveIsFormatted('B'); }), DiskNotReadyError);
  EXPECT_EQ(ErrorNumberOf([] { FormatDrive('B', 1440, ""); }), DiskNotReadyError);

  EXPECT_EQ(InsertNewDiskette('B'), 1);
  EXPECT_EQ(DisketteImageName('B', 1), "DISK0001.IMG");
  EXPECT_EQ(std::filesystem::file_size(box + "/DISK0001.IMG"), 1474560u);
  EXPECT_EQ(ErrorNumberOf([] { FindFirstEntry("B:\\*.*", 0x37); }), DeviceIoError);
  EXPECT_EQ(ErrorMessageOf([] { CreateFile("B:\\X"); }),
            "the diskette is not formatted: it holds only zeros");
  FormatDrive('B', 1440, "FIRST");
  PutDosFile("B:\\ONE.TXT", "one");
  EXPECT_EQ(InsertNewDiskette('B'), 2);
  FormatDrive('B', 720, "");
  PutDosFile("B:\\TWO.TXT", "two");
  EXPECT_EQ(GetVolumeLabel('B'), "");

  InsertDiskette('B', 1);
  EXPECT_EQ(DisketteInDrive('B'), 1);
  EXPECT_EQ(GetVolumeLabel('B'), "FIRST");
  EXPECT_EQ(GetDosFile("B:\\ONE.TXT"), "one");
  EXPECT_EQ(ErrorNumberOf([] { GetAttributes("B:\\TWO.TXT"); }), FileNotFoundError);
  // No diskette change while a file is open on the drive.
  const int handle = OpenFile("B:\\ONE.TXT", FileAccess::Read);
  EXPECT_EQ(ErrorNumberOf([] { InsertDiskette('B', 2); }), FileAlreadyOpenError);
  EXPECT_EQ(ErrorNumberOf([] { EjectDiskette('B'); }), FileAlreadyOpenError);
  EXPECT_EQ(ErrorNumberOf([] { FormatDrive('B', 1440, ""); }), FileAlreadyOpenError);
  CloseFile(handle);
  EXPECT_EQ(ErrorNumberOf([] { InsertDiskette('B', 3); }), IllegalFunctionCallError);
  EXPECT_EQ(ErrorNumberOf([] { InsertDiskette('B', 0); }), IllegalFunctionCallError);
  EjectDiskette('B');
  EXPECT_EQ(ErrorNumberOf([] { GetAttributes("B:\\ONE.TXT"); }), DiskNotReadyError);

  // Mapped again, the box holds both, the last in the drive.
  ResetDrives();
  EnableDriveWriting();
  MapDisketteBox('A', box);
  EXPECT_EQ(DisketteCount('A'), 2);
  EXPECT_EQ(DisketteInDrive('A'), 2);
  EXPECT_EQ(GetDosFile("A:\\TWO.TXT"), "two");
  for (int number : {1, 2}) {
    const FsckReport report = RunFsck(DisketteImagePath('A', number));
    EXPECT_TRUE(report.Status == 0 && report.Findings.empty()) << report.Output;
  }
}

// A folder that cannot be a box is refused with the reason; a box mapped
// without drive writing is only read.
TEST_F(Diskettes, WhatIsRefused) {
  const std::string folder = ScratchFolder();
  const std::string file = folder + "/a-file";
  std::ofstream(file) << "not a folder";
  const std::string gap = folder + "/gap";
  std::filesystem::create_directories(gap);
  std::ofstream(gap + "/DISK0001.IMG") << "";
  std::ofstream(gap + "/DISK0003.IMG") << "";
  const std::string unwritable = UnwritableFolder(folder);
  struct Case {
    std::string Folder;
    std::string Message;
  };
  const std::vector<Case> cases{
      {file + "/box", "the folder cannot be made (Not a directory)"},
      {file, "is a file, not a folder"},
      {gap,
       "DISK0002.IMG is missing (the images are numbered from DISK0001.IMG on, without a gap)"},
      {"", "the folder name is empty"},
  };
  for (const Case& test : cases) {
    const std::string message = ErrorMessageOf([&] { MapDisketteBox('A', test.Folder); });
    EXPECT_EQ(message.substr(0, test.Message.size()), test.Message)
        << test.Folder << ": " << message;
    EXPECT_FALSE(DriveIsMapped('A')) << test.Folder;
  }
  EXPECT_EQ(ErrorMessageOf([&] { MapDisketteBox('C', folder + "/box"); }),
            "a diskette drive is A: or B:");
  // A box whose folder takes no file is a write-protected set's: it is
  // mapped to be read, and takes no new diskette.
  MapDisketteBox('A', unwritable);
  const std::string protectedText = "the diskette box is write-protected (its folder " +
                                    std::filesystem::canonical(unwritable).string() +
                                    " cannot be written)";
  EXPECT_EQ(ErrorMessageOf([] { CheckDisketteBoxWritable('A'); }), protectedText);
  EXPECT_EQ(ErrorMessageOf([] { InsertNewDiskette('A'); }), protectedText);
  EXPECT_EQ(DisketteCount('A'), 0);
  ResetDrives();
  EnableDriveWriting();

  const std::string box = folder + "/box";
  MapDisketteBox('A', box);
  InsertNewDiskette('A');
  EXPECT_EQ(ErrorNumberOf([] { FormatDrive('A', 1000, ""); }), IllegalFunctionCallError);
  EXPECT_EQ(ErrorNumberOf([] { FormatDrive('A', 1440, "A*"); }), BadFileNameError);
  FormatDrive('A', 1440, "");
  ResetDrives();  // drive writing off
  MapDisketteBox('A', box);
  EXPECT_FALSE(DriveOpenedForWriting('A'));
  EXPECT_EQ(ErrorNumberOf([] { InsertNewDiskette('A'); }), PermissionDeniedError);
  EXPECT_EQ(ErrorNumberOf([] { FormatDrive('A', 1440, ""); }), PermissionDeniedError);
  EXPECT_EQ(ErrorNumberOf([] { CreateFile("A:\\X"); }), PermissionDeniedError);
  EXPECT_EQ(DisketteCount('A'), 1);
  // A diskette of the box mapped as a drive of its own is not put in the box's drive.
  ResetDrives();
  EnableDriveWriting();
  MapDrive('A', box + "/DISK0001.IMG");
  EXPECT_EQ(ErrorMessageOf([&] { MapDisketteBox('B', box); }),
            "holds the image of drive A: (" + box +
                "/DISK0001.IMG); a diskette box shares its folder with no other drive");
  // Only a diskette is formatted: not drive C:, nor an image of a hard disk.
  ResetDrives();
  EnableDriveWriting();
  const std::string disk = folder + "/disk.img";
  std::filesystem::copy_file(FixtureImage("fat_disk"), disk);
  MapDrive('A', disk);
  MapDrive('C', box + "/DISK0001.IMG");
  EXPECT_EQ(ErrorNumberOf([] { FormatDrive('A', 1440, ""); }), PermissionDeniedError);
  EXPECT_EQ(ErrorNumberOf([] { FormatDrive('C', 1440, ""); }), PermissionDeniedError);
}

// --drive A=FILE.IMG stays one diskette image: formatting rewrites that file.
TEST_F(Diskettes, SingleImageAsDriveA) {
  const std::string image = ScratchFolder() + "/single.img";
  MakeWriteTestVolume(WriteTestVolumes()[0], image, true);
  MapDrive('A', image);
  EXPECT_FALSE(IsDisketteDrive('A'));
  FormatDrive('A', 720, "SMALLER");
  EXPECT_EQ(std::filesystem::file_size(image), 737280u);
  EXPECT_EQ(FindFirstEntry("A:\\*.*", 0x37), "");
  EXPECT_EQ(GetVolumeLabel('A'), "SMALLER");
  const FsckReport report = RunFsck(image);
  EXPECT_TRUE(report.Status == 0 && report.Findings.empty()) << report.Output;
}

}  // namespace
