// The report on LPT1: a heading with drive, time and date, the directories
// that require backup one a line, the summary and a form feed. Each print
// step is repeated from its first byte when the printer fails during it and
// the user chooses to go on.
#include "report/printed_report.h"

#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/core/clock.h"
#include "platform/core/dos_error.h"
#include "platform/drives/dos_drives.h"
#include "platform/pc/printer.h"
#include "platform/pc/speaker.h"
#include "report/date_text.h"
#include "report/number_text.h"
#include "report/printer_errors.h"
#include "report/report_values.h"
#include "run/end_run.h"
#include "scan/directory_table.h"
#include "scan/scan_values.h"

namespace stashfix::report {

namespace {

const std::string LineEnd = "\r\n";
constexpr char FormFeedByte = 0x0C;

enum class PrintStep { Heading, TimeAndDate, Blank, Directory, Summary, Percentage, FormFeed };

// The error code of a printer status, by the order paper out, I/O error,
// time-out; 0 when the byte went through.
int PrinterErrorCodeOf(std::uint8_t status) {
  if ((status & PrinterPaperOutBit) != 0)
    return PaperOutError;
  if ((status & PrinterIoErrorBit) != 0)
    return DeviceIoError;
  if ((status & PrinterTimeoutBit) != 0)
    return DeviceTimeoutError;
  return 0;
}

// HH:MM of the time of day, taken to the nearest whole second.
std::string TimeText() {
  const TimeOfDay now = ReadTimeOfDay();
  int seconds = now.Hours * 3600 + now.Minutes * 60 + now.Seconds + (now.Hundredths >= 50 ? 1 : 0);
  seconds %= 24 * 3600;
  char text[8];
  std::snprintf(text, sizeof text, "%02d:%02d", seconds / 3600 % 100, seconds / 60 % 60);
  return text;
}

// The bytes of one print step; the time is read each time the step is sent.
std::string PrintStepBytes(PrintStep step, int entry) {
  switch (step) {
    case PrintStep::Heading:
      return "Directories on " + CurrentDirectory(CurrentDrive()).substr(0, 2) +
             " with File(s) Requiring Backup as of ";
    case PrintStep::TimeAndDate:
      return TimeText() + " on " + TheReport.DateText + LineEnd;
    case PrintStep::Blank:
      return " " + LineEnd;
    case PrintStep::Directory:
      return TheScan.BackupList.PathAt(static_cast<size_t>(entry)) + LineEnd;
    case PrintStep::Summary:
      return "Summary:" + NumberText(TheScan.BackupCount) + " of" +
             NumberText(TheScan.MappedCount - 1) + " Directories (";
    case PrintStep::Percentage:
      return TheReport.PercentText + "%) Require Backup..." + LineEnd;
    case PrintStep::FormFeed:
      return std::string(1, FormFeedByte);
  }
  return {};
}

void SendPrinterText(const std::string& bytes) {
  for (const char byte : bytes) {
    const int errorCode = PrinterErrorCodeOf(SendPrinterByte(static_cast<std::uint8_t>(byte)));
    if (errorCode != 0)
      RaiseDosError(errorCode, "LPT1");
  }
}

// Sends one print step under the printer handler: a failure is answered by
// HandlePrinterError, which either returns (the step is sent again from its
// first byte) or ends the run.
void Print(PrintStep step, int entry = 0) {
  for (;;) {
    try {
      SendPrinterText(PrintStepBytes(step, entry));
      return;
    } catch (const DosError& error) {
      HandlePrinterError(error.Number);
    }
  }
}

}  // namespace

void PrintBackupReport() {
  Beep();
  ShowPrintingStatus();
  Print(PrintStep::Heading);
  Print(PrintStep::TimeAndDate);
  Print(PrintStep::Blank);
  Print(PrintStep::Blank);
  for (int entry = 1; entry <= TheScan.BackupCount; ++entry)
    Print(PrintStep::Directory, entry);
  Print(PrintStep::Blank);
  Print(PrintStep::Summary);
  Print(PrintStep::Percentage);
  Print(PrintStep::FormFeed);
  EndRun();
}

}  // namespace stashfix::report
