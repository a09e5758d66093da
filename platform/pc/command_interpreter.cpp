// The command interpreter named by COMSPEC, started directly with "/C" and
// the command line as its two arguments: no shell of ours stands between, so
// a path from the disk reaches it as text and never as a second command.
#include "platform/pc/command_interpreter.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/codepage.h"
#include "platform/core/dos_error.h"
#include "platform/core/host_locks.h"
#include "platform/core/interrupt.h"
#include "platform/drives/drive_table.h"
#include "platform/pc/console.h"
#include "platform/pc/screen.h"
#include "platform/pc/session.h"

namespace stashfix::pc {

namespace {

// The DOS error for an errno of a failed start.
int DosErrorOfStart(int error) {
  switch (error) {
    case EACCES:
    case EPERM:
      return PathFileAccessError;
    case ENOMEM:
    case EAGAIN:
      return OutOfMemoryError;
    default:
      return FileNotFoundError;
  }
}

// Reads the errno the child sends when execv fails; 0 when the pipe closed
// on a successful exec.
int ReadStartError(int readEnd) {
  int error = 0;
  for (;;) {
    const ssize_t got = read(readEnd, &error, sizeof error);
    if (got < 0 && errno == EINTR)
      continue;
    return got == static_cast<ssize_t>(sizeof error) ? error : 0;
  }
}

// Ctrl+C and Ctrl+\ typed while the interpreter runs are meant for it, but
// the terminal sends them to this program too; like system(), we ignore them
// until the interpreter has ended, so that stopping a BACKUP does not end the
// run. The child puts the inherited actions back before exec, so the
// interpreter starts with them as they were.
struct InterruptKeyActions {
  struct sigaction Interrupt {};
  struct sigaction Quit {};
};

InterruptKeyActions IgnoreInterruptKeys() {
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  InterruptKeyActions saved;
  sigaction(SIGINT, &ignore, &saved.Interrupt);
  sigaction(SIGQUIT, &ignore, &saved.Quit);
  return saved;
}

void RestoreInterruptKeys(const InterruptKeyActions& saved) {
  sigaction(SIGINT, &saved.Interrupt, nullptr);
  sigaction(SIGQUIT, &saved.Quit, nullptr);
}

// False while the run shows no screen (HandScreenColour).
bool ScreenColourHanded = true;

// The environment the interpreter gets: ours, with the drive table and the
// console's colour (the screen's current colour pair, which its output is
// to be shown in; none when there is no screen) in place of any such values
// we were given.
std::vector<std::string> ChildEnvironment() {
  const std::string tablePrefix = std::string(DriveTableVariable) + "=";
  const std::string colourPrefix = std::string(ConsoleColourVariable) + "=";
  std::vector<std::string> environment;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string_view text(*entry);
    if (text.rfind(tablePrefix, 0) != 0 && text.rfind(colourPrefix, 0) != 0)
      environment.emplace_back(text);
  }
  environment.push_back(tablePrefix + DriveTableText(MappedDriveTable()));
  if (ScreenColourHanded) {
    constexpr char hexDigits[] = "0123456789ABCDEF";
    const std::uint8_t colour = CurrentColourAttribute();
    environment.push_back(colourPrefix + hexDigits[colour >> 4] + hexDigits[colour & 0x0F]);
  }
  return environment;
}

// SIGTERM and SIGHUP that reach us while the interpreter runs (someone
// wants the run gone, or the terminal went away) are passed on to it, and
// it has this long to end (our DOS closes the diskette BACKUP is writing)
// before it is killed.
constexpr std::chrono::milliseconds StopGrace{3000};

// Waits until the child has ended or timeout has passed (none: no limit),
// with the signals of waitMask let through meanwhile, so that a stop signal
// blocked until the wait cannot slip in between a check and the wait. True
// once the child has ended (it is then reaped).
// CommandEnd of a wait status.
CommandEnd CommandEndOf(int status) {
  CommandEnd end;
  if (WIFEXITED(status)) {
    end.ExitCode = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    end.Signal = WTERMSIG(status);
  } else {
    end.Known = false;
  }
  return end;
}

bool WaitForChild(pid_t child, int pidDescriptor, const sigset_t& waitMask,
                  std::optional<std::chrono::steady_clock::time_point> deadline, CommandEnd& end) {
  for (;;) {
    int status = 0;
    const pid_t reaped = waitpid(child, &status, WNOHANG);
    if (reaped == child) {
      end = CommandEndOf(status);
      return true;
    }
    if (reaped < 0 && errno == ECHILD) {
      // Reaped by the system (SIGCHLD ignored): how it ended is lost.
      end = CommandEnd{0, 0, false};
      return true;
    }
    if (ArrivedInterruptSignal() == SIGTERM || ArrivedInterruptSignal() == SIGHUP) {
      if (!deadline)
        return false;
    }
    timespec wait{};
    timespec* waitFor = nullptr;
    if (deadline) {
      const auto left = *deadline - std::chrono::steady_clock::now();
      if (left <= std::chrono::steady_clock::duration::zero())
        return false;
      const auto nanoseconds = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
      wait.tv_sec = static_cast<time_t>(nanoseconds / 1000000000);
      wait.tv_nsec = static_cast<long>(nanoseconds % 1000000000);
      waitFor = &wait;
    } else if (pidDescriptor < 0) {
      // Without a descriptor of the child, look again a few times a second.
      wait.tv_nsec = 100000000;
      waitFor = &wait;
    }
    pollfd childReady{pidDescriptor, POLLIN, 0};
    ppoll(pidDescriptor < 0 ? nullptr : &childReady, pidDescriptor < 0 ? 0 : 1, waitFor, &waitMask);
  }
}

// Waits for the interpreter; a stop signal that arrives meanwhile is passed
// on, and after StopGrace the interpreter is killed. How it ended.
CommandEnd AwaitInterpreter(pid_t child, const sigset_t& waitMask) {
  // glibc 2.36's <sys/pidfd.h> cannot be used from C++ (it lacks the C
  // linkage of its declarations), so the call is made directly.
  const int pidDescriptor = static_cast<int>(syscall(SYS_pidfd_open, child, 0));
  CommandEnd end;
  if (!WaitForChild(child, pidDescriptor, waitMask, std::nullopt, end)) {
    kill(child, ArrivedInterruptSignal());
    if (!WaitForChild(child, pidDescriptor, waitMask, std::chrono::steady_clock::now() + StopGrace,
                      end)) {
      kill(child, SIGKILL);
      int status = 0;
      pid_t reaped = -1;
      while ((reaped = waitpid(child, &status, 0)) < 0 && errno == EINTR) {
      }
      end = reaped == child ? CommandEndOf(status) : CommandEnd{0, 0, false};
    }
  }
  if (pidDescriptor >= 0)
    close(pidDescriptor);
  return end;
}

// Why COMSPEC cannot be started as a program, or "": the DOS error and the
// place RunCommandLine raises.
struct ComspecCheck {
  int Number = 0;
  int SystemError = 0;
  std::string Program;
};

ComspecCheck CheckComspec() {
  ComspecCheck check;
  const char* comspec = std::getenv("COMSPEC");
  if (comspec == nullptr || *comspec == '\0') {
    check.Number = FileNotFoundError;
    return check;
  }
  check.Program = comspec;
  if (access(check.Program.c_str(), X_OK) != 0) {
    check.SystemError = errno;
    check.Number = DosErrorOfStart(errno);
  }
  return check;
}

}  // namespace

void HandScreenColour(bool hand) {
  ScreenColourHanded = hand;
}

std::string CommandInterpreterProblem() {
  const ComspecCheck check = CheckComspec();
  if (check.Program.empty())
    return "COMSPEC is not set";
  if (check.Number != 0)
    return "COMSPEC=" + check.Program + ": " + std::strerror(check.SystemError);
  struct stat status {};
  if (stat(check.Program.c_str(), &status) == 0 && !S_ISREG(status.st_mode))
    return "COMSPEC=" + check.Program + ": not a program";
  return "";
}

CommandEnd RunCommandLine(std::string_view commandLine) {
  const ComspecCheck check = CheckComspec();
  if (check.Program.empty())
    RaiseDosError(FileNotFoundError, "RunCommandLine COMSPEC (not set)");
  const std::string& program = check.Program;
  const std::string place = "RunCommandLine COMSPEC=" + program;
  if (check.Number != 0)
    RaiseDosError(check.Number, place);

  // Everything the child needs is built before the fork: after it the child
  // only calls sigaction, sigprocmask, close, execve, write and _exit.
  std::string switchText = "/C";
  std::string lineText = Cp437ToUtf8(commandLine);
  std::vector<char*> argv = {const_cast<char*>(program.c_str()), switchText.data(), lineText.data(),
                             nullptr};
  std::vector<std::string> environment = ChildEnvironment();
  std::vector<char*> envp;
  for (std::string& entry : environment)
    envp.push_back(entry.data());
  envp.push_back(nullptr);

  int startPipe[2];
  if (pipe2(startPipe, O_CLOEXEC) != 0)
    RaiseDosError(OutOfMemoryError, place);

  SuspendSession();
  const InterruptKeyActions savedActions = IgnoreInterruptKeys();
  // SIGTERM and SIGHUP wait, blocked, until the wait lets them through.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGTERM);
  sigaddset(&stopSignals, SIGHUP);
  sigset_t previousMask;
  sigprocmask(SIG_BLOCK, &stopSignals, &previousMask);
  sigset_t waitMask = previousMask;
  sigdelset(&waitMask, SIGTERM);
  sigdelset(&waitMask, SIGHUP);
  // The interpreter is our DOS at work on the same drives, which locks what
  // it may write: the shared locks of this reader are given up while it runs.
  SuspendHostLocks();
  const pid_t child = fork();
  if (child == 0) {
    RestoreInterruptKeys(savedActions);
    sigprocmask(SIG_SETMASK, &previousMask, nullptr);
    close(startPipe[0]);
    execve(program.c_str(), argv.data(), envp.data());
    const int error = errno;
    [[maybe_unused]] const ssize_t written = write(startPipe[1], &error, sizeof error);
    _exit(127);
  }
  const int forkError = errno;
  close(startPipe[1]);
  int startError = 0;
  CommandEnd end;
  if (child < 0) {
    startError = forkError;
  } else {
    startError = ReadStartError(startPipe[0]);
    end = AwaitInterpreter(child, waitMask);
  }
  ResumeHostLocks();
  close(startPipe[0]);
  sigprocmask(SIG_SETMASK, &previousMask, nullptr);
  RestoreInterruptKeys(savedActions);
  ResumeSession();
  if (startError != 0)
    RaiseDosError(DosErrorOfStart(startError), place);
  // A stop that arrived while the interpreter ran ends the run now.
  CheckInterrupt();
  return end;
}

}  // namespace stashfix::pc
