// A square-wave WAV of the speaker's tones (inside platform/ only).
#pragma once

#include <string>
#include <vector>

struct WavTone {
  int FrequencyHz = 0;  // 0 or less: a rest
  double StartSeconds = 0;
  double DurationSeconds = 0;
};

constexpr int WavSampleRate = 22050;

// Writes 8-bit mono PCM at WavSampleRate from time 0 to the end of the last
// tone: each tone a square wave, silence where nothing plays. Returns false
// when the file cannot be written.
bool WriteSquareWaveWav(const std::string& path, const std::vector<WavTone>& tones);
