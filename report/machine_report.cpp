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
#include "platform/drives/dos_drives.h"
#include "platform/drives/output_file.h"
#include "report/date_text.h"
#include "report/number_text.h"
#include "run/run_values.h"
#include "scan/directory_table.h"

namespace {

// "-": standard output; "": no report.
const std::string StandardOutputTarget = "-";

std::string ReportTarget;
ReplacementFile ReportFile;
std::string HeldReportText;
std::string ReportFailure;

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
  for (const std::string& directory : report.Directories) {
    const ReportText path = ReportTextOf(directory);
    json["directories"].push_back(OrderedJson{{"path", path.Utf8}, {"cp437", path.Hex}});
  }
  return json.dump(2) + "\n";
}

// One line "field,value,cp437" of the CSV form.
std::string CsvLine(std::string_view field, std::string_view value, std::string_view hex = "") {
  return std::string(field) + "," + CsvFieldOf(value) + "," + std::string(hex) + "\n";
}

// Three columns: the field, its value, and the cp437 bytes in hex of a text
// from the drive. The directories follow the summary, one line each.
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
  for (const std::string& directory : report.Directories) {
    const ReportText path = ReportTextOf(directory);
    csv += CsvLine("directory", path.Utf8, path.Hex);
  }
  return csv;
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
  const char letter = RootPath.empty() ? CurrentDrive() : RootPath.front();
  report.Drive = std::string(1, letter) + ":";
  report.VolumeLabel = VolumeLabelOf(letter);
  report.VolumeSerial = VolumeSerialOf(letter);
  report.StartStamp = StartStampText();
  report.StartUtcOffset = StartUtcOffsetText();
  report.MapSeconds = MapSeconds;
  report.SearchSeconds = SearchSeconds;
  report.DirectoriesMapped = MappedCount - 1;
  report.DirectoriesRequiringBackup = BackupCount;
  report.PercentText = MakePercentText(BackupCount, MappedCount);
  for (int entry = 1; entry <= BackupCount; ++entry)
    report.Directories.push_back(BackupList[ListIndex(entry)]);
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
  ReportTarget = target;
  if (target == StandardOutputTarget)
    return "";
  return OpenReplacementFile(ReportFile, target);
}

void WriteMachineReport() {
  if (ReportTarget.empty())
    return;
  const std::string text = MachineReportText(GatherMachineReport(), ReportFormatOf(ReportTarget));
  if (ReportTarget == StandardOutputTarget) {
    HeldReportText = text;
    return;
  }
  if (const std::string problem = CommitReplacementFile(ReportFile, text); !problem.empty())
    ReportFailure =
        "--report " + ReportTarget + ": the report could not be written (" + problem + ")";
}

std::string MachineReportForStandardOutput() {
  return HeldReportText;
}

std::string CloseMachineReport() {
  DiscardReplacementFile(ReportFile);
  return ReportFailure;
}

void ResetMachineReport() {
  DiscardReplacementFile(ReportFile);
  ReportTarget.clear();
  HeldReportText.clear();
  ReportFailure.clear();
}
