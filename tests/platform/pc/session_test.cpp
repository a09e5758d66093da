/*
 * Runs sessions without a terminal and checks what they tie together: the screen, the key reads,
 * the screen log and the interrupt signals. The log is opened before StartSession and rewritten at
 * key reads and by EndSession. If it cannot be written, a key wait throws ProgramEnd, while
 * EndSession returns the message. A raised signal is noticed at the next check, screen write or
 * key read, and ending the session clears it.
 */
#include "platform/pc/session.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/core/dos_error.h"
#include "platform/core/interrupt.h"
#include "platform/pc/keyboard.h"
#include "platform/pc/screen.h"
#include "run/title_screen.h"
#include "tests/support/stashfix_names.h"
#include "tests/support/test_support.h"

namespace {

// A file that cannot be opened gives no lines, so the tests assert the count before they index.
std::vector<std::string> FileLines(const std::string& path) {
  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);)
    lines.push_back(line);
  return lines;
}

class SessionTest : public ::testing::Test {
 protected:
  // Runs even when a failed assertion leaves a test early, so no session reaches the next test.
  // Ending one twice does no harm.
  void TearDown() override { EndSession(); }
};

TEST_F(SessionTest, HeadlessSessionStartsOnABlankScreen) {
  EXPECT_TRUE(SessionIsHeadless());
  SetColour(Colour::White, Colour::Blue);
  WriteText("left over");
  ShowCursor();
  StartSession(SessionOptions{true});
  EXPECT_TRUE(SessionIsHeadless());
  EXPECT_TRUE(TextAt(1, 1, Blanks(80), 7, 0));
  EXPECT_FALSE(CursorIsVisible());
  EndSession();
  EndSession();  // a second end is harmless
  EXPECT_TRUE(SessionIsHeadless());
}

TEST_F(SessionTest, ScreenLogHoldsTheScreenAtEachKeyWaitAndAtTheEnd) {
  const std::string log = ScratchFolder() + "/screen.txt";
  // The temporary stream closes at the end of this statement, so the old text is in the file
  // before the log is opened. Had the opening not emptied the file, the leftover x's would show up
  // in the lines read below.
  std::ofstream(log) << std::string(5000, 'x');  // an older, longer log
  ASSERT_EQ(OpenScreenLog(log), "");
  EXPECT_EQ(FileLines(log), std::vector<std::string>(25, "")) << "the blank screen from the start";
  StartSession(SessionOptions{true});
  DrawTitleScreen();
  WriteText(Cp437("Waiting ░"));
  TypeAhead("xy");
  EXPECT_EQ(WaitKey(), "x");
  auto lines = FileLines(log);
  ASSERT_EQ(lines.size(), 25u);
  EXPECT_EQ(lines[0], " Marlowtek Stashfix");
  EXPECT_EQ(lines[2], "Waiting " + std::string("\xE2\x96\x91"));  // the shade as UTF-8
  EXPECT_EQ(lines[1], "");
  // The log holds the latest screen only.
  MoveCursor(3, 1);
  // Nine characters, as many as "Waiting ░", so the blanks wipe out the rest of the older text;
  // the log then drops them.
  WriteText("Second   ");
  EXPECT_EQ(PollKey(), "y");
  lines = FileLines(log);
  ASSERT_EQ(lines.size(), 25u);
  EXPECT_EQ(lines[2], "Second");
  MoveCursor(10, 5);
  WriteText("Done");
  EXPECT_EQ(EndSession(), "");
  lines = FileLines(log);
  ASSERT_EQ(lines.size(), 25u);
  // Written after the last key read, this reaches the log only through EndSession. Row 10 is index
  // 9, and column 5 leaves four blanks in front.
  EXPECT_EQ(lines[9], "    Done");
}

TEST_F(SessionTest, ScreenLogThatCannotBeWrittenEndsTheRunWithAMessage) {
  for (const bool atTheEnd : {false, true}) {
    SCOPED_TRACE(atTheEnd ? "at the end" : "at a key wait");
    const std::string log = ScratchFolder() + "/screen.txt";
    ASSERT_EQ(OpenScreenLog(log), "");
    StartSession(SessionOptions{true});
    DrawTitleScreen();
    std::string problem;
    {
      // The inner block ends the limit before the checks and before the next round opens its own
      // log.
      FileSizeLimit limit(20);  // the title screen's log is longer
      if (atTheEnd) {
        problem = EndSession();
      } else {
        TypeAhead("x");
        try {
          WaitKey();
          ADD_FAILURE() << "the key wait went on";
        } catch (const ProgramEnd& end) {
          EXPECT_EQ(end.ExitStatus, 1);
          problem = end.Message;
        }
      }
    }
    EXPECT_NE(problem.find("the screen log " + log + " could not be written"), std::string::npos)
        << problem;
    EXPECT_EQ(problem.find('\n'), std::string::npos) << "one line: " << problem;
    EXPECT_EQ(EndSession(), "") << "nothing more is written to it";
    // The wait that threw may have left its x in the queue, where the next round would find it.
    ResetKeyboard();
  }
}

TEST_F(SessionTest, InterruptSignalsEndTheRunWithStatus130) {
  for (const int signal : {SIGINT, SIGQUIT, SIGTERM, SIGHUP}) {
    StartSession(SessionOptions{true});
    EXPECT_NO_THROW(CheckInterrupt());
    // raise returns only after the handler has run, so the check that follows is sure to see the
    // signal.
    std::raise(signal);
    try {
      CheckInterrupt();
      ADD_FAILURE() << "signal " << signal << " did not end the run";
    } catch (const ProgramEnd& end) {
      EXPECT_EQ(end.ExitStatus, 130) << "signal " << signal;
    }
    // Screen writes and key waits look for it too.
    EXPECT_THROW(WriteText("x"), ProgramEnd) << "signal " << signal;
    // With a key waiting, the throw below can come only from the signal and not from an empty
    // queue.
    TypeAhead("k");
    EXPECT_THROW(PollKey(), ProgramEnd) << "signal " << signal;
    ResetKeyboard();
    // Must come before the next round, since the signal stays in force until the session ends.
    EndSession();
    EXPECT_NO_THROW(CheckInterrupt()) << "signal " << signal;
  }
}

TEST_F(SessionTest, NoTerminalEndsWithStatus2AndAMessage) {
  // Under the test runner standard input and output are not a terminal.
  if (std::system("test -t 0 || test -t 1") == 0)
    GTEST_SKIP() << "run from a terminal";
  try {
    StartSession(SessionOptions{false});
    ADD_FAILURE() << "a session started without a terminal";
  } catch (const ProgramEnd& end) {
    EXPECT_EQ(end.ExitStatus, 2);
    EXPECT_NE(end.Message.find("terminal"), std::string::npos) << end.Message;
  }
  // The failed start leaves the program headless, so typed-ahead keys still work and a wait
  // without them throws instead of blocking.
  EXPECT_TRUE(SessionIsHeadless());
  TypeAhead("a");
  EXPECT_EQ(WaitKey(), "a");
  EXPECT_THROW(WaitKey(), ProgramEnd);
}

TEST_F(SessionTest, SuspendAndResumeWithoutTerminalKeepTheCells) {
  StartSession(SessionOptions{true});
  DrawTitleScreen();
  SuspendSession();
  ResumeSession();
  EXPECT_TRUE(TextAt(1, 1, " Marlowtek ", 0, 7));
  // Row 3 is where DrawTitleScreen leaves the cursor, so the pair of calls has not moved it to
  // another row.
  EXPECT_EQ(CursorRow(), 3);
}

}  // namespace
