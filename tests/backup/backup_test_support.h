// Set-up shared by the automated-backup tests: a mapped C: for the end of the
// run, a BackupList of given paths, a command interpreter that records what
// it was handed, and the end of the run caught as its exit status.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "backup/backup_jobs.h"
#include "platform/dos_drives.h"
#include "platform/dos_error.h"
#include "platform/screen.h"
#include "platform/speaker.h"
#include "scan/directory_table.h"
#include "tests/support/test_support.h"

// The argument lists a recording command interpreter wrote to recordFile: for
// each start, its argument count on a line, then each argument on a line.
inline std::vector<std::vector<std::string>> ReadRecordedStarts(const std::string& recordFile) {
  std::vector<std::vector<std::string>> starts;
  std::ifstream in(recordFile);
  std::string line;
  while (std::getline(in, line)) {
    const int count = std::stoi(line);
    std::vector<std::string> arguments;
    for (int i = 0; i < count && std::getline(in, line); ++i)
      arguments.push_back(line);
    starts.push_back(arguments);
  }
  return starts;
}

// How many standard beeps (125 Hz, 2 ticks) were queued.
inline int CountBeeps() {
  int count = 0;
  for (const auto& tone : ToneLog()) {
    if (tone.FrequencyHz == 125 && tone.DurationTicks == 2)
      ++count;
  }
  return count;
}

// The PC in its start state with C: mapped to a small floppy, the page
// colour on a cleared screen, no jobs, BackupList holding paths.
inline void StartBackupTest(const std::vector<std::string>& paths) {
  ResetEverything();
  MapDrive('C', FixtureImage("backup_shell_chars"));
  SelectDrive('C');
  BackupList.assign(1, std::string());
  BackupList.insert(BackupList.end(), paths.begin(), paths.end());
  BackupCount = static_cast<int>(paths.size());
  ResetBackupJobs();
  SetColour(Colour::White, Colour::Blue);
  ClearScreen();
}

// Runs step; the exit status of the ProgramEnd that ended it, or nullopt when
// step returned.
template <typename Step>
std::optional<int> EndStatusOf(Step step) {
  try {
    step();
  } catch (const ProgramEnd& end) {
    return end.ExitStatus;
  }
  return std::nullopt;
}

// Paths "C:\DIR01", "C:\DIR02", ... of count directories.
inline std::vector<std::string> NumberedPaths(int count) {
  std::vector<std::string> paths;
  for (int i = 1; i <= count; ++i) {
    paths.push_back(std::string("C:\\DIR") + (i < 10 ? "0" : "") + std::to_string(i));
  }
  return paths;
}

// COMSPEC set to a script that appends, for each start, its argument count
// and then each argument on a line of its own to a record file, and prints
// a line of its own output; COMSPEC is put back afterwards.
class RecordingInterpreter {
 public:
  RecordingInterpreter() {
    const std::string folder = ScratchFolder();
    script_ = folder + "/interpreter.sh";
    record_ = folder + "/record.txt";
    std::ofstream(script_) << "#!/bin/sh\n"
                           << "printf '%s\\n' \"$#\" \"$@\" >>'" << record_ << "'\n"
                           << "echo 'interpreter ran'\n";
    std::filesystem::permissions(script_, std::filesystem::perms::owner_all);
    if (const char* old = std::getenv("COMSPEC"))
      saved_ = old;
    setenv("COMSPEC", script_.c_str(), 1);
  }
  ~RecordingInterpreter() {
    if (saved_) {
      setenv("COMSPEC", saved_->c_str(), 1);
    } else {
      unsetenv("COMSPEC");
    }
  }
  RecordingInterpreter(const RecordingInterpreter&) = delete;
  RecordingInterpreter& operator=(const RecordingInterpreter&) = delete;

  // The argument lists of every start, in order.
  std::vector<std::vector<std::string>> Starts() const { return ReadRecordedStarts(record_); }

  const std::string& Script() const { return script_; }

 private:
  std::string script_;
  std::string record_;
  std::optional<std::string> saved_;
};
