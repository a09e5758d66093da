/*
 * Runs a shell command with files in a new scratch folder as its input and outputs, and reads
 * these back once it has ended.
 */
#include "tests/support/process_runs.h"

#include <sys/wait.h>

#include <cstdlib>
#include <fstream>

#include "tests/support/shell_quoted.h"
#include "tests/support/stashfix_names.h"
#include "tests/support/test_support.h"

ProcessRun RunProcess(const std::string& command, const std::string& input) {
  const std::string folder = ScratchFolder();
  std::ofstream(folder + "/input", std::ios::binary) << input;
  // The line end before the closing brace ends the command, which needs no semicolon.
  const std::string line =
      "cd " + ShellQuoted(folder) + " && { " + command + "\n} <input >output 2>errors";
  const int status = std::system(line.c_str());
  ProcessRun run;
  run.Status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.Output = FileBytes(folder + "/output");
  run.Errors = FileBytes(folder + "/errors");
  return run;
}
