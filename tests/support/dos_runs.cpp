#include "tests/support/dos_runs.h"

#include "dos/sets/backup_diskettes.h"
#include "dos/shell/interpreter.h"
#include "platform/pc/console.h"
#include "tests/support/stashfix_names.h"

DosRun RunDosLine(std::string_view line, std::string_view input) {
  CaptureConsole(input);
  ResetInterpreter();
  DosRun run;
  run.ExitCode = RunDosCommand(line);
  run.Output = CapturedConsoleOutput();
  return run;
}

DosRun RunDosLineWithPrompts(std::string_view line, std::string_view input) {
  CaptureConsole(input);
  ResetInterpreter();
  ChoosePromptsOnBoxes(true);
  DosRun run;
  run.ExitCode = RunDosCommand(line);
  run.Output = CapturedConsoleOutput();
  ChoosePromptsOnBoxes(false);
  return run;
}

DosRun RunDosLineBreakingAfter(std::string_view line, std::string_view input,
                               std::uint64_t fileBytes, bool prompts) {
  CaptureConsole(input);
  ResetInterpreter();
  ChoosePromptsOnBoxes(prompts);
  BreakConsoleAfterFileBytes(fileBytes);
  DosRun run;
  run.ExitCode = RunDosCommand(line);
  run.Output = CapturedConsoleOutput();
  ChoosePromptsOnBoxes(false);
  return run;
}

DosRun RunDosPrompt(std::string_view input) {
  CaptureConsole(input);
  ResetInterpreter();
  DosRun run;
  run.ExitCode = RunCommandPrompt();
  run.Output = CapturedConsoleOutput();
  return run;
}
