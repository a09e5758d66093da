// The PC speaker's tone queue: tones play one after another while the
// program goes on; the end of the run waits until all have sounded.
#pragma once

#include <string>
#include <vector>

// Queues a tone of frequencyHz for durationTicks BIOS clock ticks (18.2 a second).
void PlayTone(int frequencyHz, int durationTicks);
// The standard beep: 125 Hz for 2 ticks.
void Beep();
// Waits until every queued tone has sounded, then silences the speaker.
void FinishTones();

enum class SoundMode { Speaker, Off, Wav };
// --sound MODE: "speaker" (the PC speaker where Linux offers one, else the
// terminal bell), "off", or "wav:FILE" (a square-wave WAV of everything played).
// Returns false for an unknown mode.
bool SetSoundMode(const std::string& mode);

// Test hooks: every tone queued, with its scheduled start in seconds after
// the first tone of the run.
struct ToneRecord {
  int FrequencyHz = 0;
  int DurationTicks = 0;
  double StartSeconds = 0;
};
std::vector<ToneRecord> ToneLog();
// Empties the queue and the log; mode Off.
void ResetSpeaker();
