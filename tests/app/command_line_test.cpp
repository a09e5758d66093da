// The command line: bad options end with status 2 and a message naming the
// option, before anything is drawn; good ones set up the PC.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/drives/dos_drives.h"
#include "tests/support/test_support.h"

namespace {

struct BadCommandLine {
  std::vector<std::string> Arguments;
  std::string MessagePart;  // the message must contain this
};

std::string Joined(const std::vector<std::string>& arguments) {
  std::string text;
  for (const auto& a : arguments)
    text += "[" + a + "] ";
  return text;
}

TEST(CommandLine, BadOptionsEndWithStatusTwoAndNameTheOption) {
  const std::string image = FixtureImage("sample");
  const BadCommandLine cases[] = {
      {{"--bogus"}, "--bogus"},
      {{}, "--drive"},
      {{"--drive"}, "--drive needs a value"},
      {{"--drive", "C"}, "--drive"},
      {{"--drive", "1=" + image}, "--drive"},
      {{"--drive", "C=/no/such/image.img"}, "/no/such/image.img"},
      {{"--drive", "C=" + image, "--sound", "loud"}, "--sound"},
      {{"--drive", "C=" + image, "--cd", "C:\\NO\\SUCH"}, "--cd"},
      {{"--drive", "C=" + image, "--cd", "WORK"}, "--cd"},
      {{"--drive", "C=" + image, "--keys", "{Bogus}"}, "--keys"},
      {{"--drive", "C=" + image, "--keys", "abc\\"}, "--keys: a lone \\"},
      {{"--drive", "C=" + image, "--headless=yes"}, "--headless"},
      {{"--drive", "C=" + image, "--printer", "|"}, "--printer"},
  };
  for (const auto& c : cases) {
    ::testing::internal::CaptureStderr();
    const int status = RunInProcess(c.Arguments);
    const std::string message = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, 2) << Joined(c.Arguments);
    EXPECT_NE(message.find(c.MessagePart), std::string::npos)
        << Joined(c.Arguments) << " said: " << message;
    EXPECT_EQ(message.find('\n'), message.size() - 1) << "one line: " << message;
  }
}

TEST(CommandLine, HelpAndVersionEndAtOnce) {
  for (const std::string option : {"--help", "--version"}) {
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(RunInProcess({option}), 0) << option;
    const std::string text = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(text.find("stashfix"), std::string::npos) << option << ": " << text;
  }
}

TEST(CommandLine, StartsOnCWhenMappedElseOnTheLowestLetter) {
  const std::string image = FixtureImage("sample");
  // Quit at once from the menu after paging through the listing; the end of
  // the run makes the starting drive current again.
  const std::string keys = "xxxq";
  EXPECT_EQ(RunInProcess({"--drive", "E=" + image, "--drive", "D=" + image, "--keys", keys}), 0);
  EXPECT_EQ(CurrentDrive(), 'D');
  EXPECT_EQ(RunInProcess({"--drive", "E=" + image, "--drive", "C=" + image, "--keys", keys}), 0);
  EXPECT_EQ(CurrentDrive(), 'C');
}

TEST(CommandLine, StartDirectoryAndPartitionSuffix) {
  const std::string image = FixtureImage("sample");
  ResetEverything();
  // The sample is a partitioned disk: partition 1 is its FAT16 volume.
  EXPECT_EQ(
      RunInProcess({"--drive", "C=" + image + ":1", "--cd", "C:\\WORK\\LETTERS", "--keys", "xxxq"}),
      0);
  EXPECT_EQ(CurrentDirectory('C'), "C:\\WORK\\LETTERS");
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(RunInProcess({"--drive", "C=" + image + ":3"}), 2);
  const std::string message = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(message.find(image), std::string::npos) << message;
}

}  // namespace
