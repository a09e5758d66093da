// The report that other programs read (--report FILE, or - for standard
// output): what the search found, as JSON, or as CSV when FILE ends in ".csv".
// It holds what the statistics screen and the printed report show, and the
// directories in the listing's order; then the places the search does not
// look at that hold changed files; with --report-files, the changed files
// of each directory and place.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/namespaces.h"
#include "report/changed_files.h"
#include "scan/blind_spots.h"
#include "scan/scan_values.h"

namespace stashfix::report {

enum class ReportFormat { Json, Csv };

// The value of the JSON form's key "format": the name of the form and its
// version, which a change that breaks a reader counts up.
constexpr std::string_view MachineReportFormatName = "stashfix-report/1";

// A place the search does not look at, with its changed files when the
// report lists files.
struct ReportedBlindSpot {
  BlindSpot Spot;
  std::vector<ChangedFile> Files;
};

// What the report says, gathered from the run's values. Texts from the drive
// are cp437, as the drive holds them.
struct MachineReport {
  std::string Drive;                          // "C:"
  std::string VolumeLabel;                    // "" when the volume has none
  std::optional<std::uint32_t> VolumeSerial;  // none when the boot sector holds none
  std::string StartStamp;                     // "1993-03-05T14:07:09", local time
  std::string StartUtcOffset;                 // "+01:00": the local time's offset from UTC
  float MapSeconds = 0;
  float SearchSeconds = 0;
  int DirectoriesMapped = 0;  // as the screen counts them: the root is not one
  int DirectoriesRequiringBackup = 0;
  std::string PercentText;               // as shown: "46.3"
  std::vector<std::string> Directories;  // full paths in the listing's order
  // With --report-files: each directory's changed files, by its place in
  // Directories, and each blind spot's.
  bool ListsFiles = false;
  std::vector<std::vector<ChangedFile>> DirectoryFiles;
  // What the search does not look at: the places that hold changed files,
  // and how many such files they hold in all.
  std::vector<ReportedBlindSpot> BlindSpots;
  std::int64_t BlindSpotChangedFiles = 0;
};

// Csv for a name ending in ".csv" (any case), else Json.
ReportFormat ReportFormatOf(std::string_view target);
// The report of the search just ended.
MachineReport GatherMachineReport();
// The report's text. Every text is given as UTF-8 converted from cp437 and,
// so that its bytes on the drive can be had back exactly, also as the hex
// digits of its cp437 bytes. The JSON form names its format and gives the
// start with its offset from UTC ("1993-03-05T14:07:09+01:00"); the CSV form
// gives the start as local time alone, as it always has.
std::string MachineReportText(const MachineReport& report, ReportFormat format);
// A CSV field: quoted, with its quotation marks doubled, when it holds a
// comma, a quotation mark, a line end or a blank at either end.
std::string CsvFieldOf(std::string_view utf8);
// The serial as DOS shows it: 0x19930305 gives "1993-0305".
std::string VolumeSerialText(std::uint32_t serial);
// The seconds as the statistics screen shows them, as a number another
// program reads: " .2" on the screen gives "0.2", " 12.3" gives "12.3".
std::string ShownSecondsNumber(float seconds);

// --report at the start of the run: target "-" keeps the report for standard
// output; any other is the file the report will replace, checked and
// prepared now so that a bad one is refused before anything else happens.
// Returns "" or why target cannot be the report.
std::string OpenMachineReport(const std::string& target);
// When the search has ended: writes the report to its file in one step, or
// keeps it for standard output. Nothing happens without --report. A file
// that cannot be written does not stop the run; CloseMachineReport says why.
void WriteMachineReport();
// The text kept for standard output ("" when there is none), written by the
// program's end once the terminal is given back.
std::string MachineReportForStandardOutput();
// At the end of the run: removes a prepared file that was never written.
// Returns "" or one line saying the report could not be written.
std::string CloseMachineReport();
// True when --report asked for a report in this run.
bool MachineReportWanted();
// --report-files: the report lists the changed files of each directory and
// place it gives.
void ListFilesInMachineReport();

}  // namespace stashfix::report
