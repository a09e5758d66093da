/*
 * Checks how backup jobs turn into BACKUP command lines, how the run loop prompts for and runs
 * them, and what it reports at the end. Most tests follow one path: StartBackupTest, then jobs
 * placed in TheJobs by SetJobs or by the options window, then typed keys, then a look at the
 * screen, the tones, the recorded command lines or the summary. The job list, the key queue and
 * the screen are shared by the whole program, so each scenario sets them up anew. A run whose keys
 * give out ends with status 1, which the screen tests use to stop at a prompt and read what is
 * drawn there.
 */
#include "jobs/backup_jobs.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "jobs/job_list.h"
#include "platform/drives/dos_drives.h"
#include "platform/pc/keyboard.h"
#include "platform/pc/screen.h"
#include "platform/pc/speaker.h"
#include "tests/jobs/backup_test_support.h"
#include "tests/support/stashfix_names.h"
#include "tests/support/test_support.h"

namespace {

using Starts = std::vector<std::vector<std::string>>;

// The job list of the run loop, set directly.
void SetJobs(const std::vector<BackupJob>& jobs, const std::string& target) {
  // The list counts from 1: slot 0 holds a blank job and JobCount leaves it out. Three jobs give a
  // list of four entries and a JobCount of 3.
  TheJobs.BackupJobList.assign(1, BackupJob{});
  TheJobs.BackupJobList.insert(TheJobs.BackupJobList.end(), jobs.begin(), jobs.end());
  TheJobs.JobCount = static_cast<int>(jobs.size());
  TheJobs.TargetDrive = target;
}

// The command is built for drive A: whatever the test's target is, while the drive in the prompt
// comes from SetJobs. A test that compares the recorded commands therefore has to use A: as its
// target.
BackupJob JobOf(const std::string& path, BackupType type, bool wholeDrive = false) {
  return BackupJob{path, type, BackupCommandOf(path, type, wholeDrive, "A:")};
}

// The screen as text and colours, to see that nothing was drawn.
std::vector<std::string> ScreenCellsNow() {
  std::vector<std::string> rows;
  for (int row = 1; row <= ScreenRows; ++row)
    rows.push_back(ScreenRowText(row));
  return rows;
}

// The keys are queued before the loop starts, in the notation of DosKeysOf: \r for Enter, \e for
// Esc, {F1} for a function key. No value back means that RunBackupJobs returned by itself; 1 means
// that it still wanted a key when the queue was empty.
std::optional<int> RunJobsWithKeys(const std::string& keys) {
  TypeAhead(DosKeysOf(keys));
  return EndStatusOf([] { RunBackupJobs(); });
}

// The switches combine by two choices: /S for a whole drive, /M /A for an add-on, with /F in every
// form. The root must not gain a second backslash (C:\*.*), while a directory gets one before the
// wildcard, and the & of R&D goes through unquoted.
TEST(BackupCommand, FourFormsByTypeAndScope) {
  struct Case {
    std::string Path;
    BackupType Type;
    bool WholeDrive;
    std::string Target;
    std::string Command;
  };
  const std::vector<Case> cases = {
      {"C:\\UTIL\\NEW", BackupType::Master, false, "A:", "BACKUP C:\\UTIL\\NEW\\*.* A: /F"},
      {"C:\\UTIL\\NEW", BackupType::AddOn, false, "A:", "BACKUP C:\\UTIL\\NEW\\*.* A: /M /A /F"},
      {"C:\\", BackupType::AddOn, true, "A:", "BACKUP C:\\*.* A: /S /M /A /F"},
      {"C:\\", BackupType::Master, true, "A:", "BACKUP C:\\*.* A: /S /F"},
      {"D:\\R&D", BackupType::AddOn, false, "B:", "BACKUP D:\\R&D\\*.* B: /M /A /F"},
      {"D:\\", BackupType::Master, true, "B:", "BACKUP D:\\*.* B: /S /F"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(BackupCommandOf(c.Path, c.Type, c.WholeDrive, c.Target), c.Command)
        << c.Path << (c.Type == BackupType::Master ? " master" : " add-on")
        << (c.WholeDrive ? " whole drive" : "") << " to " << c.Target;
  }
}

TEST(AutomatedBackup, EachOptionBuildsItsJobsAndRunsTheirCommandLines) {
  const std::vector<std::string> paths = {"C:\\UTIL\\NEW", "C:\\R&D", "C:\\DOS"};
  struct Case {
    std::string Keys;  // option, target, then Enter for each job
    std::vector<BackupJob> Jobs;
  };
  // Each key string covers the whole dialogue. In "2\r\r\r\r" the first Enter accepts the default
  // target A: and the other three start the jobs; a letter, in either case, picks the target
  // without an Enter. In "1\r132\r\r" the digits 1, 3 and 2 answer for the three paths in turn:
  // new master, nothing, add-on. So two jobs remain and two Enters are enough.
  const std::vector<Case> cases = {
      {"2\\r\\r\\r\\r",
       {{"C:\\UTIL\\NEW", BackupType::AddOn, "BACKUP C:\\UTIL\\NEW\\*.* A: /M /A /F"},
        {"C:\\R&D", BackupType::AddOn, "BACKUP C:\\R&D\\*.* A: /M /A /F"},
        {"C:\\DOS", BackupType::AddOn, "BACKUP C:\\DOS\\*.* A: /M /A /F"}}},
      {"3b\\r\\r\\r",
       {{"C:\\UTIL\\NEW", BackupType::Master, "BACKUP C:\\UTIL\\NEW\\*.* B: /F"},
        {"C:\\R&D", BackupType::Master, "BACKUP C:\\R&D\\*.* B: /F"},
        {"C:\\DOS", BackupType::Master, "BACKUP C:\\DOS\\*.* B: /F"}}},
      {"4a\\r", {{"C:\\", BackupType::AddOn, "BACKUP C:\\*.* A: /S /M /A /F"}}},
      {"5B\\r", {{"C:\\", BackupType::Master, "BACKUP C:\\*.* B: /S /F"}}},
      {"1\\r132\\r\\r",
       {{"C:\\UTIL\\NEW", BackupType::Master, "BACKUP C:\\UTIL\\NEW\\*.* A: /F"},
        {"C:\\DOS", BackupType::AddOn, "BACKUP C:\\DOS\\*.* A: /M /A /F"}}},
  };
  for (const auto& c : cases) {
    StartBackupTest(paths);
    // The root is taken from the current directory, wherever that is.
    ChangeDirectory("C:\\R&D");
    // Made inside the loop so that each case starts with an empty record.
    RecordingInterpreter interpreter;
    TypeAhead(DosKeysOf(c.Keys));
    EXPECT_EQ(EndStatusOf([] { RunAutomatedBackup(); }), std::nullopt) << c.Keys;
    // An empty queue shows that the dialogue took exactly the keys given; a prompt too few would
    // leave one behind, and a prompt too many would have ended the run with a status.
    EXPECT_EQ(PendingKeys(), "") << c.Keys;
    // This must stop the test when it fails, as the loop below reads the job list up to the
    // expected count.
    ASSERT_EQ(TheJobs.JobCount, static_cast<int>(c.Jobs.size())) << c.Keys;
    Starts expected;
    for (size_t j = 0; j < c.Jobs.size(); ++j) {
      const BackupJob& job = TheJobs.BackupJobList[j + 1];
      EXPECT_EQ(job.Path, c.Jobs[j].Path) << c.Keys << ", job " << j + 1;
      EXPECT_EQ(job.Type, c.Jobs[j].Type) << c.Keys << ", job " << j + 1;
      EXPECT_EQ(job.Command, c.Jobs[j].Command) << c.Keys << ", job " << j + 1;
      expected.push_back({"/C", c.Jobs[j].Command});
    }
    EXPECT_EQ(interpreter.Starts(), expected) << c.Keys;
    EXPECT_FALSE(CursorIsVisible()) << c.Keys;
  }
}

TEST(AutomatedBackup, WholeDriveJobsAreOneWhateverTheListHolds) {
  StartBackupTest(NumberedPaths(14, 2));
  // Option 5 with target A:, then Esc to skip the job: the list is built but no command is
  // started, so no interpreter is set up here.
  TypeAhead(DosKeysOf("5a\\e"));
  EXPECT_EQ(EndStatusOf([] { RunAutomatedBackup(); }), std::nullopt);
  ASSERT_EQ(TheJobs.JobCount, 1);
  EXPECT_EQ(TheJobs.BackupJobList[1].Path, "C:\\");
}

TEST(BackupRunLoop, DrawsTheFrameAndTheMasterPrompt) {
  StartBackupTest({});
  SetJobs({JobOf("C:\\UTIL\\NEW", BackupType::Master)}, "A:");
  // With no keys queued the loop stops at its first prompt, and the screen stays as that prompt
  // left it. In the checks below, the last two numbers are the text colour and the background.
  ASSERT_EQ(RunJobsWithKeys(""), 1);  // the keys ran out at the diskette prompt

  const std::string rule(77, '\xCD');
  EXPECT_TRUE(TextAt(1, 1, Cp437("╒") + rule + Cp437("╕"), 6, 0));
  EXPECT_TRUE(TextAt(24, 1, Cp437("╘") + rule + Cp437("╛"), 6, 0));
  for (int row = 2; row <= 23; ++row) {
    EXPECT_TRUE(TextAt(row, 1, Cp437("│"), 6, 0)) << "row " << row;
    EXPECT_TRUE(TextAt(row, 79, Cp437("│"), 6, 0)) << "row " << row;
    // The box takes columns 16 to 65 of rows 7 to 18, so the shading there is 14 cells on the left
    // (2 to 15) and 13 on the right (66 to 78). Other rows are shaded across all 77 cells between
    // the borders.
    const bool besideBox = row >= 7 && row <= 18;
    EXPECT_TRUE(TextAt(row, 2, std::string(besideBox ? 14 : 77, '\xB0'), 7, 3)) << "row " << row;
    if (besideBox) {
      EXPECT_TRUE(TextAt(row, 66, std::string(13, '\xB0'), 7, 3)) << "row " << row;
    }
  }
  for (int row = 1; row <= 24; ++row)
    EXPECT_TRUE(TextAt(row, 80, " ", 6, 0)) << "row " << row;
  EXPECT_TRUE(TextAt(25, 1, std::string(80, ' '), 6, 0));

  // The 48 cells between the corners of the top edge are 9 of line, the 20 characters of the title
  // from column 26, and 19 of line.
  const std::string inner(48, '\xCD');
  EXPECT_TRUE(TextAt(7, 16, Cp437("╒") + inner.substr(0, 9), 11, 0));
  EXPECT_TRUE(TextAt(7, 26, " Marlowtek Stashfix ", 15, 0));
  EXPECT_TRUE(TextAt(7, 46, inner.substr(0, 19) + Cp437("╕"), 11, 0));
  EXPECT_TRUE(TextAt(18, 16, Cp437("╘") + inner + Cp437("╛"), 11, 0));
  for (int row = 8; row <= 17; ++row) {
    EXPECT_TRUE(TextAt(row, 16, Cp437("│"), 11, 0)) << "row " << row;
    EXPECT_TRUE(TextAt(row, 65, Cp437("│"), 11, 0)) << "row " << row;
  }
  for (const int row : {8, 10, 12, 13, 16}) {
    EXPECT_TRUE(TextAt(row, 17, std::string(48, ' '), 11, 0)) << "row " << row;
  }
  EXPECT_TRUE(TextAt(17, 19, " Press <", 0, 7));
  EXPECT_TRUE(TextAt(17, 27, "Esc", 4, 7));
  EXPECT_TRUE(TextAt(17, 30, "> to Abort this Backup Selection ", 0, 7));

  // The blanks beside the heading matter when a job follows another: the add-on heading is 43
  // characters long, columns 19 to 61, and this one only 37, columns 22 to 58. Without them the
  // ends of the longer heading would stay on the screen.
  EXPECT_TRUE(TextAt(9, 18, std::string(4, ' '), 0, 0));
  EXPECT_TRUE(TextAt(9, 22, "Preparing to Create Master Backup of:", 3, 0));
  EXPECT_TRUE(TextAt(9, 59, std::string(3, ' '), 0, 0));
  // L = 11: column (80 - 11) / 2 = 34.
  EXPECT_TRUE(TextAt(11, 34, " C:", 14, 7));
  EXPECT_TRUE(TextAt(11, 37, "\\UTIL\\NEW ", 15, 7));
  EXPECT_TRUE(TextAt(14, 25, "Insert", 7, 0));
  EXPECT_TRUE(TextAt(14, 31, " New Diskette", 11, 0));
  EXPECT_TRUE(TextAt(14, 44, " in Drive ", 7, 0));
  EXPECT_TRUE(TextAt(14, 54, "A:", 15, 0));
  EXPECT_TRUE(TextAt(15, 25, " and Press <", 7, 0));
  EXPECT_TRUE(TextAt(15, 37, "Enter", 15, 0));
  EXPECT_TRUE(TextAt(15, 42, "> to Proceed..", 7, 0));
  // The one beep belongs to the start of the run; showing the prompt adds none.
  EXPECT_EQ(CountBeeps(), 1);
  EXPECT_EQ(ToneLog().size(), 1u);
}

TEST(BackupRunLoop, AddOnPromptNamesTheLastDiskette) {
  StartBackupTest({});
  SetJobs({JobOf("C:\\", BackupType::AddOn, true)}, "B:");
  ASSERT_EQ(RunJobsWithKeys(""), 1);
  EXPECT_TRUE(TextAt(9, 19, "Preparing to Create Supplemental Backup of:", 3, 0));
  EXPECT_TRUE(TextAt(14, 21, "Insert", 7, 0));
  EXPECT_TRUE(TextAt(14, 27, " Last Backup Diskette", 11, 0));
  EXPECT_TRUE(TextAt(14, 48, " in Drive ", 7, 0));
  EXPECT_TRUE(TextAt(14, 58, "B:", 15, 0));
  EXPECT_TRUE(TextAt(15, 25, " and Press <", 7, 0));
  // The root is centred from column 38: a blank, C:\ and a blank.
  EXPECT_TRUE(TextAt(11, 37, " ", 11, 0));
  EXPECT_TRUE(TextAt(11, 38, " C:", 14, 7));
  EXPECT_TRUE(TextAt(11, 41, "\\ ", 15, 7));
  EXPECT_TRUE(TextAt(11, 43, " ", 11, 0));
}

TEST(BackupRunLoop, NoJobsGiveOnlyTheOpeningBeep) {
  StartBackupTest({});
  SetJobs({}, "A:");
  RecordingInterpreter interpreter;
  // No value back with an empty key queue shows that the loop asked for no key at all.
  EXPECT_EQ(RunJobsWithKeys(""), std::nullopt);
  EXPECT_EQ(CountBeeps(), 1);
  EXPECT_EQ(ToneLog().size(), 1u);
  EXPECT_TRUE(TextAt(1, 1, std::string(80, ' '), 15, 1));  // no frame drawn
  EXPECT_TRUE(interpreter.Starts().empty());
}

TEST(BackupRunLoop, SkippedJobsKeepTheFrameForTheNextJob) {
  // 60 characters: the name line runs from column 10 to 71, past the
  // columns that a skip blanks.
  const std::string longPath = "C:\\" + std::string(8, 'A') + "\\" + std::string(8, 'B') + "\\" +
                               std::string(8, 'C') + "\\" + std::string(8, 'D') + "\\" +
                               std::string(8, 'E') + "\\" + std::string(8, 'F') + "\\XYZ";
  // The columns checked below rest on this length: (80 - 60) / 2 = 10, and the name with a blank
  // on each side takes 62 cells, up to column 71.
  ASSERT_EQ(longPath.size(), 60u);
  StartBackupTest({});
  SetJobs({JobOf(longPath, BackupType::AddOn), JobOf("C:\\DOS", BackupType::Master),
           JobOf("C:\\UTIL", BackupType::Master)},
          "A:");
  RecordingInterpreter interpreter;
  // Each Esc skips one job and goes on to the next, so two of them bring the loop to the third
  // prompt.
  ASSERT_EQ(RunJobsWithKeys("\\e\\e"), 1);  // the keys ran out at the third job
  // Only a frame drawn once still holds the first job's name outside the
  // blanked columns 17 to 64.
  EXPECT_TRUE(TextAt(11, 10, " C:", 14, 7));
  EXPECT_TRUE(TextAt(11, 13, "\\AAA", 15, 7));
  EXPECT_TRUE(TextAt(11, 65, "FF\\XYZ ", 15, 7));
  // The third job's texts replace the earlier ones.
  EXPECT_TRUE(TextAt(11, 17, std::string(19, ' '), 0, 0));
  // C:\UTIL has 7 characters, which puts its bar at (80 - 7) / 2 = 36 and its end at column 44;
  // the blanks on both sides fill the rest of columns 17 to 64.
  EXPECT_TRUE(TextAt(11, 36, " C:", 14, 7));
  EXPECT_TRUE(TextAt(11, 39, "\\UTIL ", 15, 7));
  EXPECT_TRUE(TextAt(11, 45, std::string(20, ' '), 0, 0));
  EXPECT_TRUE(TextAt(9, 18, std::string(4, ' '), 0, 0));
  EXPECT_TRUE(TextAt(9, 22, "Preparing to Create Master Backup of:", 3, 0));
  EXPECT_TRUE(TextAt(14, 17, std::string(8, ' '), 0, 0));
  EXPECT_TRUE(TextAt(14, 25, "Insert", 7, 0));
  EXPECT_TRUE(TextAt(14, 56, std::string(9, ' '), 0, 0));
  EXPECT_TRUE(interpreter.Starts().empty());
  EXPECT_EQ(CountBeeps(), 1);
}

TEST(BackupRunLoop, EnterRunsTheCommandOnABlueScreenAndTheNextJobGetsAFreshFrame) {
  const std::string longPath = "C:\\" + std::string(8, 'A') + "\\" + std::string(8, 'B') + "\\" +
                               std::string(8, 'C') + "\\" + std::string(8, 'D') + "\\" +
                               std::string(8, 'E') + "\\" + std::string(8, 'F') + "\\XYZ";
  StartBackupTest({});
  SetJobs({JobOf(longPath, BackupType::AddOn), JobOf("C:\\DOS", BackupType::Master)}, "A:");
  RecordingInterpreter interpreter;
  // F1 and x neither start nor skip the job; only the Enter does, so a single command is recorded.
  // The second job then finds no key.
  ASSERT_EQ(RunJobsWithKeys("{F1}x\\r"), 1);
  EXPECT_EQ(interpreter.Starts(), (Starts{{"/C", "BACKUP " + longPath + "\\*.* A: /M /A /F"}}));
  EXPECT_EQ(CountBeeps(), 3);
  // The first name covered these cells, so shading here shows that the frame was not kept after a
  // command, unlike after a skip.
  EXPECT_TRUE(TextAt(11, 10, std::string(6, '\xB0'), 7, 3));  // drawn from scratch
  EXPECT_TRUE(TextAt(11, 37, " C:", 14, 7));

  // The screen the interpreter was given.
  StartBackupTest({});
  SetJobs({JobOf("C:\\UTIL\\NEW", BackupType::Master)}, "A:");
  RecordingInterpreter second;
  // With no job left the loop draws nothing after the command, so the screen the interpreter
  // started on can still be read.
  EXPECT_EQ(RunJobsWithKeys("\\r"), std::nullopt);
  EXPECT_EQ(second.Starts(), (Starts{{"/C", "BACKUP C:\\UTIL\\NEW\\*.* A: /F"}}));
  EXPECT_TRUE(TextAt(1, 1, " * ", 15, 7));
  EXPECT_TRUE(TextAt(1, 4, "C:\\UTIL\\NEW", 0, 7));
  EXPECT_TRUE(TextAt(1, 15, " * ", 15, 7));
  EXPECT_TRUE(TextAt(1, 18, std::string(63, ' '), 15, 1));
  for (int row = 2; row <= 25; ++row) {
    EXPECT_TRUE(TextAt(row, 1, std::string(80, ' '), 15, 1)) << "row " << row;
  }
  // Output of the command starts on row 3, which leaves an empty row below the heading.
  EXPECT_EQ(CursorRow(), 3);
  EXPECT_EQ(CursorColumn(), 1);
}

TEST(BackupRunLoop, EscOnTheLastJobRunsNothingMore) {
  StartBackupTest({});
  SetJobs({JobOf("C:\\DOS", BackupType::Master), JobOf("C:\\UTIL", BackupType::AddOn)}, "A:");
  RecordingInterpreter interpreter;
  // Esc passes over the second job only; the command already run stays run, and the loop ends
  // normally.
  EXPECT_EQ(RunJobsWithKeys("\\r\\e"), std::nullopt);
  EXPECT_EQ(interpreter.Starts(), (Starts{{"/C", "BACKUP C:\\DOS\\*.* A: /F"}}));
  EXPECT_EQ(PendingKeys(), "");
}

TEST(BackupRunLoop, AnInterpreterThatCannotStartEndsTheFeatureWithADosError) {
  StartBackupTest({});
  SetJobs({JobOf("C:\\DOS", BackupType::Master), JobOf("C:\\UTIL", BackupType::Master)}, "A:");
  RecordingInterpreter interpreter;
  unsetenv("COMSPEC");
  TypeAhead("\r");
  // The error leaves the loop at the first job, so the second counts as not run, and a command
  // that could not start does not count as one that ran.
  EXPECT_THROW(RunBackupJobs(), DosError);
  // The end of the run says what became of the jobs.
  EXPECT_EQ(BackupSummaryText(),
            "BACKUP: 0 commands ran, 0 ended with 0, 1 not run; C:\\DOS could not be started "
            "(Error 53: File not found in RunCommandLine COMSPEC (not set))");
  EXPECT_TRUE(BackupRunFailed());
}

// A stand-in for the interpreter that ends with the code given for the
// directory its BACKUP line names ("kill" for a signal), 0 for any other.
std::string ExitingInterpreter(const std::vector<std::pair<std::string, std::string>>& ends) {
  // The script looks at its second argument, since the first is /C.
  const std::string script = ScratchFolder() + "/interpreter.sh";
  std::ofstream out(script);
  out << "#!/bin/sh\ncase \"$2\" in\n";
  for (const auto& [path, end] : ends) {
    // The backslash after the path is doubled because a single one would escape the closing quote
    // of the shell pattern. It also ends the name, so that C:\B does not match a directory such as
    // C:\BX. For "kill" the script sends the signal to itself.
    out << "  \"BACKUP " << path << "\\\\\"*) "
        << (end == "kill" ? std::string("kill -KILL $$") : "exit " + end) << " ;;\n";
  }
  out << "esac\nexit 0\n";
  // Closed before the script is run: the text must have reached the file, and a file still open
  // for writing may be refused as a program.
  out.close();
  std::filesystem::permissions(script, std::filesystem::perms::owner_all);
  return script;
}

// BACKUP's exit code read back through the interpreter: the summary names
// every command that did not end with 0, with the meaning of its code, and
// the run counts as failed once one ended with 2 or more, by a signal, or
// could not be started; 1 (no files found) and a skipped job do not fail it.
TEST(BackupOutcome, SummaryNamesEachCommandThatDidNotEndWithZero) {
  // C:\A is left out on purpose and so ends with 0.
  const std::vector<std::pair<std::string, std::string>> ends = {{"C:\\B", "1"}, {"C:\\C", "2"},
                                                                 {"C:\\D", "3"}, {"C:\\E", "4"},
                                                                 {"C:\\F", "7"}, {"C:\\G", "kill"}};
  const ComspecSetting comspec(ExitingInterpreter(ends));
  StartBackupTest({});
  std::vector<BackupJob> jobs;
  for (const char* path : {"C:\\A", "C:\\B", "C:\\C", "C:\\D", "C:\\E", "C:\\F", "C:\\G"})
    jobs.push_back(JobOf(path, BackupType::Master));
  SetJobs(jobs, "A:");
  EXPECT_EQ(RunJobsWithKeys("\\r\\r\\r\\r\\r\\r\\r"), std::nullopt);
  EXPECT_EQ(BackupSummaryText(),
            "BACKUP: 7 commands ran, 1 ended with 0; C:\\B ended with 1 (no files found); "
            "C:\\C ended with 2 (some files not backed up); C:\\D ended with 3 (stopped by the "
            "user); C:\\E ended with 4 (ended by an error); C:\\F ended with 7 (not an exit code "
            "of BACKUP); C:\\G was ended by signal 9");
  EXPECT_TRUE(BackupRunFailed());
  // Five of seven: the codes 2, 3, 4 and 7 and the signal count, while C:\A with 0 and C:\B with 1
  // do not.
  EXPECT_EQ(BackupFailureText(), "5 of 7 BACKUP commands failed");

  const struct {
    std::vector<std::string> Paths;
    std::string Keys;
    bool Failed;
    std::string Summary;
  } cases[] = {
      {{"C:\\A"}, "\\r", false, "BACKUP: 1 command ran, 1 ended with 0"},
      {{"C:\\A", "C:\\B"},
       "\\r\\r",
       false,
       "BACKUP: 2 commands ran, 1 ended with 0; C:\\B ended with 1 (no files found)"},
      {{"C:\\C", "C:\\A"}, "\\e\\r", false, "BACKUP: 1 command ran, 1 ended with 0, 1 skipped"},
      {{"C:\\A", "C:\\C"},
       "\\r\\r",
       true,
       "BACKUP: 2 commands ran, 1 ended with 0; C:\\C ended with 2 (some files not backed up)"},
      {{"C:\\D"},
       "\\r",
       true,
       "BACKUP: 1 command ran, 0 ended with 0; C:\\D ended with 3 (stopped by the user)"},
  };
  // These cases use the same script as above. In the third, C:\C would end with 2, but Esc skips
  // it and the run does not count as failed.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Summary);
    StartBackupTest({});
    std::vector<BackupJob> some;
    for (const std::string& path : c.Paths)
      some.push_back(JobOf(path, BackupType::Master));
    SetJobs(some, "A:");
    EXPECT_EQ(RunJobsWithKeys(c.Keys), std::nullopt);
    EXPECT_EQ(BackupSummaryText(), c.Summary);
    EXPECT_EQ(BackupRunFailed(), c.Failed);
  }
  // Keys that run out at the second job: the rest is not run.
  StartBackupTest({});
  SetJobs({JobOf("C:\\A", BackupType::Master), JobOf("C:\\E", BackupType::Master)}, "A:");
  // The status 1 comes from the missing key, not from BACKUP: C:\E, which would end with 4, is
  // never started, so the run does not count as failed.
  EXPECT_EQ(RunJobsWithKeys("\\r"), 1);
  EXPECT_EQ(BackupSummaryText(), "BACKUP: 1 command ran, 1 ended with 0, 1 not run");
  EXPECT_FALSE(BackupRunFailed());
  // No job list made (the options window left, say): nothing to say.
  TheJobs = JobValues{};
  EXPECT_EQ(BackupSummaryText(), "");
  EXPECT_FALSE(BackupRunFailed());
}

// Without prompts: every job of the option run in turn, no window, no
// frame, no key and no tone; the commands those of the options window's.
TEST(AutomatedBackup, WithoutPromptsRunsEveryJobOfTheOption) {
  const std::vector<std::string> paths = {"C:\\UTIL\\NEW", "C:\\R&D"};
  const struct {
    BackupOption Option;
    std::string Target;
    Starts Expected;
  } cases[] = {
      {BackupOption::AllAddOn,
       "A:",
       {{"/C", "BACKUP C:\\UTIL\\NEW\\*.* A: /M /A /F"},
        {"/C", "BACKUP C:\\R&D\\*.* A: /M /A /F"}}},
      {BackupOption::AllNewMaster,
       "B:",
       {{"/C", "BACKUP C:\\UTIL\\NEW\\*.* B: /F"}, {"/C", "BACKUP C:\\R&D\\*.* B: /F"}}},
      {BackupOption::WholeDriveAddOn, "A:", {{"/C", "BACKUP C:\\*.* A: /S /M /A /F"}}},
      {BackupOption::WholeDriveNewMaster, "B:", {{"/C", "BACKUP C:\\*.* B: /S /F"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.Option));
    StartBackupTest(paths);
    const std::vector<std::string> before = ScreenCellsNow();
    RecordingInterpreter interpreter;
    // No keys are queued, so a prompt would end this with a status instead of no value.
    EXPECT_EQ(EndStatusOf([&] { RunBackupWithoutPrompts(c.Option, c.Target); }), std::nullopt);
    EXPECT_EQ(interpreter.Starts(), c.Expected);
    EXPECT_EQ(ScreenCellsNow(), before) << "nothing drawn";
    // Not even the opening beep of RunBackupJobs is heard.
    EXPECT_TRUE(ToneLog().empty());
    EXPECT_EQ(BackupSummaryText(), "BACKUP: " + std::to_string(c.Expected.size()) +
                                       (c.Expected.size() == 1 ? " command" : " commands") +
                                       " ran, " + std::to_string(c.Expected.size()) +
                                       " ended with 0");
  }
}

}  // namespace
