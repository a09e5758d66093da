#include "platform/pc/speaker.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <thread>

#include <signal.h>
#include <unistd.h>

#include "platform/core/clock.h"
#include "platform/core/dos_error.h"
#include "platform/core/interrupt.h"
#include "platform/pc/session.h"
#include "platform/pc/wav_writer.h"
#include "tests/support/stashfix_names.h"
#include "tests/support/test_support.h"

namespace {

using SteadyClock = std::chrono::steady_clock;

double SecondsSince(SteadyClock::time_point start) {
  return std::chrono::duration<double>(SteadyClock::now() - start).count();
}

class SpeakerTest : public ::testing::Test {};

TEST_F(SpeakerTest, TwoBeepsQueueOneAfterTheOther) {
  Beep();
  Beep();
  const auto log = ToneLog();
  ASSERT_EQ(log.size(), 2u);
  for (const ToneRecord& tone : log) {
    EXPECT_EQ(tone.FrequencyHz, 125);
    EXPECT_EQ(tone.DurationTicks, 2);
  }
  EXPECT_DOUBLE_EQ(log[0].StartSeconds, 0.0);
  // The second is scheduled at the end of the first, not when it was asked for.
  EXPECT_NEAR(log[1].StartSeconds, 2 / TicksPerSecond, 1e-6);
}

TEST_F(SpeakerTest, ToneAfterQuietGapStartsWhenAskedFor) {
  PlayTone(440, 1);
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
  PlayTone(880, 3);
  const auto log = ToneLog();
  ASSERT_EQ(log.size(), 2u);
  EXPECT_GE(log[1].StartSeconds, 0.15);
  EXPECT_EQ(log[1].FrequencyHz, 880);
  EXPECT_EQ(log[1].DurationTicks, 3);
}

TEST_F(SpeakerTest, PlayToneReturnsAtOnceAndFinishTonesWaits) {
  ASSERT_EQ(SetSoundMode("speaker"), "");
  const auto start = SteadyClock::now();
  PlayTone(440, 4);
  PlayTone(660, 4);
  const double queued = SecondsSince(start);
  // 8 ticks are about 0.44 s; queueing them takes next to nothing.
  EXPECT_LT(queued, 0.2);
  FinishTones();
  EXPECT_GE(SecondsSince(start), 8 / TicksPerSecond - 0.01);
  EXPECT_EQ(ToneLog().size(), 2u);
}

TEST_F(SpeakerTest, ResetEmptiesQueueAndLog) {
  ASSERT_EQ(SetSoundMode("speaker"), "");
  PlayTone(300, 180);  // ten seconds, cut short
  const auto start = SteadyClock::now();
  ResetSpeaker();
  FinishTones();
  EXPECT_LT(SecondsSince(start), 2.0);
  EXPECT_TRUE(ToneLog().empty());
}

// A tone queue that is full makes PlayTone wait for a place, so a long run
// of beeps (a held key's) cannot leave more than a few to sound at the end.
TEST_F(SpeakerTest, FullQueueMakesPlayToneWait) {
  ASSERT_EQ(SetSoundMode("speaker"), "");
  const double beepSeconds = 2 / TicksPerSecond;
  const int beeps = 12;
  const auto start = SteadyClock::now();
  for (int i = 0; i < beeps; ++i)
    Beep();
  const double queueing = SecondsSince(start);
  const auto finishing = SteadyClock::now();
  FinishTones();
  const double finish = SecondsSince(finishing);
  // At most four wait behind the one sounding: queueing the others waited.
  EXPECT_GE(queueing, (beeps - 5) * beepSeconds - 0.05);
  EXPECT_LE(finish, 5 * beepSeconds + 0.1);
  EXPECT_EQ(ToneLog().size(), static_cast<size_t>(beeps));
}

// Sends SIGTERM to the process after `delay`, as `kill` from another shell would.
std::thread SignalLater(std::chrono::milliseconds delay, int signalNumber) {
  return std::thread([=] {
    std::this_thread::sleep_for(delay);
    kill(getpid(), signalNumber);
  });
}

TEST_F(SpeakerTest, InterruptEndsEveryToneWaitAtOnce) {
  StartSession(SessionOptions{true});
  ASSERT_EQ(SetSoundMode("speaker"), "");
  // A ten-second tone and a full queue behind it.
  PlayTone(300, 180);
  for (int i = 0; i < 4; ++i)
    Beep();
  // PlayTone waiting for a place in the queue ends the run.
  std::thread signal = SignalLater(std::chrono::milliseconds(200), SIGTERM);
  auto start = SteadyClock::now();
  try {
    Beep();
    ADD_FAILURE() << "PlayTone went on after the interrupt";
  } catch (const ProgramEnd& end) {
    EXPECT_EQ(end.ExitStatus, 130);
  }
  signal.join();
  EXPECT_LT(SecondsSince(start), 0.2 + 0.5);
  // The end's wait for the tones stops at once and drops the rest.
  start = SteadyClock::now();
  FinishTones();
  EXPECT_LT(SecondsSince(start), 0.5);
  EXPECT_FALSE(TonesAreSounding() && SecondsSince(start) > 10);
  EndSession();
  // A signal that comes while FinishTones waits.
  StartSession(SessionOptions{true});
  PlayTone(300, 180);
  signal = SignalLater(std::chrono::milliseconds(200), SIGINT);
  start = SteadyClock::now();
  FinishTones();
  signal.join();
  EXPECT_LT(SecondsSince(start), 0.2 + 0.5);
  EXPECT_TRUE(InterruptHasArrived());
  EndSession();
}

TEST_F(SpeakerTest, SoundModes) {
  EXPECT_EQ(SetSoundMode("off"), "");
  EXPECT_EQ(SetSoundMode("speaker"), "");
  EXPECT_EQ(SetSoundMode("wav:" + ScratchFolder() + "/x.wav"), "");
  for (const std::string bad : {"", "loud", "wav:", "Speaker", "wav"}) {
    EXPECT_NE(SetSoundMode(bad), "") << "'" << bad << "'";
  }
}

// The WAV is opened when the mode is set, so a file that cannot be one is
// refused at the start of the run, never left unwritten without a word.
TEST_F(SpeakerTest, WavThatCannotBeOpenedIsRefusedWhenTheModeIsSet) {
  const std::string folder = ScratchFolder();
  const struct {
    std::string Path;
    std::string Reason;
  } cases[] = {
      {folder, "is a folder, not a file"},
      {folder + "/missing/tones.wav", "its folder does not exist"},
      {"/dev/full", "is a character device, not a file"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SetSoundMode("wav:" + c.Path), c.Reason) << c.Path;
    PlayTone(440, 2);  // the mode is not WAV: nothing is written, nothing fails
  }
}

TEST_F(SpeakerTest, WavThatCannotBeWrittenEndsTheRunWithAMessage) {
  const std::string path = ScratchFolder() + "/tones.wav";
  ASSERT_EQ(SetSoundMode("wav:" + path), "");
  try {
    FileSizeLimit limit(1000);  // 44 bytes of header, then about 45 ms of sound
    PlayTone(440, 18);
    ADD_FAILURE() << "a tone that could not be written was taken";
  } catch (const ProgramEnd& end) {
    EXPECT_EQ(end.ExitStatus, 1);
    EXPECT_NE(end.Message.find("the WAV file " + path + " could not be written"), std::string::npos)
        << end.Message;
  }
  EXPECT_NO_THROW(PlayTone(440, 18)) << "nothing more is written to it";
}

std::uint32_t LittleEndianAt(const std::string& bytes, size_t at, int count) {
  std::uint32_t value = 0;
  for (int i = count - 1; i >= 0; --i)
    value = (value << 8) | static_cast<std::uint8_t>(bytes[at + static_cast<size_t>(i)]);
  return value;
}

// sox's statistics of a stretch of a sound file: "Length (seconds)" and
// "Rough   frequency". sox estimates the frequency as of a sine, so a square
// wave is first low-passed below its third harmonic.
struct SoxFigures {
  double LengthSeconds = -1;
  double RoughFrequencyHz = -1;
};

SoxFigures SoxStat(const std::string& path, const std::string& trim) {
  const std::string command = "sox '" + path + "' -n " + trim + " stat 2>&1";
  SoxFigures figures;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr)
    return figures;
  char line[256];
  const std::regex lengthLine(R"(Length \(seconds\):\s+([0-9.]+))");
  const std::regex frequencyLine(R"(Rough\s+frequency:\s+([0-9]+))");
  while (std::fgets(line, sizeof line, pipe) != nullptr) {
    std::cmatch match;
    if (std::regex_search(line, match, lengthLine))
      figures.LengthSeconds = std::stod(match[1]);
    if (std::regex_search(line, match, frequencyLine)) {
      figures.RoughFrequencyHz = std::stod(match[1]);
    }
  }
  pclose(pipe);
  return figures;
}

TEST_F(SpeakerTest, WavHoldsEveryToneWithItsFrequencyAndLength) {
  const std::string path = ScratchFolder() + "/tones.wav";
  ASSERT_EQ(SetSoundMode("wav:" + path), "");
  PlayTone(440, 18);
  PlayTone(880, 18);
  FinishTones();
  const double toneSeconds = 18 / TicksPerSecond;
  const SoxFigures whole = SoxStat(path, "");
  EXPECT_NEAR(whole.LengthSeconds, 2 * toneSeconds, 0.01);
  const SoxFigures first =
      SoxStat(path, "trim 0 " + std::to_string(toneSeconds - 0.05) + " sinc -700");
  EXPECT_NEAR(first.RoughFrequencyHz, 440, 15);
  const SoxFigures second =
      SoxStat(path, "trim " + std::to_string(toneSeconds + 0.05) + " sinc -1400");
  EXPECT_NEAR(second.RoughFrequencyHz, 880, 25);
}

// The WAV is written as the tones come, a whole file after each: its sizes
// always match what it holds, so memory need not hold a run's worth of sound.
TEST_F(SpeakerTest, WavIsWholeAfterEveryTone) {
  const std::string path = ScratchFolder() + "/growing.wav";
  ASSERT_EQ(SetSoundMode("wav:" + path), "");
  EXPECT_EQ(std::filesystem::file_size(path), 44u) << "an empty WAV from the start";
  std::uintmax_t previousSize = 44;
  for (int tone = 1; tone <= 3; ++tone) {
    PlayTone(440 * tone, 9);
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_GE(bytes.size(), 44u);
    EXPECT_GT(bytes.size(), previousSize) << "tone " << tone;
    EXPECT_EQ(LittleEndianAt(bytes, 4, 4), bytes.size() - 8) << "tone " << tone;
    const std::uint32_t samples = LittleEndianAt(bytes, 40, 4);
    EXPECT_EQ(44 + samples + samples % 2, bytes.size()) << "tone " << tone;
    EXPECT_NEAR(SoxStat(path, "").LengthSeconds, tone * 9 / TicksPerSecond, 0.01);
    previousSize = bytes.size();
  }
}

TEST_F(SpeakerTest, WavKeepsSilenceBetweenTones) {
  const std::string path = ScratchFolder() + "/beeps.wav";
  ASSERT_EQ(SetSoundMode("wav:" + path), "");
  Beep();
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  Beep();
  FinishTones();
  const auto log = ToneLog();
  ASSERT_EQ(log.size(), 2u);
  const double end = log[1].StartSeconds + 2 / TicksPerSecond;
  EXPECT_NEAR(SoxStat(path, "").LengthSeconds, end, 0.01);
  // The gap is silent: a stretch inside it has no amplitude.
  const std::string gap = "trim " + std::to_string(2 / TicksPerSecond + 0.02) + " 0.1";
  const std::string command =
      "sox '" + path + "' -n " + gap + " stat 2>&1 | grep 'Maximum amplitude'";
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  char line[256] = {};
  ASSERT_NE(std::fgets(line, sizeof line, pipe), nullptr);
  pclose(pipe);
  EXPECT_TRUE(std::regex_search(line, std::regex(R"(:\s+0\.0+\s*$)"))) << line;
  const SoxFigures beep =
      SoxStat(path, "trim 0 " + std::to_string(2 / TicksPerSecond - 0.01) + " sinc -200");
  EXPECT_NEAR(beep.RoughFrequencyHz, 125, 10);
}

TEST(WavWriter, HeaderFieldsAndSampleCounts) {
  struct Case {
    std::vector<WavTone> Tones;
    std::uint32_t Samples;
  };
  const double sample = 1.0 / WavSampleRate;
  const Case cases[] = {
      {{{440, 0, 4 * sample}}, 4},
      {{{440, 0, 3 * sample}}, 3},                               // an odd count: a pad byte follows
      {{{440, 0, 2 * sample}, {0, 2 * sample, 5 * sample}}, 7},  // a rest at the end counts
      {{}, 0},
  };
  const std::string path = ScratchFolder() + "/header.wav";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Samples);
    {
      WavStream wav;
      ASSERT_EQ(OpenWavStream(wav, path), "");
      for (const WavTone& tone : c.Tones)
        ASSERT_EQ(AppendWavTone(wav, tone), "");
    }
    const std::string bytes = FileBytes(path);
    ASSERT_EQ(bytes.size(), 44 + c.Samples + c.Samples % 2);
    EXPECT_EQ(bytes.substr(0, 4), "RIFF");
    EXPECT_EQ(LittleEndianAt(bytes, 4, 4), bytes.size() - 8);
    EXPECT_EQ(bytes.substr(8, 8), "WAVEfmt ");
    EXPECT_EQ(LittleEndianAt(bytes, 16, 4), 16u);  // format chunk size
    EXPECT_EQ(LittleEndianAt(bytes, 20, 2), 1u);   // PCM
    EXPECT_EQ(LittleEndianAt(bytes, 22, 2), 1u);   // mono
    EXPECT_EQ(LittleEndianAt(bytes, 24, 4), static_cast<std::uint32_t>(WavSampleRate));
    EXPECT_EQ(LittleEndianAt(bytes, 28, 4), static_cast<std::uint32_t>(WavSampleRate));
    EXPECT_EQ(LittleEndianAt(bytes, 32, 2), 1u);  // bytes a frame
    EXPECT_EQ(LittleEndianAt(bytes, 34, 2), 8u);  // bits a sample
    EXPECT_EQ(bytes.substr(36, 4), "data");
    EXPECT_EQ(LittleEndianAt(bytes, 40, 4), c.Samples);
    // The first half wave of 440 Hz is 25 samples high; a rest is the
    // silent middle value.
    for (size_t i = 0; i < c.Samples; ++i) {
      const bool inRest = c.Tones.size() == 2 && i >= 2;
      EXPECT_EQ(static_cast<std::uint8_t>(bytes[44 + i]), inRest ? 0x80 : 0xC0) << "sample " << i;
    }
  }
}

}  // namespace
