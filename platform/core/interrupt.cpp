// The interrupt flag and its wake pipe: the signal handlers that note Ctrl+C
// and the other signals that end a run.
#include "platform/core/interrupt.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <iterator>

#include "platform/core/dos_error.h"

namespace stashfix::core {

namespace {

volatile std::sig_atomic_t InterruptArrived = 0;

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

}  // namespace

void InstallInterruptHandlers() {
  if (HandlersInstalled)
    return;
  if (WakePipe[0] < 0 && pipe2(WakePipe, O_CLOEXEC | O_NONBLOCK) != 0) {
    WakePipe[0] = -1;
    WakePipe[1] = -1;
  }
  DrainWakePipe();
  // No SA_RESTART, so a wait in the kernel returns at once.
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

void ClearInterrupt() {
  InterruptArrived = 0;
}

}  // namespace stashfix::core
