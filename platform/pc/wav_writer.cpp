#include "platform/pc/wav_writer.h"

#include <algorithm>
#include <cmath>

namespace stashfix::pc {

namespace {

constexpr std::uint64_t HeaderBytes = 44;
// Samples are made and written this many at a time.
constexpr std::uint64_t ChunkSamples = 64 * 1024;
constexpr char SilentSample = static_cast<char>(0x80);
constexpr char HighSample = static_cast<char>(0xC0);
constexpr char LowSample = static_cast<char>(0x40);

void PutLittleEndian(std::string& out, std::uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i)
    out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

std::string LittleEndian(std::uint32_t value) {
  std::string bytes;
  PutLittleEndian(bytes, value, 4);
  return bytes;
}

// A chunk of odd length is followed by a pad byte, counted in the RIFF size
// but not in the data size.
std::uint64_t PadBytes(std::uint64_t samples) {
  return samples % 2;
}

std::string Header(std::uint64_t samples) {
  std::string header = "RIFF";
  PutLittleEndian(header, static_cast<std::uint32_t>(36 + samples + PadBytes(samples)), 4);
  header += "WAVEfmt ";
  PutLittleEndian(header, 16, 4);  // format chunk size
  PutLittleEndian(header, 1, 2);   // PCM
  PutLittleEndian(header, 1, 2);   // mono
  PutLittleEndian(header, WavSampleRate, 4);
  PutLittleEndian(header, WavSampleRate, 4);  // bytes a second
  PutLittleEndian(header, 1, 2);              // bytes a frame
  PutLittleEndian(header, 8, 2);              // bits a sample
  header += "data";
  PutLittleEndian(header, static_cast<std::uint32_t>(samples), 4);
  return header;
}

std::uint64_t SampleAt(double seconds) {
  return static_cast<std::uint64_t>(std::max(0LL, std::llround(seconds * WavSampleRate)));
}

// Writes samples first up to last of a tone that starts at sample start (a
// frequency of 0 or less: silence).
std::string WriteToneSamples(const WavStream& wav, int frequencyHz, std::uint64_t start,
                             std::uint64_t first, std::uint64_t last) {
  std::string chunk;
  for (std::uint64_t at = first; at < last;) {
    const std::uint64_t count = std::min(ChunkSamples, last - at);
    chunk.assign(count, SilentSample);
    if (frequencyHz > 0) {
      for (std::uint64_t i = 0; i < count; ++i) {
        const double cycles = static_cast<double>(at + i - start) * frequencyHz / WavSampleRate;
        chunk[i] = cycles - std::floor(cycles) < 0.5 ? HighSample : LowSample;
      }
    }
    if (std::string problem = WriteOutputAt(wav.File, HeaderBytes + at, chunk); !problem.empty())
      return problem;
    at += count;
  }
  return "";
}

// The pad byte after an odd count of samples, and the header's two sizes.
std::string WriteSizes(const WavStream& wav, std::uint64_t samples) {
  std::string problem;
  if (PadBytes(samples) != 0)
    problem = WriteOutputAt(wav.File, HeaderBytes + samples, std::string(1, '\0'));
  if (problem.empty()) {
    const auto riffBytes = static_cast<std::uint32_t>(36 + samples + PadBytes(samples));
    problem = WriteOutputAt(wav.File, 4, LittleEndian(riffBytes));
  }
  if (problem.empty())
    problem = WriteOutputAt(wav.File, 40, LittleEndian(static_cast<std::uint32_t>(samples)));
  return problem;
}

}  // namespace

std::string OpenWavStream(WavStream& wav, const std::string& path) {
  wav.SampleCount = 0;
  if (std::string problem = OpenOutputFile(wav.File, path); !problem.empty())
    return problem;
  if (std::string problem = WriteOutputAt(wav.File, 0, Header(0)); !problem.empty()) {
    CloseOutputFile(wav.File);
    return "cannot be written (" + problem + ")";
  }
  return "";
}

std::string AppendWavTone(WavStream& wav, const WavTone& tone) {
  const std::uint64_t start = SampleAt(tone.StartSeconds);
  const std::uint64_t end = SampleAt(tone.StartSeconds + tone.DurationSeconds);
  if (end <= wav.SampleCount)
    return "";
  const std::uint64_t first = std::max(start, wav.SampleCount);
  std::string problem = WriteToneSamples(wav, 0, 0, wav.SampleCount, first);  // the silence
  if (problem.empty())
    problem = WriteToneSamples(wav, tone.FrequencyHz, start, first, end);
  if (problem.empty())
    problem = WriteSizes(wav, end);
  if (problem.empty())
    wav.SampleCount = end;
  return problem;
}

void CloseWavStream(WavStream& wav) {
  CloseOutputFile(wav.File);
  wav.SampleCount = 0;
}

}  // namespace stashfix::pc
