// What the command line refuses at the start (status 2, one line naming the
// option and the reason, nothing written anywhere) and how the end of the run
// treats a printer command and an interrupt.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/stashfix_names.h"
#include "tests/support/test_support.h"

namespace {

using SteadyClock = std::chrono::steady_clock;

double SecondsSince(SteadyClock::time_point start) {
  return std::chrono::duration<double>(SteadyClock::now() - start).count();
}

std::string FileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string Joined(const std::vector<std::string>& arguments) {
  std::string text;
  for (const auto& a : arguments)
    text += "[" + a + "] ";
  return text;
}

struct RunResult {
  int Status = -1;
  std::string Errors;  // standard error
  double Seconds = 0;
};

RunResult RunCapturingErrors(const std::vector<std::string>& arguments) {
  ::testing::internal::CaptureStderr();
  const auto start = SteadyClock::now();
  RunResult result;
  result.Status = RunInProcess(arguments);
  result.Seconds = SecondsSince(start);
  result.Errors = ::testing::internal::GetCapturedStderr();
  return result;
}

// The first block device under /dev, or "" (only its type is looked at).
std::string SomeBlockDevice() {
  for (const auto& entry : std::filesystem::directory_iterator("/dev")) {
    std::error_code error;
    if (entry.is_block_file(error))
      return entry.path().string();
  }
  return "";
}

// Every output and drive that cannot be one: refused before anything starts,
// and the mapped image, reached through any name, left exactly as it was.
TEST(StartChecks, UnusableDrivesAndOutputsAreRefused) {
  const std::string folder = ScratchFolder();
  const std::string image = folder + "/disk.img";
  std::filesystem::copy_file(FixtureImage("sample"), image);
  const std::string imageBytes = FileText(image);
  const std::string link = folder + "/link.img";
  std::filesystem::create_symlink(image, link);
  const std::string fifo = folder + "/fifo";
  ASSERT_EQ(std::system(("mkfifo '" + fifo + "'").c_str()), 0);
  const std::string missing = folder + "/missing/out";
  struct Case {
    std::vector<std::string> Arguments;  // after --drive C=image
    std::string MessagePart;
  };
  std::vector<Case> cases{
      // A letter mapped twice.
      {{"--drive", "C=" + image}, "--drive C=" + image + ": drive C: is mapped already"},
      {{"--drive", "c=" + link}, "--drive C=" + link + ": drive C: is mapped already"},
      // A partition number that is not 1 to 4 (and no file has the whole name).
      {{"--drive", "D=" + image + ":0"}, ": bad partition number 0 (a partition is 1 to 4)"},
      {{"--drive", "D=" + image + ":5"}, ": bad partition number 5"},
      {{"--drive", "D=" + image + ":-1"}, ": bad partition number -1"},
      {{"--drive", "D=" + image + ":99999999999"}, ": bad partition number 99999999999"},
      // Drives that are not volumes; the named pipe would block an ordinary open.
      {{"--drive", "D=" + fifo}, "--drive D=" + fifo + ": is a named pipe, not a volume image"},
      {{"--drive", "D=/dev/zero"}, "--drive D=/dev/zero: is a character device"},
      // LPT1 on a folder or on the mapped volume.
      {{"--printer", folder}, "--printer " + folder + ": is a folder"},
      {{"--printer", image}, "--printer " + image + ": is the same file as the mapped drive"},
      {{"--printer", link}, "--printer " + link + ": is the same file as the mapped drive"},
      // The screen log and the WAV: opened at the start.
      {{"--screen-log", folder}, "--screen-log " + folder + ": is a folder, not a file"},
      {{"--screen-log", missing}, "--screen-log " + missing + ": its folder does not exist"},
      {{"--screen-log", "/dev/full"}, "--screen-log /dev/full: is a character device"},
      {{"--screen-log", fifo}, "--screen-log " + fifo + ": is a named pipe, not a file"},
      {{"--screen-log", image}, "--screen-log " + image + ": is the same file as the mapped"},
      {{"--screen-log", link}, "--screen-log " + link + ": is the same file as the mapped"},
      {{"--screen-log", "/proc/version"}, "--screen-log /proc/version: "},
      {{"--sound", "wav:" + folder}, "--sound wav:" + folder + ": is a folder, not a file"},
      {{"--sound", "wav:" + missing}, "--sound wav:" + missing + ": its folder does not exist"},
      {{"--sound", "wav:/dev/full"}, "--sound wav:/dev/full: is a character device"},
      {{"--sound", "wav:" + fifo}, "--sound wav:" + fifo + ": is a named pipe, not a file"},
      {{"--sound", "wav:" + image}, "--sound wav:" + image + ": is the same file as the mapped"},
      {{"--sound", "wav:" + link}, "--sound wav:" + link + ": is the same file as the mapped"},
  };
  if (const std::string device = SomeBlockDevice(); !device.empty()) {
    cases.push_back({{"--printer", device}, "--printer " + device + ": is a block device"});
    cases.push_back({{"--screen-log", device}, "--screen-log " + device + ": is a block device"});
    cases.push_back(
        {{"--sound", "wav:" + device}, "--sound wav:" + device + ": is a block device"});
  }
  for (const Case& c : cases) {
    std::vector<std::string> arguments{"--drive", "C=" + image, "--keys", "xxxpq"};
    arguments.insert(arguments.end(), c.Arguments.begin(), c.Arguments.end());
    const RunResult run = RunCapturingErrors(arguments);
    EXPECT_EQ(run.Status, 2) << Joined(arguments);
    EXPECT_EQ(run.Errors.rfind("stashfix: ", 0), 0u)
        << Joined(arguments) << " said: " << run.Errors;
    EXPECT_NE(run.Errors.find(c.MessagePart), std::string::npos)
        << Joined(arguments) << " said: " << run.Errors;
    EXPECT_EQ(run.Errors.find('\n'), run.Errors.size() - 1) << "one line: " << run.Errors;
  }
  EXPECT_TRUE(FileText(image) == imageBytes) << "the mapped image changed";
  EXPECT_FALSE(std::filesystem::exists(folder + "/missing")) << "no folder was made";
}

TEST(StartChecks, FileWhoseNameEndsInAColonAndANumberMaps) {
  const std::string image = ScratchFolder() + "/disk.img:7";
  std::filesystem::copy_file(FixtureImage("sample"), image);
  const RunResult run = RunCapturingErrors({"--drive", "C=" + image, "--keys", "xxxq"});
  EXPECT_EQ(run.Status, 0) << run.Errors;
}

// The pipe's command at the end of the run: one that fails makes the run fail
// with a line that names it; one that does not end is stopped after a few
// seconds, with what it started.
TEST(EndOfRun, PrinterCommandThatFailsOrHangsEndsTheRunWithStatus1) {
  const std::string folder = ScratchFolder();
  const std::string child = folder + "/child.pid";
  const std::string printed = folder + "/printed.txt";
  const struct {
    std::string Command;
    int Status;
    std::string Message;
    double MaxSeconds;
  } cases[] = {
      {"cat > '" + printed + "'", 0, "", 2},
      {"cat > /dev/null; exit 1", 1,
       "stashfix: the printer command 'cat > /dev/null; exit 1' ended with status 1\n", 2},
      {"sleep 30 & echo $! > '" + child + "'; wait", 1,
       "did not end within 3 seconds of the end of its input and was stopped\n", 5},
  };
  for (const auto& c : cases) {
    const RunResult run = RunCapturingErrors(
        {"--drive", "C=" + FixtureImage("sample"), "--printer", "|" + c.Command, "--keys", "xxxp"});
    EXPECT_EQ(run.Status, c.Status) << c.Command << ": " << run.Errors;
    if (c.Message.empty()) {
      EXPECT_EQ(run.Errors, "") << c.Command;
    } else {
      EXPECT_NE(run.Errors.find(c.Message), std::string::npos) << c.Command << ": " << run.Errors;
      EXPECT_EQ(run.Errors.find('\n'), run.Errors.size() - 1) << "one line: " << run.Errors;
    }
    EXPECT_LT(run.Seconds, c.MaxSeconds) << c.Command;
  }
  EXPECT_NE(FileText(printed).find("Directories on C: with File(s) Requiring Backup"),
            std::string::npos);
  std::ifstream in(child);
  int sleeper = 0;
  ASSERT_TRUE(in >> sleeper);
  for (int attempt = 0; attempt < 50 && ProcessIsRunning(sleeper); ++attempt)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_FALSE(ProcessIsRunning(sleeper)) << "the command's child is left running";
}

// A hundred refused keys at the menu queue a hundred beeps: the queue makes
// the program wait for them, and SIGTERM ends the run at once all the same.
TEST(EndOfRun, SignalDuringALongToneBacklogEndsTheRunAtOnce) {
  const std::string keys = "xxx" + std::string(100, 'z') + "q";
  std::thread signal([] {
    std::this_thread::sleep_for(std::chrono::seconds(1));
    kill(getpid(), SIGTERM);
  });
  const auto start = SteadyClock::now();
  const RunResult run = RunCapturingErrors(
      {"--drive", "C=" + FixtureImage("sample"), "--sound", "speaker", "--keys", keys});
  signal.join();
  EXPECT_EQ(run.Status, 130) << run.Errors;
  EXPECT_LT(SecondsSince(start), 1.0 + 0.5);
}

}  // namespace
