// --report and --fail-if-changed in whole runs on the fixtures: the report
// holds the printed report's list and counts and the screen's, it replaces
// its file in one step, a file that cannot be one is refused at the start,
// and the exit status tells "something requires backup" from "all current".
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <regex>
#include <string>
#include <vector>

#include "platform/core/codepage.h"
#include "platform/pc/printer.h"
#include "report/date_text.h"
#include "tests/app/app_test_support.h"
#include "tests/support/report_readers.h"
#include "tests/support/stashfix_names.h"
#include "tests/support/test_support.h"

namespace {

using nlohmann::json;

struct RunResult {
  int Status = -1;
  std::string Output;  // standard output
  std::string Errors;  // standard error
};

RunResult RunCapturing(const std::vector<std::string>& arguments) {
  ::testing::internal::CaptureStdout();
  ::testing::internal::CaptureStderr();
  RunResult result;
  result.Status = RunInProcess(arguments);
  result.Output = ::testing::internal::GetCapturedStdout();
  result.Errors = ::testing::internal::GetCapturedStderr();
  return result;
}

std::string Joined(const std::vector<std::string>& arguments) {
  std::string text;
  for (const auto& a : arguments)
    text += "[" + a + "] ";
  return text;
}

// The names in a folder, sorted.
std::vector<std::string> FolderNames(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// What a report says, read from either form: the cp437 bytes of the paths
// (from their hex) beside their UTF-8 text, and the other fields as texts.
struct ReadReport {
  std::map<std::string, std::string> Fields;  // "drive" -> "C:", ...; "" for null
  std::vector<std::string> Cp437Paths;
  std::vector<std::string> Utf8Paths;
};

ReadReport ReadJsonReport(const std::string& text) {
  ReadReport read;
  const json report = json::parse(text);
  for (const auto& [key, value] : report.items()) {
    if (key == "directories")
      continue;
    read.Fields[key] = value.is_null()     ? ""
                       : value.is_string() ? value.get<std::string>()
                                           : value.dump();
  }
  for (const json& entry : report["directories"]) {
    read.Utf8Paths.push_back(entry["path"].get<std::string>());
    read.Cp437Paths.push_back(BytesOfHex(entry["cp437"].get<std::string>()));
  }
  return read;
}

ReadReport ReadCsvReport(const std::string& text) {
  ReadReport read;
  const auto rows = CsvRows(text);
  EXPECT_FALSE(rows.empty());
  for (size_t i = 1; i < rows.size(); ++i) {
    EXPECT_EQ(rows[i].size(), 3u) << i;
    if (rows[i].size() != 3)
      continue;
    if (rows[i][0] == "directory") {
      read.Utf8Paths.push_back(rows[i][1]);
      read.Cp437Paths.push_back(BytesOfHex(rows[i][2]));
    } else {
      read.Fields[rows[i][0]] = rows[i][1];
    }
  }
  return read;
}

ReadReport ReadReportFile(const std::string& path) {
  const std::string text = FileBytes(path);
  return path.ends_with(".csv") ? ReadCsvReport(text) : ReadJsonReport(text);
}

// The printed report: the directory lines between the heading's two blank
// lines and the summary's blank line, and the summary's figures.
struct PrintedReport {
  std::vector<std::string> Paths;
  std::string BackupCount, MappedCount, Percent, DateText;
};

PrintedReport ReadPrintedReport(const std::string& printed) {
  PrintedReport report;
  std::vector<std::string> lines;
  for (size_t at = 0; at < printed.size();) {
    const size_t end = printed.find("\r\n", at);
    if (end == std::string::npos)
      break;
    lines.push_back(printed.substr(at, end - at));
    at = end + 2;
  }
  std::smatch match;
  if (lines.size() < 5 ||
      !std::regex_search(lines[0], match, std::regex(" as of \\d\\d:\\d\\d on (.*)$"))) {
    ADD_FAILURE() << "no printed report: " << printed;
    return report;
  }
  report.DateText = match[1];
  for (size_t i = 3; i + 2 < lines.size(); ++i)
    report.Paths.push_back(lines[i]);
  const std::regex summary("Summary: (\\d+) of (\\d+) Directories \\((\\d+\\.\\d)%\\) Require");
  if (std::regex_search(lines.back(), match, summary)) {
    report.BackupCount = match[1];
    report.MappedCount = match[2];
    report.Percent = match[3];
  } else {
    ADD_FAILURE() << "no summary: " << lines.back();
  }
  return report;
}

// The counts the statistics screen shows now.
struct ShownCounts {
  std::string Mapped, Backup, Percent;
};

ShownCounts ReadShownCounts() {
  ShownCounts shown;
  const std::string screen = ScreenDump();
  std::smatch match;
  if (std::regex_search(screen, match, std::regex("Total Directories on Drive C:\\\\ = (\\d+)")))
    shown.Mapped = match[1];
  if (std::regex_search(screen, match, std::regex("Requiring Backup = +(\\d+) +(\\d+\\.\\d)%"))) {
    shown.Backup = match[1];
    shown.Percent = match[2];
  }
  return shown;
}

// Runs the program on fixture with no keys typed ahead and a report to
// path: the run ends at the first key wait, the statistics screen still
// standing (status 1, keys ran out).
ShownCounts ShownCountsOfARunTo(const std::string& fixture, const std::string& path) {
  const RunResult run = RunCapturing({"--drive", "C=" + FixtureImage(fixture), "--report", path});
  EXPECT_EQ(run.Status, 1) << run.Errors;
  return ReadShownCounts();
}

// Each fixture, with the keys that page through its listing and print.
struct PrintedFixture {
  std::string Fixture;
  std::string Keys;
  std::string Label, Serial;  // as its script makes them
};

const PrintedFixture SampleDrive{"sample", "\\r\\rp", "SAMPLE", "1993-0305"};
const PrintedFixture CodePageDrive{"report_codepage", "\\rp", "CODEPAGE", "0BAD-5EED"};

TEST(ReportOption, JsonAndCsvHoldThePrintedReportAndTheScreen) {
  for (const PrintedFixture& drive : {SampleDrive, CodePageDrive}) {
    for (const std::string name : {"report.json", "report.csv"}) {
      const std::string folder = ScratchFolder();
      const std::string report = folder + "/" + name;
      const std::vector<std::string> arguments{"--drive",   "C=" + FixtureImage(drive.Fixture),
                                               "--keys",    drive.Keys,
                                               "--report",  report,
                                               "--printer", folder + "/LPT1.PRN"};
      const RunResult run = RunCapturing(arguments);
      ASSERT_EQ(run.Status, 0) << Joined(arguments) << run.Errors;
      EXPECT_EQ(run.Output, "") << "a report for a file goes only there";
      const ReadReport read = ReadReportFile(report);
      const PrintedReport printed = ReadPrintedReport(PrintedBytes());
      const std::string again = folder + "/again-" + name;
      const ShownCounts shown = ShownCountsOfARunTo(drive.Fixture, again);
      EXPECT_EQ(FileBytes(again).size(), FileBytes(report).size()) << "the same report";

      EXPECT_EQ(read.Cp437Paths, printed.Paths) << name << " of " << drive.Fixture;
      ASSERT_EQ(read.Utf8Paths.size(), read.Cp437Paths.size());
      for (size_t i = 0; i < read.Utf8Paths.size(); ++i)
        EXPECT_EQ(read.Utf8Paths[i], Cp437ToUtf8(read.Cp437Paths[i])) << i;
      EXPECT_EQ(read.Fields.at("directories_requiring_backup"), printed.BackupCount);
      EXPECT_EQ(read.Fields.at("directories_mapped"), printed.MappedCount);
      EXPECT_EQ(read.Fields.at("percent_requiring_backup"), printed.Percent);
      EXPECT_EQ(read.Fields.at("directories_mapped"), shown.Mapped);
      EXPECT_EQ(read.Fields.at("directories_requiring_backup"), shown.Backup);
      EXPECT_EQ(read.Fields.at("percent_requiring_backup"), shown.Percent);
      EXPECT_EQ(std::to_string(read.Cp437Paths.size()), printed.BackupCount);

      EXPECT_EQ(read.Fields.at("drive"), "C:");
      EXPECT_EQ(read.Fields.at("volume_label"), drive.Label);
      EXPECT_EQ(read.Fields.at("volume_serial"), drive.Serial);
      // The held clock shows no time passing.
      EXPECT_EQ(read.Fields.at("map_seconds"), "0.0");
      EXPECT_EQ(read.Fields.at("search_seconds"), "0.0");
      // The start's date is the printed report's; JSON gives the local
      // time's offset from UTC after it, CSV the local time alone.
      const std::string start = read.Fields.at("start");
      const std::string offset = name.ends_with(".json") ? "[+-]\\d\\d:\\d\\d" : "";
      ASSERT_TRUE(
          std::regex_match(start, std::regex("\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d" + offset)))
          << name << ": " << start;
      EXPECT_EQ(
          DateTextOf(start.substr(5, 2) + "-" + start.substr(8, 2) + "-" + start.substr(0, 4)),
          printed.DateText);
    }
  }
}

// The JSON form names its format, and its start carries the offset from UTC
// of the local time the run started in, as the zone of the process says.
TEST(ReportOption, JsonNamesItsFormatAndTheStartsOffsetFromUtc) {
  const struct {
    std::string Zone;
    std::string Offset;
  } zones[] = {{"UTC0", "+00:00"},
               {"XST-5:30", "+05:30"},
               {"YST+3:30", "-03:30"},
               {"ZST-14", "+14:00"},
               {"WST+11", "-11:00"}};
  const char* const savedZone = std::getenv("TZ");
  const std::string saved = savedZone == nullptr ? "" : savedZone;
  for (const auto& zone : zones) {
    setenv("TZ", zone.Zone.c_str(), 1);
    tzset();
    const std::string report = ScratchFolder() + "/report.json";
    const RunResult run = RunCapturing(
        {"--drive", "C=" + FixtureImage("sample"), "--keys", "\\e\\eq", "--report", report});
    ASSERT_EQ(run.Status, 0) << run.Errors;
    const json read = json::parse(FileBytes(report));
    EXPECT_EQ(read["format"], "stashfix-report/1");
    const std::string start = read["start"].get<std::string>();
    ASSERT_EQ(start.size(), 25u) << start;
    EXPECT_EQ(start.substr(19), zone.Offset) << zone.Zone << ": " << start;
  }
  if (savedZone == nullptr)
    unsetenv("TZ");
  else
    setenv("TZ", saved.c_str(), 1);
  tzset();
}

// The names of report_codepage as its script documents them: É 0x90, Ü 0x9A,
// Ä 0x8E, and σ 0xE5, which the entry stores as 0x05.
TEST(ReportOption, PathsAboveAsciiAreUtf8WithTheirCp437Bytes) {
  const std::string report = ScratchFolder() + "/report.json";
  const std::vector<std::string> arguments{
      "--drive", "C=" + FixtureImage("report_codepage"), "--keys", "\\e\\eq", "--report", report};
  ASSERT_EQ(RunCapturing(arguments).Status, 0);
  const ReadReport read = ReadReportFile(report);
  EXPECT_EQ(read.Utf8Paths, (std::vector<std::string>{"C:\\CAFÉ", "C:\\ÜBER\\ÄRGER", "C:\\σIGMA"}));
  EXPECT_EQ(read.Cp437Paths, (std::vector<std::string>{"C:\\CAF\x90",
                                                       "C:\\\x9A"
                                                       "BER\\\x8ERGER",
                                                       "C:\\\xE5IGMA"}));
}

// All directories current: the congratulation on the screen, nothing
// printed, an empty list in both forms.
TEST(ReportOption, AllCurrentGivesAnEmptyList) {
  for (const std::string name : {"report.json", "report.csv"}) {
    const std::string folder = ScratchFolder();
    const std::string report = folder + "/" + name;
    const RunResult run = RunCapturing(
        {"--drive", "C=" + FixtureImage("report_drive"), "--keys", "p", "--report", report});
    ASSERT_EQ(run.Status, 0) << run.Errors;
    EXPECT_EQ(PrintedBytes(), "");
    const ReadReport read = ReadReportFile(report);
    const ShownCounts shown = ShownCountsOfARunTo("report_drive", folder + "/again-" + name);
    EXPECT_NE(ScreenDump().find("Congratulations: All Directories are in a Current Keepsight..."),
              std::string::npos)
        << ScreenDump();
    EXPECT_TRUE(read.Cp437Paths.empty()) << name;
    EXPECT_EQ(read.Fields.at("directories_requiring_backup"), "0");
    EXPECT_EQ(read.Fields.at("percent_requiring_backup"), "0.0");
    EXPECT_EQ(read.Fields.at("directories_mapped"), shown.Mapped);
    EXPECT_EQ(read.Fields.at("volume_label"), "REPORT");
  }
}

TEST(ReportOption, DashWritesTheReportToStandardOutputAtTheEnd) {
  const std::string folder = ScratchFolder();
  const RunResult toFile = RunCapturing({"--drive", "C=" + FixtureImage("sample"), "--keys",
                                         "\\e\\eq", "--report", folder + "/report.json"});
  const RunResult toOutput = RunCapturing(
      {"--drive", "C=" + FixtureImage("sample"), "--keys", "\\e\\eq", "--report", "-"});
  ASSERT_EQ(toOutput.Status, 0) << toOutput.Errors;
  EXPECT_EQ(toOutput.Errors, "");
  const ReadReport fromFile = ReadReportFile(folder + "/report.json");
  const ReadReport fromOutput = ReadJsonReport(toOutput.Output);
  EXPECT_EQ(fromOutput.Cp437Paths, fromFile.Cp437Paths);
  EXPECT_EQ(fromOutput.Fields.at("directories_mapped"), fromFile.Fields.at("directories_mapped"));
  EXPECT_EQ(fromOutput.Cp437Paths.size(), 19u) << "the sample drive's nineteen";
}

// The batch check's keys. '\e\eq': Esc stops a listing of more than a page
// or passes the end line of a shorter one, the second Esc passes the closing
// line or ends the run at the menu, q ends it at the menu; where nothing
// requires backup the first Esc ends it. '\e q' ends every run too, but its
// blank beeps at the menu after a listing of one page. Either way
// --fail-if-changed makes a run that found a directory requiring backup end
// with 3.
TEST(FailIfChanged, BatchKeysEndEveryRunAndTheStatusTellsChangedFromCurrent) {
  const struct {
    std::string Fixture;
    int Requiring;
  } drives[] = {{"spine_order", 0},
                {"report_drive", 0},
                {"scan_settle", 1},
                {"report_codepage", 3},
                {"sample", 19}};
  for (const auto& drive : drives) {
    for (const std::string keys : {"\\e\\eq", "\\e q"}) {
      for (const bool failIfChanged : {false, true}) {
        std::vector<std::string> arguments = RunArguments({"C=" + drive.Fixture}, keys);
        const std::string report = ScratchFolder() + "/report.json";
        arguments.insert(arguments.end(), {"--report", report});
        if (failIfChanged)
          arguments.push_back("--fail-if-changed");
        const RunResult run = RunCapturing(arguments);
        EXPECT_EQ(run.Status, failIfChanged && drive.Requiring > 0 ? 3 : 0) << Joined(arguments);
        EXPECT_EQ(run.Errors, "") << Joined(arguments);
        const bool onePage = drive.Requiring >= 1 && drive.Requiring <= 13;
        EXPECT_EQ(CountBeeps(), keys == "\\e q" && onePage ? 1 : 0) << Joined(arguments);
        EXPECT_TRUE(ShowsOnlyTheTitleScreen()) << Joined(arguments);
        EXPECT_EQ(ReadReportFile(report).Fields.at("directories_requiring_backup"),
                  std::to_string(drive.Requiring));
      }
    }
  }
  // Without --report too.
  EXPECT_EQ(RunCapturing(RunArguments({"C=sample"}, "\\e\\eq")).Status, 0);
  const std::vector<std::string> alone{"--drive", "C=" + FixtureImage("sample"), "--keys",
                                       "\\e\\eq", "--fail-if-changed"};
  EXPECT_EQ(RunCapturing(alone).Status, 3);
}

// 3 only takes the place of 0: a run that an error ended still ends with 1.
TEST(FailIfChanged, AnErrorEndIsStillStatus1) {
  const struct {
    std::vector<std::string> Arguments;
    std::string Why;
  } cases[] = {
      {{"--drive", "C=" + FixtureImage("sample"), "--keys", "\\e"}, "keys ran out at the listing"},
      {{"--drive", "C=" + FixtureImage("sample"), "--keys", "\\e\\e"}, "keys ran out at the menu"},
      {{"--drive", "C=" + DamagedCopy("sample", "DOS        ", 1), "--keys", "\\e\\eq"},
       "the disk-error box"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> arguments = c.Arguments;
    arguments.push_back("--fail-if-changed");
    EXPECT_EQ(RunCapturing(arguments).Status, 1) << c.Why;
  }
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

// A FILE that cannot be the report: refused before anything else happens,
// with one line naming the option, and nothing made or changed anywhere.
TEST(ReportOption, AFileThatCannotBeTheReportIsRefusedAtTheStart) {
  const std::string folder = ScratchFolder();
  const std::string image = folder + "/disk.img";
  std::filesystem::copy_file(FixtureImage("sample"), image);
  const std::string imageBytes = FileBytes(image);
  const std::string link = folder + "/link.img";
  std::filesystem::create_symlink(image, link);
  const std::string fifo = folder + "/fifo";
  ASSERT_EQ(std::system(("mkfifo '" + fifo + "'").c_str()), 0);
  const std::string missing = folder + "/missing/report.json";
  const std::vector<std::string> before = FolderNames(folder);
  struct Case {
    std::vector<std::string> Report;
    std::string Message;
  };
  std::vector<Case> cases{
      {{"--report", folder}, "--report " + folder + ": is a folder, not a file"},
      {{"--report", missing}, "--report " + missing + ": its folder does not exist"},
      {{"--report", "/dev/full"}, "--report /dev/full: is a character device, not a file"},
      {{"--report", fifo}, "--report " + fifo + ": is a named pipe, not a file"},
      {{"--report", image}, "--report " + image + ": is the same file as the mapped drive"},
      {{"--report", link}, "--report " + link + ": is the same file as the mapped drive"},
      {{"--report", "/proc/version"}, "--report /proc/version: "},
      {{"--report="}, "--report wants a file name, or - for standard output"},
      {{"--report"}, "--report needs a value"},
      {{"--fail-if-changed=yes"}, "--fail-if-changed takes no value"},
  };
  if (const std::string device = SomeBlockDevice(); !device.empty())
    cases.push_back(
        {{"--report", device}, "--report " + device + ": is a block device, not a file"});
  for (const auto& c : cases) {
    std::vector<std::string> arguments{"--drive", "C=" + image, "--keys", "\\e\\eq"};
    arguments.insert(arguments.end(), c.Report.begin(), c.Report.end());
    const RunResult run = RunCapturing(arguments);
    EXPECT_EQ(run.Status, 2) << Joined(arguments);
    EXPECT_EQ(run.Errors.rfind("stashfix: " + c.Message, 0), 0u)
        << Joined(arguments) << " said: " << run.Errors;
    EXPECT_EQ(run.Errors.find('\n'), run.Errors.size() - 1) << "one line: " << run.Errors;
    EXPECT_EQ(run.Output, "");
  }
  EXPECT_TRUE(FileBytes(image) == imageBytes) << "the mapped image changed";
  EXPECT_EQ(FolderNames(folder), before) << "nothing was made beside the report";
}

// The report takes the old file's place whole, with its permissions; a link
// keeps pointing at the file that gets the report; nothing is left beside it.
TEST(ReportOption, TheFileIsReplacedWholeInOneStep) {
  const std::string folder = ScratchFolder();
  const std::string report = folder + "/report.json";
  const std::string target = folder + "/target.csv";
  const std::string link = folder + "/link.csv";
  std::ofstream(report) << std::string(100000, 'x');  // longer than the report
  std::filesystem::permissions(report, std::filesystem::perms(0640));
  std::ofstream(target) << "old";
  std::filesystem::create_symlink(target, link);
  for (const std::string& path : {report, link}) {
    const RunResult run = RunCapturing(
        {"--drive", "C=" + FixtureImage("sample"), "--keys", "\\e\\eq", "--report", path});
    ASSERT_EQ(run.Status, 0) << run.Errors;
    EXPECT_EQ(ReadReportFile(path).Cp437Paths.size(), 19u) << path;
  }
  struct stat facts {};
  ASSERT_EQ(stat(report.c_str(), &facts), 0);
  EXPECT_EQ(facts.st_mode & 0777, 0640u);
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  EXPECT_EQ(ReadCsvReport(FileBytes(target)).Cp437Paths.size(), 19u);
  EXPECT_EQ(FolderNames(folder),
            (std::vector<std::string>{"link.csv", "report.json", "target.csv"}));
}

// A run that ends before its search ends writes no report: the old file
// stays as it was and nothing is left beside it.
TEST(ReportOption, ARunEndedBeforeTheSearchLeavesTheOldFile) {
  const std::string folder = ScratchFolder();
  const std::string report = folder + "/report.json";
  std::ofstream(report) << "old";
  const std::string damaged = DamagedCopy("sample", "DOS        ", 1);
  const RunResult run =
      RunCapturing({"--drive", "C=" + damaged, "--keys", "\\e\\eq", "--report", report});
  EXPECT_EQ(run.Status, 1);
  EXPECT_EQ(FileBytes(report), "old");
  EXPECT_EQ(FolderNames(folder), std::vector<std::string>{"report.json"});
}

// A report that cannot be written when the search ends (here: larger than
// files may grow; the sample's report is over 2 KB, the line on standard
// error, which goes to a file too, far less) does not stop the run; its end
// says why, with status 1.
TEST(ReportOption, AReportThatCannotBeWrittenFailsTheRunAtItsEnd) {
  const std::string folder = ScratchFolder();
  const std::string report = folder + "/report.json";
  std::ofstream(report) << "old";
  RunResult run;
  {
    const FileSizeLimit limit(1024);
    run = RunCapturing({"--drive", "C=" + FixtureImage("sample"), "--keys", "\\e\\eq", "--report",
                        report, "--fail-if-changed"});
  }
  EXPECT_EQ(run.Status, 1);
  EXPECT_TRUE(ShowsOnlyTheTitleScreen()) << "the run went on to its end";
  EXPECT_EQ(run.Errors, "stashfix: --report " + report +
                            ": the report could not be written (File too large)\n");
  EXPECT_EQ(FileBytes(report), "old");
  EXPECT_EQ(FolderNames(folder), std::vector<std::string>{"report.json"});
}

}  // namespace
