// The WAV of --sound wav:FILE over an idle hour: a beep, an hour of silence,
// a beep, written through the platform's WAV writer as the speaker writes
// it. Prints the bytes written, the time taken and how much the peak memory
// grew while writing (the whole WAV is about 79 MB; the writer holds only a
// chunk of it).
//
//   bench_wav_stream [FILE]      (default: idle_hour.wav in the current folder)
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

#include "platform/pc/wav_writer.h"
#include "tests/support/stashfix_names.h"

namespace {

using Clock = std::chrono::steady_clock;

// The peak resident set of this process, in KiB, from /proc/self/status.
long PeakResidentKib() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmHWM:", 0) == 0)
      return std::stol(line.substr(6));
  }
  return -1;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string path = argc > 1 ? argv[1] : "idle_hour.wav";
  const double beepSeconds = 2 / 18.2065;
  const long peakBefore = PeakResidentKib();
  const auto start = Clock::now();
  WavStream wav;
  std::string problem = OpenWavStream(wav, path);
  if (problem.empty())
    problem = AppendWavTone(wav, WavTone{125, 0, beepSeconds});
  if (problem.empty())
    problem = AppendWavTone(wav, WavTone{125, 3600 + beepSeconds, beepSeconds});
  CloseWavStream(wav);
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  if (!problem.empty()) {
    std::cerr << "bench_wav_stream: " << path << ": " << problem << "\n";
    return 1;
  }
  const long peakAfter = PeakResidentKib();
  std::printf("idle hour WAV: %ju bytes written in %.3f s\n",
              static_cast<std::uintmax_t>(std::filesystem::file_size(path)), seconds);
  std::printf("peak memory: %ld KiB before, %ld KiB after (grew by %ld KiB)\n", peakBefore,
              peakAfter, peakAfter - peakBefore);
  std::filesystem::remove(path);
  return 0;
}
