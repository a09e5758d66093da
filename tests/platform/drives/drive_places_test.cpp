// The one rule that keeps the mapped drives apart from each other and from
// the outputs of the run, over every pair of kinds: folder drives, diskette
// boxes, volumes and outputs; which pairs meet (is, holds, lies in, the
// same file or bytes), which of those are refused (either side written, a
// box always), and what the refusal says.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/drives/diskette_drives.h"
#include "platform/drives/dos_drives.h"
#include "platform/drives/output_file.h"
#include "tests/support/folder_test_support.h"
#include "tests/support/stashfix_names.h"
#include "tests/support/test_support.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* Apart = "a diskette box shares its folder with no other drive";

// A drive to map: a box (MapDisketteBox), else a folder or an image (MapDrive).
struct Mapping {
  char Letter;
  std::string Path;
  bool Box = false;
};

void Map(const Mapping& mapping) {
  if (mapping.Box)
    MapDisketteBox(mapping.Letter, mapping.Path);
  else
    MapDrive(mapping.Letter, mapping.Path);
}

TEST(DrivePlaces, EveryPairOfKindsMeetsOrNotByOneRule) {
  const std::string top = fs::canonical(ScratchFolder()).string();
  const std::string home = top + "/home";
  PutHostFile(home + "/letters/jan.txt", "january");
  const std::string image = top + "/disk.img";
  fs::copy_file(FixtureImage("fat_floppy"), image);
  const std::string inner = home + "/in.img";
  fs::copy_file(FixtureImage("fat_floppy"), inner);
  const std::string box = top + "/box";
  fs::create_directories(box + "/sub");
  const std::string diskette = box + "/DISK0001.IMG";
  fs::copy_file(FixtureImage("fat_floppy"), diskette);
  const std::string linked = top + "/linked.img";  // the box's diskette under another name
  fs::create_hard_link(diskette, linked);

  struct Case {
    bool Writing;                 // drive writing enabled
    std::vector<Mapping> Mapped;  // first, in order
    Mapping Next;                 // then this one
    std::string Refusal;          // its DosError 68's message, "" when it is mapped
  };
  const std::string alreadyC = "is mapped as C: already";
  const std::vector<Case> cases{
      // Two volumes of one file: refused where either may be written.
      {true, {{'C', image}}, {'D', image}, alreadyC},
      {false, {{'C', image}}, {'D', image}, ""},
      // Two folder trees, one in the other: the same.
      {true, {{'C', home}}, {'D', home + "/letters"}, alreadyC + " (" + home + ")"},
      {true, {{'C', home + "/letters"}}, {'D', home}, alreadyC + " (" + home + "/letters)"},
      {false, {{'C', home}}, {'D', home}, ""},
      // A volume image in a folder drive's tree is one of its files.
      {true, {{'C', home}}, {'D', inner}, ""},
      {true, {{'D', inner}}, {'C', home}, ""},
      // A volume in a box's tree or one of its images, written or not.
      {false,
       {{'A', box, true}},
       {'D', diskette},
       "lies in the diskette box of A: (" + box + "); " + Apart},
      {false,
       {{'A', box, true}},
       {'D', linked},
       "lies in the diskette box of A: (" + box + "); " + Apart},
      {false,
       {{'D', diskette}},
       {'A', box, true},
       "holds the image of drive D: (" + diskette + "); " + Apart},
      {false,
       {{'D', linked}},
       {'A', box, true},
       "holds the image of drive D: (" + linked + "); " + Apart},
      // A folder drive and a box, written or not.
      {false,
       {{'A', box, true}},
       {'C', box},
       "is the folder of the diskette box of A: (" + box + "); " + Apart},
      {false,
       {{'A', box, true}},
       {'C', top},
       "holds the diskette box of A: (" + box + "); " + Apart},
      {false,
       {{'A', box, true}},
       {'C', box + "/sub"},
       "lies in the diskette box of A: (" + box + "); " + Apart},
      {false, {{'C', box}}, {'A', box, true}, "is the folder of drive C: (" + box + "); " + Apart},
      {false,
       {{'C', box + "/sub"}},
       {'A', box, true},
       "holds the folder of drive C: (" + box + "/sub); " + Apart},
      {false,
       {{'C', top}},
       {'A', box, true},
       "lies in the folder of drive C: (" + top + "); " + Apart},
      // Two boxes.
      {false,
       {{'A', box, true}},
       {'B', box, true},
       "is the diskette box of A: (" + box + "); " + Apart},
      {false,
       {{'A', box + "/sub", true}},
       {'B', box, true},
       "holds the diskette box of A: (" + box + "/sub); " + Apart},
      // Apart: beside each other.
      {true, {{'C', home}, {'A', box, true}}, {'D', image}, ""},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(std::string(1, test.Next.Letter) + "=" + test.Next.Path + " after " +
                 test.Mapped.front().Path + (test.Writing ? ", written" : ", read"));
    ResetDrives();
    if (test.Writing)
      EnableDriveWriting();
    for (const Mapping& mapping : test.Mapped)
      Map(mapping);
    if (test.Refusal.empty()) {
      EXPECT_NO_THROW(Map(test.Next));
      EXPECT_TRUE(DriveIsMapped(test.Next.Letter));
      continue;
    }
    try {
      Map(test.Next);
      ADD_FAILURE() << "mapped";
    } catch (const DosError& error) {
      EXPECT_EQ(error.Number, 68);
      EXPECT_EQ(error.Message, test.Refusal);
    }
    EXPECT_FALSE(DriveIsMapped(test.Next.Letter));
  }

  // An output is written: it meets a volume of its file, and a folder
  // drive's or box's tree that its name lies in; never a volume's tree.
  ResetDrives();
  MapDrive('C', home);
  MapDrive('D', image);
  MapDisketteBox('A', box);
  const std::string never = ", which is never written";
  struct Output {
    std::string Path;
    std::string Refusal;
  };
  const std::vector<Output> outputs{
      {image, "is the same file as the mapped drive " + image + never},
      {diskette, "is the same file as the mapped drive " + diskette + never},
      {linked, "is the same file as the mapped drive " + diskette + never},
      {home + "/new.log", "lies in the mapped folder " + home + never},
      {inner, "lies in the mapped folder " + home + never},
      {box + "/new.log", "lies in the mapped folder " + box + never},
      {top + "/new.log", ""},
  };
  for (const Output& output : outputs)
    EXPECT_EQ(OutputRefusal(output.Path, OutputUse::File), output.Refusal) << output.Path;
  ResetDrives();
}

}  // namespace
