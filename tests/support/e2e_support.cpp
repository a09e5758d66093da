#include "tests/support/e2e_support.h"

#include <chrono>
#include <filesystem>
#include <thread>

#include "tests/support/stashfix_names.h"
#include "tests/support/test_support.h"

bool WaitUntil(const std::function<bool()>& condition, double timeoutSeconds) {
  const auto end = std::chrono::steady_clock::now() +
                   std::chrono::milliseconds(static_cast<int>(timeoutSeconds * 1000));
  while (std::chrono::steady_clock::now() < end) {
    if (condition())
      return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return condition();
}

bool PaneHolds(TmuxSession& pane, const std::string& text) {
  for (const std::string& line : pane.Lines()) {
    if (line.find(text) != std::string::npos)
      return true;
  }
  return false;
}

std::string TrimmedText(const std::string& line) {
  const std::string frame[] = {" ", "\u2502", "\u2591"};
  std::string text = line;
  for (bool changed = true; changed;) {
    changed = false;
    for (const auto& piece : frame) {
      if (text.size() >= piece.size() && text.compare(0, piece.size(), piece) == 0) {
        text.erase(0, piece.size());
        changed = true;
      }
      if (text.size() >= piece.size() &&
          text.compare(text.size() - piece.size(), piece.size(), piece) == 0) {
        text.erase(text.size() - piece.size());
        changed = true;
      }
    }
  }
  return text;
}

::testing::AssertionResult ReachMainMenu(TmuxSession& pane) {
  const bool atMenu = WaitUntil([&] {
    if (PaneHolds(pane, "Stashfix Options:"))
      return true;
    if (PaneHolds(pane, "More... Press <Any Key>")) {
      pane.SendKeys({"Space"});
      WaitUntil([&] { return !PaneHolds(pane, "More... Press <Any Key>"); }, 2);
    } else if (PaneHolds(pane, "Directory Listing:")) {
      pane.SendKeys({"Enter"});
      WaitUntil([&] { return PaneHolds(pane, "Stashfix Options:"); }, 2);
    }
    return false;
  });
  if (!atMenu)
    return ::testing::AssertionFailure() << "no main menu\n" << pane.Dump();
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult OpenOptionsWindow(TmuxSession& pane) {
  if (::testing::AssertionResult atMenu = ReachMainMenu(pane); !atMenu)
    return atMenu;
  pane.SendKeys({"a"});
  if (!pane.WaitForText("Backup Options Window"))
    return ::testing::AssertionFailure() << "no options window\n" << pane.Dump();
  return ::testing::AssertionSuccess();
}

std::string CopiedFixture(const std::string& name) {
  const std::string image = ScratchFolder() + "/" + name + ".img";
  std::filesystem::copy_file(FixtureImage(name), image);
  return image;
}
