// The command line: bad options end with status 2 and a message naming the
// option, before anything is drawn; good ones set up the PC.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "platform/drives/dos_drives.h"
#include "tests/support/stashfix_names.h"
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

// What stashfix prints for an option that ends the run at once.
std::string OutputOf(const std::vector<std::string>& arguments) {
  ::testing::internal::CaptureStdout();
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(RunInProcess(arguments), 0) << Joined(arguments);
  const std::string errors = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(errors, "") << Joined(arguments);
  return ::testing::internal::GetCapturedStdout();
}

// -h and -V are --help and --version, wherever they stand before "--"; the
// command tail (/D) is still the tail.
TEST(CommandLine, HelpAndVersionEndAtOnceInTheirShortFormsToo) {
  const std::string help = OutputOf({"--help"});
  EXPECT_EQ(help.rfind("Usage: stashfix ", 0), 0u) << help;
  const std::string version = OutputOf({"--version"});
  EXPECT_EQ(version.rfind("stashfix ", 0), 0u) << version;
  const std::string image = FixtureImage("sample");
  const struct {
    std::vector<std::string> Arguments;
    const std::string& Text;
  } cases[] = {
      {{"-h"}, help},          {{"-V"}, version},        {{"--drive", "C=" + image, "-h"}, help},
      {{"/D", "-V"}, version}, {{"-V", "--help"}, help},  // help first, as for --version --help
  };
  for (const auto& c : cases)
    EXPECT_EQ(OutputOf(c.Arguments), c.Text) << Joined(c.Arguments);
}

// The version as GNU programs give it: the name and version, the copyright
// line of the licence, the licence, and the warranty there is not.
TEST(CommandLine, VersionNamesTheCopyrightAndTheLicence) {
  const std::string version = OutputOf({"--version"});
  const std::vector<std::string> lines = LinesOf(version);
  ASSERT_EQ(lines.size(), 5u) << version;
  EXPECT_TRUE(std::regex_match(lines[0], std::regex("stashfix [0-9]+\\.[0-9]+\\.[0-9]+")))
      << lines[0];
  EXPECT_EQ(lines[1], LicenceCopyrightLine());
  EXPECT_EQ(lines[2], "License MIT: <https://opensource.org/licenses/MIT>.");
  EXPECT_EQ(lines[3], "This is free software: you are free to change and redistribute it.");
  EXPECT_EQ(lines[4], "There is NO WARRANTY, to the extent permitted by law.");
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
