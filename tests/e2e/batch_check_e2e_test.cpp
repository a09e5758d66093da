// The real binary as a script uses it: a loop of batch checks over images
// with --report and --fail-if-changed, the report down a pipe, and
// --report - in a real terminal, where it follows the restored screen.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>

#include "tests/support/shell_quoted.h"
#include "tests/support/stashfix_names.h"
#include "tests/support/test_support.h"
#include "tests/support/tmux_session.h"

namespace {

using nlohmann::json;

// Runs a shell script in folder with the program's folder first on PATH;
// its exit status, and what it wrote to standard output in *output.
int RunScript(const std::string& folder, const std::string& script, std::string* output) {
  const std::string programs = std::filesystem::path(STASHFIX_BINARY).parent_path().string();
  const std::string out = folder + "/script.out";
  const std::string command = "cd " + ShellQuoted(folder) + " && PATH=" + ShellQuoted(programs) +
                              ":\"$PATH\" bash -c " + ShellQuoted(script) + " > " +
                              ShellQuoted(out) + " 2>&1 < /dev/null";
  const int status = std::system(command.c_str());
  *output = FileBytes(out);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(BatchCheckE2E, ALoopOverImagesTellsCurrentFromChanged) {
  const std::string folder = ScratchFolder();
  for (const std::string name : {"sample", "report_drive", "report_codepage"})
    std::filesystem::copy_file(FixtureImage(name), folder + "/" + name + ".img");
  const std::string loop = R"(
    for image in *.img; do
      stashfix --drive C="$image" --headless --sound off --keys '\e\eq' \
               --report "${image%.img}.json" --fail-if-changed
      echo "$image $?"
    done)";
  std::string output;
  ASSERT_EQ(RunScript(folder, loop, &output), 0) << output;
  EXPECT_EQ(output, "report_codepage.img 3\nreport_drive.img 0\nsample.img 3\n");
  const struct {
    std::string Report;
    int Requiring;
  } reports[] = {{"sample.json", 19}, {"report_drive.json", 0}, {"report_codepage.json", 3}};
  for (const auto& report : reports) {
    const json read = json::parse(FileBytes(folder + "/" + report.Report));
    EXPECT_EQ(read["directories_requiring_backup"], report.Requiring) << report.Report;
    EXPECT_EQ(read["directories"].size(), static_cast<size_t>(report.Requiring)) << report.Report;
  }
}

TEST(BatchCheckE2E, TheReportDownAPipeAndTheStatusBesideIt) {
  const std::string folder = ScratchFolder();
  std::filesystem::copy_file(FixtureImage("sample"), folder + "/sample.img");
  std::string output;
  // The report's status as the loop sees it; without --fail-if-changed, 0.
  const int status = RunScript(folder,
                               "stashfix --drive C=sample.img --headless --sound off "
                               "--keys '\\e\\eq' --report - | cat; exit ${PIPESTATUS[0]}",
                               &output);
  EXPECT_EQ(status, 0) << output;
  const json read = json::parse(output);
  EXPECT_EQ(read["directories_mapped"], 41);
  EXPECT_EQ(read["directories"].size(), 19u);
}

// Without --headless the program draws on its standard output: the report
// comes after the terminal is given back, below the last screen (in a pane
// tall enough for both).
TEST(BatchCheckE2E, DashInATerminalFollowsTheRestoredScreen) {
  TmuxSession pane(ShellQuoted(STASHFIX_BINARY) + " --drive C=" +
                       ShellQuoted(FixtureImage("report_codepage")) + " --sound off --report -",
                   {}, 80, 60);
  ASSERT_TRUE(pane.WaitForText("End of Keepsight Directory Listing:")) << pane.Dump();
  EXPECT_EQ(pane.Dump().find("directories_mapped"), std::string::npos)
      << "nothing of the report while the screen is the program's";
  pane.SendKeys({"Escape"});
  ASSERT_TRUE(pane.WaitForText("Stashfix Options:")) << pane.Dump();
  pane.SendKeys({"q"});
  ASSERT_EQ(pane.WaitForExit(), 0) << pane.Dump();
  const std::string shown = pane.Dump();
  for (const std::string line : {"\"directories_mapped\": 5,", "\"path\": \"C:\\\\CAFÉ\"", "}"})
    EXPECT_NE(shown.find(line), std::string::npos) << line << " not shown:\n" << shown;
  EXPECT_LT(shown.find(" Marlowtek Stashfix"), shown.find("\"drive\": \"C:\""))
      << "the report follows the last screen:\n"
      << shown;
}

}  // namespace
