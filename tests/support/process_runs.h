// The real programs run as children of a test: a shell command line with
// what it reads on its standard input, and its exit status and output.
#pragma once

#include <string>

struct ProcessRun {
  int Status = -1;     // the exit status, -1 when it did not exit (a signal)
  std::string Output;  // what it wrote to standard output
  std::string Errors;  // and to standard error
};

// Runs command (shell words for /bin/sh) in a scratch folder of the test,
// with input as its standard input.
ProcessRun RunProcess(const std::string& command, const std::string& input = "");
