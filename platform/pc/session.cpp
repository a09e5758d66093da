// The PC session: the terminal taken at the start and given back on every way
// out, the headless mode, the interrupt keys and signals watched, the screen log.
#include "platform/pc/session.h"

#include "platform/core/dos_error.h"
#include "platform/core/interrupt.h"
#include "platform/drives/output_file.h"
#include "platform/pc/screen.h"
#include "platform/pc/screen_cells.h"
#include "platform/pc/session_internal.h"
#include "platform/pc/terminal_display.h"

namespace stashfix::pc {

namespace {

bool Started = false;
bool Headless = true;
OutputFile ScreenLog;  // closed when there is none
std::uint64_t LoggedGeneration = 0;
bool LogWritten = false;

// Writes the screen over the log's last contents; "" or why it could not
// be ("No space left on device"). After a failure the log is closed:
// nothing more is written to it.
std::string WriteScreenLogFile() {
  if (ScreenLog.Descriptor < 0)
    return "";
  std::string text;
  for (const std::string& line : ScreenLines())
    text += line + '\n';
  std::string problem = WriteOutputAt(ScreenLog, 0, text);
  if (problem.empty())
    problem = CutOutputFile(ScreenLog, text.size());
  if (!problem.empty()) {
    CloseOutputFile(ScreenLog);
    return problem;
  }
  LoggedGeneration = ScreenGeneration();
  LogWritten = true;
  return "";
}

// The same; "" or the line that tells the failure.
std::string WriteScreenLog() {
  const std::string path = ScreenLog.Path;
  const std::string problem = WriteScreenLogFile();
  if (problem.empty())
    return "";
  return "the screen log " + path + " could not be written (" + problem + ")";
}

}  // namespace

std::string OpenScreenLog(const std::string& path) {
  LogWritten = false;
  if (std::string problem = OpenOutputFile(ScreenLog, path); !problem.empty())
    return problem;
  // The screen as it stands, so that a file that takes no bytes shows now.
  if (std::string problem = WriteScreenLogFile(); !problem.empty())
    return "cannot be written (" + problem + ")";
  return "";
}

void StartSession(const SessionOptions& options) {
  // A session still open (in tests) ends first; the log opened for this one stays.
  if (Started) {
    CloseTerminalDisplay();
    RemoveInterruptHandlers();
    Started = false;
  }
  ClearInterrupt();
  Headless = options.Headless;
  ResetScreen();
  Started = true;
  InstallInterruptHandlers();
  if (Headless)
    return;
  const std::string problem = OpenTerminalDisplay();
  if (!problem.empty()) {
    RemoveInterruptHandlers();
    Started = false;
    Headless = true;
    throw ProgramEnd{2, problem};
  }
}

void FlushScreen() {
  RefreshTerminalDisplay(true);
}

std::string EndSession() {
  std::string problem;
  if (Started) {
    problem = WriteScreenLog();
    CloseTerminalDisplay();
    RemoveInterruptHandlers();
    ClearInterrupt();
    Started = false;
    Headless = true;
  }
  CloseOutputFile(ScreenLog);
  return problem;
}

bool SessionIsHeadless() {
  return !Started || Headless;
}

void SuspendSession() {
  FlushScreen();
  SuspendTerminalDisplay();
}

void ResumeSession() {
  ResumeTerminalDisplay();
}

void WriteScreenLogIfChanged() {
  if (ScreenLog.Descriptor < 0)
    return;
  if (LogWritten && LoggedGeneration == ScreenGeneration())
    return;
  if (std::string problem = WriteScreenLog(); !problem.empty())
    throw ProgramEnd{1, problem};
}

}  // namespace stashfix::pc
