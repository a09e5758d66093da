// The PC speaker's tone queue: tones play one after another while the
// program goes on; the end of the run waits until all have sounded (or an
// interrupt arrives).
#pragma once

#include <string>
#include <vector>

#include "platform/core/namespaces.h"

namespace stashfix::pc {

// Queues a tone of frequencyHz for durationTicks BIOS clock ticks (18.2 a
// second). When the queue is full (a few tones wait behind the one
// sounding) it first waits for a place, and an interrupt then ends the run
// (ProgramEnd{130}). With a WAV, a file that cannot be written ends the run
// (ProgramEnd{1, a line that says why}).
void PlayTone(int frequencyHz, int durationTicks);
// The standard beep: 125 Hz for 2 ticks.
void Beep();
// Waits until every queued tone has sounded, then silences the speaker. An
// interrupt cuts the wait short and drops the tones still queued.
void FinishTones();
// True while the tones queued so far have not all ended (by their schedule,
// in every mode).
bool TonesAreSounding();

enum class SoundMode { Speaker, Off, Wav };
// --sound MODE: "speaker" (the PC speaker where Linux offers one, else the
// terminal bell), "off", or "wav:FILE" (a square-wave WAV of everything
// played, opened now: created, or emptied when it exists). Returns "" or why
// the mode cannot be used (an unknown mode, or why FILE cannot be the WAV).
std::string SetSoundMode(const std::string& mode);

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

}  // namespace stashfix::pc
