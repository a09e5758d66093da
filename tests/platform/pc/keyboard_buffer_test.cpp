// The keyboard buffer's bound: keys typed at the keyboard wait in a buffer of
// 15, as the BIOS's; a key that finds it full is refused with a beep. Keys
// typed ahead (--keys) are never dropped and come first.
#include <gtest/gtest.h>

#include "platform/pc/keyboard.h"
#include "platform/pc/speaker.h"
#include "tests/support/stashfix_names.h"

namespace {

std::string Extended(int scanCode) {
  return std::string(1, '\0') + static_cast<char>(static_cast<unsigned char>(scanCode));
}

class KeyboardBufferTest : public ::testing::Test {
 protected:
  void TearDown() override {}
};

TEST_F(KeyboardBufferTest, HoldsFifteenKeysAndRefusesTheRestWithOneBeep) {
  // Twenty keys at once, an extended one among them (two bytes, one key).
  const std::string keys = "abcdefghijklm" + Extended(72) + "nopqrs";
  KeysArrive(keys);
  EXPECT_EQ(PendingKeys(), "abcdefghijklm" + Extended(72) + "n");
  // One beep for the five refused keys: a held key queues no run of tones.
  const auto tones = ToneLog();
  ASSERT_EQ(tones.size(), 1u);
  EXPECT_EQ(tones[0].FrequencyHz, 125);
  EXPECT_EQ(tones[0].DurationTicks, 2);
  // A key read makes room for one more.
  EXPECT_EQ(PollKey(), "a");
  KeysArrive("tu");
  EXPECT_EQ(PendingKeys(), "bcdefghijklm" + Extended(72) + "nt");
}

TEST_F(KeyboardBufferTest, TypedAheadKeysAreNeverDroppedAndComeFirst) {
  const std::string typedAhead(100, 'x');
  TypeAhead(typedAhead);
  KeysArrive("abc");
  EXPECT_EQ(PendingKeys(), typedAhead + "abc");
  EXPECT_TRUE(ToneLog().empty()) << "nothing was refused";
  for (size_t i = 0; i < typedAhead.size(); ++i)
    ASSERT_EQ(PollKey(), "x") << "key " << i;
  EXPECT_EQ(PollKey(), "a");
  EXPECT_EQ(WaitKey(), "b");
  EXPECT_EQ(PollKey(), "c");
}

}  // namespace
