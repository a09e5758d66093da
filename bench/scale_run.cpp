// The scale benchmark: on every volume of the scale set, the whole program
// (the release binary, headless, start to quit) beside `mattrib -/` with a
// filter for archive-only files and beside the bench's floor reader, warm
// (the image in the page cache) and cold (the image's pages dropped before
// each run). For each it prints the wall time, the user + system CPU time,
// the peak resident memory and the bytes read, best of several runs, then
// the ratios against their goals, and checks that the program's counts, read
// from its screen log in a run of their own, are the floor reader's. A run
// of its own under strace (when there is one) counts the bytes of the FAT
// the program reads.
//
//   bench_scale_run [--quick] [--folder DIR] [--program PATH] [--timeout SECONDS] [IMAGE...]
//
// IMAGE is a shape of the scale set (bench_make_scale_volume --list), made
// into DIR (default build/scale of the checkout) when it is not there or is
// older than the generator, or the path of a bare FAT image. Without IMAGE:
// every shape, or with --quick the small ones and one run of each kind.
// Exit status 0 when every run ended normally and the counts agree, else 1;
// goals not met do not change it.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/syscall.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr double MiB = 1024.0 * 1024.0;
constexpr int DefaultWarmRuns = 5;
// On the benchmark volume, the program and the floor reader are also run
// one after the other this many times, and the goal is held against the
// median of those rounds' ratios: side by side, and not the luck of one run.
constexpr int FloorRounds = 21;
constexpr int DefaultColdRuns = 3;
constexpr double DefaultTimeoutSeconds = 120;

// The benchmark volume, where the program is held to 1.25 times the floor.
constexpr std::string_view FloorGoalImage = "fat32-8000x10";
constexpr double FloorGoal = 1.25;
constexpr double WarmMattribGoal = 0.2;
constexpr double ColdMattribGoal = 0.4;
constexpr double DepthGoal = 2.0;
constexpr double FatReadGoal = 2.0;  // times the FAT's size
constexpr std::string_view DeepImage = "chain-2000";
constexpr std::string_view WideImage = "side-2000";

// The shapes --quick measures: every kind of tree, none that takes long.
constexpr std::string_view QuickShapes[] = {"fat32-1000x10", "fat32-8000x10", "chain-250",
                                            "chain-2000",    "side-2000",     "wide-20000",
                                            "fat16-8000x10"};

// What one run of a command or pipeline used, and how it ended.
struct RunFigures {
  double WallSeconds = 0;
  double CpuSeconds = 0;        // user + system, every stage
  long PeakKib = 0;             // the largest stage's peak resident set
  std::uint64_t ReadChars = 0;  // rchar: bytes through read calls, cached or not
  std::uint64_t ReadBytes = 0;  // read_bytes: bytes fetched from the device
  bool TimedOut = false;
  std::string Failure;  // empty when every stage ended with status 0
  std::string Output;   // the last stage's standard output
};

void AddField(std::string_view line, std::string_view name, std::uint64_t& into) {
  if (line.substr(0, name.size()) == name)
    into += std::strtoull(std::string(line.substr(name.size())).c_str(), nullptr, 10);
}

// rchar and read_bytes of a child that has ended but is not reaped yet.
void AddReadCounts(pid_t pid, RunFigures& figures) {
  std::ifstream io("/proc/" + std::to_string(pid) + "/io");
  for (std::string line; std::getline(io, line);) {
    AddField(line, "rchar: ", figures.ReadChars);
    AddField(line, "read_bytes: ", figures.ReadBytes);
  }
}

double Seconds(const timeval& time) {
  return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_usec) / 1e6;
}

std::string StatusText(int status) {
  if (WIFEXITED(status))
    return "status " + std::to_string(WEXITSTATUS(status));
  if (WIFSIGNALED(status))
    return std::string("signal ") + strsignal(WTERMSIG(status));
  return "ended oddly";
}

// Runs the stages as a pipeline (standard input from /dev/null, each
// stage's output into the next, the last one's kept); a run over its time
// is stopped, each stage by its process id. The wall time runs
// from before the first fork to the moment the last stage has ended.
RunFigures RunPipeline(const std::vector<std::vector<std::string>>& stages, double timeoutSeconds) {
  RunFigures figures;
  int output[2];
  int errors[2];
  if (pipe2(output, O_CLOEXEC) != 0 || pipe2(errors, O_CLOEXEC) != 0) {
    figures.Failure = std::string("pipe: ") + std::strerror(errno);
    return figures;
  }
  std::vector<pid_t> children;
  std::vector<int> exitFds;
  int input = -1;
  const auto start = Clock::now();
  for (std::size_t i = 0; i < stages.size(); ++i) {
    int link[2] = {-1, -1};
    const bool last = i + 1 == stages.size();
    if (!last && pipe2(link, O_CLOEXEC) != 0)
      break;
    const pid_t child = fork();
    if (child == 0) {
      const int in = input >= 0 ? input : open("/dev/null", O_RDONLY);
      dup2(in, 0);
      dup2(last ? output[1] : link[1], 1);
      dup2(errors[1], 2);
      setenv("LC_ALL", "C", 1);
      std::vector<char*> arguments;
      for (const std::string& argument : stages[i])
        arguments.push_back(const_cast<char*>(argument.c_str()));
      arguments.push_back(nullptr);
      execvp(arguments[0], arguments.data());
      std::fprintf(stderr, "cannot run %s: %s\n", arguments[0], std::strerror(errno));
      _exit(127);
    }
    if (child < 0)
      break;
    children.push_back(child);
    exitFds.push_back(static_cast<int>(syscall(SYS_pidfd_open, child, 0)));
    if (input >= 0)
      close(input);
    input = last ? -1 : link[0];
    if (!last)
      close(link[1]);
  }
  if (input >= 0)
    close(input);
  close(output[1]);
  close(errors[1]);

  std::string errorText;
  std::vector<bool> ended(children.size(), false);
  std::size_t running = children.size();
  bool outputOpen = true;
  bool errorsOpen = true;
  const auto deadline = start + std::chrono::duration<double>(timeoutSeconds);
  while (running > 0 || outputOpen || errorsOpen) {
    std::vector<pollfd> watched;
    if (outputOpen)
      watched.push_back({output[0], POLLIN, 0});
    if (errorsOpen)
      watched.push_back({errors[0], POLLIN, 0});
    for (std::size_t i = 0; i < children.size(); ++i) {
      if (!ended[i])
        watched.push_back({exitFds[i], POLLIN, 0});
    }
    const double left = std::chrono::duration<double>(deadline - Clock::now()).count();
    const int waitMs = left <= 0 ? 0 : static_cast<int>(std::ceil(left * 1000));
    const int ready = poll(watched.data(), watched.size(), waitMs);
    if (ready < 0 && errno == EINTR)
      continue;
    if (ready == 0 && running == 0)
      break;  // every stage has ended; something it started still holds a pipe
    if (ready == 0) {
      figures.TimedOut = true;
      for (std::size_t i = 0; i < children.size(); ++i) {
        if (!ended[i]) {
          kill(children[i], SIGKILL);
          waitpid(children[i], nullptr, 0);
          ended[i] = true;
        }
      }
      running = 0;
      figures.WallSeconds = timeoutSeconds;
      break;
    }
    for (const pollfd& entry : watched) {
      if (entry.revents == 0)
        continue;
      if (entry.fd == output[0] || entry.fd == errors[0]) {
        char buffer[65536];
        const ssize_t got = read(entry.fd, buffer, sizeof buffer);
        std::string& into = entry.fd == output[0] ? figures.Output : errorText;
        if (got > 0)
          into.append(buffer, static_cast<std::size_t>(got));
        else
          (entry.fd == output[0] ? outputOpen : errorsOpen) = false;
        continue;
      }
      for (std::size_t i = 0; i < children.size(); ++i) {
        if (exitFds[i] != entry.fd || ended[i])
          continue;
        if (--running == 0)
          figures.WallSeconds = std::chrono::duration<double>(Clock::now() - start).count();
        siginfo_t info{};
        waitid(P_PID, static_cast<id_t>(children[i]), &info, WEXITED | WNOWAIT);
        AddReadCounts(children[i], figures);
        int status = 0;
        rusage usage{};
        wait4(children[i], &status, 0, &usage);
        ended[i] = true;
        figures.CpuSeconds += Seconds(usage.ru_utime) + Seconds(usage.ru_stime);
        figures.PeakKib = std::max(figures.PeakKib, usage.ru_maxrss);
        if (!(WIFEXITED(status) && WEXITSTATUS(status) == 0) && figures.Failure.empty())
          figures.Failure = stages[i][0] + " ended with " + StatusText(status);
      }
    }
  }
  for (int fd : exitFds) {
    if (fd >= 0)
      close(fd);
  }
  close(output[0]);
  close(errors[0]);
  if (figures.TimedOut)
    figures.Failure =
        "over the time limit of " + std::to_string(static_cast<int>(timeoutSeconds)) + " s";
  else if (!figures.Failure.empty() && !errorText.empty())
    figures.Failure += ": " + errorText.substr(0, 300);
  if (children.size() != stages.size() && figures.Failure.empty())
    figures.Failure = std::string("could not start the pipeline: ") + std::strerror(errno);
  return figures;
}

// Runs are started by a launcher process forked before the benchmark holds
// any memory of its own. The peak resident set the kernel reports for a
// child counts what the child inherited at fork as well, so its parent must
// be small: forked from this benchmark after it has read a large image's
// page map, even a reader of a few megabytes would show more.
struct Launcher {
  pid_t Pid = -1;
  int Requests = -1;  // written by the benchmark
  int Answers = -1;   // written by the launcher
};

bool WriteAll(int fd, const void* data, std::size_t count) {
  const char* bytes = static_cast<const char*>(data);
  while (count > 0) {
    const ssize_t written = write(fd, bytes, count);
    if (written < 0 && errno == EINTR)
      continue;
    if (written <= 0)
      return false;
    bytes += written;
    count -= static_cast<std::size_t>(written);
  }
  return true;
}

bool ReadAll(int fd, void* data, std::size_t count) {
  char* bytes = static_cast<char*>(data);
  while (count > 0) {
    const ssize_t got = read(fd, bytes, count);
    if (got < 0 && errno == EINTR)
      continue;
    if (got <= 0)
      return false;
    bytes += got;
    count -= static_cast<std::size_t>(got);
  }
  return true;
}

// Plain values and length-prefixed texts, in the same order both ways.
struct Message {
  std::string Bytes;
  std::size_t ReadAt = 0;
  template <typename Value>
  void Put(const Value& value) {
    Bytes.append(reinterpret_cast<const char*>(&value), sizeof value);
  }
  void PutText(const std::string& text) {
    Put(static_cast<std::uint64_t>(text.size()));
    Bytes += text;
  }
  template <typename Value>
  Value Take() {
    Value value{};
    if (ReadAt + sizeof value <= Bytes.size())
      std::memcpy(&value, Bytes.data() + ReadAt, sizeof value);
    ReadAt += sizeof value;
    return value;
  }
  std::string TakeText() {
    const auto length = static_cast<std::size_t>(Take<std::uint64_t>());
    std::string text = ReadAt <= Bytes.size() ? Bytes.substr(ReadAt, length) : std::string();
    ReadAt += length;
    return text;
  }
};

bool SendMessage(int fd, const Message& message) {
  const std::uint64_t length = message.Bytes.size();
  return WriteAll(fd, &length, sizeof length) &&
         WriteAll(fd, message.Bytes.data(), message.Bytes.size());
}

bool ReceiveMessage(int fd, Message& message) {
  std::uint64_t length = 0;
  if (!ReadAll(fd, &length, sizeof length))
    return false;
  message.Bytes.assign(static_cast<std::size_t>(length), '\0');
  message.ReadAt = 0;
  return ReadAll(fd, message.Bytes.data(), message.Bytes.size());
}

// The launcher's life: a pipeline for each request, its figures back.
[[noreturn]] void ServeRequests(int requests, int answers) {
  for (Message request; ReceiveMessage(requests, request);) {
    std::vector<std::vector<std::string>> stages(request.Take<std::uint64_t>());
    for (auto& stage : stages) {
      stage.resize(request.Take<std::uint64_t>());
      for (std::string& argument : stage)
        argument = request.TakeText();
    }
    const RunFigures run = RunPipeline(stages, request.Take<double>());
    Message answer;
    answer.Put(run.WallSeconds);
    answer.Put(run.CpuSeconds);
    answer.Put(run.PeakKib);
    answer.Put(run.ReadChars);
    answer.Put(run.ReadBytes);
    answer.Put(static_cast<std::uint8_t>(run.TimedOut));
    answer.PutText(run.Failure);
    answer.PutText(run.Output);
    if (!SendMessage(answers, answer))
      break;
  }
  _exit(0);
}

Launcher StartLauncher() {
  Launcher launcher;
  int requests[2];
  int answers[2];
  if (pipe2(requests, O_CLOEXEC) != 0 || pipe2(answers, O_CLOEXEC) != 0)
    return launcher;
  launcher.Pid = fork();
  if (launcher.Pid == 0) {
    close(requests[1]);
    close(answers[0]);
    ServeRequests(requests[0], answers[1]);
  }
  close(requests[0]);
  close(answers[1]);
  launcher.Requests = requests[1];
  launcher.Answers = answers[0];
  return launcher;
}

Launcher TheLauncher;

// RunPipeline, in the launcher.
RunFigures Launch(const std::vector<std::vector<std::string>>& stages, double timeoutSeconds) {
  Message request;
  request.Put(static_cast<std::uint64_t>(stages.size()));
  for (const auto& stage : stages) {
    request.Put(static_cast<std::uint64_t>(stage.size()));
    for (const std::string& argument : stage)
      request.PutText(argument);
  }
  request.Put(timeoutSeconds);
  RunFigures run;
  Message answer;
  if (TheLauncher.Pid <= 0 || !SendMessage(TheLauncher.Requests, request) ||
      !ReceiveMessage(TheLauncher.Answers, answer)) {
    run.Failure = "the launcher of the runs is gone";
    return run;
  }
  run.WallSeconds = answer.Take<double>();
  run.CpuSeconds = answer.Take<double>();
  run.PeakKib = answer.Take<long>();
  run.ReadChars = answer.Take<std::uint64_t>();
  run.ReadBytes = answer.Take<std::uint64_t>();
  run.TimedOut = answer.Take<std::uint8_t>() != 0;
  run.Failure = answer.TakeText();
  run.Output = answer.TakeText();
  return run;
}

// The best of several runs, figure by figure; the first failure stops the series.
struct Series {
  int Runs = 0;
  double WallSeconds = std::numeric_limits<double>::infinity();
  double CpuSeconds = std::numeric_limits<double>::infinity();
  long PeakKib = std::numeric_limits<long>::max();
  std::uint64_t ReadChars = std::numeric_limits<std::uint64_t>::max();
  std::uint64_t ReadBytes = std::numeric_limits<std::uint64_t>::max();
  std::string Failure;
  bool Usable() const { return Runs > 0 && Failure.empty(); }
};

void Record(Series& series, const RunFigures& run) {
  if (!run.Failure.empty()) {
    series.Failure = run.Failure;
    return;
  }
  ++series.Runs;
  series.WallSeconds = std::min(series.WallSeconds, run.WallSeconds);
  series.CpuSeconds = std::min(series.CpuSeconds, run.CpuSeconds);
  series.PeakKib = std::min(series.PeakKib, run.PeakKib);
  series.ReadChars = std::min(series.ReadChars, run.ReadChars);
  series.ReadBytes = std::min(series.ReadBytes, run.ReadBytes);
}

// The pages of the file in the page cache, in MiB.
double ResidentMiB(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0)
    return -1;
  struct stat info {};
  fstat(fd, &info);
  const auto size = static_cast<std::size_t>(info.st_size);
  const std::size_t pageBytes = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  double resident = -1;
  void* map = size == 0 ? MAP_FAILED : mmap(nullptr, size, PROT_READ, MAP_SHARED, fd, 0);
  if (map != MAP_FAILED) {
    std::vector<unsigned char> pages((size + pageBytes - 1) / pageBytes);
    if (mincore(map, size, pages.data()) == 0) {
      const auto count = std::count_if(pages.begin(), pages.end(),
                                       [](unsigned char page) { return (page & 1) != 0; });
      resident = static_cast<double>(count) * static_cast<double>(pageBytes) / MiB;
    }
    munmap(map, size);
  }
  close(fd);
  return resident;
}

// Writes back what is dirty and asks the kernel to drop the file's pages.
void DropCachedPages(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0)
    return;
  fdatasync(fd);
  posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
  close(fd);
}

struct FloorCounts {
  long long Directories = -1;
  long long RequiringBackup = -1;
  long long Files = -1;
  long long DirectoryBytes = -1;
  long long FatBytes = -1;
};

FloorCounts ParseFloorOutput(const std::string& text) {
  FloorCounts counts;
  std::istringstream words(text);
  std::map<std::string, long long> fields;
  std::string name;
  long long value = 0;
  while (words >> name >> value)
    fields[name] = value;
  const auto take = [&fields](const char* key) {
    auto found = fields.find(key);
    return found == fields.end() ? -1 : found->second;
  };
  counts.Directories = take("directories");
  counts.RequiringBackup = take("requiring-backup");
  counts.Files = take("files");
  counts.DirectoryBytes = take("directory-bytes");
  counts.FatBytes = take("fat-bytes");
  return counts;
}

// The number after the '=' of the last screen line holding label, -1 when none.
long long NumberAfter(const std::string& screens, std::string_view label) {
  long long number = -1;
  std::istringstream lines(screens);
  for (std::string line; std::getline(lines, line);) {
    const std::size_t at = line.find(label);
    if (at == std::string::npos)
      continue;
    const std::size_t equals = line.find('=', at);
    if (equals != std::string::npos)
      number = std::strtoll(line.c_str() + equals + 1, nullptr, 10);
  }
  return number;
}

struct ProgramCounts {
  long long Directories = -1;
  long long RequiringBackup = -1;
};

ProgramCounts ParseScreenLog(const std::string& screens) {
  return {NumberAfter(screens, "Total Directories on Drive"),
          NumberAfter(screens, "Number of Directories Requiring Backup")};
}

enum Tool { Program, Mattrib, Floor, ToolCount };
constexpr const char* ToolNames[ToolCount] = {"stashfix", "mattrib | grep", "floor reader"};

struct Measured {
  std::string Name;
  std::string Path;
  FloorCounts Counts;
  Series Warm[ToolCount];
  Series Cold[ToolCount];
  double ResidentBeforeMiB = -1;  // before the first drop
  double ResidentAfterMiB = -1;   // right after it
  std::vector<std::string> CountProblems;
  // The bytes of the FAT the program read in a run traced by strace, and
  // the FAT's size; -1 when strace could not be run.
  long long FatReadBytes = -1;
  long long FatSizeBytes = -1;
  // On the benchmark volume: each round's program / floor reader wall time.
  std::vector<double> FloorRatios;
};

struct Settings {
  bool Quick = false;
  std::string Folder;
  std::string ProgramPath;
  std::string GeneratorPath;
  std::string FloorPath;
  double TimeoutSeconds = DefaultTimeoutSeconds;
  int WarmRuns = DefaultWarmRuns;
  int ColdRuns = DefaultColdRuns;
};

std::vector<std::vector<std::string>> CommandOf(Tool tool, const Settings& settings,
                                                const std::string& image) {
  switch (tool) {
    case Program:
      // Esc ends the listing at once, Esc answers its closing line, q quits
      // at the menu (where a drive with nothing to back up starts: Esc quits
      // there and the rest is left over).
      return {{settings.ProgramPath, "--drive", "C=" + image, "--headless", "--sound", "off",
               "--keys", "\\e\\eq"}};
    case Mattrib:
      return {{"mattrib", "-i", image, "-/", "::/"}, {"grep", "-c", "-E", "^  A {10}::"}};
    default:
      return {{settings.FloorPath, image}};
  }
}

// One run of a tool, its output checked: the program's counts against the floor's.
void RunTool(Tool tool, const Settings& settings, Measured& image, Series& series) {
  if (!series.Failure.empty())
    return;
  RunFigures run = Launch(CommandOf(tool, settings, image.Path), settings.TimeoutSeconds);
  // grep -c ends with status 1 when it counts nothing: that is an answer, not a failure.
  if (tool == Mattrib && run.Failure.rfind("grep ended with status 1", 0) == 0 &&
      run.Output == "0\n") {
    run.Failure.clear();
  }
  Record(series, run);
}

// The program's counts, from one run of its own besides the timed ones. The
// screen log holds only the last screen, and a timed run ends on the title
// screen; given no keys, the program stops at its first key wait (the first
// page of the listing, or the menu below the congratulation), where the
// counts stand, and ends with status 1 for the keys that ran out.
void CheckProgramCounts(const Settings& settings, Measured& image) {
  const std::string log = settings.Folder + "/" + image.Name + ".screen.txt";
  const RunFigures run = Launch({{settings.ProgramPath, "--drive", "C=" + image.Path, "--headless",
                                  "--sound", "off", "--screen-log", log}},
                                settings.TimeoutSeconds);
  const bool stoppedForKeys = run.Failure.find("ended with status 1") != std::string::npos &&
                              run.Failure.find("no more typed-ahead keys") != std::string::npos;
  std::ifstream file(log);
  const std::string screen((std::istreambuf_iterator<char>(file)),
                           std::istreambuf_iterator<char>());
  std::filesystem::remove(log);
  if (!stoppedForKeys) {
    image.CountProblems.push_back("the run that reads the counts did not stop at a key wait: " +
                                  (run.Failure.empty() ? "it ended with status 0" : run.Failure));
    return;
  }
  const ProgramCounts counts = ParseScreenLog(screen);
  if (counts.Directories != image.Counts.Directories ||
      counts.RequiringBackup != image.Counts.RequiringBackup) {
    image.CountProblems.push_back("the program counted " + std::to_string(counts.Directories) +
                                  " directories, " + std::to_string(counts.RequiringBackup) +
                                  " requiring backup; the floor reader " +
                                  std::to_string(image.Counts.Directories) + ", " +
                                  std::to_string(image.Counts.RequiringBackup));
  }
}

// Where the first FAT lies in a bare FAT image, from its boot sector: the
// bytes [first, first + size) of the file. Nothing when it cannot be read.
struct FatPlace {
  std::uint64_t First = 0;
  std::uint64_t Size = 0;
};

std::optional<FatPlace> FatPlaceOf(const std::string& image) {
  std::ifstream file(image, std::ios::binary);
  unsigned char boot[512] = {};
  if (!file.read(reinterpret_cast<char*>(boot), sizeof boot))
    return std::nullopt;
  const auto load16 = [&boot](std::size_t at) {
    return static_cast<std::uint64_t>(boot[at] | boot[at + 1] << 8);
  };
  const auto load32 = [&](std::size_t at) { return load16(at) | load16(at + 2) << 16; };
  const std::uint64_t sectorBytes = load16(0x0B);
  std::uint64_t fatSectors = load16(0x16);
  if (fatSectors == 0)
    fatSectors = load32(0x24);
  return FatPlace{load16(0x0E) * sectorBytes, fatSectors * sectorBytes};
}

// The bytes of the first FAT that the program reads in a whole run, from a
// run of its own under strace: the sum of what each pread64 or preadv2 that
// starts in the FAT read.
void CountFatReads(const Settings& settings, Measured& image) {
  const std::optional<FatPlace> fat = FatPlaceOf(image.Path);
  if (!fat)
    return;
  const std::string trace = settings.Folder + "/" + image.Name + ".strace.txt";
  std::vector<std::string> command{
      "strace", "-f", "-qq", "-s", "0", "-e", "trace=pread64,preadv2", "-e", "status=successful",
      "-o",     trace};
  const std::vector<std::vector<std::string>> program = CommandOf(Program, settings, image.Path);
  command.insert(command.end(), program.front().begin(), program.front().end());
  const RunFigures run = Launch({command}, settings.TimeoutSeconds);
  std::ifstream file(trace);
  if (!run.Failure.empty() || !file)
    return;
  long long read = 0;
  for (std::string line; std::getline(file, line);) {
    // pread64(fd, "", count, offset) = got; preadv2(fd, [...], count, offset, flags) = got
    // (strace pads the space before "=" to a column).
    const std::size_t equals = line.rfind('=');
    const std::size_t close = equals == std::string::npos ? equals : line.rfind(')', equals);
    if (close == std::string::npos)
      continue;
    std::string arguments = line.substr(0, close);
    if (line.find("preadv2(") != std::string::npos)
      arguments = arguments.substr(0, arguments.rfind(", "));
    const std::size_t comma = arguments.rfind(", ");
    if (comma == std::string::npos)
      continue;
    const unsigned long long offset = std::strtoull(arguments.c_str() + comma + 2, nullptr, 10);
    if (offset >= fat->First && offset < fat->First + fat->Size)
      read += std::strtoll(line.c_str() + equals + 1, nullptr, 10);
  }
  std::filesystem::remove(trace);
  image.FatReadBytes = read;
  image.FatSizeBytes = static_cast<long long>(fat->Size);
}

std::string Fixed(double value, int decimals) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  return text;
}

std::string Grouped(long long number) {
  std::string digits = std::to_string(number < 0 ? -number : number);
  for (int at = static_cast<int>(digits.size()) - 3; at > 0; at -= 3)
    digits.insert(static_cast<std::size_t>(at), ",");
  return (number < 0 ? "-" : "") + digits;
}

std::string Mark(bool met) {
  return met ? "met" : "NOT met";
}

void PrintSeriesRow(const char* mode, Tool tool, const Series& series) {
  std::printf("  %-5s %-15s", mode, ToolNames[tool]);
  if (!series.Usable()) {
    std::printf("  %s\n", series.Failure.empty() ? "not run" : series.Failure.c_str());
    return;
  }
  std::printf(" %9.3f %9.3f %9.1f %10.1f %9.1f\n", series.WallSeconds, series.CpuSeconds,
              static_cast<double>(series.PeakKib) / 1024.0,
              static_cast<double>(series.ReadChars) / MiB,
              static_cast<double>(series.ReadBytes) / MiB);
}

// A ratio of two series' wall times, or nothing when either is missing.
// The median of the benchmark volume's side-by-side ratios; nothing for another.
std::optional<double> FloorRatioOf(const Measured& image) {
  if (image.FloorRatios.empty())
    return std::nullopt;
  std::vector<double> ratios = image.FloorRatios;
  std::sort(ratios.begin(), ratios.end());
  const std::size_t middle = ratios.size() / 2;
  return ratios.size() % 2 == 1 ? ratios[middle] : (ratios[middle - 1] + ratios[middle]) / 2;
}

std::optional<double> WallRatio(const Series& over, const Series& under) {
  if (!over.Usable() || !under.Usable() || under.WallSeconds <= 0)
    return std::nullopt;
  return over.WallSeconds / under.WallSeconds;
}

// Three decimals where a ratio is near its goal, so that 0.203 is not shown
// as a 0.20 that misses a goal of 0.2.
int RatioDecimals(double ratio) {
  return ratio < 10 ? 3 : 1;
}

std::string RatioText(std::optional<double> ratio, double goal, bool goalApplies) {
  if (!ratio)
    return "n/a";
  std::string text = Fixed(*ratio, RatioDecimals(*ratio));
  if (goalApplies)
    text += " (goal <= " + Fixed(goal, goal * 10 == std::floor(goal * 10) ? 1 : 2) + ": " +
            Mark(*ratio <= goal) + ")";
  return text;
}

double MemoryGoalMiB(const FloorCounts& counts) {
  return counts.Directories <= 100000 && counts.Files <= 1000000 ? 16 : 64;
}

void PrintImage(const Measured& image) {
  const FloorCounts& counts = image.Counts;
  std::printf("\n== %s: %s directories mapped, %s requiring backup, %s files, FAT %.1f MiB\n",
              image.Name.c_str(), Grouped(counts.Directories).c_str(),
              Grouped(counts.RequiringBackup).c_str(), Grouped(counts.Files).c_str(),
              static_cast<double>(counts.FatBytes) / MiB);
  if (image.ResidentAfterMiB >= 0) {
    const bool dropped = image.ResidentAfterMiB <= 0.1 * image.ResidentBeforeMiB + 1;
    std::printf("  cold runs: %.1f MiB of the image cached before the drop, %.1f MiB after%s\n",
                image.ResidentBeforeMiB, image.ResidentAfterMiB,
                dropped ? "" : " -- the pages were NOT dropped (tmpfs?): cold figures are warm");
  }
  std::printf("  %-5s %-15s %9s %9s %9s %10s %9s\n", "", "", "wall s", "cpu s", "peak MiB",
              "rchar MiB", "disk MiB");
  for (int tool = 0; tool < ToolCount; ++tool)
    PrintSeriesRow("warm", static_cast<Tool>(tool), image.Warm[tool]);
  for (int tool = 0; tool < ToolCount; ++tool)
    PrintSeriesRow("cold", static_cast<Tool>(tool), image.Cold[tool]);
  if (image.CountProblems.empty())
    std::printf("  counts: the program's are the floor reader's\n");
  for (const std::string& problem : image.CountProblems)
    std::printf("  COUNTS DIFFER: %s\n", problem.c_str());

  if (image.FloorRatios.empty()) {
    std::printf("  program / floor, warm      %s\n",
                RatioText(WallRatio(image.Warm[Program], image.Warm[Floor]), 0, false).c_str());
  } else {
    std::vector<double> ratios = image.FloorRatios;
    std::sort(ratios.begin(), ratios.end());
    std::printf(
        "  program / floor, warm      %s best of each; median of %zu rounds side by side "
        "%s (%.3f to %.3f)\n",
        RatioText(WallRatio(image.Warm[Program], image.Warm[Floor]), 0, false).c_str(),
        ratios.size(), RatioText(FloorRatioOf(image), FloorGoal, true).c_str(), ratios.front(),
        ratios.back());
  }
  std::printf("  program / mattrib, warm    %s\n",
              RatioText(WallRatio(image.Warm[Program], image.Warm[Mattrib]), WarmMattribGoal, true)
                  .c_str());
  std::printf("  program / mattrib, cold    %s\n",
              RatioText(WallRatio(image.Cold[Program], image.Cold[Mattrib]), ColdMattribGoal, true)
                  .c_str());
  const Series& warm = image.Warm[Program];
  if (warm.Usable()) {
    const double peakMiB = static_cast<double>(warm.PeakKib) / 1024.0;
    const double goal = MemoryGoalMiB(counts);
    std::printf("  peak memory                %.1f MiB (goal < %.0f MiB: %s)\n", peakMiB, goal,
                Mark(peakMiB < goal).c_str());
  }
  if (image.FatReadBytes < 0) {
    std::printf("  reads of the FAT           n/a (strace did not run)\n");
  } else {
    const double readMiB = static_cast<double>(image.FatReadBytes) / MiB;
    const double fatMiB = static_cast<double>(image.FatSizeBytes) / MiB;
    std::printf("  reads of the FAT           %.2f MiB for a FAT of %.2f MiB (goal <= %.0fx: %s)\n",
                readMiB, fatMiB, FatReadGoal,
                Mark(static_cast<double>(image.FatReadBytes) <=
                     FatReadGoal * static_cast<double>(image.FatSizeBytes))
                    .c_str());
  }
}

// A figure with ok or NO against its goal; decimals < 0 for a ratio's.
std::string Cell(std::optional<double> value, int decimals, std::optional<double> goal,
                 bool atMost = true) {
  if (!value)
    return "n/a";
  std::string text = Fixed(*value, decimals < 0 ? RatioDecimals(*value) : decimals);
  if (goal)
    text += (atMost ? *value <= *goal : *value < *goal) ? " ok" : " NO";
  return text;
}

// A series' wall time, or why there is none.
std::string WallCell(const Series& series) {
  if (series.Usable())
    return Fixed(series.WallSeconds, 3);
  if (series.Failure.find("time limit") != std::string::npos)
    return "timeout";
  return series.Failure.empty() ? "n/a" : "failed";
}

void PrintSummary(const std::vector<Measured>& images) {
  std::printf(
      "\n== summary (wall times in seconds, best of runs; ok/NO against the goal; prog/flr of %s: "
      "the median of its side-by-side rounds)\n",
      std::string(FloorGoalImage).c_str());
  std::printf("%-17s %8s %8s | %7s %7s %7s %9s %9s | %7s %7s %9s | %9s | %8s\n", "image", "dirs",
              "backup", "program", "floor", "mattrib", "prog/flr", "prog/mat", "program", "mattrib",
              "prog/mat", "peak MiB", "FAT read");
  std::printf("%-17s %8s %8s | %7s %7s %7s %9s %9s | %7s %7s %9s | %9s | %8s\n", "", "", "", "warm",
              "warm", "warm", "<=1.25", "<=0.2", "cold", "cold", "<=0.4", "<16/<64", "<=2x");
  for (const Measured& image : images) {
    const Series* warm = image.Warm;
    const Series* cold = image.Cold;
    std::optional<double> peak;
    if (warm[Program].Usable())
      peak = static_cast<double>(warm[Program].PeakKib) / 1024.0;
    const std::optional<double> floorGoal =
        image.Name == FloorGoalImage ? std::optional<double>(FloorGoal) : std::nullopt;
    std::optional<double> fatRead;
    if (image.FatReadBytes >= 0 && image.FatSizeBytes > 0)
      fatRead = static_cast<double>(image.FatReadBytes) / static_cast<double>(image.FatSizeBytes);
    std::printf("%-17s %8s %8s | %7s %7s %7s %9s %9s | %7s %7s %9s | %9s | %8s%s\n",
                image.Name.c_str(), Grouped(image.Counts.Directories).c_str(),
                Grouped(image.Counts.RequiringBackup).c_str(), WallCell(warm[Program]).c_str(),
                WallCell(warm[Floor]).c_str(), WallCell(warm[Mattrib]).c_str(),
                Cell(image.FloorRatios.empty() ? WallRatio(warm[Program], warm[Floor])
                                               : FloorRatioOf(image),
                     -1, floorGoal)
                    .c_str(),
                Cell(WallRatio(warm[Program], warm[Mattrib]), -1, WarmMattribGoal).c_str(),
                WallCell(cold[Program]).c_str(), WallCell(cold[Mattrib]).c_str(),
                Cell(WallRatio(cold[Program], cold[Mattrib]), -1, ColdMattribGoal).c_str(),
                Cell(peak, 1, MemoryGoalMiB(image.Counts), false).c_str(),
                Cell(fatRead, 2, FatReadGoal).c_str(),
                image.CountProblems.empty() ? "" : "  COUNTS DIFFER");
  }
  const Measured* deep = nullptr;
  const Measured* wide = nullptr;
  for (const Measured& image : images) {
    if (image.Name == DeepImage)
      deep = &image;
    if (image.Name == WideImage)
      wide = &image;
  }
  if (deep != nullptr && wide != nullptr) {
    const auto ratio = WallRatio(deep->Warm[Program], wide->Warm[Program]);
    const auto floorRatio = WallRatio(deep->Warm[Floor], wide->Warm[Floor]);
    std::printf("\ndepth: %s against %s, warm: program %s s / %s s = %s; floor reader %s\n",
                deep->Name.c_str(), wide->Name.c_str(), WallCell(deep->Warm[Program]).c_str(),
                WallCell(wide->Warm[Program]).c_str(), RatioText(ratio, DepthGoal, true).c_str(),
                Cell(floorRatio, -1, {}).c_str());
  }
}

// The shapes the generator knows, in its order.
std::vector<std::string> ShapeNames(const Settings& settings) {
  const RunFigures run = Launch({{settings.GeneratorPath, "--list"}}, 30);
  std::vector<std::string> names;
  std::istringstream lines(run.Output);
  for (std::string line; std::getline(lines, line);) {
    if (!line.empty())
      names.push_back(line);
  }
  return names;
}

// The image of a shape in the folder, made when it is not there or is
// older than the generator (which may make other bytes since).
std::optional<std::string> ImageOfShape(const Settings& settings, const std::string& shape) {
  const std::string path = settings.Folder + "/" + shape + ".img";
  std::error_code error;
  const auto made = std::filesystem::last_write_time(path, error);
  if (!error && made >= std::filesystem::last_write_time(settings.GeneratorPath))
    return path;
  std::printf("making %s ...\n", path.c_str());
  std::fflush(stdout);
  const RunFigures run = Launch({{settings.GeneratorPath, shape, path}}, 600);
  if (!run.Failure.empty()) {
    std::printf("  could not make it: %s\n", run.Failure.c_str());
    return std::nullopt;
  }
  std::printf("%s  (made in %.2f s)\n", run.Output.c_str(), run.WallSeconds);
  return path;
}

Measured MeasureImage(const Settings& settings, const std::string& name, const std::string& path) {
  Measured image;
  image.Name = name;
  image.Path = path;
  // The floor reader's first run gives the counts and brings the image's
  // directories and FAT into the page cache for the warm runs.
  const RunFigures first = Launch(CommandOf(Floor, settings, path), settings.TimeoutSeconds);
  if (!first.Failure.empty()) {
    image.Warm[Floor].Failure = first.Failure;
    return image;
  }
  image.Counts = ParseFloorOutput(first.Output);
  CheckProgramCounts(settings, image);
  CountFatReads(settings, image);
  for (int round = 0; round < settings.WarmRuns; ++round) {
    for (int tool = 0; tool < ToolCount; ++tool)
      RunTool(static_cast<Tool>(tool), settings, image, image.Warm[tool]);
  }
  for (int round = 0; image.Name == FloorGoalImage && round < FloorRounds; ++round) {
    const RunFigures program =
        Launch(CommandOf(Program, settings, image.Path), settings.TimeoutSeconds);
    const RunFigures floor =
        Launch(CommandOf(Floor, settings, image.Path), settings.TimeoutSeconds);
    if (!program.Failure.empty() || !floor.Failure.empty() || floor.WallSeconds <= 0)
      break;
    image.FloorRatios.push_back(program.WallSeconds / floor.WallSeconds);
  }
  image.ResidentBeforeMiB = ResidentMiB(path);
  for (int round = 0; round < settings.ColdRuns; ++round) {
    for (int tool = 0; tool < ToolCount; ++tool) {
      DropCachedPages(path);
      if (image.ResidentAfterMiB < 0)
        image.ResidentAfterMiB = ResidentMiB(path);
      RunTool(static_cast<Tool>(tool), settings, image, image.Cold[tool]);
    }
  }
  return image;
}

std::string FileSystemOf(const std::string& folder) {
  struct statfs info {};
  if (statfs(folder.c_str(), &info) != 0)
    return "unknown";
  constexpr long TmpfsMagic = 0x01021994;
  constexpr long Ext4Magic = 0xEF53;
  if (info.f_type == TmpfsMagic)
    return "tmpfs (cold runs cannot drop its pages)";
  if (info.f_type == Ext4Magic)
    return "ext2/3/4";
  char text[32];
  std::snprintf(text, sizeof text, "type 0x%lx", static_cast<unsigned long>(info.f_type));
  return text;
}

void PrintHeader(const Settings& settings) {
  utsname system{};
  uname(&system);
  const std::time_t now = std::time(nullptr);
  char date[64];
  std::strftime(date, sizeof date, "%Y-%m-%d %H:%M", std::localtime(&now));
  std::printf("bench_scale_run, %s, %s %s, %ld cores\n", date, system.sysname, system.release,
              sysconf(_SC_NPROCESSORS_ONLN));
  std::printf("program %s\nimages in %s (%s)\n", settings.ProgramPath.c_str(),
              settings.Folder.c_str(), FileSystemOf(settings.Folder).c_str());
  std::printf(
      "each figure the best of %d warm runs and of %d cold runs (the image's pages dropped "
      "before each); a run is stopped after %.0f s\n",
      settings.WarmRuns, settings.ColdRuns, settings.TimeoutSeconds);
}

}  // namespace

int main(int argc, char** argv) {
  TheLauncher = StartLauncher();
  Settings settings;
  const std::filesystem::path self = std::filesystem::canonical("/proc/self/exe").parent_path();
  settings.GeneratorPath = self / "bench_make_scale_volume";
  settings.FloorPath = self / "bench_floor_reader";
  settings.Folder = std::string(STASHFIX_SOURCE_DIR) + "/build/scale";
  settings.ProgramPath = std::string(STASHFIX_SOURCE_DIR) + "/build/release/stashfix";
  std::vector<std::string> wanted;
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    const bool hasValue = i + 1 < argc;
    if (argument == "--quick") {
      settings.Quick = true;
    } else if (argument == "--folder" && hasValue) {
      settings.Folder = argv[++i];
    } else if (argument == "--program" && hasValue) {
      settings.ProgramPath = argv[++i];
    } else if (argument == "--timeout" && hasValue) {
      settings.TimeoutSeconds = std::atof(argv[++i]);
    } else if (argument.rfind("--", 0) == 0 || settings.TimeoutSeconds <= 0) {
      std::fprintf(stderr,
                   "usage: bench_scale_run [--quick] [--folder DIR] [--program PATH] "
                   "[--timeout SECONDS] [IMAGE...]\n");
      return 2;
    } else {
      wanted.emplace_back(argument);
    }
  }
  if (settings.Quick) {
    settings.WarmRuns = 1;
    settings.ColdRuns = 1;
  }
  if (access(settings.ProgramPath.c_str(), X_OK) != 0) {
    std::fprintf(stderr, "bench_scale_run: no program at %s (build the release preset)\n",
                 settings.ProgramPath.c_str());
    return 2;
  }
  std::filesystem::create_directories(settings.Folder);
  settings.Folder = std::filesystem::canonical(settings.Folder);

  const std::vector<std::string> shapes = ShapeNames(settings);
  if (wanted.empty()) {
    if (settings.Quick)
      wanted.assign(std::begin(QuickShapes), std::end(QuickShapes));
    else
      wanted = shapes;
  }
  PrintHeader(settings);
  std::fflush(stdout);

  bool sound = true;
  std::vector<Measured> images;
  for (const std::string& name : wanted) {
    std::optional<std::string> path;
    std::string label = name;
    if (std::find(shapes.begin(), shapes.end(), name) != shapes.end()) {
      path = ImageOfShape(settings, name);
    } else if (std::filesystem::is_regular_file(name)) {
      path = name;
      label = std::filesystem::path(name).stem();
    } else {
      std::printf("\n== %s: neither a shape of the scale set nor an image\n", name.c_str());
    }
    if (!path) {
      sound = false;
      continue;
    }
    images.push_back(MeasureImage(settings, label, *path));
    PrintImage(images.back());
    std::fflush(stdout);
    const Measured& image = images.back();
    for (int tool = 0; tool < ToolCount; ++tool) {
      if (!image.Warm[tool].Failure.empty() || !image.Cold[tool].Failure.empty())
        sound = false;
    }
    if (!image.CountProblems.empty())
      sound = false;
  }
  PrintSummary(images);
  close(TheLauncher.Requests);
  waitpid(TheLauncher.Pid, nullptr, 0);
  return sound ? 0 : 1;
}
