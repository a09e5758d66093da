// The real stashfix-dos run as a child whose keys come through a named pipe,
// step by step: each step waits until the child's output holds a text, then
// does what it must while the child waits at its prompt (cut a file short,
// change an image), then types its keys. So a test can change what BACKUP
// reads at the very moment a user could.
#pragma once

#include <functional>
#include <string>
#include <vector>

struct DosChildStep {
  std::string WaitFor;         // a text of the output, looked for after the last step's
  std::function<void()> Then;  // done before the keys; may be empty
  std::string Keys;
};

struct DosChildRun {
  int Status = -1;  // the exit status (128 + N for signal N), -1 when it could not run
  std::string Output;
  std::string Errors;
};

// Runs stashfix-dos with the arguments (each shell-quoted here) in folder,
// behind the shell commands of prefix ("ulimit -f 1000; "), and takes the
// steps; then ends its input and waits for it (at most a minute, then it is
// killed). A step whose text never comes fails the test and ends the run.
DosChildRun RunDosChild(const std::string& folder, const std::vector<std::string>& arguments,
                        const std::vector<DosChildStep>& steps, const std::string& prefix = "");
