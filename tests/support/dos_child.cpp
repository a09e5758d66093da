#include "tests/support/dos_child.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <thread>

#include "tests/support/shell_quoted.h"
#include "tests/support/stashfix_names.h"
#include "tests/support/test_support.h"

namespace {

constexpr auto MostWait = std::chrono::seconds(60);
constexpr auto PollEvery = std::chrono::milliseconds(10);

bool Exited(pid_t child, int& status) {
  return waitpid(child, &status, WNOHANG) == child;
}

int StatusOf(int status) {
  if (WIFEXITED(status))
    return WEXITSTATUS(status);
  if (WIFSIGNALED(status))
    return 128 + WTERMSIG(status);
  return -1;
}

}  // namespace

DosChildRun RunDosChild(const std::string& folder, const std::vector<std::string>& arguments,
                        const std::vector<DosChildStep>& steps, const std::string& prefix) {
  DosChildRun run;
  const std::string keys = folder + "/child-keys";
  const std::string out = folder + "/child-out";
  const std::string err = folder + "/child-err";
  // What an earlier run wrote must not be taken for this one's.
  for (const std::string& path : {keys, out, err})
    std::remove(path.c_str());
  if (mkfifo(keys.c_str(), 0600) != 0) {
    ADD_FAILURE() << "mkfifo " << keys;
    return run;
  }
  std::string command = prefix + "exec " + ShellQuoted(STASHFIX_DOS_BINARY);
  for (const std::string& argument : arguments)
    command += " " + ShellQuoted(argument);
  command += " <" + ShellQuoted(keys) + " >" + ShellQuoted(out) + " 2>" + ShellQuoted(err);
  const pid_t child = fork();
  if (child < 0) {
    ADD_FAILURE() << "fork";
    return run;
  }
  if (child == 0) {
    if (chdir(folder.c_str()) != 0)
      _exit(126);
    execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  // A child that ends early closes the pipe: writing to it then fails, no more.
  struct sigaction ignore {};
  struct sigaction previous {};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGPIPE, &ignore, &previous);
  // The pipe opens once the child has opened its end (it may end first).
  bool exited = false;
  int status = 0;
  int input = -1;
  const auto opening = std::chrono::steady_clock::now() + MostWait;
  while ((input = open(keys.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC)) < 0 &&
         std::chrono::steady_clock::now() < opening && !(exited = Exited(child, status))) {
    std::this_thread::sleep_for(PollEvery);
  }
  if (input >= 0)
    fcntl(input, F_SETFL, fcntl(input, F_GETFL) & ~O_NONBLOCK);
  std::size_t from = 0;
  for (const DosChildStep& step : steps) {
    const auto until = std::chrono::steady_clock::now() + MostWait;
    std::size_t found = std::string::npos;
    while ((found = FileBytes(out).find(step.WaitFor, from)) == std::string::npos) {
      if (exited || Exited(child, status)) {
        exited = true;
        break;
      }
      if (std::chrono::steady_clock::now() > until)
        break;
      std::this_thread::sleep_for(PollEvery);
    }
    if (found == std::string::npos) {
      ADD_FAILURE() << "stashfix-dos never wrote \"" << step.WaitFor << "\"; it wrote:\n"
                    << FileBytes(out) << FileBytes(err);
      break;
    }
    from = found + step.WaitFor.size();
    if (step.Then)
      step.Then();
    if (!step.Keys.empty() && input >= 0 &&
        write(input, step.Keys.data(), step.Keys.size()) !=
            static_cast<ssize_t>(step.Keys.size())) {
      ADD_FAILURE() << "the keys could not be typed";
    }
  }
  if (input >= 0)
    close(input);
  const auto until = std::chrono::steady_clock::now() + MostWait;
  while (!exited && !(exited = Exited(child, status))) {
    if (std::chrono::steady_clock::now() > until) {
      ADD_FAILURE() << "stashfix-dos did not end; killed";
      kill(child, SIGKILL);
      waitpid(child, &status, 0);
      exited = true;
      break;
    }
    std::this_thread::sleep_for(PollEvery);
  }
  run.Status = StatusOf(status);
  run.Output = FileBytes(out);
  run.Errors = FileBytes(err);
  std::remove(keys.c_str());
  sigaction(SIGPIPE, &previous, nullptr);
  return run;
}
