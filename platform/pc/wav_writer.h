// A square-wave WAV of the speaker's tones, written as they are played
// (inside platform/ only): 8-bit mono PCM at WavSampleRate from time 0 to the
// end of the last tone, each tone a square wave, silence where nothing plays.
// However long the run, memory stays small: the samples go to the file as
// they are made, and the header's sizes are brought up to date after each
// tone, so the file is a whole WAV at every moment.
#pragma once

#include <cstdint>
#include <string>

#include "platform/core/namespaces.h"
#include "platform/drives/output_file.h"

namespace stashfix::pc {

struct WavTone {
  int FrequencyHz = 0;  // 0 or less: a rest
  double StartSeconds = 0;
  double DurationSeconds = 0;
};

constexpr int WavSampleRate = 22050;

struct WavStream {
  OutputFile File;
  std::uint64_t SampleCount = 0;  // samples after the header
};

// Opens path as an output file (see OpenOutputFile) holding an empty WAV.
// Returns "" or why it cannot be.
std::string OpenWavStream(WavStream& wav, const std::string& path);
// Adds silence up to the tone's start, then the tone. Tones come in the
// order they play; a part of a tone before the end of what is written
// already is left out. Returns "" or why the file could not be written.
std::string AppendWavTone(WavStream& wav, const WavTone& tone);
void CloseWavStream(WavStream& wav);

}  // namespace stashfix::pc
