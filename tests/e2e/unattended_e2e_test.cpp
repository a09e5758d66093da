// The real programs as cron and systemd run them: no terminal at all (a
// session of its own, no controlling terminal, standard input at its end,
// no TERM), a check and automated backups onto a diskette box, the sets they
// leave and every one of them restored; a BACKUP that fails, a damaged
// image; and the examples of the README and docs/backing-up-from-cron.md
// run as they stand there.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/e2e_support.h"
#include "tests/support/fat_write_support.h"
#include "tests/support/shell_quoted.h"
#include "tests/support/stashfix_names.h"
#include "tests/support/test_support.h"
#include "tests/support/tmux_session.h"

namespace {

const std::string Programs = std::filesystem::path(STASHFIX_BINARY).parent_path().string();

struct JobRun {
  int Status = -1;
  std::string Output;
  std::string Errors;
};

// Runs command with /bin/sh as cron runs a job: in a session of its own
// with no controlling terminal, standard input at its end, standard output
// and standard error to files, and only HOME, a PATH with the programs'
// folder first and the given variables in its environment (no TERM). The
// job first makes sure it has no terminal of any kind (status 99 if it has).
JobRun RunAsJob(const std::string& home, const std::string& command,
                const std::vector<std::string>& environment = {}) {
  const std::string folder = ScratchFolder();
  std::string variables =
      "HOME=" + ShellQuoted(home) + " PATH=" + ShellQuoted(Programs) + ":/usr/bin:/bin";
  for (const std::string& variable : environment)
    variables += " " + ShellQuoted(variable);
  const std::string job =
      "if [ -t 0 ] || [ -t 1 ] || [ -t 2 ] || [ -n \"${TERM+set}\" ] || "
      "(exec 3</dev/tty) 2>/dev/null; then echo 'a terminal is at hand' >&2; exit 99; fi\n" +
      command;
  const std::string line = "cd " + ShellQuoted(home) + " && env -i " + variables +
                           " setsid -w /bin/sh -c " + ShellQuoted(job) + " </dev/null >" +
                           ShellQuoted(folder + "/out") + " 2>" + ShellQuoted(folder + "/err");
  const int status = std::system(line.c_str());
  return JobRun{WIFEXITED(status) ? WEXITSTATUS(status) : -1, FileBytes(folder + "/out"),
                FileBytes(folder + "/err")};
}

std::string Comspec() {
  return "COMSPEC=" + std::string(STASHFIX_DOS_BINARY);
}

// The last line of text.
std::string LastLine(const std::string& text) {
  std::string trimmed = text;
  while (!trimmed.empty() && trimmed.back() == '\n')
    trimmed.pop_back();
  const std::size_t start = trimmed.rfind('\n');
  return start == std::string::npos ? trimmed : trimmed.substr(start + 1);
}

int Occurrences(const std::string& text, const std::string& what) {
  int count = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
    ++count;
  return count;
}

// The sample's one FAT16 partition starts at sector 2048.
std::string MtoolsNameOf(const std::string& image) {
  return image + "@@1048576";
}

// Puts bytes as the file at path ("NOTES/PHONE.TXT") on the sample image,
// where the archive bit marks it changed.
void ChangeFile(const std::string& image, const std::string& path, const std::string& bytes) {
  const std::string host = ScratchFolder() + "/file";
  std::ofstream(host, std::ios::binary) << bytes;
  ASSERT_EQ(RunCommand("mcopy -o -i " + ShellQuoted(MtoolsNameOf(image)) + " " + ShellQuoted(host) +
                       " " + ShellQuoted("::" + path)),
            0)
      << path;
}

// The files of an image (path to bytes), without the system files RESTORE
// never puts in the root.
std::map<std::string, std::string> FilesOf(const std::string& mtoolsName) {
  std::map<std::string, std::string> files;
  for (const auto& [path, item] : MtoolsTree(mtoolsName)) {
    if (item.Directory)
      continue;
    if (path == "\\IO.SYS" || path == "\\MSDOS.SYS" || path == "\\COMMAND.COM" ||
        path == "\\IBMBIO.COM" || path == "\\IBMDOS.COM")
      continue;
    files[path] = item.Bytes;
  }
  return files;
}

TEST(UnattendedE2E, CheckWithNoTerminal) {
  const std::string home = ScratchFolder();
  std::filesystem::copy_file(FixtureImage("sample"), home + "/sample.img");
  const JobRun check = RunAsJob(home, "stashfix --drive C=sample.img --check --report sample.json");
  EXPECT_EQ(check.Status, 3) << check.Errors;
  EXPECT_EQ(check.Output,
            "C: 19 of 41 directories require backup (46.3%) (and 2 changed files where the "
            "search does not look: see --report)\n");
  EXPECT_EQ(check.Errors, "");
  EXPECT_NE(FileBytes(home + "/sample.json").find("\"directories_requiring_backup\": 19"),
            std::string::npos);
}

// A cron job's --backup 5 of the sample onto an empty box: no key, no
// terminal, input at its end; status 0, and the next check finds every
// directory current.
TEST(UnattendedE2E, BackupOntoAnEmptyBoxThenTheCheckFindsAllCurrent) {
  const std::string home = ScratchFolder();
  std::filesystem::copy_file(FixtureImage("sample"), home + "/sample.img");
  const JobRun backup =
      RunAsJob(home, "stashfix --drive C=sample.img --diskettes A=box --backup 5", {Comspec()});
  EXPECT_EQ(backup.Status, 0) << backup.Output << backup.Errors;
  EXPECT_NE(backup.Output.find("Insert backup diskette 01 in drive A: (DISK0001.IMG)\n"),
            std::string::npos)
      << backup.Output;
  EXPECT_EQ(backup.Output.find("Strike any key"), std::string::npos) << backup.Output;
  EXPECT_EQ(backup.Output.find("root directory will be erased"), std::string::npos);
  EXPECT_EQ(LastLine(backup.Output), "BACKUP: 1 command ran, 1 ended with 0");
  EXPECT_EQ(backup.Errors, "");
  EXPECT_TRUE(std::filesystem::exists(home + "/box/DISK0001.IMG"));

  const JobRun check = RunAsJob(home, "stashfix --drive C=sample.img --check");
  EXPECT_EQ(check.Status, 0) << check.Errors;
  EXPECT_EQ(check.Output, "C: all 41 directories are current\n");

  // Nothing more to back up: nothing is run, and the line says why.
  const JobRun again =
      RunAsJob(home, "stashfix --drive C=sample.img --diskettes A=box --backup 4", {Comspec()});
  EXPECT_EQ(again.Status, 0);
  EXPECT_EQ(again.Output, "C: all 41 directories are current\n");
}

// A COMSPEC whose BACKUP of one directory ends with 4: the run ends with
// status 1, the summary names that directory and what 4 means, a line on
// standard error says how many failed.
TEST(UnattendedE2E, ABackupThatEndsWithFourFailsTheRun) {
  const std::string home = ScratchFolder();
  std::filesystem::copy_file(FixtureImage("sample"), home + "/sample.img");
  const std::string interpreter = home + "/dos.sh";
  std::ofstream(interpreter) << "#!/bin/sh\n"
                                "case \"$2\" in 'BACKUP C:\\MAIL\\*.* '*) exit 4 ;; esac\n"
                                "exit 0\n";
  std::filesystem::permissions(interpreter, std::filesystem::perms::owner_all);
  const JobRun run =
      RunAsJob(home, "stashfix --drive C=sample.img --backup 3", {"COMSPEC=" + interpreter});
  EXPECT_EQ(run.Status, 1);
  EXPECT_EQ(
      run.Output,
      "BACKUP: 19 commands ran, 18 ended with 0; C:\\MAIL ended with 4 (ended by an error)\n");
  EXPECT_EQ(run.Errors, "stashfix: 1 of 19 BACKUP commands failed\n");

  // Key A in a terminal: the screens as ever, the same line once the screen
  // is given back.
  const std::string failing = home + "/failing.sh";
  std::ofstream(failing) << "#!/bin/sh\nexit 4\n";
  std::filesystem::permissions(failing, std::filesystem::perms::owner_all);
  TmuxSession second(
      ShellQuoted(STASHFIX_BINARY) + " --sound off --drive C=" + ShellQuoted(home + "/sample.img"),
      {"COMSPEC=" + failing});
  ASSERT_TRUE(OpenOptionsWindow(second));
  second.SendKeys({"5", "a"});
  ASSERT_TRUE(second.WaitForText("to Proceed..")) << second.Dump();
  second.SendKeys({"Enter"});
  EXPECT_EQ(second.WaitForExit(), 1) << second.Dump();
  const std::string after = second.Dump();
  EXPECT_NE(after.find("BACKUP: 1 command ran, 0 ended with 0; C:\\ ended with 4 (ended by an "
                       "error)"),
            std::string::npos)
      << after;
  EXPECT_NE(after.find("stashfix: 1 of 1 BACKUP command failed"), std::string::npos) << after;
  EXPECT_LT(after.find(" Marlowtek Stashfix"), after.find("BACKUP: 1 command ran"))
      << "the line follows the last screen";
}

// Two backups make two sets, an add-on goes on in the newest, and RESTORE
// of every set puts each file back as its newest backup has it.
TEST(UnattendedE2E, SetsOfTheBoxListedAndEveryOneRestored) {
  const std::string home = ScratchFolder();
  const std::string image = home + "/sample.img";
  std::filesystem::copy_file(FixtureImage("sample"), image);
  const std::string backup = "stashfix --drive C=sample.img --diskettes A=box --backup ";
  ASSERT_EQ(RunAsJob(home, backup + "5", {Comspec()}).Status, 0);
  ChangeFile(image, "NOTES/PHONE.TXT", "the second phone list\r\n");
  ChangeFile(image, "MAIL/INBOX/NEW.TXT", "a letter that came later\r\n");
  ASSERT_EQ(RunAsJob(home, backup + "3", {Comspec()}).Status, 0);
  const JobRun listed = RunAsJob(home, "stashfix-dos --diskettes A=box --list-sets");
  EXPECT_EQ(listed.Status, 0) << listed.Errors;
  std::vector<std::string> lines;
  std::istringstream text(listed.Output);
  for (std::string line; std::getline(text, line);)
    lines.push_back(line);
  // MAIL\INBOX (its two files) and NOTES, each a set of its own.
  ASSERT_EQ(lines.size(), 4u) << listed.Output;
  EXPECT_EQ(lines[0], "Backup sets in the diskette box of drive A:, newest first:");
  EXPECT_EQ(lines[1].rfind("  1  ", 0), 0u) << lines[1];
  EXPECT_NE(lines[1].find("  master  DISK0003.IMG  1 file  "), std::string::npos) << lines[1];
  EXPECT_NE(lines[2].find("  master  DISK0002.IMG  2 files  "), std::string::npos) << listed.Output;
  EXPECT_NE(lines[3].find("  master  DISK0001.IMG  62 files  "), std::string::npos) << lines[3];

  ChangeFile(image, "NOTES/PHONE.TXT", "the third phone list\r\n");
  ASSERT_EQ(RunAsJob(home, backup + "4", {Comspec()}).Status, 0);
  const JobRun again = RunAsJob(home, "stashfix-dos --diskettes A=box --list-sets");
  EXPECT_NE(again.Output.find("  1  "), std::string::npos);
  EXPECT_NE(again.Output.find("  master + 1 add-on  DISK0003.IMG  2 files  "), std::string::npos)
      << again.Output;
  EXPECT_EQ(std::count(again.Output.begin(), again.Output.end(), '\n'), 4) << again.Output;

  // Every set onto an empty drive: every file as its newest backup has it.
  const std::map<std::string, std::string> newest = FilesOf(MtoolsNameOf(image));
  ASSERT_EQ(newest.at("\\NOTES\\PHONE.TXT"), "the third phone list\r\n");
  ASSERT_EQ(RunCommand("mkfs.fat -C -F 16 " + ShellQuoted(home + "/empty.img") + " 32768"), 0);
  const JobRun restored = RunAsJob(home,
                                   "stashfix-dos --drive C=empty.img --diskettes A=box "
                                   "--backup-set all /C 'RESTORE A: C:\\*.* /S /N'");
  EXPECT_EQ(restored.Status, 0) << restored.Output << restored.Errors;
  EXPECT_TRUE(FilesOf(home + "/empty.img") == newest)
      << "not every file came back as its newest backup has it";
  EXPECT_EQ(FilesOf(home + "/empty.img").size(), newest.size());
}

// A damaged image at the first level: status 1 and a line on standard
// error naming the drive and the DOS error.
TEST(UnattendedE2E, ADamagedImageNamesTheDrive) {
  const std::string home = ScratchFolder();
  std::string bytes = FixtureBytes("spine_order");
  const std::size_t entry = DirectoryEntryAt(bytes, "DOS        ");
  ASSERT_NE(entry, std::string::npos);
  bytes[entry + 26] = 0x00;
  bytes[entry + 27] = 0x0F;  // a first cluster beyond the volume
  std::ofstream(home + "/damaged.img", std::ios::binary) << bytes;
  for (const std::string options : {"--check", "--headless --keys q"}) {
    const JobRun run = RunAsJob(home, "stashfix --drive C=damaged.img " + options);
    EXPECT_EQ(run.Status, 1) << options;
    EXPECT_EQ(
        run.Errors.rfind("stashfix: drive C: could not be read: Error 57: Device I/O error in ", 0),
        0u)
        << options << ": " << run.Errors;
    EXPECT_EQ(run.Output, "") << options;
  }
}

// The fenced block of the given kind (the text after "```") of a document
// of the checkout (README.md, docs/...) that holds marker, without its
// fences; a failed test when there is none.
std::string DocumentBlock(const std::string& document, const std::string& kind,
                          const std::string& marker) {
  const std::string text = FileBytes(std::string(STASHFIX_SOURCE_DIR) + "/" + document);
  const std::string opening = "```" + kind + "\n";
  for (std::size_t at = text.find(opening); at != std::string::npos;
       at = text.find(opening, at + 1)) {
    const std::size_t start = at + opening.size();
    const std::size_t end = text.find("\n```", start);
    const std::string block = text.substr(start, end - start + 1);
    if (block.find(marker) != std::string::npos)
      return block;
  }
  ADD_FAILURE() << document << " has no ```" << kind << " block with " << marker;
  return "";
}

std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  for (std::size_t at = text.find(from); at != std::string::npos;
       at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

// The front page's RESTORE example, run as it stands from a script (input
// at its end) in a checkout-like folder whose sample was backed up as key A
// backs it up: the file it deletes comes back.
TEST(UnattendedE2E, ReadmeRestoreExampleWorksFromAScript) {
  const std::string checkout = ScratchFolder();
  std::filesystem::create_directories(checkout + "/build/programs");
  std::filesystem::create_directories(checkout + "/build/sample");
  std::filesystem::create_directories(checkout + "/tools");
  std::filesystem::create_symlink(STASHFIX_DOS_BINARY, checkout + "/build/programs/stashfix-dos");
  std::filesystem::copy_file(std::string(STASHFIX_SOURCE_DIR) + "/tools/sample-mtools.sh",
                             checkout + "/tools/sample-mtools.sh");
  const std::string image = checkout + "/build/sample/sample-drive.img";
  std::filesystem::copy_file(FixtureImage("sample"), image);
  ASSERT_EQ(RunAsJob(checkout,
                     "stashfix --drive C=build/sample/sample-drive.img --diskettes "
                     "A=build/sample/diskettes-a --backup 5",
                     {Comspec()})
                .Status,
            0);
  const std::map<std::string, std::string> before = FilesOf(MtoolsNameOf(image));
  ASSERT_TRUE(before.count("\\WORK\\LETTERS\\BANK.LTR"));
  const std::string example = DocumentBlock(
      "README.md", "sh", "build/programs/stashfix-dos --drive C=build/sample/sample-drive.img");
  const JobRun run = RunAsJob(checkout, example);
  EXPECT_EQ(run.Status, 0) << example << run.Output << run.Errors;
  EXPECT_NE(run.Output.find("\\WORK\\LETTERS\\BANK.LTR"), std::string::npos) << run.Output;
  EXPECT_EQ(run.Output.find("Strike any key"), std::string::npos) << run.Output;
  EXPECT_TRUE(FilesOf(MtoolsNameOf(image)) == before) << run.Output;
}

// The crontab and the systemd units of docs/backing-up-from-cron.md, their
// commands run as they stand
// (the programs the examples name in /usr/bin are the ones built here), as
// cron and systemd would run them: the nightly add-on and the Sunday master
// onto a box in the home folder, then its RESTORE of every set.
TEST(UnattendedE2E, ReadmeCronAndSystemdExamplesRun) {
  const std::string home = ScratchFolder();
  ASSERT_EQ(RunCommand("cp -a " + ShellQuoted(FixtureFile("folder_twin.folder")) + " " +
                       ShellQuoted(home + "/dos")),
            0);
  const std::string installed = "/usr/bin/";
  const std::string built = Programs + "/";

  // crontab: NAME=value lines set the jobs' environment; a job is five
  // time fields and a command run by /bin/sh.
  const std::string page = "docs/backing-up-from-cron.md";
  const std::string crontab = DocumentBlock(page, "crontab", "--backup");
  std::vector<std::string> environment;
  std::vector<std::string> jobs;
  std::istringstream lines(crontab);
  for (std::string line; std::getline(lines, line);) {
    if (line.empty() || line[0] == '#')
      continue;
    const std::size_t equals = line.find('=');
    if (equals != std::string::npos && line.find(' ') > equals) {
      environment.push_back(Replaced(line, installed, built));
      continue;
    }
    std::istringstream words(line);
    std::string field;
    for (int i = 0; i < 5; ++i) {
      words >> field;
      EXPECT_EQ(field.find_first_not_of("0123456789*,-/"), std::string::npos)
          << "not a time field: " << field;
    }
    std::string command;
    std::getline(words, command);
    jobs.push_back(command.substr(command.find_first_not_of(' ')));
  }
  ASSERT_EQ(jobs.size(), 2u) << crontab;
  ASSERT_EQ(environment, std::vector<std::string>{"COMSPEC=" + built + "stashfix-dos"});
  // A file of the folder changed, as a DOS program changes one: its archive bit set.
  const auto change = [&home](const std::string& bytes) {
    std::ofstream(home + "/dos/BATCH/GO.BAT", std::ios::binary) << bytes;
    ASSERT_EQ(RunCommand("setfattr -n user.DOSATTRIB -v '\"0x20\"' " +
                         ShellQuoted(home + "/dos/BATCH/GO.BAT")),
              0);
  };
  // A weekday's add-on into the empty box (a set of its own), then, once a
  // file has changed (nothing is run when nothing requires backup), Sunday's master.
  for (const std::string& job : jobs) {
    const JobRun run = RunAsJob(home, job, environment);
    EXPECT_EQ(run.Status, 0) << job << "\n" << run.Errors << FileBytes(home + "/backup.log");
    change("changed on Saturday\r\n");
  }
  const std::string log = FileBytes(home + "/backup.log");
  EXPECT_NE(log.find("A new backup set is started"), std::string::npos) << log;
  EXPECT_EQ(Occurrences(log, "BACKUP: 1 command ran, 1 ended with 0\n"), 2) << log;

  // systemd: the service's Environment= and ExecStart= (%h the home
  // folder), run as a oneshot service runs them; both units pass
  // systemd-analyze where it is at hand.
  const std::string service = DocumentBlock(page, "ini", "stashfix-backup.service");
  const std::string timer = DocumentBlock(page, "ini", "stashfix-backup.timer");
  std::vector<std::string> serviceEnvironment;
  std::string execStart;
  std::istringstream serviceLines(service);
  for (std::string line; std::getline(serviceLines, line);) {
    const std::string local = Replaced(Replaced(line, installed, built), "%h", home);
    if (local.rfind("Environment=", 0) == 0)
      serviceEnvironment.push_back(local.substr(12));
    if (local.rfind("ExecStart=", 0) == 0)
      execStart = local.substr(10);
  }
  ASSERT_FALSE(execStart.empty()) << service;
  change("changed since\r\n");
  const JobRun started = RunAsJob(home, execStart, serviceEnvironment);
  EXPECT_EQ(started.Status, 0) << execStart << "\n" << started.Errors;
  EXPECT_EQ(LastLine(started.Output), "BACKUP: 1 command ran, 1 ended with 0") << started.Output;
  EXPECT_NE(started.Output.find("Insert last backup diskette in drive A: (DISK0002.IMG)"),
            std::string::npos)
      << started.Output;
  const JobRun sets = RunAsJob(home, "stashfix-dos --diskettes A=backups --list-sets");
  EXPECT_NE(sets.Output.find("  1  "), std::string::npos) << sets.Output;
  EXPECT_NE(sets.Output.find("  master + 1 add-on  DISK0002.IMG"), std::string::npos)
      << sets.Output << log;
  EXPECT_NE(sets.Output.find("  add-on  DISK0001.IMG"), std::string::npos) << sets.Output;
  const JobRun check = RunAsJob(home, "stashfix --drive C=dos --check");
  EXPECT_EQ(check.Status, 0) << check.Output;
  if (RunCommand("command -v systemd-analyze") == 0) {
    const std::string units = ScratchFolder();
    std::ofstream(units + "/stashfix-backup.service") << Replaced(service, installed, built);
    std::ofstream(units + "/stashfix-backup.timer") << timer;
    EXPECT_EQ(RunCommand("cd " + ShellQuoted(units) +
                         " && systemd-analyze verify ./stashfix-backup.service "
                         "./stashfix-backup.timer"),
              0)
        << service << timer;
  } else {
    std::cout << "systemd-analyze is not installed: the units' syntax is not checked\n";
  }

  // The page's RESTORE of every set, as it stands.
  std::filesystem::remove(home + "/dos/BATCH/GO.BAT");
  const std::string restore = DocumentBlock(page, "sh", "--backup-set all");
  const JobRun restored = RunAsJob(home, restore);
  EXPECT_EQ(restored.Status, 0) << restore << restored.Output << restored.Errors;
  EXPECT_EQ(FileBytes(home + "/dos/BATCH/GO.BAT"), "changed since\r\n");
}

}  // namespace
