// The command interpreter named by COMSPEC, started directly with "/C" and
// the command line as its two arguments: no shell of ours stands between, so
// a path from the disk reaches it as text and never as a second command.
#include "platform/command_interpreter.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/codepage.h"
#include "platform/dos_error.h"
#include "platform/session.h"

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

// Waits for the child, retrying when a signal interrupts the wait.
void WaitForChild(pid_t child) {
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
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

}  // namespace

void RunCommandLine(std::string_view commandLine) {
  const char* comspec = std::getenv("COMSPEC");
  if (comspec == nullptr || *comspec == '\0') {
    RaiseDosError(FileNotFoundError, "RunCommandLine COMSPEC (not set)");
  }
  const std::string program = comspec;
  const std::string place = "RunCommandLine COMSPEC=" + program;
  if (access(program.c_str(), X_OK) != 0)
    RaiseDosError(DosErrorOfStart(errno), place);

  // Everything the child needs is built before the fork: after it the child
  // only calls sigaction, close, execv, write and _exit.
  std::string switchText = "/C";
  std::string lineText = Cp437ToUtf8(commandLine);
  std::vector<char*> argv = {const_cast<char*>(program.c_str()), switchText.data(), lineText.data(),
                             nullptr};

  int startPipe[2];
  if (pipe2(startPipe, O_CLOEXEC) != 0)
    RaiseDosError(OutOfMemoryError, place);

  SuspendSession();
  const InterruptKeyActions savedActions = IgnoreInterruptKeys();
  const pid_t child = fork();
  if (child == 0) {
    RestoreInterruptKeys(savedActions);
    close(startPipe[0]);
    execv(program.c_str(), argv.data());
    const int error = errno;
    [[maybe_unused]] const ssize_t written = write(startPipe[1], &error, sizeof error);
    _exit(127);
  }
  const int forkError = errno;
  close(startPipe[1]);
  int startError = 0;
  if (child < 0) {
    startError = forkError;
  } else {
    startError = ReadStartError(startPipe[0]);
    WaitForChild(child);
  }
  close(startPipe[0]);
  RestoreInterruptKeys(savedActions);
  ResumeSession();
  if (startError != 0)
    RaiseDosError(DosErrorOfStart(startError), place);
}
