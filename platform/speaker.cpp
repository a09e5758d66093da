// The PC speaker's tone queue. Each tone is scheduled to start when the one
// before it ends (or now, if the queue has run dry); a player thread sounds
// them on the speaker device while the program goes on. With --sound wav:FILE
// the whole run's tones are written as a square wave instead.
#include "platform/speaker.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "platform/clock.h"
#include "platform/speaker_device.h"
#include "platform/wav_writer.h"

namespace {

using SteadyClock = std::chrono::steady_clock;
using Seconds = std::chrono::duration<double>;

struct QueuedTone {
  int FrequencyHz = 0;
  SteadyClock::time_point Start;
  SteadyClock::time_point End;
};

std::mutex QueueMutex;
std::condition_variable QueueChanged;
std::deque<QueuedTone> Queue;
bool PlayerBusy = false;
bool PlayerStopping = false;
std::uint64_t QueueGeneration = 0;  // goes up when the queue is emptied by force

SoundMode Mode = SoundMode::Off;
std::string WavPath;
std::vector<ToneRecord> Log;
SteadyClock::time_point FirstToneStart;
SteadyClock::time_point QueueEnd;

// Waits until the time comes or the queue is emptied by force (true).
bool RestUntil(std::unique_lock<std::mutex>& lock, SteadyClock::time_point when,
               std::uint64_t generation) {
  return QueueChanged.wait_until(lock, when,
                                 [&] { return PlayerStopping || QueueGeneration != generation; });
}

void PlayQueuedTones() {
  std::unique_lock<std::mutex> lock(QueueMutex);
  while (true) {
    QueueChanged.wait(lock, [] { return PlayerStopping || !Queue.empty(); });
    if (PlayerStopping)
      return;
    const QueuedTone tone = Queue.front();
    Queue.pop_front();
    PlayerBusy = true;
    const std::uint64_t generation = QueueGeneration;
    bool cutShort = RestUntil(lock, tone.Start, generation);
    if (!cutShort) {
      StartDeviceTone(tone.FrequencyHz);
      cutShort = RestUntil(lock, tone.End, generation);
    }
    // When the next tone follows at once the speaker goes straight on to it.
    if (cutShort || Queue.empty() || Queue.front().Start > tone.End)
      StopDeviceTone();
    PlayerBusy = false;
    QueueChanged.notify_all();
  }
}

// Started with the first tone that is to sound; stopped and joined at exit.
struct TonePlayer {
  std::thread Thread;
  ~TonePlayer() {
    {
      std::lock_guard<std::mutex> lock(QueueMutex);
      PlayerStopping = true;
    }
    QueueChanged.notify_all();
    if (Thread.joinable())
      Thread.join();
    StopDeviceTone();
  }
};
TonePlayer Player;

void WriteWavIfAsked() {
  if (Mode != SoundMode::Wav || WavPath.empty())
    return;
  std::vector<WavTone> tones;
  for (const ToneRecord& record : Log) {
    tones.push_back(
        WavTone{record.FrequencyHz, record.StartSeconds, record.DurationTicks / TicksPerSecond});
  }
  WriteSquareWaveWav(WavPath, tones);
}

}  // namespace

void PlayTone(int frequencyHz, int durationTicks) {
  const auto now = SteadyClock::now();
  const int ticks = std::max(durationTicks, 0);
  std::lock_guard<std::mutex> lock(QueueMutex);
  if (Log.empty()) {
    FirstToneStart = now;
    QueueEnd = now;
  }
  const auto start = std::max(now, QueueEnd);
  const auto end =
      start + std::chrono::duration_cast<SteadyClock::duration>(Seconds(ticks / TicksPerSecond));
  QueueEnd = end;
  Log.push_back(ToneRecord{frequencyHz, ticks, Seconds(start - FirstToneStart).count()});
  if (Mode != SoundMode::Speaker)
    return;
  Queue.push_back(QueuedTone{frequencyHz, start, end});
  if (!Player.Thread.joinable())
    Player.Thread = std::thread(PlayQueuedTones);
  QueueChanged.notify_all();
}

void Beep() {
  PlayTone(125, 2);
}

void FinishTones() {
  {
    std::unique_lock<std::mutex> lock(QueueMutex);
    QueueChanged.wait(lock, [] { return Queue.empty() && !PlayerBusy; });
  }
  StopDeviceTone();
  WriteWavIfAsked();
}

bool SetSoundMode(const std::string& mode) {
  if (mode == "speaker") {
    Mode = SoundMode::Speaker;
  } else if (mode == "off") {
    Mode = SoundMode::Off;
  } else if (mode.rfind("wav:", 0) == 0 && mode.size() > 4) {
    Mode = SoundMode::Wav;
    WavPath = mode.substr(4);
  } else {
    return false;
  }
  return true;
}

std::vector<ToneRecord> ToneLog() {
  std::lock_guard<std::mutex> lock(QueueMutex);
  return Log;
}

void ResetSpeaker() {
  {
    std::lock_guard<std::mutex> lock(QueueMutex);
    Queue.clear();
    ++QueueGeneration;
    Log.clear();
    Mode = SoundMode::Off;
    WavPath.clear();
  }
  QueueChanged.notify_all();
  std::unique_lock<std::mutex> lock(QueueMutex);
  QueueChanged.wait(lock, [] { return !PlayerBusy; });
}
