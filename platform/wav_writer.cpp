#include "platform/wav_writer.h"

#include <cmath>
#include <cstdint>
#include <fstream>

namespace {

void PutLittleEndian(std::string& out, std::uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i)
    out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

}  // namespace

bool WriteSquareWaveWav(const std::string& path, const std::vector<WavTone>& tones) {
  double endSeconds = 0;
  for (const WavTone& tone : tones) {
    endSeconds = std::max(endSeconds, tone.StartSeconds + tone.DurationSeconds);
  }
  const auto sampleCount = static_cast<size_t>(std::ceil(endSeconds * WavSampleRate));
  std::string samples(sampleCount, static_cast<char>(0x80));
  for (const WavTone& tone : tones) {
    if (tone.FrequencyHz <= 0)
      continue;
    const auto first = static_cast<size_t>(std::llround(tone.StartSeconds * WavSampleRate));
    const auto last = std::min(
        sampleCount, static_cast<size_t>(
                         std::llround((tone.StartSeconds + tone.DurationSeconds) * WavSampleRate)));
    for (size_t i = first; i < last; ++i) {
      const double cycles = static_cast<double>(i - first) * tone.FrequencyHz / WavSampleRate;
      const bool high = cycles - std::floor(cycles) < 0.5;
      samples[i] = static_cast<char>(high ? 0xC0 : 0x40);
    }
  }
  // A chunk of odd length is followed by a pad byte, counted in the RIFF size
  // but not in the data size.
  const size_t padBytes = samples.size() % 2;
  std::string header = "RIFF";
  PutLittleEndian(header, static_cast<std::uint32_t>(36 + samples.size() + padBytes), 4);
  header += "WAVEfmt ";
  PutLittleEndian(header, 16, 4);  // format chunk size
  PutLittleEndian(header, 1, 2);   // PCM
  PutLittleEndian(header, 1, 2);   // mono
  PutLittleEndian(header, WavSampleRate, 4);
  PutLittleEndian(header, WavSampleRate, 4);  // bytes a second
  PutLittleEndian(header, 1, 2);              // bytes a frame
  PutLittleEndian(header, 8, 2);              // bits a sample
  header += "data";
  PutLittleEndian(header, static_cast<std::uint32_t>(samples.size()), 4);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << header << samples << std::string(padBytes, '\0');
  return static_cast<bool>(out.flush());
}
