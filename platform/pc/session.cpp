// The PC session: the terminal taken at the start and given back on every way
// out, the headless mode, the interrupt keys and signals, the screen log.
#include "platform/pc/session.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <iterator>

#include "platform/core/dos_error.h"
#include "platform/drives/output_file.h"
#include "platform/pc/screen.h"
#include "platform/pc/screen_cells.h"
#include "platform/pc/session_internal.h"
#include "platform/pc/terminal_display.h"

namespace {

volatile std::sig_atomic_t InterruptArrived = 0;
bool Started = false;
bool Headless = true;
OutputFile ScreenLog;  // closed when there is none
std::uint64_t LoggedGeneration = 0;
bool LogWritten = false;

// Ctrl+\ (SIGQUIT) would otherwise end the run at once with the terminal
// left raw, so it interrupts like Ctrl+C.
constexpr int InterruptSignals[] = {SIGINT, SIGQUIT, SIGTERM, SIGHUP};
constexpr size_t InterruptSignalCount = std::size(InterruptSignals);
struct sigaction PreviousActions[InterruptSignalCount];
bool HandlersInstalled = false;

// A pipe that the interrupt handler writes a byte to, so that a key wait
// resting in the kernel wakes even when the signal came just before it began
// to rest. Made once, for the whole process.
int WakePipe[2] = {-1, -1};

extern "C" void NoteInterrupt(int signalNumber) {
  const int savedError = errno;
  InterruptArrived = signalNumber;
  if (WakePipe[1] >= 0) {
    const char wake = 1;
    // A full pipe already holds a wake-up; nothing is lost.
    [[maybe_unused]] const ssize_t written = write(WakePipe[1], &wake, 1);
  }
  errno = savedError;
}

// Empties the wake pipe of the wake-ups of signals already noted.
void DrainWakePipe() {
  char bytes[64];
  while (WakePipe[0] >= 0 && read(WakePipe[0], bytes, sizeof bytes) > 0) {
  }
}

// Installed before the terminal library starts, which then leaves these
// signals to us; no SA_RESTART, so a wait in the kernel returns at once.
void InstallInterruptHandlers() {
  if (HandlersInstalled)
    return;
  if (WakePipe[0] < 0 && pipe2(WakePipe, O_CLOEXEC | O_NONBLOCK) != 0) {
    WakePipe[0] = -1;
    WakePipe[1] = -1;
  }
  DrainWakePipe();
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
  InterruptArrived = 0;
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
    InterruptArrived = 0;
    Started = false;
    Headless = true;
  }
  CloseOutputFile(ScreenLog);
  return problem;
}

bool SessionIsHeadless() {
  return !Started || Headless;
}

void CheckInterrupt() {
  if (InterruptArrived != 0)
    throw ProgramEnd{130, {}};
}

bool InterruptHasArrived() {
  return InterruptArrived != 0;
}

int ArrivedInterruptSignal() {
  return InterruptArrived;
}

int InterruptWakeDescriptor() {
  return WakePipe[0];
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
