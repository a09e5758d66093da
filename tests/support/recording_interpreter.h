// A stand-in for the command interpreter that COMSPEC names: a script that
// records every start, and COMSPEC set for the length of a test.
#pragma once

#include <optional>
#include <string>
#include <vector>

// COMSPEC for the length of a scope, put back afterwards (nullopt: unset).
class ComspecSetting {
 public:
  explicit ComspecSetting(const std::optional<std::string>& value);
  ~ComspecSetting();
  ComspecSetting(const ComspecSetting&) = delete;
  ComspecSetting& operator=(const ComspecSetting&) = delete;

 private:
  std::optional<std::string> saved_;
};

// The argument lists a recording interpreter wrote to recordFile, one a start.
std::vector<std::vector<std::string>> ReadRecordedStarts(const std::string& recordFile);

// A script in a scratch folder that appends, for each start, its argument
// count and then each argument on a line of its own to a record file, prints
// outputLine (unless it is empty) and, with waitForLine, then reads a line
// from the terminal. COMSPEC names it while the object lives.
class RecordingInterpreter {
 public:
  explicit RecordingInterpreter(const std::string& outputLine = "interpreter ran",
                                bool waitForLine = false);

  const std::string& Script() const { return script_; }
  // The argument lists of every start, in order.
  std::vector<std::vector<std::string>> Starts() const { return ReadRecordedStarts(record_); }
  // The record file as written.
  std::string Record() const;

 private:
  std::string script_;
  std::string record_;
  std::optional<ComspecSetting> comspec_;
};
