#include <gtest/gtest.h>

#include <string>

#include "platform/core/clock.h"
#include "platform/drives/dos_drives.h"
#include "platform/pc/keyboard.h"
#include "platform/pc/printer.h"
#include "platform/pc/screen.h"
#include "platform/pc/speaker.h"
#include "report/date_text.h"
#include "report/number_text.h"
#include "report/printed_report.h"
#include "report/printer_errors.h"
#include "report/report_values.h"
#include "run/run_values.h"
#include "scan/directory_table.h"
#include "scan/scan_values.h"
#include "tests/report/report_test_support.h"
#include "tests/support/stashfix_names.h"
#include "tests/support/test_support.h"

namespace {

const std::string Esc = "\x1b";
// The heading at 14:35 on 5 March 1993, and the whole report of two
// directories of 345 (C:\DOS and C:\WORK\LETTERS) that follows it.
const std::string HeadingAt1435 =
    "Directories on C: with File(s) Requiring Backup as of 14:35 on 05-Mar-93\r\n";
const std::string ReportOfTwoOf345 = HeadingAt1435 +
                                     " \r\n"
                                     " \r\n"
                                     "C:\\DOS\r\n"
                                     "C:\\WORK\\LETTERS\r\n"
                                     " \r\n"
                                     "Summary: 2 of 345 Directories (0.5%) Require Backup...\r\n"
                                     "\x0c";

// Drive C: mapped and current, drive D: current at start (so that the way
// back to the starting drive shows), the lists and texts of the report, the
// statistics screen under row 24.
void PrepareReport(const std::vector<std::string>& paths, int mappedCount,
                   TimeOfDay time = TimeOfDay{14, 35, 0, 0}) {
  ResetEverything();
  MapDrive('C', FixtureImage("report_drive"));
  MapDrive('D', FixtureImage("report_drive"));
  TheRun.StartDrive = 'D';
  SelectDrive('C');
  SetBackupDirectories(paths, mappedCount);
  TheReport.PercentText = MakePercentText(TheScan.BackupCount, TheScan.MappedCount);
  SetDateAndTime(3, 5, 1993, time);
  MakeDateText();
  SetColour(Colour::White, Colour::Blue);
  ClearScreen();
}

void PrepareTwoOf345() {
  PrepareReport({"C:\\DOS", "C:\\WORK\\LETTERS"}, 346);
}

// Prints the report; the exit status of the end of the run (-1 when it returned).
int PrintReport() {
  return EndStatusOf([] { PrintBackupReport(); }).value_or(-1);
}

// The 1-based attempt number of the byte `extra` bytes after the first `text`
// of the report of two directories.
long AttemptAt(const std::string& text, size_t extra = 0) {
  return static_cast<long>(ReportOfTwoOf345.find(text) + extra + 1);
}

TEST(PrintBackupReport, TwoOf345ByteForByte) {
  PrepareTwoOf345();
  EXPECT_EQ(PrintReport(), 0) << "the run ends through EndRun";
  EXPECT_EQ(PrintedBytes(), ReportOfTwoOf345);
  const auto tones = ToneLog();
  ASSERT_FALSE(tones.empty());
  EXPECT_EQ(tones.front().FrequencyHz, 125);
  EXPECT_EQ(tones.front().DurationTicks, 2);
  EXPECT_EQ(CurrentDrive(), 'D');
  EXPECT_TRUE(TextAt(1, 1, " Marlowtek ", 0, 7)) << "EndRun's title screen";
}

TEST(PrintBackupReport, OneDirectoryGivesSixLinesAndTheFormFeed) {
  PrepareReport({"C:\\WORK"}, 3);
  EXPECT_EQ(PrintReport(), 0);
  EXPECT_EQ(PrintedBytes(), HeadingAt1435 +
                                " \r\n \r\nC:\\WORK\r\n \r\n"
                                "Summary: 1 of 2 Directories (50.0%) Require Backup...\r\n\x0c");
}

TEST(PrintBackupReport, TimeTextToTheNearestSecond) {
  const struct {
    TimeOfDay Time;
    const char* Expected;
  } cases[] = {
      {{14, 35, 0, 0}, "14:35"},   {{14, 35, 59, 49}, "14:35"}, {{14, 35, 59, 60}, "14:36"},
      {{23, 59, 59, 60}, "00:00"}, {{9, 5, 0, 0}, "09:05"},     {{0, 0, 0, 0}, "00:00"},
      {{12, 59, 59, 50}, "13:00"},
  };
  for (const auto& c : cases) {
    PrepareReport({"C:\\DOS"}, 2, c.Time);
    EXPECT_EQ(PrintReport(), 0);
    const std::string expected = std::string("as of ") + c.Expected + " on 05-Mar-93\r\n";
    EXPECT_NE(PrintedBytes().find(expected), std::string::npos)
        << c.Time.Hours << ":" << c.Time.Minutes << ":" << c.Time.Seconds << "."
        << c.Time.Hundredths << " in " << PrintedBytes();
  }
}

TEST(PrintBackupReport, PaperOutInADirectoryLineRepeatsThatLine) {
  PrepareTwoOf345();
  // The fifth byte of C:\WORK\LETTERS fails; any key but Esc repeats the line.
  ScriptPrinterStatus(AttemptAt("C:\\WORK", 4), PrinterPaperOutBit);
  TypeAhead("x");
  EXPECT_EQ(PrintReport(), 0);
  std::string expected = ReportOfTwoOf345;
  expected.insert(ReportOfTwoOf345.find("C:\\WORK"), "C:\\W");
  EXPECT_EQ(PrintedBytes(), expected);
  EXPECT_EQ(PendingKeys(), "");
}

TEST(PrintBackupReport, AnyKeyButEscContinues) {
  const std::string keys[] = {"\r", " ", "n", std::string("\0H", 2)};
  for (const auto& key : keys) {
    PrepareTwoOf345();
    ScriptPrinterStatus(1, PrinterIoErrorBit);
    // Attempts count the failed one too: one more than the byte's place.
    ScriptPrinterStatus(AttemptAt("Summary", 3) + 1, PrinterIoErrorBit);
    TypeAhead(key + key);
    EXPECT_EQ(PrintReport(), 0) << "key " << int(key[0]);
    // The heading is sent again from its start, the summary too.
    std::string expected = ReportOfTwoOf345;
    expected.insert(expected.find("Summary"), "Sum");
    EXPECT_EQ(PrintedBytes(), expected) << "key " << int(key[0]);
    EXPECT_EQ(PendingKeys(), "") << "key " << int(key[0]);
  }
}

TEST(PrintBackupReport, EscAtTheFirstFailureSendsNothingMore) {
  PrepareTwoOf345();
  ScriptPrinterStatus(1, PrinterPaperOutBit);
  TypeAhead(Esc + "q");
  EXPECT_EQ(PrintReport(), 0) << "abandoning ends the run through EndRun";
  EXPECT_EQ(PrintedBytes(), "") << "not even the form feed";
  EXPECT_EQ(PendingKeys(), "q");
  EXPECT_EQ(CurrentDrive(), 'D');
  EXPECT_TRUE(TextAt(1, 1, " Marlowtek ", 0, 7));
  EXPECT_TRUE(TextAt(24, 1, Blanks(80), 15, 1));
}

TEST(PrintBackupReport, EscAtALaterFailureLeavesTheFormFeedUnsent) {
  PrepareTwoOf345();
  ScriptPrinterStatus(AttemptAt("\x0c"), PrinterIoErrorBit);
  TypeAhead(Esc);
  EXPECT_EQ(PrintReport(), 0);
  EXPECT_EQ(PrintedBytes(), ReportOfTwoOf345.substr(0, ReportOfTwoOf345.size() - 1));
}

TEST(PrintBackupReport, TimeOutEndsWithTheHardwareProblemLine) {
  PrepareTwoOf345();
  const long failing = AttemptAt("C:\\DOS", 2);
  ScriptPrinterStatus(failing, PrinterTimeoutBit);
  TypeAhead("k");
  EXPECT_EQ(PrintReport(), 1);
  EXPECT_EQ(PrintedBytes(), ReportOfTwoOf345.substr(0, static_cast<size_t>(failing - 1)))
      << "nothing more is sent after the failing byte";
  EXPECT_EQ(PendingKeys(), "k") << "no key is read";
  EXPECT_EQ(CurrentDrive(), 'D') << "the starting drive is current again";
  EXPECT_TRUE(TextAt(1, 1, "Serious Hardware Problem Detected.... Marlowtek ", 11, 1));
  EXPECT_TRUE(TextAt(1, 49, "Keepsight", 14, 1));
  EXPECT_TRUE(TextAt(1, 58, " Terminated!", 11, 1));
  EXPECT_TRUE(TextAt(1, 70, Blanks(11), 15, 1)) << "no title bar";
  for (int row = 2; row <= 25; ++row) {
    EXPECT_TRUE(TextAt(row, 1, Blanks(80), 15, 1)) << "row " << row;
  }
  EXPECT_EQ(CursorRow(), 3);
  EXPECT_EQ(CursorColumn(), 1);
}

TEST(HandlePrinterError, StatusBitsInTheirOrder) {
  // The first byte's status; the user is not there to answer (no keys), so
  // a paper-out or off-line line is left on row 24.
  const struct {
    std::uint8_t Status;
    const char* Expected;  // "paper", "off", "hardware" or "none"
  } cases[] = {
      {0x20, "paper"},    {0x28, "paper"}, {0x29, "paper"}, {0x21, "paper"},
      {0x08, "off"},      {0x09, "off"},   {0x18, "off"},   {0x01, "hardware"},
      {0x81, "hardware"}, {0x90, "none"},  {0xD6, "none"},  {0x00, "none"},
  };
  for (const auto& c : cases) {
    PrepareTwoOf345();
    ScriptPrinterStatus(1, c.Status);
    const int status = PrintReport();
    const std::string expected = c.Expected;
    const std::string row24 = ScreenText(24, 1, 80);
    SCOPED_TRACE("status " + std::to_string(c.Status));
    if (expected == "none") {
      EXPECT_EQ(status, 0);
      EXPECT_EQ(PrintedBytes(), ReportOfTwoOf345.substr(1))
          << "the scripted byte was answered only";
    } else if (expected == "hardware") {
      EXPECT_EQ(status, 1);
      EXPECT_EQ(ScreenText(1, 1, 37), "Serious Hardware Problem Detected....");
    } else {
      EXPECT_EQ(status, 1) << "waiting for a key when the keys ran out";
      const bool paper = expected == "paper";
      const int start = paper ? 3 : 5;
      const std::string message = paper ? "Printer is Out-of-Paper!" : "Printer is Off-Line!";
      EXPECT_TRUE(TextAt(24, 1, Blanks(start - 1), 15, 1));
      EXPECT_TRUE(TextAt(24, start, "ERROR: ", 4, 1));
      EXPECT_TRUE(TextAt(24, start + 7, message + "  ", 14, 1));
      int column = start + 7 + static_cast<int>(message.size()) + 2;
      EXPECT_TRUE(TextAt(24, column, "Press <", 11, 1));
      EXPECT_TRUE(TextAt(24, column + 7, "Esc", 14, 1));
      EXPECT_TRUE(TextAt(24, column + 10, "> Abort  <", 11, 1));
      EXPECT_TRUE(TextAt(24, column + 20, "Any Other", 14, 1));
      EXPECT_TRUE(TextAt(24, column + 29, "> Continue...", 11, 1));
      const int last = column + 29 + 12;
      EXPECT_EQ(last, paper ? 77 : 75);
      EXPECT_TRUE(TextAt(24, last + 1, Blanks(78 - last), 15, 1)) << "the status line is wiped";
    }
  }
}

TEST(ShowPrintingStatus, RowTwentyFourWhilePrinting) {
  SetColour(Colour::LightCyan, Colour::Blue);
  ClearScreen();
  MoveCursor(24, 1);
  WriteText(Repeat(80, '#'));
  ShowPrintingStatus();
  EXPECT_TRUE(TextAt(24, 1, Blanks(5), 15, 1));
  EXPECT_TRUE(TextAt(24, 6, "Printing of Marlowtek ", 14, 1));
  EXPECT_TRUE(TextAt(24, 28, "Keepsight", 11, 1));
  EXPECT_TRUE(TextAt(24, 37, " Report in Progess....", 14, 1));
  EXPECT_TRUE(TextAt(24, 59, " Please Wait!", 20, 1));
  EXPECT_TRUE(TextAt(24, 72, Blanks(7), 15, 1));
  EXPECT_TRUE(TextAt(24, 79, "##", 11, 1)) << "78 blanks wipe the row";
}

}  // namespace
