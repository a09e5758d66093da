// The volume label and serial number of a mapped drive, against what mtools
// reads from the same images, and a volume that has neither.
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "platform/core/dos_error.h"
#include "platform/drives/dos_drives.h"
#include "tests/support/fat_test_images.h"
#include "tests/support/stashfix_names.h"
#include "tests/support/test_support.h"

namespace {

std::string MtoolsImage(const FatTestImage& image) {
  return FixtureImage(image.Fixture) + (image.Offset ? "@@" + std::to_string(image.Offset) : "");
}

// What one line of a command's output says after `label`, up to the line end.
std::string FieldOf(const std::string& output, const std::string& label) {
  std::smatch match;
  const std::regex field(label + "([^\n]*)");
  return std::regex_search(output, match, field) ? match[1].str() : "(none)";
}

TEST(VolumeIdentity, LabelAndSerialAreWhatMtoolsReads) {
  for (const FatTestImage& image : FatTestImages()) {
    ResetDrives();
    MapDrive('C', FixtureImage(image.Fixture), image.Partition);
    std::string label =
        FieldOf(CommandOutput("mlabel -s -i '" + MtoolsImage(image) + "' ::"), " Volume label is ");
    label.erase(label.find_last_not_of(' ') + 1);
    const std::string serial =
        FieldOf(CommandOutput("minfo -i '" + MtoolsImage(image) + "' ::"), "serial number: ");
    EXPECT_EQ(VolumeLabelOf('C'), label) << image.Fixture;
    ASSERT_TRUE(VolumeSerialOf('C').has_value()) << image.Fixture;
    EXPECT_EQ(*VolumeSerialOf('C'), std::stoul(serial, nullptr, 16)) << image.Fixture;
  }
  ResetDrives();
}

// The label entry deleted and the extended block's signature cleared: no
// label, no serial; the boot sector's own copy of the label counts for nothing.
TEST(VolumeIdentity, AVolumeWithoutLabelEntryOrExtendedBlockHasNeither) {
  std::string bytes = FixtureBytes("report_drive");
  const std::string labelEntry = std::string("REPORT     ") + '\x08';
  const size_t label = bytes.find(labelEntry);
  ASSERT_NE(label, std::string::npos);
  ASSERT_EQ(bytes.find(labelEntry, label + 1), std::string::npos);
  bytes[label] = '\xE5';
  ASSERT_EQ(bytes[0x26], '\x29');
  bytes[0x26] = 0;
  ResetDrives();
  MapDriveImage('C', bytes);
  EXPECT_EQ(VolumeLabelOf('C'), "");
  EXPECT_FALSE(VolumeSerialOf('C').has_value());
  ResetDrives();
}

TEST(VolumeIdentity, AnUnmappedLetterIsError68) {
  for (const auto& query : {+[] { VolumeLabelOf('Q'); }, +[] { VolumeSerialOf('Q'); }}) {
    try {
      query();
      ADD_FAILURE() << "no error";
    } catch (const DosError& error) {
      EXPECT_EQ(error.Number, DeviceUnavailableError);
    }
  }
}

}  // namespace
