// Damaged volumes built byte by byte from the valid fixture images: every
// one gives DosError (at MapDrive or while the tree is walked), never a
// crash, a hang or an unbounded read.
#include <gtest/gtest.h>

#include <functional>
#include <optional>

#include "platform/core/dos_error.h"
#include "platform/drives/dos_drives.h"
#include "platform/fat/fat_volume.h"
#include "platform/fat/kept_listings.h"
#include "tests/platform/fat/fat_raw_layout.h"
#include "tests/support/fat_test_images.h"
#include "tests/support/stashfix_names.h"
#include "tests/support/test_support.h"

namespace {

// Maps the image and walks all of it: every directory listed with every
// entry, entered, and every entry's attributes read. Returns the error
// number and whether it came from MapDrive, or nothing when all went well.
struct Failure {
  // The Number of the DosError that ended the attempt.
  int Number = 0;
  bool AtMapping = false;
};

// Recurses through the tree by path. It returns void because the ASSERT macros need that. A failed
// ASSERT leaves just this call, so MapAndWalk still returns nullopt and the damage is then
// reported as unnoticed too.
void WalkDirectory(const std::string& directory, int depth) {
  // Bounds a directory cycle the drive let through: the walk stops at depth 40 instead of
  // recursing until the stack runs out.
  ASSERT_LT(depth, 40) << "the walk went too deep at " << directory;
  ChangeDirectory(directory);
  std::vector<std::string> names;
  // 0x3F sets the six DOS attribute bits, so hidden and system entries, directories and the volume
  // label are listed as well as plain files.
  for (std::string name = FindFirstEntry(directory + "\\*.*", 0x3F); !name.empty();
       name = FindNextEntry()) {
    // The names are gathered before anything is entered: FindNextEntry takes no handle, so a
    // search started by the recursion would disturb this one.
    names.push_back(name);
    // A FAT directory holds at most 65536 entries (2 MiB of 32 bytes each), so 70000 names can
    // only come from a chain that repeats.
    ASSERT_LT(names.size(), 70000u) << "a directory that never ends: " << directory;
  }
  for (const std::string& name : names) {
    std::uint8_t attributes = GetAttributes(directory + "\\" + name);
    // 0x10 marks a directory and 0x08 a volume label. An attribute byte of 0x30 gives 0x10 and is
    // entered; 0x08 or 0x18 is not.
    if ((attributes & 0x18) == 0x10)
      WalkDirectory(directory + "\\" + name, depth + 1);
  }
}

// Resets the drives first, so an earlier image cannot affect this one. Mapping and walking have
// separate try blocks, which is how the stage of the failure is known. Exceptions other than
// DosError are not caught and fail the test.
std::optional<Failure> MapAndWalk(const std::string& bytes) {
  ResetDrives();
  try {
    MapDriveImage('C', bytes);
  } catch (const DosError& error) {
    return Failure{error.Number, true};
  }
  try {
    WalkDirectory("C:", 0);
  } catch (const DosError& error) {
    return Failure{error.Number, false};
  }
  return std::nullopt;
}

struct Damage {
  const char* What;
  // Edits the bytes in place; the Layout passed in is that of the undamaged image.
  std::function<void(std::string&, const Layout&)> Apply;
  bool AtMapping;  // caught by MapDrive's checks, else on the walk
};

// The entry offsets of the tree all fixture images hold.
std::size_t UtilEntry(const std::string& bytes, const Layout& layout) {
  // Names are given as the directory stores them: 11 characters, blank-padded, without the dot.
  return EntryOffset(bytes, layout, layout.RootCluster, "UTIL       ");
}
// Reads the entry as the bytes stand now, so after SetFirstCluster on UTIL it gives the new
// number. Changing a FAT entry of UTIL's own chain does not affect it.
std::uint32_t UtilCluster(const std::string& bytes, const Layout& layout) {
  return FirstCluster(bytes, layout, UtilEntry(bytes, layout));
}

void ExpectDamageFails(const std::string& image, const std::vector<Damage>& damages) {
  const std::string valid = FileBytes(FixtureImage(image));
  const Layout layout = LayoutOf(valid);
  // The undamaged image must pass first, otherwise a later error would prove nothing about the
  // damage.
  ASSERT_FALSE(MapAndWalk(valid).has_value()) << image << " itself fails";
  for (const Damage& damage : damages) {
    // A fresh copy for each damage, so that they do not add up.
    std::string bytes = valid;
    damage.Apply(bytes, layout);
    // Guards against an edit that writes the value already there, which would test the valid image
    // again.
    ASSERT_NE(bytes, valid) << damage.What << " changed nothing";
    std::optional<Failure> failure = MapAndWalk(bytes);
    // Must be an ASSERT, since the lines below dereference the optional. It also ends the loop, so
    // later damages in the list are not tried.
    ASSERT_TRUE(failure.has_value()) << image << ": " << damage.What << " went unnoticed";
    EXPECT_EQ(failure->Number, DeviceIoError) << image << ": " << damage.What;
    EXPECT_EQ(failure->AtMapping, damage.AtMapping) << image << ": " << damage.What;
  }
}

const std::vector<Damage>& CommonDamages() {
  static const std::vector<Damage> damages{
      {"bad signature", [](std::string& b, const Layout&) { b[510] = 0; }, true},
      {"zero bytes per sector", [](std::string& b, const Layout&) { Put16(b, 11, 0); }, true},
      {"520 bytes per sector", [](std::string& b, const Layout&) { Put16(b, 11, 520); }, true},
      {"3 sectors per cluster", [](std::string& b, const Layout&) { b[13] = 3; }, true},
      {"0 sectors per cluster", [](std::string& b, const Layout&) { b[13] = 0; }, true},
      {"no reserved sectors", [](std::string& b, const Layout&) { Put16(b, 14, 0); }, true},
      {"no FAT", [](std::string& b, const Layout&) { b[16] = 0; }, true},
      {"reserved sectors past the end", [](std::string& b, const Layout&) { Put16(b, 14, 0xFFFF); },
       true},
      {"far more sectors than the image",
       [](std::string& b, const Layout&) {
         // The 16-bit sector count at 19 has to be 0 for the 32-bit count at 32 to be the one in
         // force.
         Put16(b, 19, 0);
         Put32(b, 32, 0xFFFFFFF0);
       },
       true},
      {"truncated inside the FAT",
       [](std::string& b, const Layout& l) { b.resize(l.FatOffset + 700); }, true},
      {"truncated after the first clusters",
       [](std::string& b, const Layout& l) { b.resize(ClusterOffset(l, UtilCluster(b, l))); },
       false},
      {"directory cluster past the last",
       [](std::string& b, const Layout& l) { SetFirstCluster(b, UtilEntry(b, l), 0x0FFFFFF0); },
       false},
      {"directory cluster 1",
       [](std::string& b, const Layout& l) { SetFirstCluster(b, UtilEntry(b, l), 1); }, false},
      {"directory cluster 0",
       [](std::string& b, const Layout& l) { SetFirstCluster(b, UtilEntry(b, l), 0); }, false},
      {"chain that loops on itself",
       [](std::string& b, const Layout& l) {
         SetFatEntry(b, l, UtilCluster(b, l), UtilCluster(b, l));
       },
       false},
      {"chain that loops through two clusters",
       [](std::string& b, const Layout& l) {
         // Fetched before the FAT is changed; the two writes then make UTIL's cluster lead to that
         // of DOS and back again.
         std::uint32_t other = FirstCluster(b, l, EntryOffset(b, l, l.RootCluster, "DOS        "));
         SetFatEntry(b, l, UtilCluster(b, l), other);
         SetFatEntry(b, l, other, UtilCluster(b, l));
       },
       false},
      {"chain into a free cluster",
       [](std::string& b, const Layout& l) { SetFatEntry(b, l, UtilCluster(b, l), 0); }, false},
      {"chain past the last cluster",
       [](std::string& b, const Layout& l) {
         // Just below the end-of-chain marks, which start at 0xFF8 on FAT12 and 0xFFF8 on FAT16,
         // so the value reads as a cluster number and not as the end of the file.
         SetFatEntry(b, l, UtilCluster(b, l), l.FatBits == 12 ? 0xFF0 : 0xFFF0);
       },
       false},
      {"directory that contains itself",
       [](std::string& b, const Layout& l) {
         std::uint32_t util = UtilCluster(b, l);
         SetFirstCluster(b, EntryOffset(b, l, util, "NORMAL     "), util);
       },
       false},
      {"two directories of the root on one cluster",
       [](std::string& b, const Layout& l) {
         // Shared clusters are not a loop: a plain walk would finish, so the error has to come
         // from the drive noticing that two directories start at the same place.
         SetFirstCluster(b, EntryOffset(b, l, l.RootCluster, "DOS        "), UtilCluster(b, l));
       },
       false},
      {"two directories of one directory on one cluster",
       [](std::string& b, const Layout& l) {
         std::uint32_t util = UtilCluster(b, l);
         std::uint32_t normal = FirstCluster(b, l, EntryOffset(b, l, util, "NORMAL     "));
         SetFirstCluster(b, EntryOffset(b, l, util, "RO         "), normal);
       },
       false},
      {"directory that contains its grandparent",
       [](std::string& b, const Layout& l) {
         std::uint32_t util = UtilCluster(b, l);
         std::uint32_t normal = FirstCluster(b, l, EntryOffset(b, l, util, "NORMAL     "));
         // The cycle takes three steps, UTIL to NORMAL to DEEP and back to UTIL, so comparing a
         // directory with its parent alone would not find it.
         SetFirstCluster(b, EntryOffset(b, l, normal, "DEEP       "), util);
       },
       false},
  };
  return damages;
}

// Works on a copy, leaving the shared static list as it is for FAT12 and FAT16. The additions
// concern the FAT32 root, which is a cluster chain whose first number is at offset 44 of the boot
// sector.
std::vector<Damage> Fat32Damages() {
  std::vector<Damage> damages = CommonDamages();
  damages.push_back(
      {"root cluster 0", [](std::string& b, const Layout&) { Put32(b, 44, 0); }, true});
  damages.push_back({"root cluster past the last",
                     [](std::string& b, const Layout&) { Put32(b, 44, 0x0FFFFFF0); }, true});
  // The root's first cluster is itself valid, so mapping succeeds and the loop shows when the root
  // is listed.
  damages.push_back(
      {"root chain that loops",
       [](std::string& b, const Layout& l) { SetFatEntry(b, l, l.RootCluster, l.RootCluster); },
       false});
  damages.push_back(
      {"subdirectory that is the root",
       [](std::string& b, const Layout& l) { SetFirstCluster(b, UtilEntry(b, l), l.RootCluster); },
       false});
  // Offset 17 counts the entries of a fixed root directory, which FAT32 does not have; the field
  // must be 0 there.
  damages.push_back({"root entries on a FAT32 layout",
                     [](std::string& b, const Layout&) { Put16(b, 17, 512); }, true});
  // Both halves of the first cluster all ones: a number no cluster has,
  // which must not be taken for an empty place of what the drive keeps.
  damages.push_back(
      {"directory cluster of all ones",
       [](std::string& b, const Layout& l) { SetFirstCluster(b, UtilEntry(b, l), 0xFFFFFFFF); },
       false});
  return damages;
}

// Each FAT type's fixture with its damages: FAT32's own besides the common ones.
struct DamagedFixture {
  const char* Name;   // "FAT12", for the test's name
  const char* Image;  // the fixture image
  bool Fat32;
};
// googletest finds this by argument lookup and uses it to print the parameter in place of its raw
// bytes.
void PrintTo(const DamagedFixture& fixture, std::ostream* out) {
  *out << fixture.Name << " (" << fixture.Image << ")";
}
class DamagedVolumeOfEachType : public ::testing::TestWithParam<DamagedFixture> {};

TEST_P(DamagedVolumeOfEachType, FailsCleanly) {
  ExpectDamageFails(GetParam().Image, GetParam().Fat32 ? Fat32Damages() : CommonDamages());
}

INSTANTIATE_TEST_SUITE_P(EveryFatType, DamagedVolumeOfEachType,
                         ::testing::Values(DamagedFixture{"FAT12", "fat_floppy", false},
                                           DamagedFixture{"FAT16", "fat_16", false},
                                           DamagedFixture{"FAT32", "fat_32", true}),
                         [](const ::testing::TestParamInfo<DamagedFixture>& type) {
                           return std::string(type.param.Name);
                         });

// The same damages on drives that keep no listing whole, reading each one
// again once a few others were read, and keep their FAT two bits a cluster
// as a large volume does.
TEST(DamagedVolume, FailsCleanlyKeepingNoListingWhole) {
  // Sets both limits before a drive is mapped and puts them back in the destructor, even if an
  // exception leaves the test, so that later tests in the process run with the usual ones.
  struct NoBudget {
    NoBudget() {
      SetListingBudget(0);
      SetFatKeptWholeLimit(0);
    }
    ~NoBudget() {
      SetListingBudget(DefaultListingBudget);
      SetFatKeptWholeLimit(UINT64_MAX);
    }
  } noBudget;
  ExpectDamageFails("fat_floppy", CommonDamages());
  ExpectDamageFails("fat_16", CommonDamages());
  ExpectDamageFails("fat_32", Fat32Damages());
}

TEST(DamagedVolume, PartitionTableFailsCleanly) {
  const std::string valid = FileBytes(FixtureImage("fat_disk"));
  ASSERT_FALSE(MapAndWalk(valid).has_value());
  // The offsets address the second 16-byte entry of the table at 446: its start sector is at 470
  // and its length at 474. The cut leaves 100 bytes of sector 4096, which begins at byte 2097152.
  const std::vector<Damage> damages{
      {"partition past the end of the image",
       [](std::string& b, const Layout&) { Put32(b, 446 + 16 + 8, 0x01000000); }, true},
      {"partition of length 0", [](std::string& b, const Layout&) { Put32(b, 446 + 16 + 12, 0); },
       true},
      {"partition that starts in the table",
       [](std::string& b, const Layout&) { Put32(b, 446 + 16 + 8, 0); }, true},
      {"no table signature", [](std::string& b, const Layout&) { b[511] = 0; }, true},
      {"image cut inside the partition's boot sector",
       [](std::string& b, const Layout&) { b.resize(4096 * 512 + 100); }, true},
  };
  for (const Damage& damage : damages) {
    std::string bytes = valid;
    // An empty Layout will do, because these edits use fixed offsets and ignore it.
    damage.Apply(bytes, Layout{});
    std::optional<Failure> failure = MapAndWalk(bytes);
    ASSERT_TRUE(failure.has_value()) << damage.What << " went unnoticed";
    EXPECT_EQ(failure->Number, DeviceIoError) << damage.What;
    // The table is checked while mapping, so none of these damages may get as far as the walk.
    EXPECT_TRUE(failure->AtMapping) << damage.What;
  }
}

}  // namespace
