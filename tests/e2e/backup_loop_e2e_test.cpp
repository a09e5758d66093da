// The whole loop in a real terminal: Stashfix on a copy of the sample drive
// with our DOS as its command interpreter and a diskette box as A:, key A and
// one of the five kinds of backup, every prompt of both programs answered;
// then the next run finds only what was left out, and RESTORE brings back
// files deleted since.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "tests/support/e2e_support.h"
#include "tests/support/fat_test_images.h"
#include "tests/support/fat_write_support.h"
#include "tests/support/shell_quoted.h"
#include "tests/support/stashfix_names.h"
#include "tests/support/test_support.h"
#include "tests/support/tmux_session.h"

namespace {

// The sample's one FAT16 partition starts at sector 2048.
std::string MtoolsNameOf(const std::string& image) {
  return image + "@@1048576";
}

// The directories a headless run of Stashfix finds requiring backup.
struct CheckRun {
  int Status = -1;
  std::vector<std::string> Listed;
};

CheckRun CheckImage(const std::string& image) {
  const std::string folder = ScratchFolder();
  const std::string report = folder + "/report.json";
  CheckRun run;
  run.Status = RunCommand(ShellQuoted(STASHFIX_BINARY) + " --headless --sound off --drive C=" +
                          ShellQuoted(image) + " --keys '\\e\\eq' --report " + ShellQuoted(report));
  const nlohmann::json found = nlohmann::json::parse(FileBytes(report), nullptr, false);
  if (found.is_object()) {
    for (const auto& directory : found["directories"])
      run.Listed.push_back(directory["path"].get<std::string>());
  }
  return run;
}

// Answers both programs until Stashfix ends: at each of Stashfix's diskette
// prompts the key choose(path) gives, at each "Strike any key when ready" of
// our DOS a blank. The paths prompted for, in order.
std::vector<std::string> AnswerEveryPrompt(
    TmuxSession& pane, const std::function<std::string(const std::string&)>& choose) {
  std::vector<std::string> prompted;
  bool runSinceLastPrompt = true;
  for (int step = 0; step < 400 && !pane.HasExited(); ++step) {
    std::string name;
    std::string keyLine;
    const bool waiting = WaitUntil(
        [&] {
          if (pane.HasExited())
            return true;
          if (pane.Line(15).find("to Proceed..") != std::string::npos) {
            name = TrimmedText(pane.Line(11));
            if (!name.empty() &&
                (runSinceLastPrompt || prompted.empty() || name != prompted.back()))
              return true;
          }
          const int cursorRow = std::atoi(pane.PaneFormat("#{cursor_y}").c_str()) + 1;
          keyLine = pane.Line(cursorRow);
          return keyLine.find("Strike any key when ready") != std::string::npos;
        },
        30);
    if (!waiting || pane.HasExited())
      break;
    if (!keyLine.empty() && keyLine.find("Strike any key when ready") != std::string::npos) {
      const std::string before = pane.PaneFormat("#{cursor_y} #{cursor_x}");
      pane.SendKeys({"Space"});
      WaitUntil([&] { return pane.PaneFormat("#{cursor_y} #{cursor_x}") != before; }, 5);
      continue;
    }
    prompted.push_back(name);
    const std::string key = choose(name);
    runSinceLastPrompt = key == "Enter";
    pane.SendKeys({key});
    WaitUntil(
        [&] {
          return pane.Line(15).find("to Proceed..") == std::string::npos ||
                 TrimmedText(pane.Line(11)) != name;
        },
        5);
  }
  return prompted;
}

struct LoopCase {
  const char* Option;  // the key in the backup options window
  bool WholeDrive;
  // Option 1 only: the type chosen for the listed directory at a position
  // ("1" master, "2" add-on, "3" skipped).
  std::string TypeKeys;
};

void PrintTo(const LoopCase& loop, std::ostream* out) {
  *out << "option " << loop.Option;
}

std::string CaseName(const ::testing::TestParamInfo<LoopCase>& info) {
  return std::string("Option") + info.param.Option;
}

class BackupLoop : public ::testing::TestWithParam<LoopCase> {};

TEST_P(BackupLoop, BacksUpClearsTheBitsAndRestores) {
  const LoopCase& loop = GetParam();
  const std::string image = CopiedFixture("sample");
  const std::string box = ScratchFolder() + "/box";
  const CheckRun before = CheckImage(image);
  ASSERT_EQ(before.Status, 0);
  ASSERT_EQ(before.Listed.size(), 19u);
  const std::map<std::string, MtoolsItem> original = MtoolsTree(MtoolsNameOf(image));

  TmuxSession pane(ShellQuoted(STASHFIX_BINARY) + " --sound off --drive C=" + ShellQuoted(image) +
                       " --diskettes A=" + ShellQuoted(box),
                   {"COMSPEC=" + std::string(STASHFIX_DOS_BINARY)});
  ASSERT_TRUE(OpenOptionsWindow(pane));
  pane.SendKeys({loop.Option, "a"});
  std::vector<std::string> skipped;
  if (!loop.TypeKeys.empty()) {
    ASSERT_TRUE(pane.WaitForText("Select Backup Type")) << pane.Dump();
    for (std::size_t i = 0; i < before.Listed.size(); ++i) {
      const char type = loop.TypeKeys[i % loop.TypeKeys.size()];
      pane.SendKeys({std::string(1, type)});
      if (type == '3')
        skipped.push_back(before.Listed[i]);
    }
  }
  const std::vector<std::string> prompted =
      AnswerEveryPrompt(pane, [](const std::string&) { return std::string("Enter"); });
  ASSERT_EQ(pane.WaitForExit(60), 0) << pane.Dump();
  EXPECT_EQ(prompted.size(), loop.WholeDrive ? 1u : before.Listed.size() - skipped.size());
  EXPECT_FALSE(std::filesystem::is_empty(box));

  // The next run lists what was left out, or congratulates.
  const CheckRun after = CheckImage(image);
  EXPECT_EQ(after.Status, 0);
  EXPECT_EQ(after.Listed, skipped);
  if (skipped.empty()) {
    TmuxSession next(ShellQuoted(STASHFIX_BINARY) + " --sound off --drive C=" + ShellQuoted(image));
    EXPECT_TRUE(next.WaitForText("Congratulations: All Directories are in a Current"))
        << next.Dump();
    next.SendKeys({"Escape"});
    EXPECT_TRUE(next.WaitForText("Stashfix Options:")) << next.Dump();
    next.SendKeys({"q"});
    EXPECT_EQ(next.WaitForExit(), 0) << next.Dump();
  }

  // The files of the last directory backed up (in the newest set) deleted,
  // then restored: the same bytes, dates and times, the archive bit clear.
  std::string directory;
  for (const std::string& listed : before.Listed) {
    if (std::find(skipped.begin(), skipped.end(), listed) == skipped.end())
      directory = listed.substr(2);
  }
  std::vector<std::string> deleted;
  for (const auto& [path, item] : original) {
    if (!item.Directory && path.rfind(directory + "\\", 0) == 0 &&
        path.find('\\', directory.size() + 1) == std::string::npos &&
        (item.Entry.Attributes & 0x20) != 0) {
      deleted.push_back(path);
      ASSERT_EQ(RunCommand("mdel -i " + ShellQuoted(MtoolsNameOf(image)) + " " +
                           ShellQuoted("::" + item.Entry.MtoolsPath.substr(2))),
                0)
          << path;
    }
  }
  ASSERT_FALSE(deleted.empty()) << directory;
  const std::string keys = ScratchFolder() + "/keys";
  std::ofstream(keys) << std::string(32, ' ');
  EXPECT_EQ(
      RunCommand(ShellQuoted(STASHFIX_DOS_BINARY) + " --drive C=" + ShellQuoted(image) +
                 " --diskettes A=" + ShellQuoted(box) + " /C " +
                 ShellQuoted("RESTORE A: C:" + directory + "\\*.*") + " <" + ShellQuoted(keys)),
      0);
  const std::map<std::string, MtoolsItem> restored = MtoolsTree(MtoolsNameOf(image));
  for (const std::string& path : deleted) {
    const auto found = restored.find(path);
    ASSERT_NE(found, restored.end()) << path << " was not restored";
    EXPECT_TRUE(found->second.Bytes == original.at(path).Bytes) << path;
    EXPECT_EQ(found->second.Stamp.Date, original.at(path).Stamp.Date) << path;
    EXPECT_EQ(found->second.Stamp.Time, original.at(path).Stamp.Time) << path;
    EXPECT_EQ(found->second.Entry.Attributes, original.at(path).Entry.Attributes & 0x07) << path;
  }
}

INSTANTIATE_TEST_SUITE_P(EveryOption, BackupLoop,
                         ::testing::Values(LoopCase{"1", false, "123"}, LoopCase{"2", false, ""},
                                           LoopCase{"3", false, ""}, LoopCase{"4", true, ""},
                                           LoopCase{"5", true, ""}),
                         CaseName);

}  // namespace
