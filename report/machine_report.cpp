// The report that other programs read: built from the values the statistics
// screen and the printed report show, written when the search ends.
#include "report/machine_report.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <system_error>

#include "platform/core/ascii_text.h"
#include "platform/core/codepage.h"
#include "platform/core/dos_names.h"
#include "platform/drives/dos_drives.h"
#include "platform/drives/output_file.h"
#include "report/date_text.h"
#include "report/number_text.h"
#include "report/report_values.h"
#include "run/run_values.h"
#include "scan/directory_table.h"
#include "scan/scan_values.h"

namespace stashfix::report {

namespace {

// "-": standard output; "": no report.
const std::string StandardOutputTarget = "-";

// The file the report goes to, until it takes the place of the old one.
ReplacementFile ReportFile;

std::string HexOf(std::string_view bytes) {
  constexpr char hexDigits[] = "0123456789abcdef";
  std::string hex;
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    hex += hexDigits[byte >> 4];
    hex += hexDigits[byte & 0x0F];
  }
  return hex;
}

// The whole value of a float as a number another program reads back to the
// same float ("0.21978022"); null for a value that is not finite.
std::string ExactSecondsNumber(float seconds) {
  if (!std::isfinite(seconds))
    return "null";
  char text[32];
  std::snprintf(text, sizeof text, "%.9g", static_cast<double>(seconds));
  return text;
}

// One text of the report: its UTF-8 form and its cp437 bytes in hex.
struct ReportText {
  std::string Utf8;
  std::string Hex;
};

ReportText ReportTextOf(std::string_view cp437) {
  return {Cp437ToUtf8(cp437), HexOf(cp437)};
}

using OrderedJson = nlohmann::ordered_json;

// A number of the report's texts ("46.3", "0.21978022") as a JSON number,
// which the library writes back as the shortest text of the same value:
// "46.3" stays "46.3". A text that is no number ("null") is null.
OrderedJson JsonNumberOf(std::string_view text) {
  double value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value))
    return nullptr;
  return value;
}

// A text from the drive, or null where the drive has none.
OrderedJson JsonTextOrNull(const std::string& text, bool present) {
  return present ? OrderedJson(text) : OrderedJson(nullptr);
}

// A path of the drive as the report gives it: UTF-8, and its cp437 bytes.
OrderedJson JsonPathOf(const std::string& cp437) {
  const ReportText path = ReportTextOf(cp437);
  return OrderedJson{{"path", path.Utf8}, {"cp437", path.Hex}};
}

// The changed files of a directory. A long name from the host is given as
// the host holds it; one that is not UTF-8 is had back exactly from the hex
// digits of its path's bytes.
OrderedJson JsonFilesOf(const std::vector<ChangedFile>& files) {
  OrderedJson list = OrderedJson::array();
  for (const ChangedFile& file : files) {
    const ReportText name = ReportTextOf(file.Name);
    list.push_back(OrderedJson{
        {"name", name.Utf8},
        {"cp437", name.Hex},
        {"long_name", file.LongName ? OrderedJson(*file.LongName) : OrderedJson(nullptr)},
        {"size", file.Size},
        {"date", ChangedFileDateText(file.Stamp)},
        {"time", ChangedFileTimeText(file.Stamp)},
        {"long_path", file.LongPath},
        {"long_path_hex", HexOf(file.LongPath)},
    });
  }
  return list;
}

OrderedJson JsonBlindSpotOf(const ReportedBlindSpot& reported, bool listsFiles) {
  const BlindSpot& spot = reported.Spot;
  OrderedJson json = JsonPathOf(spot.Path);
  json["rule"] = PassOverRuleName(spot.Rule);
  json["attributes"] =
      spot.Rule == PassOverRule::Root ? OrderedJson(nullptr) : OrderedJson(spot.Attributes);
  const ReportText below = ReportTextOf(spot.Below);
  json["below"] = JsonTextOrNull(below.Utf8, !spot.Below.empty());
  json["below_cp437"] = JsonTextOrNull(below.Hex, !spot.Below.empty());
  json["changed_files"] = spot.ChangedFiles;
  json["unread"] = JsonTextOrNull(spot.Unread, !spot.Unread.empty());
  if (listsFiles)
    json["files"] = JsonFilesOf(reported.Files);
  return json;
}

// The keys in the order a reader sees them; the library escapes the texts
// (quotation marks, backslashes, control characters) as JSON requires.
std::string JsonText(const MachineReport& report) {
  const ReportText label = ReportTextOf(report.VolumeLabel);
  const bool hasLabel = !report.VolumeLabel.empty();
  OrderedJson json;
  json["format"] = MachineReportFormatName;
  json["drive"] = report.Drive;
  json["volume_label"] = JsonTextOrNull(label.Utf8, hasLabel);
  json["volume_label_cp437"] = JsonTextOrNull(label.Hex, hasLabel);
  json["volume_serial"] =
      JsonTextOrNull(report.VolumeSerial ? VolumeSerialText(*report.VolumeSerial) : "",
                     report.VolumeSerial.has_value());
  json["start"] = report.StartStamp + report.StartUtcOffset;
  json["map_seconds"] = JsonNumberOf(ShownSecondsNumber(report.MapSeconds));
  json["map_seconds_exact"] = JsonNumberOf(ExactSecondsNumber(report.MapSeconds));
  json["search_seconds"] = JsonNumberOf(ShownSecondsNumber(report.SearchSeconds));
  json["search_seconds_exact"] = JsonNumberOf(ExactSecondsNumber(report.SearchSeconds));
  json["directories_mapped"] = report.DirectoriesMapped;
  json["directories_requiring_backup"] = report.DirectoriesRequiringBackup;
  json["percent_requiring_backup"] = JsonNumberOf(report.PercentText);
  json["directories"] = OrderedJson::array();
  for (std::size_t i = 0; i < report.Directories.size(); ++i) {
    OrderedJson directory = JsonPathOf(report.Directories[i]);
    if (report.ListsFiles)
      directory["files"] = JsonFilesOf(
          i < report.DirectoryFiles.size() ? report.DirectoryFiles[i] : std::vector<ChangedFile>{});
    json["directories"].push_back(std::move(directory));
  }
  json["changed_files_not_searched"] = report.BlindSpotChangedFiles;
  json["blind_spots"] = OrderedJson::array();
  for (const ReportedBlindSpot& spot : report.BlindSpots)
    json["blind_spots"].push_back(JsonBlindSpotOf(spot, report.ListsFiles));
  // A host's name that is not UTF-8 is written with U+FFFD in its place
  // (its bytes stand in long_path_hex).
  return json.dump(2, ' ', false, OrderedJson::error_handler_t::replace) + "\n";
}

// One line "field,value,cp437" of the CSV form.
std::string CsvLine(std::string_view field, std::string_view value, std::string_view hex = "") {
  return std::string(field) + "," + CsvFieldOf(value) + "," + std::string(hex) + "\n";
}

// The lines of a directory's changed files, after the line of the directory.
std::string CsvFileLines(const std::vector<ChangedFile>& files) {
  std::string csv;
  for (const ChangedFile& file : files) {
    const ReportText name = ReportTextOf(file.Name);
    csv += CsvLine("file", name.Utf8, name.Hex);
    csv += CsvLine("file_long_name", file.LongName ? *file.LongName : "");
    csv += CsvLine("file_size", std::to_string(file.Size));
    csv += CsvLine("file_date", ChangedFileDateText(file.Stamp));
    csv += CsvLine("file_time", ChangedFileTimeText(file.Stamp));
    csv += CsvLine("file_long_path", file.LongPath, HexOf(file.LongPath));
  }
  return csv;
}

// The places the search does not look at, after the directories: nothing
// at all when there are none, so that such a report's lines are those
// scripts have always read.
std::string CsvBlindSpotLines(const MachineReport& report) {
  if (report.BlindSpots.empty())
    return "";
  std::string csv =
      CsvLine("changed_files_not_searched", std::to_string(report.BlindSpotChangedFiles));
  for (const ReportedBlindSpot& reported : report.BlindSpots) {
    const BlindSpot& spot = reported.Spot;
    const ReportText path = ReportTextOf(spot.Path);
    const ReportText below = ReportTextOf(spot.Below);
    csv += CsvLine("blind_spot", path.Utf8, path.Hex);
    csv += CsvLine("blind_spot_rule", PassOverRuleName(spot.Rule));
    csv += CsvLine("blind_spot_attributes",
                   spot.Rule == PassOverRule::Root ? "" : std::to_string(spot.Attributes));
    csv += CsvLine("blind_spot_below", below.Utf8, below.Hex);
    csv += CsvLine("blind_spot_changed_files", std::to_string(spot.ChangedFiles));
    csv += CsvLine("blind_spot_unread", spot.Unread);
    if (report.ListsFiles)
      csv += CsvFileLines(reported.Files);
  }
  return csv;
}

// Three columns: the field, its value, and the cp437 bytes in hex of a text
// from the drive. The directories follow the summary, one line each (each
// followed by its files with --report-files), then the places the search
// does not look at.
std::string CsvText(const MachineReport& report) {
  const ReportText label = ReportTextOf(report.VolumeLabel);
  std::string csv = "field,value,cp437\n";
  csv += CsvLine("drive", report.Drive);
  csv += CsvLine("volume_label", label.Utf8, label.Hex);
  csv +=
      CsvLine("volume_serial", report.VolumeSerial ? VolumeSerialText(*report.VolumeSerial) : "");
  csv += CsvLine("start", report.StartStamp);
  csv += CsvLine("map_seconds", ShownSecondsNumber(report.MapSeconds));
  csv += CsvLine("map_seconds_exact", ExactSecondsNumber(report.MapSeconds));
  csv += CsvLine("search_seconds", ShownSecondsNumber(report.SearchSeconds));
  csv += CsvLine("search_seconds_exact", ExactSecondsNumber(report.SearchSeconds));
  csv += CsvLine("directories_mapped", std::to_string(report.DirectoriesMapped));
  csv += CsvLine("directories_requiring_backup", std::to_string(report.DirectoriesRequiringBackup));
  csv += CsvLine("percent_requiring_backup", report.PercentText);
  for (std::size_t i = 0; i < report.Directories.size(); ++i) {
    const ReportText path = ReportTextOf(report.Directories[i]);
    csv += CsvLine("directory", path.Utf8, path.Hex);
    if (report.ListsFiles && i < report.DirectoryFiles.size())
      csv += CsvFileLines(report.DirectoryFiles[i]);
  }
  return csv + CsvBlindSpotLines(report);
}

}  // namespace

ReportFormat ReportFormatOf(std::string_view target) {
  constexpr std::string_view csvEnding = ".CSV";
  if (target.size() < csvEnding.size())
    return ReportFormat::Json;
  return ToUpper(target.substr(target.size() - csvEnding.size())) == csvEnding ? ReportFormat::Csv
                                                                               : ReportFormat::Json;
}

MachineReport GatherMachineReport() {
  MachineReport report;
  const char letter = TheRun.RootPath.empty() ? CurrentDrive() : TheRun.RootPath.front();
  report.Drive = DriveName(letter);
  report.VolumeLabel = VolumeLabelOf(letter);
  report.VolumeSerial = VolumeSerialOf(letter);
  report.StartStamp = StartStampText();
  report.StartUtcOffset = StartUtcOffsetText();
  report.MapSeconds = TheRun.MapSeconds;
  report.SearchSeconds = TheRun.SearchSeconds;
  report.DirectoriesMapped = TheScan.MappedCount - 1;
  report.DirectoriesRequiringBackup = TheScan.BackupCount;
  report.PercentText = MakePercentText(TheScan.BackupCount, TheScan.MappedCount);
  for (int entry = 1; entry <= TheScan.BackupCount; ++entry)
    report.Directories.push_back(TheScan.BackupList.PathAt(ListIndex(entry)));
  report.ListsFiles = TheReport.ReportFilesListed;
  if (report.ListsFiles) {
    for (const std::string& directory : report.Directories)
      report.DirectoryFiles.push_back(ListChangedFiles(directory));
  }
  for (const BlindSpot& spot : TheScan.BlindSpotList) {
    ReportedBlindSpot reported{spot, {}};
    if (report.ListsFiles && spot.Unread.empty())
      reported.Files = ListChangedFiles(spot.Path);
    report.BlindSpots.push_back(std::move(reported));
  }
  report.BlindSpotChangedFiles = TheScan.BlindSpotChangedFiles;
  return report;
}

std::string MachineReportText(const MachineReport& report, ReportFormat format) {
  return format == ReportFormat::Csv ? CsvText(report) : JsonText(report);
}

std::string CsvFieldOf(std::string_view utf8) {
  const bool quoted = utf8.find_first_of(",\"\r\n") != std::string_view::npos ||
                      (!utf8.empty() && (utf8.front() == ' ' || utf8.back() == ' '));
  if (!quoted)
    return std::string(utf8);
  std::string field = "\"";
  for (const char c : utf8) {
    if (c == '"')
      field += '"';
    field += c;
  }
  return field + "\"";
}

std::string VolumeSerialText(std::uint32_t serial) {
  char text[16];
  std::snprintf(text, sizeof text, "%04X-%04X", static_cast<unsigned>(serial >> 16),
                static_cast<unsigned>(serial & 0xFFFF));
  return text;
}

std::string ShownSecondsNumber(float seconds) {
  std::string text = SecondsText(seconds);
  if (!text.empty() && text.front() == ' ')
    text.erase(0, 1);
  const size_t point = text.find('.');
  // A number has a digit before its point: ".2" is 0.2, "-.5" is -0.5.
  if (point == 0 || (point == 1 && text.front() == '-'))
    text.insert(point, "0");
  return text;
}

std::string OpenMachineReport(const std::string& target) {
  TheReport.ReportTarget = target;
  if (target == StandardOutputTarget)
    return "";
  return OpenReplacementFile(ReportFile, target);
}

void WriteMachineReport() {
  if (TheReport.ReportTarget.empty())
    return;
  const std::string text =
      MachineReportText(GatherMachineReport(), ReportFormatOf(TheReport.ReportTarget));
  if (TheReport.ReportTarget == StandardOutputTarget) {
    TheReport.HeldReportText = text;
    return;
  }
  if (const std::string problem = CommitReplacementFile(ReportFile, text); !problem.empty())
    TheReport.ReportFailure = "--report " + TheReport.ReportTarget +
                              ": the report could not be written (" + problem + ")";
}

bool MachineReportWanted() {
  return !TheReport.ReportTarget.empty();
}

void ListFilesInMachineReport() {
  TheReport.ReportFilesListed = true;
}

std::string MachineReportForStandardOutput() {
  return TheReport.HeldReportText;
}

std::string CloseMachineReport() {
  DiscardReplacementFile(ReportFile);
  return TheReport.ReportFailure;
}

}  // namespace stashfix::report
