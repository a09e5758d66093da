// Whole runs on a drive with changed files where the search does not look:
// the screens and the printed report are those of a run without the report,
// the report names each place and, with --report-files, each changed file
// with its long name.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "platform/core/clock.h"
#include "platform/pc/printer.h"
#include "scan/blind_spots.h"
#include "scan/scan_values.h"
#include "tests/app/app_test_support.h"
#include "tests/support/report_readers.h"
#include "tests/support/stashfix_names.h"
#include "tests/support/test_support.h"

namespace {

using nlohmann::json;

struct WholeRun {
  int Status = -1;
  std::string Output;
  std::string Errors;
  std::string ScreenLog;
  std::vector<std::string> Cells;  // the screen the run ended with
  std::string Printed;
};

// A run as RunInProcess makes one, the date and time of day fixed too, so
// that two runs print the same heading.
WholeRun RunWithFixedClock(const std::vector<std::string>& more) {
  const std::string log = ScratchFolder() + "/screen.log";
  std::vector<std::string> arguments = {"--headless",
                                        "--sound",
                                        "off",
                                        "--drive",
                                        "C=" + FixtureImage("blind_spots"),
                                        "--printer",
                                        ScratchFolder() + "/LPT1.PRN",
                                        "--screen-log",
                                        log};
  arguments.insert(arguments.end(), more.begin(), more.end());
  ResetEverything();
  SetTickScript({0});
  SetDateAndTime(3, 5, 2026, TimeOfDay{14, 7, 9, 0});
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  WholeRun run;
  run.Status = RunStashfix(arguments);
  run.Output = testing::internal::GetCapturedStdout();
  run.Errors = testing::internal::GetCapturedStderr();
  run.ScreenLog = FileBytes(log);
  run.Cells = ScreenCells();
  run.Printed = PrintedBytes();
  return run;
}

// Every screen the run waits on, the last one, and the printed report are
// byte for byte those of a run that asks for no report; the places are
// looked for only when a report (or a check) will say them. The runs end
// at the statistics screen's key wait, at the main menu's (the keys run
// out: status 1), and after printing.
TEST(BlindSpotsRun, TheScreensAndThePrintedReportStayAsTheyAre) {
  const struct {
    std::vector<std::string> Keys;
    int Status;
  } cases[] = {{{}, 1}, {{"--keys", "\\r"}, 1}, {{"--keys", "\\rp"}, 0}};
  for (const auto& c : cases) {
    const std::string keys = c.Keys.empty() ? "none" : c.Keys[1];
    const WholeRun plain = RunWithFixedClock(c.Keys);
    EXPECT_FALSE(TheScan.BlindSpotsFound) << "no report, no check: not looked for";
    const std::string report = ScratchFolder() + "/report.json";
    std::vector<std::string> more = c.Keys;
    more.insert(more.end(), {"--report", report, "--report-files"});
    const WholeRun reported = RunWithFixedClock(more);
    EXPECT_TRUE(TheScan.BlindSpotsFound);
    EXPECT_EQ(TheScan.BlindSpotChangedFiles, 10);
    EXPECT_EQ(plain.Status, c.Status) << keys << plain.Errors;
    EXPECT_EQ(reported.Status, plain.Status) << keys;
    EXPECT_EQ(reported.Errors, plain.Errors) << keys;
    EXPECT_EQ(reported.ScreenLog, plain.ScreenLog) << keys;
    EXPECT_EQ(reported.Cells, plain.Cells) << keys;
    EXPECT_EQ(reported.Printed, plain.Printed) << keys;
    EXPECT_EQ(json::parse(FileBytes(report))["changed_files_not_searched"], 10);
  }
  // What the runs showed: the screen's counts, and the printed report's.
  const WholeRun shown = RunWithFixedClock({});
  EXPECT_NE(shown.ScreenLog.find("Number of Directories Requiring Backup =  2    40.0%"),
            std::string::npos)
      << shown.ScreenLog;
  const WholeRun printed = RunWithFixedClock({"--keys", "\\rp"});
  EXPECT_NE(printed.Printed.find("C:\\HIDROOT\r\nC:\\WORK\r\n \r\nSummary: 2 of 5 Directories"),
            std::string::npos)
      << printed.Printed;
}

// Each place with its rule, and every changed file with its long name and
// the path by which Linux reaches it, in both forms.
TEST(BlindSpotsRun, TheReportGivesEachPlaceAndEachChangedFile) {
  const std::string jsonFile = ScratchFolder() + "/report.json";
  const WholeRun run = RunWithFixedClock({"--check", "--report", jsonFile, "--report-files"});
  EXPECT_EQ(run.Status, 3);
  EXPECT_EQ(run.Output,
            "C: 2 of 5 directories require backup (40.0%) (and 10 changed files where the search "
            "does not look: see --report)\n");
  const json report = json::parse(FileBytes(jsonFile));
  EXPECT_EQ(report["directories_requiring_backup"], 2) << "the counts are the screen's";
  std::vector<std::string> places;
  for (const json& spot : report["blind_spots"])
    places.push_back(spot["path"].get<std::string>() + " " + spot["rule"].get<std::string>());
  EXPECT_EQ(places, (std::vector<std::string>{
                        "C:\\ root", "C:\\WORK.OLD extension", "C:\\WORK.OLD\\SUB below",
                        "C:\\UTIL\\HIDDEN hidden", "C:\\UTIL\\HIDDEN\\INNER below",
                        "C:\\UTIL\\RO read-only", "C:\\UTIL\\SYS system", "C:\\UTIL\\ARCH archive",
                        "C:\\UTIL\\NEW.DIR extension"}));
  // Every changed file, the screens' and the places', by its Linux path.
  std::vector<std::string> paths;
  for (const char* section : {"directories", "blind_spots"}) {
    for (const json& place : report[section]) {
      for (const json& file : place["files"])
        paths.push_back(file["long_path"].get<std::string>());
    }
  }
  EXPECT_EQ(paths, (std::vector<std::string>{
                       "HIDROOT/CHANGED.TXT", "WORK/Letter to Ann.doc", "AUTOEXEC.BAT",
                       "Read Me First.txt", "WORK.OLD/LETTER.DOC", "WORK.OLD/SUB/DEEP.TXT",
                       "UTIL/HIDDEN/OWN.TXT", "UTIL/HIDDEN/INNER/Secret Plans.txt", "UTIL/RO/A.TXT",
                       "UTIL/SYS/B.TXT", "UTIL/ARCH/C.TXT", "UTIL/NEW.DIR/D.TXT"}));
  const json& secret = report["blind_spots"][4]["files"].at(0);
  EXPECT_EQ(secret["name"], "SECRET~1.TXT");
  EXPECT_EQ(secret["long_name"], "Secret Plans.txt");
  EXPECT_EQ(secret["size"], 9);
  EXPECT_EQ(secret["date"], "2026-03-05");
  EXPECT_EQ(secret["time"], "14:07:08");
  EXPECT_EQ(report["directories"][1]["files"][0]["long_name"], "Letter to Ann.doc");

  // The CSV form gives the same files, each after its directory or place.
  const std::string csvFile = ScratchFolder() + "/report.csv";
  RunWithFixedClock({"--check", "--report", csvFile, "--report-files"});
  std::vector<std::string> csvPaths;
  int placeLines = 0;
  for (const auto& row : CsvRows(FileBytes(csvFile))) {
    ASSERT_EQ(row.size(), 3u) << row[0];
    if (row[0] == "file_long_path")
      csvPaths.push_back(row[1]);
    if (row[0] == "blind_spot")
      ++placeLines;
  }
  EXPECT_EQ(csvPaths, paths);
  EXPECT_EQ(placeLines, 9);
}

TEST(BlindSpotsRun, ReportFilesGoesWithReport) {
  const WholeRun run = RunWithFixedClock({"--check", "--report-files"});
  EXPECT_EQ(run.Status, 2);
  EXPECT_EQ(run.Errors, "stashfix: --report-files goes with --report\n");
  EXPECT_EQ(run.Output, "");
}

}  // namespace
