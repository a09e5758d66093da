// The tests' main: every test starts from the state a program starts in (the
// PC, the drives and every layer's value as at start: ResetEverything),
// whatever a test before it in the same process left, so that a test need
// not put them back itself; and the scratch folders of a test that passed
// are removed at its end (a whole run's would fill gigabytes).
#include <gtest/gtest.h>

#include "tests/support/test_support.h"

namespace {

class StartStateForEveryTest : public ::testing::EmptyTestEventListener {
  void OnTestStart(const ::testing::TestInfo& /*test*/) override { ResetEverything(); }
  void OnTestEnd(const ::testing::TestInfo& test) override {
    ResetEverything();
    EndScratchFolders(test.result() != nullptr && test.result()->Passed());
  }
};

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::UnitTest::GetInstance()->listeners().Append(new StartStateForEveryTest);
  return RUN_ALL_TESTS();
}
