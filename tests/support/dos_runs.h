// Our DOS run in-process: one command line, or the prompt, over the drives
// mapped now, with the console kept in memory.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

struct DosRun {
  int ExitCode = 0;
  std::string Output;  // what the console was given, cp437
};

// Runs line with input waiting for its prompts (lines and keys).
DosRun RunDosLine(std::string_view line, std::string_view input = {});
// The same with key prompts on diskette boxes too (stashfix-dos --prompt).
DosRun RunDosLineWithPrompts(std::string_view line, std::string_view input = {});
// The same as either, with a Ctrl+C typed once the command has read
// fileBytes bytes of the drives' files (BreakConsoleAfterFileBytes).
DosRun RunDosLineBreakingAfter(std::string_view line, std::string_view input,
                               std::uint64_t fileBytes, bool prompts = false);
// Runs the prompt with input as the lines typed.
DosRun RunDosPrompt(std::string_view input);
