// The report that other programs read: built from the values the statistics
// screen and the printed report show, written when the search ends.
#include "report/machine_report.h"

#include <cmath>
#include <cstdio>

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

std::string JsonText(const MachineReport& report) {
  const ReportText label = ReportTextOf(report.VolumeLabel);
  const bool hasLabel = !report.VolumeLabel.empty();
  std::string json = "{\n";
  json += "  \"drive\": " + JsonStringOf(report.Drive) + ",\n";
  json += "  \"volume_label\": " + (hasLabel ? JsonStringOf(label.Utf8) : "null") + ",\n";
  json += "  \"volume_label_cp437\": " + (hasLabel ? JsonStringOf(label.Hex) : "null") + ",\n";
  json += "  \"volume_serial\": " +
          (report.VolumeSerial ? JsonStringOf(VolumeSerialText(*report.VolumeSerial)) : "null") +
          ",\n";
  json += "  \"start\": " + JsonStringOf(report.StartStamp) + ",\n";
  json += "  \"map_seconds\": " + ShownSecondsNumber(report.MapSeconds) + ",\n";
  json += "  \"map_seconds_exact\": " + ExactSecondsNumber(report.MapSeconds) + ",\n";
  json += "  \"search_seconds\": " + ShownSecondsNumber(report.SearchSeconds) + ",\n";
  json += "  \"search_seconds_exact\": " + ExactSecondsNumber(report.SearchSeconds) + ",\n";
  json += "  \"directories_mapped\": " + std::to_string(report.DirectoriesMapped) + ",\n";
  json +=
      "  \"directories_requiring_backup\": " + std::to_string(report.DirectoriesRequiringBackup) +
      ",\n";
  json += "  \"percent_requiring_backup\": " + report.PercentText + ",\n";
  json += "  \"directories\": [";
  const char* separator = "\n";
  for (const std::string& directory : report.Directories) {
    const ReportText path = ReportTextOf(directory);
    json += separator;
    json += "    {\"path\": " + JsonStringOf(path.Utf8) + ", \"cp437\": " + JsonStringOf(path.Hex) +
            "}";
    separator = ",\n";
  }
  json += report.Directories.empty() ? "]\n" : "\n  ]\n";
  json += "}\n";
  return json;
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
  report.MapSeconds = MapSeconds;
  report.SearchSeconds = SearchSeconds;
  report.DirectoriesMapped = MappedCount - 1;
  report.DirectoriesRequiringBackup = BackupCount;
  report.PercentText = MakePercentText(BackupCount, MappedCount);
  for (int entry = 1; entry <= BackupCount; ++entry)
    report.Directories.push_back(BackupList.PathAt(ListIndex(entry)));
  return report;
}

std::string MachineReportText(const MachineReport& report, ReportFormat format) {
  return format == ReportFormat::Csv ? CsvText(report) : JsonText(report);
}

std::string JsonStringOf(std::string_view utf8) {
  std::string json = "\"";
  for (const char c : utf8) {
    switch (c) {
      case '"':
        json += "\\\"";
        break;
      case '\\':
        json += "\\\\";
        break;
      case '\b':
        json += "\\b";
        break;
      case '\f':
        json += "\\f";
        break;
      case '\n':
        json += "\\n";
        break;
      case '\r':
        json += "\\r";
        break;
      case '\t':
        json += "\\t";
        break;
      default:
        if (static_cast<unsigned char>(c) < 0x20) {
          char escaped[8];
          std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned char>(c));
          json += escaped;
        } else {
          // Bytes of UTF-8 sequences go through as they are: JSON text is UTF-8.
          json += c;
        }
    }
  }
  return json + "\"";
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
