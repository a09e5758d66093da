#include "platform/pc/printer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "platform/pc/session.h"
#include "tests/support/stashfix_names.h"
#include "tests/support/test_support.h"

namespace {

using SteadyClock = std::chrono::steady_clock;

double SecondsSince(SteadyClock::time_point start) {
  return std::chrono::duration<double>(SteadyClock::now() - start).count();
}

// The number a command wrote to `path` (a process id), or 0.
int NumberIn(const std::string& path) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::ifstream in(path);
    int number = 0;
    if (in >> number)
      return number;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return 0;
}

// Waits up to a second for a process to be gone (its parent may still be
// reaping it); true when it is.
bool ProcessEnds(int pid) {
  for (int attempt = 0; attempt < 50 && ProcessIsRunning(pid); ++attempt)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  return !ProcessIsRunning(pid);
}

constexpr std::uint8_t FailureBits = PrinterPaperOutBit | PrinterIoErrorBit | PrinterTimeoutBit;

// The failure bits of each byte's status, as a text of hex pairs for messages.
std::string SendText(const std::string& text) {
  std::string failures;
  for (const char byte : text) {
    const int failure = SendPrinterByte(static_cast<std::uint8_t>(byte)) & FailureBits;
    if (failure != 0)
      failures += "byte '" + std::string(1, byte) + "': " + std::to_string(failure) + "; ";
  }
  return failures;
}

TEST(Printer, InMemorySinkAndScriptedStatus) {
  ScriptPrinterStatus(2, PrinterPaperOutBit | PrinterIoErrorBit);
  ScriptPrinterStatus(4, PrinterTimeoutBit);
  EXPECT_EQ(SendPrinterByte('A') & FailureBits, 0);
  EXPECT_EQ(SendPrinterByte('B'), PrinterPaperOutBit | PrinterIoErrorBit);
  EXPECT_EQ(SendPrinterByte('C') & FailureBits, 0);
  EXPECT_EQ(SendPrinterByte('D'), PrinterTimeoutBit);
  EXPECT_EQ(SendPrinterByte('E') & FailureBits, 0);
  EXPECT_EQ(PrintedBytes(), "ACE") << "a scripted answer sends nothing";
  ResetPrinter();
  EXPECT_EQ(PrintedBytes(), "");
  EXPECT_EQ(SendPrinterByte('F') & FailureBits, 0) << "the script is cleared, counting restarts";
}

TEST(Printer, ParallelPortStatusInThePcSense) {
  // Port lines: 0x80 not busy, 0x40 no acknowledge, 0x20 paper out,
  // 0x10 selected, 0x08 no error (low means error); bits 0-2 are not lines.
  const struct {
    int Port;
    std::uint8_t Expected;
  } cases[] = {
      {0xD8, 0x90}, {0xDF, 0x90}, {0xD0, 0x98}, {0xF8, 0xB0},
      {0x58, 0x10}, {0x98, 0xD0}, {0x00, 0x48}, {0xFF, 0xB0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(PcPrinterStatusOf(c.Port), c.Expected) << "port status 0x" << std::hex << c.Port;
  }
}

TEST(Printer, FileIsAppendedTo) {
  const std::string path = ScratchFolder() + "/LPT1.PRN";
  std::ofstream(path, std::ios::binary) << "earlier\r\n";
  SetPrinterSink(path);
  EXPECT_EQ(SendText(std::string("report\r\n\x0c", 9)), "");
  ClosePrinter();
  EXPECT_EQ(FileBytes(path), std::string("earlier\r\nreport\r\n\x0c", 18));
  EXPECT_EQ(PrintedBytes(), std::string("report\r\n\x0c", 9));
  // Opened again after closing, still appending.
  EXPECT_EQ(SendText("!"), "");
  ClosePrinter();
  EXPECT_EQ(FileBytes(path), std::string("earlier\r\nreport\r\n\x0c!", 19));
  ResetPrinter();
}

TEST(Printer, FullDeviceIsOutOfPaper) {
  SetPrinterSink("/dev/full");
  EXPECT_EQ(SendPrinterByte('x') & FailureBits, PrinterPaperOutBit);
  EXPECT_EQ(SendPrinterByte('y') & FailureBits, PrinterPaperOutBit) << "opened again, fails again";
  EXPECT_EQ(PrintedBytes(), "");
  ResetPrinter();
}

TEST(Printer, MissingFolderIsOffLineUntilItExists) {
  const std::string folder = ScratchFolder() + "/spool";
  SetPrinterSink(folder + "/LPT1.PRN");
  EXPECT_EQ(SendPrinterByte('a') & FailureBits, PrinterIoErrorBit);
  EXPECT_EQ(SendPrinterByte('a') & FailureBits, PrinterIoErrorBit);
  std::filesystem::create_directories(folder);
  EXPECT_EQ(SendText("ab"), "") << "the next byte opens the sink again";
  ClosePrinter();
  EXPECT_EQ(FileBytes(folder + "/LPT1.PRN"), "ab");
  ResetPrinter();
}

// What the start refuses (see PrinterSinkRefusal) can still turn up later,
// when the sink is opened on a byte: it is then off line.
TEST(Printer, SinksThatCannotTakeAByteAreOffLine) {
  const std::string folder = ScratchFolder();
  const std::string fifo = folder + "/no-reader";
  ASSERT_EQ(std::system(("mkfifo '" + fifo + "'").c_str()), 0);
  const struct {
    std::string Sink;
    const char* What;
  } cases[] = {
      {folder, "a folder (put where the file was after the start)"},
      {fifo, "a named pipe nobody reads"},
      {"", "an empty name"},
      {"|", "an empty command"},
  };
  for (const auto& c : cases) {
    ResetPrinter();
    SetPrinterSink(c.Sink);
    int failure = 0;
    // A command may take the first bytes into its pipe before it has ended.
    for (int attempt = 0; attempt < 100'000 && failure == 0; ++attempt)
      failure = SendPrinterByte('q') & FailureBits;
    EXPECT_EQ(failure, PrinterIoErrorBit) << c.What;
  }
  ResetPrinter();
}

TEST(Printer, PipeToACommand) {
  const std::string path = ScratchFolder() + "/piped.txt";
  SetPrinterSink("|cat > '" + path + "'");
  const std::string report = "Directories on C:\r\nC:\\DOS\r\n\x0c";
  EXPECT_EQ(SendText(report), "");
  ClosePrinter();  // waits for the command
  EXPECT_EQ(FileBytes(path), report);
  ResetPrinter();
}

TEST(Printer, CommandThatEndsEarlyIsOffLine) {
  SetPrinterSink("|exit 3");
  // The first bytes may still fit in the pipe before the command has ended;
  // once it has, a byte fails as an I/O error and the program goes on.
  int failure = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (failure == 0 && std::chrono::steady_clock::now() < deadline) {
    failure = SendPrinterByte('z') & FailureBits;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_EQ(failure, PrinterIoErrorBit);
  ResetPrinter();
}

TEST(Printer, CommandThatNeverReadsTimesOut) {
  SetPrinterSink("|exec sleep 8");
  int failure = 0;
  long sent = 0;
  const auto start = std::chrono::steady_clock::now();
  while (failure == 0 && sent < 1'000'000) {
    failure = SendPrinterByte('t') & FailureBits;
    ++sent;
  }
  const auto waited = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(failure, PrinterTimeoutBit) << "after " << sent << " bytes";
  EXPECT_GE(waited, std::chrono::seconds(2)) << "a full pipe is waited for before the time-out";
  ResetPrinter();
}

// The end of the run closes a pipe's input and waits a few seconds for its
// command: a command that failed, or did not end and was stopped, is said
// so in one line (the run then ends with status 1); whatever it started in
// the background goes with it.
TEST(Printer, PipeCommandsAreWaitedForAndTheirFailuresTold) {
  const std::string folder = ScratchFolder();
  const std::string child = folder + "/child.pid";
  const struct {
    std::string Command;
    std::string Failure;  // "" when the command succeeds
    double MaxSeconds;
  } cases[] = {
      {"cat > /dev/null", "", 1},
      {"false", "the printer command 'false' ended with status 1", 1},
      {"exit 3", "the printer command 'exit 3' ended with status 3", 1},
      {"no-such-command-here", "the printer command 'no-such-command-here' ended with status 127",
       1},
      {"kill -9 $$", "the printer command 'kill -9 $$' was ended by signal 9 (Killed)", 1},
      // Does not read and does not end: stopped after three seconds, with the
      // background child it started.
      {"sleep 30 & echo $! > '" + child + "'; wait",
       "the printer command 'sleep 30 & echo $! > '" + child +
           "'; wait' did not end within 3 seconds of the end of its input and was stopped",
       4},
  };
  for (const auto& c : cases) {
    ResetPrinter();
    SetPrinterSink("|" + c.Command);
    // A command that has ended already refuses the bytes (the printer is off
    // line); its failure is told all the same.
    const std::string failures = SendText("report\r\n");
    if (c.Failure.empty()) {
      EXPECT_EQ(failures, "") << c.Command;
    }
    const auto start = SteadyClock::now();
    EXPECT_EQ(ClosePrinter(), c.Failure) << c.Command;
    EXPECT_LT(SecondsSince(start), c.MaxSeconds) << c.Command;
    EXPECT_EQ(ClosePrinter(), "") << "told once";
  }
  const int sleeper = NumberIn(child);
  ASSERT_GT(sleeper, 0);
  EXPECT_TRUE(ProcessEnds(sleeper)) << "the command's child " << sleeper << " is left running";
  ResetPrinter();
}

TEST(Printer, InterruptEndsThePipeCommandAtOnce) {
  const std::string child = ScratchFolder() + "/child.pid";
  StartSession(SessionOptions{true});
  ResetPrinter();
  SetPrinterSink("|sleep 30 & echo $! > '" + child + "'; wait");
  EXPECT_EQ(SendText("report\r\n"), "");
  const int sleeper = NumberIn(child);
  std::raise(SIGTERM);
  const auto start = SteadyClock::now();
  EXPECT_EQ(ClosePrinter(), "") << "an interrupted run says nothing of the command";
  EXPECT_LT(SecondsSince(start), 0.5);
  ASSERT_GT(sleeper, 0);
  EXPECT_TRUE(ProcessEnds(sleeper)) << "the command's child " << sleeper << " is left running";
  EndSession();
  ResetPrinter();
}

}  // namespace
