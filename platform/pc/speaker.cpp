// The PC speaker's tone queue. Each tone is scheduled to start when the one
// before it ends (or now, if the queue has run dry); a player thread sounds
// them on the speaker device while the program goes on. With --sound wav:FILE
// the tones are written to the WAV as they are queued instead.
#include "platform/pc/speaker.h"

#include <pthread.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "platform/core/clock.h"
#include "platform/core/dos_error.h"
#include "platform/core/interrupt.h"
#include "platform/pc/speaker_device.h"
#include "platform/pc/wav_writer.h"

namespace stashfix::pc {

namespace {

using SteadyClock = std::chrono::steady_clock;
using Seconds = std::chrono::duration<double>;

// How many tones may wait behind the one sounding. Like the PC's background
// music queue, a full queue makes the program wait; it is kept short, so
// that a held key can queue no more than about half a second of beeps and
// the end of the run never waits long for them.
constexpr size_t MaxWaitingTones = 4;
// The longest rest of a wait for the queue, so that an interrupt is seen at once.
constexpr auto QueueWaitSlice = std::chrono::milliseconds(50);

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
WavStream Wav;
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
    QueueChanged.notify_all();  // a place in the queue is free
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

// The player thread never takes the interrupt signals: they go to the
// program's own thread, whose waits they cut short.
void StartPlayer() {
  sigset_t interrupts, previous;
  sigemptyset(&interrupts);
  for (const int signalNumber : {SIGINT, SIGQUIT, SIGTERM, SIGHUP})
    sigaddset(&interrupts, signalNumber);
  pthread_sigmask(SIG_BLOCK, &interrupts, &previous);
  Player.Thread = std::thread(PlayQueuedTones);
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
}

// Empties the queue and cuts the sounding tone short.
void DropQueuedTones(std::unique_lock<std::mutex>& lock) {
  Queue.clear();
  ++QueueGeneration;
  QueueChanged.notify_all();
  QueueChanged.wait(lock, [] { return !PlayerBusy; });
}

}  // namespace

void PlayTone(int frequencyHz, int durationTicks) {
  const int ticks = std::max(durationTicks, 0);
  std::unique_lock<std::mutex> lock(QueueMutex);
  if (Mode == SoundMode::Speaker) {
    while (Queue.size() >= MaxWaitingTones) {
      QueueChanged.wait_for(lock, QueueWaitSlice);
      CheckInterrupt();
    }
  }
  const auto now = SteadyClock::now();
  if (Log.empty()) {
    FirstToneStart = now;
    QueueEnd = now;
  }
  const auto start = std::max(now, QueueEnd);
  const auto end =
      start + std::chrono::duration_cast<SteadyClock::duration>(Seconds(ticks / TicksPerSecond));
  QueueEnd = end;
  const ToneRecord record{frequencyHz, ticks, Seconds(start - FirstToneStart).count()};
  Log.push_back(record);
  if (Mode == SoundMode::Wav) {
    const std::string problem = AppendWavTone(
        Wav, WavTone{frequencyHz, record.StartSeconds, record.DurationTicks / TicksPerSecond});
    if (!problem.empty()) {
      const std::string line =
          "the WAV file " + Wav.File.Path + " could not be written (" + problem + ")";
      CloseWavStream(Wav);
      Mode = SoundMode::Off;
      throw ProgramEnd{1, line};
    }
  }
  if (Mode != SoundMode::Speaker)
    return;
  Queue.push_back(QueuedTone{frequencyHz, start, end});
  if (!Player.Thread.joinable())
    StartPlayer();
  QueueChanged.notify_all();
}

void Beep() {
  PlayTone(125, 2);
}

void FinishTones() {
  {
    std::unique_lock<std::mutex> lock(QueueMutex);
    while (!(Queue.empty() && !PlayerBusy)) {
      if (InterruptHasArrived()) {
        DropQueuedTones(lock);
        break;
      }
      QueueChanged.wait_for(lock, QueueWaitSlice);
    }
  }
  StopDeviceTone();
}

bool TonesAreSounding() {
  std::lock_guard<std::mutex> lock(QueueMutex);
  return !Log.empty() && SteadyClock::now() < QueueEnd;
}

std::string SetSoundMode(const std::string& mode) {
  std::lock_guard<std::mutex> lock(QueueMutex);
  CloseWavStream(Wav);
  if (mode == "speaker") {
    Mode = SoundMode::Speaker;
  } else if (mode == "off") {
    Mode = SoundMode::Off;
  } else if (mode.rfind("wav:", 0) == 0 && mode.size() > 4) {
    Mode = SoundMode::Off;
    if (std::string problem = OpenWavStream(Wav, mode.substr(4)); !problem.empty())
      return problem;
    Mode = SoundMode::Wav;
  } else {
    return "not a sound mode (speaker, off or wav:FILE)";
  }
  return "";
}

std::vector<ToneRecord> ToneLog() {
  std::lock_guard<std::mutex> lock(QueueMutex);
  return Log;
}

void ResetSpeaker() {
  std::unique_lock<std::mutex> lock(QueueMutex);
  DropQueuedTones(lock);
  Log.clear();
  Mode = SoundMode::Off;
  CloseWavStream(Wav);
}

}  // namespace stashfix::pc
