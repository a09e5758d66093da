// Host folders as DOS drives, read through the DOS drive services: folders
// made at test time with the names, modes, user.DOSATTRIB values, links,
// pipes and sockets of each case; what find first / find next, the
// attribute queries and change directory make of them.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/core/codepage.h"
#include "platform/core/dos_date_time.h"
#include "platform/core/dos_error.h"
#include "platform/drives/dos_drives.h"
#include "platform/drives/dos_drives_internal.h"
#include "platform/drives/dos_files.h"
#include "platform/drives/output_file.h"
#include "platform/host/dos_attributes_xattr.h"
#include "platform/host/host_folder.h"
#include "tests/support/fat_write_support.h"
#include "tests/support/folder_test_support.h"
#include "tests/support/shell_quoted.h"
#include "tests/support/stashfix_names.h"
#include "tests/support/test_support.h"

namespace {

namespace fs = std::filesystem;

// Every name of a search, FindFirstEntry then FindNextEntry to the end.
std::vector<std::string> ListAll(const std::string& pattern, std::uint8_t mask) {
  std::vector<std::string> names;
  for (std::string name = FindFirstEntry(pattern, mask); !name.empty(); name = FindNextEntry()) {
    names.push_back(Cp437ToUtf8(name));
    if (names.size() > 1000)
      break;  // a search that never ends is a fault of its own
  }
  return names;
}

std::string Joined(const std::vector<std::string>& names) {
  std::string text;
  for (const std::string& name : names)
    text += (text.empty() ? "" : " ") + name;
  return text;
}

class FolderTest : public ::testing::Test {
 protected:
  // A new empty folder for the drive.
  std::string NewFolder() {
    const std::string folder = ScratchFolder() + "/drive";
    fs::create_directories(folder);
    return folder;
  }
};

using FolderNames = FolderTest;
using FolderSearch = FolderTest;
using FolderAttributes = FolderTest;
using FolderWalk = FolderTest;
using FolderMapping = FolderTest;

// The names of one host directory and what DOS sees of them, in the order
// of the host names' bytes, which is the order of the listing.
const std::vector<std::pair<std::string, std::string>> NamedDirectory = {
    {".profile", "PROFIL~1"},
    {"CAFÉ.TXT", "CAFÉ.TXT"},
    {"Long File Name.document", "LONGFI~1.DOC"},
    {"README.TXT", "README.TXT"},
    {"Readme.txt", "README~1.TXT"},
    {"a+b=c.txt", "A_B_C~1.TXT"},
    {"archive.tar.gz", "ARCHIV~1.GZ"},
    {"bad\xff.txt", "BAD_~1.TXT"},
    {"notes.txt", "NOTES.TXT"},
    {"readme.txt", "README~2.TXT"},
    {"x.y.z", "XY~1.Z"},
    {"\xe6\x97\xa5\xe6\x9c\xac.txt", "__~1.TXT"},
};

// The same names made in two folders in opposite orders (so that readdir
// gives them differently) get the same DOS names, in byte order, and each
// name reaches its own host file.
TEST_F(FolderNames, AliasesInByteOrderWhateverTheOrderOfMaking) {
  const std::string root = ScratchFolder();
  const std::string forward = root + "/forward";
  const std::string backward = root + "/backward";
  for (std::size_t i = 0; i < NamedDirectory.size(); ++i) {
    PutHostFile(forward + "/" + NamedDirectory[i].first, NamedDirectory[i].first);
    const std::string& late = NamedDirectory[NamedDirectory.size() - 1 - i].first;
    PutHostFile(backward + "/" + late, late);
  }
  std::vector<std::string> expected;
  for (const auto& [host, dos] : NamedDirectory)
    expected.push_back(dos);
  MapDrive('C', forward);
  MapDrive('D', backward);
  EXPECT_EQ(Joined(ListAll("C:\\*.*", 0x16)), Joined(expected));
  EXPECT_EQ(Joined(ListAll("D:\\*.*", 0x16)), Joined(expected));
  for (const auto& [host, dos] : NamedDirectory) {
    SCOPED_TRACE(dos);
    const int handle = OpenFile("D:\\" + Utf8ToCp437(dos), FileAccess::Read);
    std::string bytes(100, '\0');
    bytes.resize(ReadFile(handle, reinterpret_cast<std::uint8_t*>(bytes.data()), bytes.size()));
    CloseFile(handle);
    EXPECT_EQ(bytes, host) << "the DOS name reaches its own host file";
  }
  // Looked up in any case, as DOS does.
  EXPECT_EQ(GetAttributes("c:\\readme~1.txt"), 0x20);
  EXPECT_EQ(GetEntryDetails("C:\\notes.TXT").Name, "NOTES.TXT");
}

// The find-first rules on a folder: the pattern's 8 + 3 matching and the
// attribute mask, over files and directories whose attributes come from
// user.DOSATTRIB and permissions. A folder has no volume label.
TEST_F(FolderSearch, PatternsAndMasks) {
  const std::string folder = NewFolder();
  PutHostFile(folder + "/.dotfile");
  PutHostFile(folder + "/HIDDEN.TXT");
  SetDosAttributeValue(folder + "/HIDDEN.TXT", "0x22");
  fs::create_directory(folder + "/HIDEDIR");
  SetDosAttributeValue(folder + "/HIDEDIR", "0x12");
  PutHostFile(folder + "/NOEXT");
  PutHostFile(folder + "/PLAIN.TXT");
  PutHostFile(folder + "/RDONLY.TXT");
  fs::permissions(folder + "/RDONLY.TXT", fs::perms::owner_read | fs::perms::group_read);
  fs::create_directory(folder + "/SUBDIR");
  PutHostFile(folder + "/SYSTEM.SYS");
  SetDosAttributeValue(folder + "/SYSTEM.SYS", "0x24");
  MapDrive('C', folder);
  SelectDrive('C');
  const struct {
    const char* Pattern;
    std::uint8_t Mask;
    const char* Names;
  } cases[] = {
      {"C:\\*.*", 0x00, "DOTFIL~1 NOEXT PLAIN.TXT RDONLY.TXT"},
      {"C:\\*.*", 0x02, "DOTFIL~1 HIDDEN.TXT NOEXT PLAIN.TXT RDONLY.TXT"},
      {"C:\\*.*", 0x04, "DOTFIL~1 NOEXT PLAIN.TXT RDONLY.TXT SYSTEM.SYS"},
      {"C:\\*.*", 0x10, "DOTFIL~1 NOEXT PLAIN.TXT RDONLY.TXT SUBDIR"},
      {"C:\\*.*", 0x12, "DOTFIL~1 HIDDEN.TXT HIDEDIR NOEXT PLAIN.TXT RDONLY.TXT SUBDIR"},
      {"C:\\*.*", 0x16, "DOTFIL~1 HIDDEN.TXT HIDEDIR NOEXT PLAIN.TXT RDONLY.TXT SUBDIR SYSTEM.SYS"},
      {"C:\\*.*", 0x08, "DOTFIL~1 NOEXT PLAIN.TXT RDONLY.TXT"},
      {"C:\\*.   ", 0x10, "DOTFIL~1 NOEXT SUBDIR"},
      {"C:\\?????.TXT", 0x16, "PLAIN.TXT"},
      {"*.T?T", 0x00, "PLAIN.TXT RDONLY.TXT"},
      {"C:S*", 0x16, "SUBDIR"},
      {"s*.s*", 0x04, "SYSTEM.SYS"},
      {"C:\\HIDE*", 0x10, ""},
      {"C:\\SUBDIR\\*.*", 0x16, ""},
  };
  for (const auto& test : cases) {
    EXPECT_EQ(Joined(ListAll(test.Pattern, test.Mask)), test.Names)
        << test.Pattern << " mask " << int{test.Mask};
  }
  EXPECT_EQ(VolumeLabelOf('C'), "");
  EXPECT_EQ(VolumeSerialOf('C'), std::nullopt);
  EXPECT_EQ(ErrorNumberOf([] { FindFirstEntry("C:\\MISSING\\*.*", 0x16); }), 76);
}

// The attribute byte of each entry: user.DOSATTRIB's leading hex text (Samba's
// record after a NUL ignored), the archive bit when a file has none, 0x10 for a
// directory, read-only from the owner's write permission of a file, a
// dot-file hidden only when its attribute says so.
TEST_F(FolderAttributes, FromUserDosattribAndPermissions) {
  const std::string folder = NewFolder();
  const std::string samba = std::string("0x20\0\x04\x00\x04\x00\x00\x00\x11\x00\x00\x00", 14);
  const std::string sambaCleared = std::string("0x0\0\x04\x00\x04\x00\x00\x00\x11\x01", 12);
  // Longer than a first read takes.
  const std::string sambaLong = std::string("0x22\0", 5) + std::string(400, '\x07');
  const struct {
    const char* Name;  // on the host, and to DOS unless Dos says otherwise
    bool Directory;
    fs::perms Mode;
    std::optional<std::string> Value;
    std::uint8_t Attributes;
    const char* Dos = nullptr;
  } cases[] = {
      {"PLAIN", false, fs::perms(0644), std::nullopt, 0x20},
      {"NOWRITE", false, fs::perms(0444), std::nullopt, 0x21},
      {"GROUPW", false, fs::perms(0464), std::nullopt, 0x21},
      {"CLEARED", false, fs::perms(0644), "0x00", 0x00},
      {"ARCHIVE", false, fs::perms(0644), "0x20", 0x20},
      {"UPPERX", false, fs::perms(0644), "0X22", 0x22},
      {"ONEDIGIT", false, fs::perms(0644), "0x4", 0x04},
      {"STORERO", false, fs::perms(0644), "0x21", 0x20},
      {"PERMRO", false, fs::perms(0444), "0x00", 0x01},
      {"SYSTEM", false, fs::perms(0644), "0x26", 0x26},
      {"SAMBA", false, fs::perms(0644), samba, 0x20},
      {"SAMBACLR", false, fs::perms(0644), sambaCleared, 0x00},
      {"SAMBALNG", false, fs::perms(0644), sambaLong, 0x22},
      {"DIRBIT", false, fs::perms(0644), "0x30", 0x20},
      {"LABELBIT", false, fs::perms(0644), "0x0a", 0x02},
      {"GARBAGE", false, fs::perms(0644), "archive", 0x20},
      {"TOOLONG", false, fs::perms(0644), "0x120", 0x20},
      {"EMPTY", false, fs::perms(0644), "", 0x20},
      {".hidden", false, fs::perms(0644), std::nullopt, 0x20, "HIDDEN~1"},
      {".shown", false, fs::perms(0644), "0x22", 0x22, "SHOWN~1"},
      {"DIR", true, fs::perms(0755), std::nullopt, 0x10},
      {"DIRNOW", true, fs::perms(0555), std::nullopt, 0x10},
      {"DIRHID", true, fs::perms(0755), "0x12", 0x12},
      {"DIRRO", true, fs::perms(0755), "0x11", 0x11},
      {"DIRARC", true, fs::perms(0755), "0x20", 0x30},
      {"DIRFILE", true, fs::perms(0755), "0x00", 0x10},
  };
  for (const auto& test : cases) {
    const std::string path = folder + "/" + test.Name;
    if (test.Directory)
      fs::create_directory(path);
    else
      PutHostFile(path, "bytes");
    if (test.Value)
      SetDosAttributeValue(path, *test.Value);
    fs::permissions(path, test.Mode);
  }
  // Read by getxattrat where the kernel has it, and through a descriptor
  // of each entry as without it.
  for (const bool byName : {true, false}) {
    SCOPED_TRACE(byName ? "getxattrat" : "a descriptor per entry");
    UseGetXattrAt(byName);
    ResetDrives();
    MapDrive('C', folder);
    for (const auto& test : cases) {
      const std::string dosName = test.Dos != nullptr ? test.Dos : test.Name;
      EXPECT_EQ(int{GetAttributes("C:\\" + dosName)}, test.Attributes) << test.Name;
      EXPECT_EQ(int{GetEntryDetails("C:\\" + dosName).Attributes}, test.Attributes) << test.Name;
    }
  }
  UseGetXattrAt(true);
  // Directories are walked into whatever their write permission.
  EXPECT_EQ(Joined(ListAll("C:\\DIRNOW\\*.*", 0x16)), "");
}

// Sizes, dates and times of entries: the size in bytes, the modification
// time as a local DOS date and time (seconds halved), a time before 1980 as
// 1980's first moment.
TEST_F(FolderAttributes, SizesDatesAndTimes) {
  const std::string folder = NewFolder();
  PutHostFile(folder + "/SIZED.BIN", std::string(70000, 'x'));
  PutHostFile(folder + "/OLD.TXT", "old");
  PutHostFile(folder + "/STAMPED.TXT", "stamped");
  ASSERT_EQ(RunCommand("touch -d '1993-03-05 14:07:09' " + ShellQuoted(folder + "/STAMPED.TXT")),
            0);
  ASSERT_EQ(RunCommand("touch -d '1970-01-02 00:00:00' " + ShellQuoted(folder + "/OLD.TXT")), 0);
  MapDrive('C', folder);
  const EntryDetails sized = GetEntryDetails("C:\\SIZED.BIN");
  EXPECT_EQ(sized.Size, 70000u);
  const EntryDetails stamped = GetEntryDetails("C:\\STAMPED.TXT");
  EXPECT_EQ(DosYear(stamped.Stamp.Date), 1993);
  EXPECT_EQ(DosMonth(stamped.Stamp.Date), 3);
  EXPECT_EQ(DosDay(stamped.Stamp.Date), 5);
  EXPECT_EQ(DosHours(stamped.Stamp.Time), 14);
  EXPECT_EQ(DosMinutes(stamped.Stamp.Time), 7);
  EXPECT_EQ(DosSeconds(stamped.Stamp.Time), 8);
  const EntryDetails old = GetEntryDetails("C:\\OLD.TXT");
  EXPECT_EQ(DosYear(old.Stamp.Date), 1980);
  EXPECT_EQ(DosMonth(old.Stamp.Date), 1);
  EXPECT_EQ(DosDay(old.Stamp.Date), 1);
}

// A file DOS cannot hold (4 GiB or more): listed with the largest size a
// DOS entry has, and never opened, so that nothing reads part of it as all.
TEST_F(FolderAttributes, FileTooLargeForDos) {
  const std::string folder = NewFolder();
  PutHostFile(folder + "/HUGE.BIN");
  fs::resize_file(folder + "/HUGE.BIN", (std::uintmax_t{1} << 32) + 1);  // sparse
  MapDrive('C', folder);
  EXPECT_EQ(GetEntryDetails("C:\\HUGE.BIN").Size, 0xFFFFFFFFu);
  EXPECT_EQ(ErrorNumberOf([] { OpenFile("C:\\HUGE.BIN", FileAccess::Read); }), 70);
}

// A tree with links into it, out of it, to nothing, to themselves and back
// up, a named pipe, a socket and a device: a link stands for its target
// only inside the folder, a walk never loops and never leaves the folder,
// and what DOS has no entry for is left out.
TEST_F(FolderWalk, LinksLoopsAndSpecialFiles) {
  const std::string scratch = ScratchFolder();
  const std::string folder = scratch + "/drive";
  PutHostFile(scratch + "/outside.txt", "outside");
  PutHostFile(folder + "/DATA/A.TXT", "inside");
  SetDosAttributeValue(folder + "/DATA/A.TXT", "0x00");
  fs::create_directories(folder + "/DATA/SUB");
  fs::create_symlink("A.TXT", folder + "/DATA/ALIAS.TXT");
  fs::create_symlink("..", folder + "/DATA/UP");
  fs::create_symlink(".", folder + "/DATA/HERE");
  fs::create_symlink("../../DATA", folder + "/DATA/SUB/BACK");
  fs::create_symlink("DATA/A.TXT", folder + "/INSIDE.TXT");
  fs::create_symlink(fs::absolute(folder + "/DATA/A.TXT"), folder + "/ABSIN.TXT");
  fs::create_symlink("DATA", folder + "/DATALINK");
  fs::create_symlink("../outside.txt", folder + "/OUT.TXT");
  fs::create_symlink("/usr", folder + "/OUTDIR");
  fs::create_symlink("DATA/../..", folder + "/ESCAPE");
  fs::create_symlink("MISSING", folder + "/DANGLE");
  fs::create_symlink("SELF", folder + "/SELF");
  ASSERT_EQ(mkfifo((folder + "/PIPE").c_str(), 0644), 0);
  // The socket is bound by a name relative to the folder: its whole path
  // may be longer than a socket address holds.
  const int listener = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strcpy(address.sun_path, "SOCK");
  const fs::path previous = fs::current_path();
  fs::current_path(folder);
  const int bound = bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
  fs::current_path(previous);
  ASSERT_EQ(bound, 0);
  // A device needs root to make; without it the case is covered by the pipe and socket.
  const bool device = mknod((folder + "/NULLDEV").c_str(), S_IFCHR | 0644, makedev(1, 3)) == 0;
  MapDrive('C', folder);

  EXPECT_EQ(Joined(ListAll("C:\\*.*", 0x16)), "ABSIN.TXT DATA DATALINK INSIDE.TXT");
  EXPECT_EQ(Joined(ListAll("C:\\DATA\\*.*", 0x16)), "A.TXT ALIAS.TXT SUB");
  EXPECT_EQ(Joined(ListAll("C:\\DATA\\SUB\\*.*", 0x16)), "") << "BACK leads to a folder above";
  EXPECT_EQ(Joined(ListAll("C:\\DATALINK\\*.*", 0x16)), "A.TXT ALIAS.TXT SUB");
  EXPECT_EQ(Joined(ListAll("C:\\DATALINK\\SUB\\*.*", 0x16)), "");
  // A link stands for its target: its attributes and its bytes.
  EXPECT_EQ(int{GetAttributes("C:\\INSIDE.TXT")}, 0x00);
  EXPECT_EQ(int{GetAttributes("C:\\DATALINK")}, 0x10);
  const int handle = OpenFile("C:\\ABSIN.TXT", FileAccess::Read);
  std::string bytes(20, '\0');
  bytes.resize(ReadFile(handle, reinterpret_cast<std::uint8_t*>(bytes.data()), bytes.size()));
  CloseFile(handle);
  EXPECT_EQ(bytes, "inside");
  for (const char* left : {"C:\\OUT.TXT", "C:\\OUTDIR", "C:\\ESCAPE", "C:\\DANGLE", "C:\\SELF",
                           "C:\\PIPE", "C:\\SOCK", "C:\\NULLDEV", "C:\\DATA\\UP"}) {
    EXPECT_EQ(ErrorNumberOf([left] { GetAttributes(left); }), 53) << left;
  }
  EXPECT_EQ(ErrorNumberOf([] { ChangeDirectory("C:\\OUTDIR"); }), 76);
  EXPECT_EQ(ErrorNumberOf([] { ChangeDirectory("C:\\DATA\\UP"); }), 76);
  // A walk of the whole tree as the program makes it ends, having seen
  // each directory the listings show once.
  std::vector<std::string> walked;
  std::vector<std::string> pending{"C:"};
  while (!pending.empty() && walked.size() < 100) {
    const std::string directory = pending.back();
    pending.pop_back();
    walked.push_back(directory);
    for (const std::string& name : ListAll(directory + "\\*.*", 0x16)) {
      if (GetAttributes(directory + "\\" + name) & 0x10)
        pending.push_back(directory + "\\" + name);
    }
  }
  std::sort(walked.begin(), walked.end());
  EXPECT_EQ(Joined(walked), "C: C:\\DATA C:\\DATALINK C:\\DATALINK\\SUB C:\\DATA\\SUB");
  // The same through a descriptor per entry, as on a kernel without getxattrat.
  UseGetXattrAt(false);
  ResetDrives();
  MapDrive('C', folder);
  EXPECT_EQ(int{GetAttributes("C:\\INSIDE.TXT")}, 0x00);
  EXPECT_EQ(int{GetAttributes("C:\\DATA\\ALIAS.TXT")}, 0x00);
  UseGetXattrAt(true);
  close(listener);
  if (!device)
    std::cout << "[   NOTE   ] no device made (not root): the pipe and the socket stand for it\n";
}

// Every directory of the tree below directory, breadth first, each listed in
// the open directory as "NAME=0xAA" entries, a directory's own line first.
// With announce, each directory is told to the drive as read soon as soon as
// its parent has been listed, before it is listed itself.
std::vector<std::string> WalkByHandles(bool announce) {
  std::vector<std::string> lines;
  std::vector<std::pair<std::string, DirectoryHandle>> pending{{"C:", OpenRootDirectory('C')}};
  const SearchPattern every = SearchPatternOf("*.*");
  for (std::size_t next = 0; next < pending.size() && next < 200; ++next) {
    const auto [path, directory] = pending[next];
    std::string line = path + ":";
    std::vector<std::pair<std::string, DirectoryKey>> subdirectories;
    for (EntryFound entry = FindFirstIn(directory, every, 0x16); entry.Found;
         entry = FindNextIn()) {
      char attributes[8];
      std::snprintf(attributes, sizeof attributes, "=0x%02X", entry.Attributes);
      const std::string name = Cp437ToUtf8(DisplayNameOf(entry.Name));
      line += " " + name + attributes;
      if ((entry.Attributes & 0x10) != 0)
        subdirectories.emplace_back(path + "\\" + name, entry.Directory);
    }
    lines.push_back(line);
    for (const auto& [subpath, key] : subdirectories) {
      if (announce)
        ReadDirectoryAhead('C', key);
      pending.emplace_back(subpath, OpenDirectory('C', key));
    }
  }
  return lines;
}

// A folder drive that is only read reads the directories it is told of
// ahead, on threads of its own, and answers for them as it answers when it
// reads them as they are asked for: the same names, DOS names, attribute
// bytes and order, links and loops left out alike. A drive that may be
// written reads nothing ahead.
TEST_F(FolderWalk, DirectoriesReadAheadAnswerAsDirectoriesReadWhenAskedFor) {
  const std::string folder = NewFolder();
  for (int a = 1; a <= 6; ++a) {
    const std::string top = folder + "/Top folder " + std::to_string(a);
    for (int b = 1; b <= 4; ++b) {
      const std::string below = top + "/SUB" + std::to_string(b);
      PutHostFile(below + "/FILE.TXT", "x");
      PutHostFile(below + "/Long name of a file " + std::to_string(b) + ".text", "y");
      SetDosAttributeValue(below + "/FILE.TXT", b % 2 == 0 ? "0x20" : "0x00");
      fs::create_directories(below + "/DEEP/DEEPER");
      PutHostFile(below + "/DEEP/DEEPER/LAST.DAT", "z");
    }
    SetDosAttributeValue(top + "/SUB2", "0x12");
    fs::create_symlink("../Top folder 1", top + "/LINKED");
    fs::create_symlink("..", top + "/SUB1/UP");
  }
  MapDrive('C', folder);
  ASSERT_TRUE(DriveReadsAhead('C'));
  const std::vector<std::string> readAhead = WalkByHandles(true);
  ResetDrives();
  MapDrive('C', folder);
  const std::vector<std::string> readWhenAsked = WalkByHandles(false);
  EXPECT_EQ(readAhead, readWhenAsked);
  // The root, six folders, and below each of them (and through the links to
  // the first) four with two levels each.
  EXPECT_GT(readAhead.size(), 1u + 6 + 6 * 4 * 3);
  // The first folder's link leads to the folder itself: left out, as UP is.
  EXPECT_EQ(readAhead[1], "C:\\TOPFOL~1: SUB1=0x10 SUB2=0x12 SUB3=0x10 SUB4=0x10");
  EXPECT_EQ(readAhead[2], "C:\\TOPFOL~2: LINKED=0x10 SUB1=0x10 SUB2=0x12 SUB3=0x10 SUB4=0x10");
  ResetDrives();
  EnableDriveWriting();
  MapDrive('C', folder);
  EXPECT_FALSE(DriveReadsAhead('C'));
  EXPECT_EQ(WalkByHandles(true), readWhenAsked);
}

// A directory whose permissions deny reading: listed in its parent, and
// DosError 57 (a device I/O error, as an unreadable directory of a disk
// gives) when it is searched or entered. Root is not denied by permissions,
// so as root the same is run by the probe as the user nobody.
TEST_F(FolderWalk, UnreadableDirectoryIsADeviceError) {
  const std::string folder = NewFolder();
  PutHostFile(folder + "/SECRET/HIDDEN.TXT");
  PutHostFile(folder + "/NOSEARCH/FILE.TXT");
  PutHostFile(folder + "/OPEN/FILE.TXT");
  fs::permissions(folder + "/SECRET", fs::perms::none);
  // Readable but not searchable: the names are there, what they are is not.
  fs::permissions(folder + "/NOSEARCH", fs::perms(0444));
  const std::vector<std::string> operations = {
      "list", "C:\\*.*",           "16", "attr", "C:\\SECRET",
      "list", "C:\\SECRET\\*.*",   "16", "cd",   "C:\\SECRET",
      "list", "C:\\NOSEARCH\\*.*", "16", "list", "C:\\OPEN\\*.*",
      "16"};
  const std::string expected =
      "NOSEARCH OPEN SECRET\n"
      "0x10\n"
      "error 57: the folder cannot be read (permission denied)\n"
      "error 57: the folder cannot be read (permission denied)\n"
      "error 57: the folder cannot be read (permission denied)\n"
      "FILE.TXT\n";
  std::string prefix;
  if (RunningAsRoot()) {
    prefix = NobodyPrefix();
    if (prefix.empty())
      GTEST_SKIP() << "root is not denied by permissions, and setpriv is missing to run as nobody";
  }
  std::vector<std::string> arguments{folder};
  arguments.insert(arguments.end(), operations.begin(), operations.end());
  const ProbeResult run = RunFolderProbe(prefix, arguments);
  fs::permissions(folder + "/SECRET", fs::perms(0755));
  fs::permissions(folder + "/NOSEARCH", fs::perms(0755));
  EXPECT_EQ(run.Status, 0) << run.Output;
  EXPECT_EQ(run.Output, expected);
}

// A directory read again (as when listings are not kept) keeps the slots
// and DOS names of the names it had; names new on the host come after
// them, names gone from it go.
TEST_F(FolderNames, ReadAgainKeepsNamesAndSlots) {
  const std::string folder = NewFolder();
  PutHostFile(folder + "/README.TXT");
  PutHostFile(folder + "/readme.txt");
  PutHostFile(folder + "/zeta.txt");
  MapDrive('C', folder);
  EXPECT_EQ(Joined(ListAll("C:\\*.*", 0x16)), "README.TXT README~1.TXT ZETA.TXT");
  fs::remove(folder + "/README.TXT");
  PutHostFile(folder + "/Readme.txt");
  PutHostFile(folder + "/alpha.txt");
  DriveVolume& volume = VolumeOf(DriveOf('C'));
  ForgetFolderListing(volume, volume.RootKey());
  const DriveDirectory& listing = volume.ReadDirectory(volume.RootKey());
  std::vector<std::string> names;
  std::vector<std::uint32_t> slots;
  for (const DriveEntry& entry : listing.Entries) {
    names.push_back(DisplayNameOf(entry.StoredName));
    slots.push_back(entry.Slot);
  }
  // readme.txt keeps README~1.TXT although README.TXT is free now; the new
  // names, in byte order, take what is free.
  EXPECT_EQ(Joined(names), "README~1.TXT ZETA.TXT README.TXT ALPHA.TXT");
  EXPECT_EQ(slots, (std::vector<std::uint32_t>{1, 2, 3, 4}));
}

// --drive L=FOLDER as the program maps it, and what cannot be mapped.
TEST_F(FolderMapping, FoldersMapAndMistakesSayWhy) {
  const std::string folder = NewFolder();
  PutHostFile(folder + "/SUB/FILE.TXT");
  MapDrive('C', folder);
  EXPECT_TRUE(DriveIsMapped('C'));
  EXPECT_EQ(FolderDrivePath(VolumeOf(DriveOf('C'))), fs::canonical(folder).string());
  fs::create_symlink(folder, ScratchFolder() + "/link");
  const struct {
    std::string Path;
    int Partition;
    std::string Message;
  } refused[] = {
      {folder, 2, "a folder has no partitions"},
      {folder + "/SUB/FILE.TXT/x", 0, "no such file (a part of the path is not a folder)"},
  };
  for (const auto& test : refused) {
    try {
      MapDrive('E', test.Path, test.Partition);
      ADD_FAILURE() << test.Path << " was mapped";
    } catch (const DosError& error) {
      EXPECT_EQ(error.Message, test.Message) << test.Path;
    }
    EXPECT_FALSE(DriveIsMapped('E'));
  }
  // Read-only drives may share a folder; a drive that may be written may not,
  // nor a folder inside it or one it lies in.
  MapDrive('D', folder + "/SUB");
  EXPECT_EQ(Joined(ListAll("D:\\*.*", 0x16)), "FILE.TXT");
  ResetDrives();
  EnableDriveWriting();
  MapDrive('C', folder);
  for (const std::string& other :
       {folder, folder + "/SUB", fs::path(folder).parent_path().string()}) {
    try {
      MapDrive('D', other);
      ADD_FAILURE() << other << " was mapped beside C:";
    } catch (const DosError& error) {
      EXPECT_EQ(error.Number, 68);
      EXPECT_EQ(error.Message.rfind("is mapped as C: already", 0), 0u) << error.Message;
    }
  }
}

// No output of the run may lie in a mapped folder: writing there would write
// to the drive.
TEST_F(FolderMapping, OutputsInAMappedFolderAreRefused) {
  const std::string folder = NewFolder();
  PutHostFile(folder + "/OLD.LOG", "old");
  const std::string link = ScratchFolder() + "/into";
  fs::create_symlink(folder, link);
  MapDrive('C', folder);
  const std::string root = fs::canonical(folder).string();
  for (const std::string& path : {folder + "/NEW.LOG", folder + "/OLD.LOG", link + "/NEW.LOG"}) {
    EXPECT_EQ(OutputRefusal(path, OutputUse::File),
              "lies in the mapped folder " + root + ", which is never written")
        << path;
  }
  EXPECT_EQ(OutputRefusal(ScratchFolder() + "/ELSEWHERE.LOG", OutputUse::Printer), "");
  const std::string report = folder + "/report.json";
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(RunInProcess({"--drive", "C=" + folder, "--report", report, "--keys", "\\e\\eq"}), 2);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "stashfix: --report " + report +
                                                          ": lies in the mapped folder " + root +
                                                          ", which is never written\n");
  EXPECT_FALSE(fs::exists(report));
}

}  // namespace
