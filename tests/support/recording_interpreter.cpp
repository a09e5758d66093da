#include "tests/support/recording_interpreter.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "tests/support/shell_quoted.h"
#include "tests/support/stashfix_names.h"
#include "tests/support/test_support.h"

ComspecSetting::ComspecSetting(const std::optional<std::string>& value) {
  if (const char* old = std::getenv("COMSPEC"))
    saved_ = old;
  if (value) {
    setenv("COMSPEC", value->c_str(), 1);
  } else {
    unsetenv("COMSPEC");
  }
}

ComspecSetting::~ComspecSetting() {
  if (saved_) {
    setenv("COMSPEC", saved_->c_str(), 1);
  } else {
    unsetenv("COMSPEC");
  }
}

std::vector<std::vector<std::string>> ReadRecordedStarts(const std::string& recordFile) {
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

RecordingInterpreter::RecordingInterpreter(const std::string& outputLine, bool waitForLine) {
  const std::string folder = ScratchFolder();
  script_ = folder + "/interpreter.sh";
  record_ = folder + "/record.txt";
  std::ofstream script(script_);
  script << "#!/bin/sh\n"
         << "printf '%s\\n' \"$#\" \"$@\" >>" << ShellQuoted(record_) << "\n";
  if (!outputLine.empty())
    script << "echo " << ShellQuoted(outputLine) << "\n";
  if (waitForLine)
    script << "read reply\n";
  script.close();
  std::filesystem::permissions(script_, std::filesystem::perms::owner_all);
  comspec_.emplace(script_);
}

std::string RecordingInterpreter::Record() const {
  return FileBytes(record_);
}
