// LPT1 over a Linux sink: a file appended to, a character device (a
// parallel-port printer through the lp driver), or a pipe to a command such
// as a spooler. Every byte comes back with the PC printer status: success,
// 0x20 paper out, 0x08 I/O error (off line) or 0x01 time-out.
#include "platform/pc/printer.h"

#include <fcntl.h>
#include <linux/lp.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <map>
#include <thread>
#include <utility>

#include "platform/core/file_type.h"
#include "platform/core/interrupt.h"
#include "platform/drives/output_file.h"

namespace stashfix::pc {

namespace {

// The status of a byte that reached the printer: not busy and selected.
constexpr std::uint8_t PrinterReadyStatus = PrinterNotBusyBit | PrinterSelectedBit;

// How long one byte may take before LPT1 reports a time-out.
constexpr int WriteTimeoutMilliseconds = 5000;
// How long a pipe's command may take to end once its input is closed: at the
// end of the run, and after a write failed (when it has usually ended already).
constexpr int CommandExitWaitMilliseconds = 3000;
constexpr int FailedCommandWaitMilliseconds = 200;
// How long a command stopped with SIGTERM has before SIGKILL.
constexpr int CommandStopWaitMilliseconds = 500;
// The longest rests of the waits here, so that an interrupt is seen at once.
constexpr int ReapSliceMilliseconds = 10;
constexpr int PollSliceMilliseconds = 100;

enum class SinkKind { Memory, Path, Command };

struct PrinterState {
  SinkKind Kind = SinkKind::Memory;
  std::string Target;  // the path, or the command line after '|'
  int Descriptor = -1;
  bool IsCharacterDevice = false;
  pid_t CommandProcess = -1;   // also its process group
  std::string CommandFailure;  // how the last command to end failed, or ""
  long AttemptCount = 0;
  std::map<long, std::uint8_t> ScriptedStatus;
  std::string Record;
};

PrinterState Printer;

// The command's status once it has ended, waiting up to waitMilliseconds
// (less when an interrupt arrives); false when it is still running.
bool CommandEnded(int waitMilliseconds, int& status) {
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMilliseconds);
  for (;;) {
    const pid_t done = waitpid(Printer.CommandProcess, &status, WNOHANG);
    if (done == Printer.CommandProcess)
      return true;
    if (done < 0 && errno != EINTR) {
      status = 0;  // not our child any more: nothing to wait for
      return true;
    }
    if (std::chrono::steady_clock::now() >= deadline || InterruptHasArrived())
      return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(ReapSliceMilliseconds));
  }
}

std::string CommandText() {
  return "the printer command '" + Printer.Target + "'";
}

// "3 seconds", "0.2 seconds".
std::string SecondsText(int milliseconds) {
  std::string text = std::to_string(milliseconds / 1000);
  if (milliseconds % 1000 != 0)
    text += "." + std::to_string(milliseconds % 1000 / 100);
  return text + (milliseconds == 1000 ? " second" : " seconds");
}

// How a command that ended by itself failed, or "" when it succeeded.
std::string FailureOfStatus(int status) {
  if (WIFEXITED(status) && WEXITSTATUS(status) != 0)
    return CommandText() + " ended with status " + std::to_string(WEXITSTATUS(status));
  if (WIFSIGNALED(status)) {
    const int signalNumber = WTERMSIG(status);
    return CommandText() + " was ended by signal " + std::to_string(signalNumber) + " (" +
           strsignal(signalNumber) + ")";
  }
  return "";
}

// A pipe's command, whose input is closed: waited for up to waitMilliseconds,
// then its whole process group is ended (SIGTERM, then SIGKILL) and reaped.
// How it ended is kept in CommandFailure, except after an interrupt, which
// ends the run anyway.
void EndCommand(int waitMilliseconds) {
  if (Printer.CommandProcess < 0)
    return;
  int status = 0;
  if (CommandEnded(waitMilliseconds, status)) {
    Printer.CommandFailure = FailureOfStatus(status);
  } else {
    const bool interrupted = InterruptHasArrived();
    kill(-Printer.CommandProcess, SIGTERM);
    if (!CommandEnded(interrupted ? 0 : CommandStopWaitMilliseconds, status)) {
      kill(-Printer.CommandProcess, SIGKILL);
      while (waitpid(Printer.CommandProcess, &status, 0) < 0 && errno == EINTR) {
      }
    }
    if (!interrupted) {
      Printer.CommandFailure = CommandText() + " did not end within " +
                               SecondsText(waitMilliseconds) +
                               " of the end of its input and was stopped";
    }
  }
  Printer.CommandProcess = -1;
}

void CloseSink(int commandWaitMilliseconds) {
  if (Printer.Descriptor >= 0)
    close(Printer.Descriptor);
  Printer.Descriptor = -1;
  EndCommand(commandWaitMilliseconds);
}

// Starts /bin/sh -c COMMAND with its standard input on a new pipe, in a
// process group of its own (so that ending it ends whatever it started). The
// command's output goes to /dev/null: the terminal belongs to the screen.
bool OpenCommandSink() {
  int ends[2];
  if (pipe2(ends, O_CLOEXEC) != 0)
    return false;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, ends[0], STDIN_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  // The command gets the default handling of the signals the session catches.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t defaults;
  sigemptyset(&defaults);
  for (int signalNumber : {SIGPIPE, SIGINT, SIGQUIT, SIGTERM, SIGHUP})
    sigaddset(&defaults, signalNumber);
  sigset_t noneBlocked;
  sigemptyset(&noneBlocked);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setsigmask(&attributes, &noneBlocked);
  posix_spawnattr_setpgroup(&attributes, 0);
  posix_spawnattr_setflags(&attributes,
                           POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETPGROUP);
  std::string shell = "/bin/sh", flag = "-c";
  char* arguments[] = {shell.data(), flag.data(), Printer.Target.data(), nullptr};
  pid_t process = -1;
  const int failed = posix_spawn(&process, "/bin/sh", &actions, &attributes, arguments, environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  close(ends[0]);
  if (failed != 0) {
    close(ends[1]);
    return false;
  }
  fcntl(ends[1], F_SETFL, fcntl(ends[1], F_GETFL) | O_NONBLOCK);
  Printer.Descriptor = ends[1];
  Printer.CommandProcess = process;
  return true;
}

bool OpenPathSink() {
  struct stat info {};
  Printer.IsCharacterDevice = stat(Printer.Target.c_str(), &info) == 0 && S_ISCHR(info.st_mode);
  const int flags = O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY |
                    (Printer.IsCharacterDevice ? 0 : O_APPEND | O_CREAT);
  Printer.Descriptor = open(Printer.Target.c_str(), flags, 0666);
  if (Printer.Descriptor < 0)
    return false;
  // What was opened may have changed since the start (a folder or a mapped
  // volume put in its place): it still takes no byte.
  if (!OutputRefusalFor(FileFactsOf(Printer.Descriptor), OutputUse::Printer).empty()) {
    close(Printer.Descriptor);
    Printer.Descriptor = -1;
    return false;
  }
  return true;
}

bool OpenSink() {
  if (Printer.Descriptor >= 0)
    return true;
  return Printer.Kind == SinkKind::Command ? OpenCommandSink() : OpenPathSink();
}

// The PC's status of a parallel port, or 0 when the device is no lp port.
// The lp driver gives the port's raw status lines; the PC inverts two of them.
std::uint8_t PortStatus() {
  if (!Printer.IsCharacterDevice)
    return 0;
  int portStatus = 0;
  if (ioctl(Printer.Descriptor, LPGETSTATUS, &portStatus) != 0)
    return 0;
  return PcPrinterStatusOf(portStatus);
}

std::uint8_t StatusOfErrno(int error) {
  return error == ENOSPC ? PrinterPaperOutBit : PrinterIoErrorBit;
}

// One write(2) of one byte with SIGPIPE held back, so that a pipe whose
// reader has gone gives EPIPE instead of ending the program.
ssize_t WriteByteQuietly(std::uint8_t byte) {
  sigset_t pipeSignal, previousMask, pending;
  sigemptyset(&pipeSignal);
  sigaddset(&pipeSignal, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipeSignal, &previousMask);
  sigemptyset(&pending);
  sigpending(&pending);
  const bool wasPending = sigismember(&pending, SIGPIPE) == 1;
  const ssize_t written = write(Printer.Descriptor, &byte, 1);
  const int writeError = errno;
  if (written < 0 && writeError == EPIPE && !wasPending) {
    const timespec noWait{0, 0};
    while (sigtimedwait(&pipeSignal, nullptr, &noWait) < 0 && errno == EINTR) {
    }
  }
  pthread_sigmask(SIG_SETMASK, &previousMask, nullptr);
  errno = writeError;
  return written;
}

// Sends the byte to the open sink; the status of the attempt.
std::uint8_t WriteToSink(std::uint8_t byte) {
  const std::uint8_t port = PortStatus();
  if ((port & (PrinterPaperOutBit | PrinterIoErrorBit)) != 0)
    return port;
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(WriteTimeoutMilliseconds);
  for (;;) {
    const ssize_t written = WriteByteQuietly(byte);
    if (written == 1) {
      Printer.Record.push_back(static_cast<char>(byte));
      return port != 0 ? port : PrinterReadyStatus;
    }
    if (written < 0 && errno == EINTR)
      continue;
    if (written < 0 && errno != EAGAIN && errno != EWOULDBLOCK)
      return StatusOfErrno(errno);
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0)
      return PrinterTimeoutBit;
    pollfd writable{Printer.Descriptor, POLLOUT, 0};
    poll(&writable, 1, static_cast<int>(std::min<long>(left.count(), PollSliceMilliseconds)));
    // Ctrl+C ends the run even while a printer is stuck.
    CheckInterrupt();
  }
}

}  // namespace

std::uint8_t PcPrinterStatusOf(int portStatus) {
  return static_cast<std::uint8_t>((portStatus & 0xF8) ^ 0x48);
}

std::uint8_t SendPrinterByte(std::uint8_t byte) {
  ++Printer.AttemptCount;
  if (const auto scripted = Printer.ScriptedStatus.find(Printer.AttemptCount);
      scripted != Printer.ScriptedStatus.end()) {
    return scripted->second;
  }
  if (Printer.Kind == SinkKind::Memory) {
    Printer.Record.push_back(static_cast<char>(byte));
    return PrinterReadyStatus;
  }
  if (!OpenSink())
    return PrinterIoErrorBit;
  const std::uint8_t status = WriteToSink(byte);
  // After a failure the sink is opened afresh on the next byte, so that a
  // printer put right (or a folder created) takes the repeated step.
  constexpr std::uint8_t failureBits = PrinterPaperOutBit | PrinterIoErrorBit | PrinterTimeoutBit;
  if ((status & failureBits) != 0)
    CloseSink(FailedCommandWaitMilliseconds);
  return status;
}

void SetPrinterSink(const std::string& sink) {
  CloseSink(CommandExitWaitMilliseconds);
  if (!sink.empty() && sink.front() == '|') {
    Printer.Kind = SinkKind::Command;
    Printer.Target = sink.substr(1);
  } else {
    Printer.Kind = SinkKind::Path;
    Printer.Target = sink;
  }
}

std::string PrinterSinkRefusal(const std::string& sink) {
  if (!sink.empty() && sink.front() == '|')
    return "";
  return OutputRefusal(sink, OutputUse::Printer);
}

std::string ClosePrinter() {
  CloseSink(CommandExitWaitMilliseconds);
  std::string failure = std::move(Printer.CommandFailure);
  Printer.CommandFailure.clear();
  return failure;
}

void ScriptPrinterStatus(long attempt, std::uint8_t status) {
  Printer.ScriptedStatus[attempt] = status;
}

std::string PrintedBytes() {
  return Printer.Record;
}

void ResetPrinter() {
  CloseSink(0);
  Printer = PrinterState{};
}

}  // namespace stashfix::pc
