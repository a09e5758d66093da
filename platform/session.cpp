// The PC session: the terminal taken at the start and given back on every way
// out, the headless mode, the interrupt keys and signals, the screen log.
#include "platform/session.h"

#include <signal.h>

#include <csignal>
#include <fstream>
#include <iterator>

#include "platform/dos_error.h"
#include "platform/screen.h"
#include "platform/screen_cells.h"
#include "platform/session_internal.h"
#include "platform/terminal_display.h"

namespace {

volatile std::sig_atomic_t InterruptArrived = 0;
bool Started = false;
bool Headless = true;
std::string ScreenLogPath;
std::uint64_t LoggedGeneration = 0;
bool LogWritten = false;

// Ctrl+\ (SIGQUIT) would otherwise end the run at once with the terminal
// left raw, so it interrupts like Ctrl+C.
constexpr int InterruptSignals[] = {SIGINT, SIGQUIT, SIGTERM, SIGHUP};
constexpr size_t InterruptSignalCount = std::size(InterruptSignals);
struct sigaction PreviousActions[InterruptSignalCount];
bool HandlersInstalled = false;

extern "C" void NoteInterrupt(int) {
  InterruptArrived = 1;
}

// Installed before the terminal library starts, which then leaves these
// signals to us; no SA_RESTART, so a wait in the kernel returns at once.
void InstallInterruptHandlers() {
  if (HandlersInstalled)
    return;
  struct sigaction action {};
  action.sa_handler = NoteInterrupt;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;
  for (size_t i = 0; i < InterruptSignalCount; ++i)
    sigaction(InterruptSignals[i], &action, &PreviousActions[i]);
  HandlersInstalled = true;
}

void RemoveInterruptHandlers() {
  if (!HandlersInstalled)
    return;
  for (size_t i = 0; i < InterruptSignalCount; ++i)
    sigaction(InterruptSignals[i], &PreviousActions[i], nullptr);
  HandlersInstalled = false;
}

void WriteScreenLog() {
  if (ScreenLogPath.empty())
    return;
  std::ofstream log(ScreenLogPath, std::ios::binary | std::ios::trunc);
  for (const std::string& line : ScreenLines())
    log << line << '\n';
  LoggedGeneration = ScreenGeneration();
  LogWritten = true;
}

}  // namespace

void StartSession(const SessionOptions& options) {
  EndSession();
  InterruptArrived = 0;
  Headless = options.Headless;
  ScreenLogPath = options.ScreenLog;
  LogWritten = false;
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

void EndSession() {
  if (!Started)
    return;
  WriteScreenLog();
  CloseTerminalDisplay();
  RemoveInterruptHandlers();
  InterruptArrived = 0;
  Started = false;
  Headless = true;
}

bool SessionIsHeadless() {
  return !Started || Headless;
}

void CheckInterrupt() {
  if (InterruptArrived != 0)
    throw ProgramEnd{130, {}};
}

void SuspendSession() {
  FlushScreen();
  SuspendTerminalDisplay();
}

void ResumeSession() {
  ResumeTerminalDisplay();
}

void WriteScreenLogIfChanged() {
  if (ScreenLogPath.empty())
    return;
  if (LogWritten && LoggedGeneration == ScreenGeneration())
    return;
  WriteScreenLog();
}
