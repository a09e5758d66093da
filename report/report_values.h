// What the reports keep for the run, as one value, TheReport: the texts of
// the statistics and the date, the start's date and time as the report for
// scripts gives them, and where that report goes. The program's reset
// (ResetProgramState) puts it back to its start.
#pragma once

#include <string>

#include "platform/core/clock.h"
#include "platform/core/namespaces.h"

namespace stashfix::report {

struct ReportValues {
  // The percentage of directories requiring backup, set by ShowStatistics.
  std::string PercentText;
  // The date of program start as DD-Mon-YY (date_text.h).
  std::string DateText;
  std::string StartDosDateText;  // MM-DD-YYYY, read with StartTime
  TimeOfDay StartTime;
  int StartUtcOffsetMinutes = 0;  // the local time's offset from UTC at the start

  // The report for scripts (machine_report.h): "-" for standard output, ""
  // for none; whether it lists the changed files; what it holds for
  // standard output; why it could not be written ("" when it could).
  std::string ReportTarget;
  bool ReportFilesListed = false;
  std::string HeldReportText;
  std::string ReportFailure;
};

extern ReportValues TheReport;

}  // namespace stashfix::report
