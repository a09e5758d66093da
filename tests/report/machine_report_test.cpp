// The report that other programs read: its texts escaped so that a JSON or
// CSV reader gets back exactly what the drive holds, its numbers as the
// statistics screen shows them, and what it gathers from a run's values.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "platform/core/clock.h"
#include "platform/core/codepage.h"
#include "platform/core/dos_date_time.h"
#include "platform/drives/dos_drives.h"
#include "report/date_text.h"
#include "report/machine_report.h"
#include "report/number_text.h"
#include "report/report_values.h"
#include "run/run_values.h"
#include "tests/report/report_test_support.h"
#include "tests/support/report_readers.h"
#include "tests/support/stashfix_names.h"
#include "tests/support/test_support.h"

namespace {

using nlohmann::json;

TEST(CsvField, QuotedOnlyWhenAReaderNeedsItAndReadsBack) {
  const struct {
    std::string Text;
    std::string Field;
  } cases[] = {
      {"C:\\DOS", "C:\\DOS"},
      {"", ""},
      {"A,B", "\"A,B\""},
      {"say \"hi\"", "\"say \"\"hi\"\"\""},
      {"two\nlines", "\"two\nlines\""},
      {"cr\r", "\"cr\r\""},
      {" blank", "\" blank\""},
      {"blank ", "\"blank \""},
      {"in between", "in between"},
      {"CAF\xc3\x89", "CAF\xc3\x89"},
  };
  for (const auto& c : cases) {
    const std::string field = CsvFieldOf(c.Text);
    EXPECT_EQ(field, c.Field);
    const auto rows = CsvRows("a," + field + ",b\n");
    ASSERT_EQ(rows.size(), 1u) << field;
    ASSERT_EQ(rows[0].size(), 3u) << field;
    EXPECT_EQ(rows[0][1], c.Text) << field;
  }
}

TEST(ReportFigures, SerialAndSecondsAsDosAndTheScreenShowThem) {
  const struct {
    std::uint32_t Serial;
    std::string Text;
  } serials[] = {{0x19930305, "1993-0305"},
                 {0x0BAD5EED, "0BAD-5EED"},
                 {0, "0000-0000"},
                 {0xFFFFFFFF, "FFFF-FFFF"}};
  for (const auto& c : serials)
    EXPECT_EQ(VolumeSerialText(c.Serial), c.Text);

  // The screen's text, truncated to tenths, with a digit before the point.
  const struct {
    float Seconds;
    std::string Number;
  } seconds[] = {{0.25f, "0.2"},  {12.3456f, "12.3"}, {7.0f, "7.0"},  {0.0f, "0.0"},
                 {-0.5f, "-0.5"}, {-12.75f, "-12.7"}, {0.05f, "0.0"}, {1234.568f, "1234.5"},
                 {0.99f, "0.9"},  {3600.0f, "3600.0"}};
  for (const auto& c : seconds) {
    EXPECT_EQ(ShownSecondsNumber(c.Seconds), c.Number) << c.Seconds;
    // The same figure as the statistics screen's text.
    EXPECT_DOUBLE_EQ(std::stod(ShownSecondsNumber(c.Seconds)), std::stod(SecondsText(c.Seconds)))
        << c.Seconds;
  }
}

TEST(ReportFormat, CsvForANameEndingInDotCsvInAnyCase) {
  const struct {
    std::string Target;
    ReportFormat Format;
  } cases[] = {
      {"report.csv", ReportFormat::Csv}, {"REPORT.CSV", ReportFormat::Csv},
      {"dir/a.Csv", ReportFormat::Csv},  {".csv", ReportFormat::Csv},
      {"-", ReportFormat::Json},         {"report.json", ReportFormat::Json},
      {"csv", ReportFormat::Json},       {"a.csv.json", ReportFormat::Json},
      {"a.csvx", ReportFormat::Json},    {"report", ReportFormat::Json},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ReportFormatOf(c.Target) == ReportFormat::Csv, c.Format == ReportFormat::Csv)
        << c.Target;
}

// A report whose texts hold every kind of byte a damaged drive could: a
// quotation mark and a backslash in the label, graphic control codes, 0xE5,
// 0xFF and a comma in the paths.
MachineReport AwkwardReport() {
  MachineReport report;
  report.Drive = "D:";
  report.VolumeLabel = "A\"B\\C\x01\xE5";
  report.VolumeSerial = 0x12345678;
  report.StartStamp = "1993-03-05T14:07:09";
  report.StartUtcOffset = "+05:30";
  report.MapSeconds = 0.21978022f;
  report.SearchSeconds = 12.34f;
  report.DirectoriesMapped = 345;
  report.DirectoriesRequiringBackup = 3;
  report.PercentText = "0.8";
  report.Directories = {"D:\\CAF\x90", "D:\\\x7F\xFF\\\x01\x1F", "D:\\A,B\\\"Q\""};
  return report;
}

TEST(MachineReportText, JsonReadsBackToTheReport) {
  const MachineReport report = AwkwardReport();
  const json read = json::parse(MachineReportText(report, ReportFormat::Json));
  EXPECT_EQ(read["format"], "stashfix-report/1");
  EXPECT_EQ(read["drive"], "D:");
  EXPECT_EQ(read["volume_label"], Cp437ToUtf8(report.VolumeLabel));
  EXPECT_EQ(BytesOfHex(read["volume_label_cp437"].get<std::string>()), report.VolumeLabel);
  EXPECT_EQ(read["volume_serial"], "1234-5678");
  EXPECT_EQ(read["start"], "1993-03-05T14:07:09+05:30") << "local time and its offset from UTC";
  EXPECT_EQ(read["map_seconds"], 0.2);
  EXPECT_EQ(read["map_seconds_exact"].get<float>(), report.MapSeconds) << "the whole float";
  EXPECT_EQ(read["search_seconds"], 12.3);
  EXPECT_EQ(read["search_seconds_exact"].get<float>(), report.SearchSeconds);
  EXPECT_EQ(read["directories_mapped"], 345);
  EXPECT_EQ(read["directories_requiring_backup"], 3);
  EXPECT_EQ(read["percent_requiring_backup"], 0.8);
  ASSERT_EQ(read["directories"].size(), report.Directories.size());
  for (size_t i = 0; i < report.Directories.size(); ++i) {
    const json& entry = read["directories"][i];
    EXPECT_EQ(entry["path"], Cp437ToUtf8(report.Directories[i])) << i;
    EXPECT_EQ(BytesOfHex(entry["cp437"].get<std::string>()), report.Directories[i]) << i;
  }
}

TEST(MachineReportText, JsonOfAnEmptyListAndNoLabelOrSerial) {
  MachineReport report = AwkwardReport();
  report.VolumeLabel.clear();
  report.VolumeSerial.reset();
  report.Directories.clear();
  report.DirectoriesRequiringBackup = 0;
  report.PercentText = "0.0";
  const json read = json::parse(MachineReportText(report, ReportFormat::Json));
  EXPECT_TRUE(read["volume_label"].is_null());
  EXPECT_TRUE(read["volume_label_cp437"].is_null());
  EXPECT_TRUE(read["volume_serial"].is_null());
  EXPECT_TRUE(read["directories"].is_array());
  EXPECT_TRUE(read["directories"].empty());
  EXPECT_EQ(read["percent_requiring_backup"], 0.0);
}

TEST(MachineReportText, CsvReadsBackToTheReport) {
  const MachineReport report = AwkwardReport();
  const auto rows = CsvRows(MachineReportText(report, ReportFormat::Csv));
  const std::vector<std::vector<std::string>> summary = {
      {"field", "value", "cp437"},  // the header
      {"drive", "D:", ""},
      {"volume_label", Cp437ToUtf8(report.VolumeLabel), ""},
      {"volume_serial", "1234-5678", ""},
      {"start", "1993-03-05T14:07:09", ""},
      {"map_seconds", "0.2", ""},
      {"map_seconds_exact", "", ""},
      {"search_seconds", "12.3", ""},
      {"search_seconds_exact", "", ""},
      {"directories_mapped", "345", ""},
      {"directories_requiring_backup", "3", ""},
      {"percent_requiring_backup", "0.8", ""},
  };
  ASSERT_EQ(rows.size(), summary.size() + report.Directories.size());
  for (size_t i = 0; i < summary.size(); ++i) {
    ASSERT_EQ(rows[i].size(), 3u) << i;
    EXPECT_EQ(rows[i][0], summary[i][0]) << i;
    if (summary[i][0].ends_with("_exact"))
      continue;
    EXPECT_EQ(rows[i][1], summary[i][1]) << summary[i][0];
    // Only a text from the drive has its bytes beside it.
    if (summary[i][0] != "volume_label") {
      EXPECT_EQ(rows[i][2], summary[i][2]) << summary[i][0];
    }
  }
  EXPECT_EQ(BytesOfHex(rows[2][2]), report.VolumeLabel);
  EXPECT_EQ(std::stof(rows[6][1]), report.MapSeconds);
  EXPECT_EQ(std::stof(rows[8][1]), report.SearchSeconds);
  for (size_t i = 0; i < report.Directories.size(); ++i) {
    const auto& row = rows[summary.size() + i];
    ASSERT_EQ(row.size(), 3u);
    EXPECT_EQ(row[0], "directory");
    EXPECT_EQ(row[1], Cp437ToUtf8(report.Directories[i])) << i;
    EXPECT_EQ(BytesOfHex(row[2]), report.Directories[i]) << i;
  }
}

// The offset after the start's local time, as ISO 8601 writes it: a sign
// always, hours and minutes of two digits each.
TEST(StartUtcOffsetText, SignHoursAndMinutes) {
  const struct {
    int Minutes;
    std::string Text;
  } cases[] = {{0, "+00:00"},    {60, "+01:00"},  {330, "+05:30"},  {345, "+05:45"},
               {840, "+14:00"},  {-60, "-01:00"}, {-210, "-03:30"}, {-570, "-09:30"},
               {-720, "-12:00"}, {-1, "-00:01"}};
  for (const auto& c : cases) {
    TheReport.StartUtcOffsetMinutes = c.Minutes;
    EXPECT_EQ(StartUtcOffsetText(), c.Text) << c.Minutes;
  }
  TheReport.StartUtcOffsetMinutes = 0;
}

// The CSV form is what scripts have read all along: its bytes, the start
// without an offset, stay as they are.
TEST(MachineReportText, CsvBytesAsScriptsKnowThem) {
  MachineReport report;
  report.Drive = "C:";
  report.VolumeLabel = "SAMPLE";
  report.VolumeSerial = 0x19930305;
  report.StartStamp = "2027-01-04T01:01:06";
  report.StartUtcOffset = "+01:00";
  report.MapSeconds = 0.25f;
  report.SearchSeconds = 0;
  report.DirectoriesMapped = 41;
  report.DirectoriesRequiringBackup = 2;
  report.PercentText = "4.8";
  report.Directories = {"C:\\BATCH", "C:\\A,B"};
  EXPECT_EQ(MachineReportText(report, ReportFormat::Csv),
            "field,value,cp437\n"
            "drive,C:,\n"
            "volume_label,SAMPLE,53414d504c45\n"
            "volume_serial,1993-0305,\n"
            "start,2027-01-04T01:01:06,\n"
            "map_seconds,0.2,\n"
            "map_seconds_exact,0.25,\n"
            "search_seconds,0.0,\n"
            "search_seconds_exact,0,\n"
            "directories_mapped,41,\n"
            "directories_requiring_backup,2,\n"
            "percent_requiring_backup,4.8,\n"
            "directory,C:\\BATCH,433a5c4241544348\n"
            "directory,\"C:\\A,B\",433a5c412c42\n");
}

// The blind_spots fixture's report as a run with --report-files gives it,
// shortened: a directory with a file of a long name, the root's changed
// files, a place below a hidden directory, and one that could not be read.
MachineReport ReportWithBlindSpotsAndFiles() {
  MachineReport report = AwkwardReport();
  report.Directories = {"D:\\WORK"};
  report.DirectoriesRequiringBackup = 1;
  report.ListsFiles = true;
  const DosStamp stamp{PackDosDate(2026, 3, 5), PackDosTime(14, 7, 8)};
  report.DirectoryFiles = {
      {{"LETTER~1.DOC", 12, stamp, "Letter to Ann.doc", "WORK/Letter to Ann.doc"}}};
  BlindSpot root;
  root.Path = "D:\\";
  root.ChangedFiles = 1;
  BlindSpot below;
  below.Path = "D:\\UTIL\\HIDDEN\\IN,NER";
  below.Rule = PassOverRule::Below;
  below.Attributes = 0x10;
  below.Below = "D:\\UTIL\\HIDDEN";
  below.ChangedFiles = 1;
  BlindSpot unread;
  unread.Path = "D:\\CAF\x90.OLD";
  unread.Rule = PassOverRule::Extension;
  unread.Attributes = 0x10;
  unread.Unread = "Error 57: Device I/O error";
  report.BlindSpots = {
      {root, {{"AUTOEXEC.BAT", 5, stamp, std::nullopt, "AUTOEXEC.BAT"}}},
      {below,
       {{"SECRET~1.TXT", 9, stamp, "Secret \xE9.txt", "UTIL/HIDDEN/IN,NER/Secret \xE9.txt"}}},
      {unread, {}},
  };
  report.BlindSpotChangedFiles = 2;
  return report;
}

TEST(MachineReportText, JsonGivesTheBlindSpotsAndTheFilesAndReadsBack) {
  const MachineReport report = ReportWithBlindSpotsAndFiles();
  const json read = json::parse(MachineReportText(report, ReportFormat::Json));
  EXPECT_EQ(read["format"], "stashfix-report/1") << "keys added, none changed";
  EXPECT_EQ(read["directories_requiring_backup"], 1);
  ASSERT_EQ(read["directories"].size(), 1u);
  const json& file = read["directories"][0]["files"].at(0);
  EXPECT_EQ(file, json::parse(R"({"name": "LETTER~1.DOC", "cp437": "4c45545445527e312e444f43",
      "long_name": "Letter to Ann.doc", "size": 12, "date": "2026-03-05", "time": "14:07:08",
      "long_path": "WORK/Letter to Ann.doc",
      "long_path_hex": "574f524b2f4c657474657220746f20416e6e2e646f63"})"));
  EXPECT_EQ(read["changed_files_not_searched"], 2);
  ASSERT_EQ(read["blind_spots"].size(), 3u);
  const json& root = read["blind_spots"][0];
  EXPECT_EQ(root["path"], "D:\\");
  EXPECT_EQ(root["cp437"], "443a5c");
  EXPECT_EQ(root["rule"], "root");
  EXPECT_TRUE(root["attributes"].is_null());
  EXPECT_TRUE(root["below"].is_null());
  EXPECT_TRUE(root["below_cp437"].is_null());
  EXPECT_EQ(root["changed_files"], 1);
  EXPECT_TRUE(root["unread"].is_null());
  EXPECT_EQ(root["files"].at(0)["name"], "AUTOEXEC.BAT");
  EXPECT_TRUE(root["files"][0]["long_name"].is_null());
  const json& below = read["blind_spots"][1];
  EXPECT_EQ(below["rule"], "below");
  EXPECT_EQ(below["attributes"], 16);
  EXPECT_EQ(below["below"], "D:\\UTIL\\HIDDEN");
  EXPECT_EQ(BytesOfHex(below["below_cp437"].get<std::string>()), "D:\\UTIL\\HIDDEN");
  // A host's name that is not UTF-8: replaced in the text, whole in the hex.
  const json& secret = below["files"].at(0);
  EXPECT_EQ(secret["long_name"], "Secret \xEF\xBF\xBD.txt");
  EXPECT_EQ(BytesOfHex(secret["long_path_hex"].get<std::string>()),
            "UTIL/HIDDEN/IN,NER/Secret \xE9.txt");
  const json& unread = read["blind_spots"][2];
  EXPECT_EQ(unread["path"], Cp437ToUtf8("D:\\CAF\x90.OLD"));
  EXPECT_EQ(unread["rule"], "extension");
  EXPECT_EQ(unread["changed_files"], 0);
  EXPECT_EQ(unread["unread"], "Error 57: Device I/O error");
  EXPECT_TRUE(unread["files"].is_array() && unread["files"].empty());

  // Without --report-files no object has "files"; the places are given all the same.
  MachineReport withoutFiles = report;
  withoutFiles.ListsFiles = false;
  const json plain = json::parse(MachineReportText(withoutFiles, ReportFormat::Json));
  EXPECT_FALSE(plain["directories"][0].contains("files"));
  EXPECT_EQ(plain["blind_spots"].size(), 3u);
  EXPECT_FALSE(plain["blind_spots"][0].contains("files"));
}

// With places the search does not look at and --report-files, the lines
// after the directories, each file after its directory or place.
TEST(MachineReportText, CsvLinesOfTheBlindSpotsAndTheFiles) {
  MachineReport report = ReportWithBlindSpotsAndFiles();
  const std::string csv = MachineReportText(report, ReportFormat::Csv);
  const std::string summaryEnd = "percent_requiring_backup,0.8,\n";
  ASSERT_NE(csv.find(summaryEnd), std::string::npos);
  EXPECT_EQ(csv.substr(csv.find(summaryEnd) + summaryEnd.size()),
            "directory,D:\\WORK,443a5c574f524b\n"
            "file,LETTER~1.DOC,4c45545445527e312e444f43\n"
            "file_long_name,Letter to Ann.doc,\n"
            "file_size,12,\n"
            "file_date,2026-03-05,\n"
            "file_time,14:07:08,\n"
            "file_long_path,WORK/Letter to Ann.doc,574f524b2f4c657474657220746f20416e6e2e646f63\n"
            "changed_files_not_searched,2,\n"
            "blind_spot,D:\\,443a5c\n"
            "blind_spot_rule,root,\n"
            "blind_spot_attributes,,\n"
            "blind_spot_below,,\n"
            "blind_spot_changed_files,1,\n"
            "blind_spot_unread,,\n"
            "file,AUTOEXEC.BAT,4155544f455845432e424154\n"
            "file_long_name,,\n"
            "file_size,5,\n"
            "file_date,2026-03-05,\n"
            "file_time,14:07:08,\n"
            "file_long_path,AUTOEXEC.BAT,4155544f455845432e424154\n"
            "blind_spot,\"D:\\UTIL\\HIDDEN\\IN,NER\",443a5c5554494c5c48494444454e5c494e2c4e4552\n"
            "blind_spot_rule,below,\n"
            "blind_spot_attributes,16,\n"
            "blind_spot_below,D:\\UTIL\\HIDDEN,443a5c5554494c5c48494444454e\n"
            "blind_spot_changed_files,1,\n"
            "blind_spot_unread,,\n"
            "file,SECRET~1.TXT,5345435245547e312e545854\n"
            "file_long_name,Secret \xE9.txt,\n"
            "file_size,9,\n"
            "file_date,2026-03-05,\n"
            "file_time,14:07:08,\n"
            "file_long_path,\"UTIL/HIDDEN/IN,NER/Secret \xE9.txt\","
            "5554494c2f48494444454e2f494e2c4e45522f53656372657420e92e747874\n"
            "blind_spot,D:\\CAF\xC3\x89.OLD,443a5c434146902e4f4c44\n"
            "blind_spot_rule,extension,\n"
            "blind_spot_attributes,16,\n"
            "blind_spot_below,,\n"
            "blind_spot_changed_files,0,\n"
            "blind_spot_unread,Error 57: Device I/O error,\n");
  // Every line has the three columns.
  for (const auto& row : CsvRows(csv))
    EXPECT_EQ(row.size(), 3u) << row[0];

  // No place and no --report-files: the lines end with the directories.
  report.ListsFiles = false;
  report.BlindSpots.clear();
  report.BlindSpotChangedFiles = 0;
  const std::string plain = MachineReportText(report, ReportFormat::Csv);
  EXPECT_TRUE(plain.ends_with(summaryEnd + "directory,D:\\WORK,443a5c574f524b\n")) << plain;
}

// docs/report-format.md describes every key of the JSON form (each of the
// objects in "directories" too) and every field of the CSV form, each named
// in backticks.
TEST(MachineReportText, TheFormatPageDescribesEveryKeyOfBothForms) {
  const std::string page = FileBytes(std::string(STASHFIX_SOURCE_DIR) + "/docs/report-format.md");
  ASSERT_FALSE(page.empty());
  const auto described = [&page](const std::string& key) {
    // "`key`", or the first of the header "`field,value,cp437`".
    return page.find("`" + key + "`") != std::string::npos ||
           page.find("`" + key + ",") != std::string::npos;
  };
  const MachineReport report = AwkwardReport();
  const json read = json::parse(MachineReportText(report, ReportFormat::Json));
  for (const auto& [key, value] : read.items())
    EXPECT_TRUE(described(key)) << "the JSON key " << key;
  for (const auto& [key, value] : read["directories"][0].items())
    EXPECT_TRUE(described("directories[]." + key)) << "the JSON key directories[]." << key;
  const MachineReport withFiles = ReportWithBlindSpotsAndFiles();
  const json full = json::parse(MachineReportText(withFiles, ReportFormat::Json));
  for (const auto& [key, value] : full["directories"][0].items())
    EXPECT_TRUE(described("directories[]." + key)) << "the JSON key directories[]." << key;
  for (const auto& [key, value] : full.items())
    EXPECT_TRUE(described(key)) << "the JSON key " << key;
  for (const auto& [key, value] : full["blind_spots"][0].items())
    EXPECT_TRUE(described("blind_spots[]." + key)) << "the JSON key blind_spots[]." << key;
  for (const auto& [key, value] : full["directories"][0]["files"][0].items())
    EXPECT_TRUE(described("files[]." + key)) << "the JSON key files[]." << key;
  for (const MachineReport& each : {report, withFiles}) {
    const auto rows = CsvRows(MachineReportText(each, ReportFormat::Csv));
    for (const auto& row : rows)
      EXPECT_TRUE(described(row[0])) << "the CSV field " << row[0];
  }
}

// What the report takes from the run: the drive's label and serial, the
// start, the times, the counts as the screen shows them (the root not
// counted) and the list in order.
TEST(GatherMachineReport, TakesTheRunsValuesAndTheDrivesIdentity) {
  MapDrive('D', FixtureImage("report_codepage"));
  SelectDrive('D');
  TheRun.RootPath = "D:\\";
  SetDateAndTime(3, 5, 1993, TimeOfDay{14, 7, 9, 99}, -210);
  MakeDateText();
  TheRun.MapSeconds = 1.5f;
  TheRun.SearchSeconds = 0.25f;
  SetBackupDirectories({"D:\\WORK", "D:\\DOS\\TEMP", "D:\\A"}, 8);
  const MachineReport report = GatherMachineReport();
  EXPECT_EQ(report.Drive, "D:");
  EXPECT_EQ(report.VolumeLabel, "CODEPAGE");
  ASSERT_TRUE(report.VolumeSerial.has_value());
  EXPECT_EQ(*report.VolumeSerial, 0x0BAD5EEDu);
  EXPECT_EQ(report.StartStamp, "1993-03-05T14:07:09");
  EXPECT_EQ(report.StartUtcOffset, "-03:30");
  EXPECT_EQ(report.MapSeconds, 1.5f);
  EXPECT_EQ(report.SearchSeconds, 0.25f);
  EXPECT_EQ(report.DirectoriesMapped, 7);
  EXPECT_EQ(report.DirectoriesRequiringBackup, 3);
  EXPECT_EQ(report.PercentText, MakePercentText(3, 8));
  EXPECT_EQ(report.Directories, (std::vector<std::string>{"D:\\WORK", "D:\\DOS\\TEMP", "D:\\A"}));
  ResetEverything();
}

}  // namespace
