// What may be an output of the run (the screen log, the WAV, LPT1) and what
// may be a drive: decided on the object's type and identity, never by
// opening it in a way that blocks, and never by writing to it.
#include "platform/drives/output_file.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "platform/core/dos_error.h"
#include "platform/core/file_type.h"
#include "platform/drives/dos_drives.h"
#include "platform/pc/printer.h"
#include "tests/support/fat_test_images.h"
#include "tests/support/stashfix_names.h"
#include "tests/support/test_support.h"

namespace {

// A named pipe nobody has open, and a listening-less Unix socket, in /tmp
// (a socket's path must be short).
struct SpecialFiles {
  std::string Folder = ScratchFolder();
  std::string Fifo = Folder + "/fifo";
  std::string Socket;
  int SocketDescriptor = -1;
  SpecialFiles() {
    EXPECT_EQ(std::system(("mkfifo '" + Fifo + "'").c_str()), 0);
    Socket =
        std::filesystem::temp_directory_path() / ("stashfix-socket-" + std::to_string(getpid()));
    std::filesystem::remove(Socket);
    SocketDescriptor = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, Socket.c_str(), sizeof address.sun_path - 1);
    EXPECT_EQ(bind(SocketDescriptor, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  }
  ~SpecialFiles() {
    close(SocketDescriptor);
    std::filesystem::remove(Socket);
  }
};

// The first block device under /dev, or "" (only its type is looked at).
std::string SomeBlockDevice() {
  for (const auto& entry : std::filesystem::directory_iterator("/dev")) {
    std::error_code error;
    if (entry.is_block_file(error))
      return entry.path().string();
  }
  return "";
}

TEST(OutputRefusal, DecidedByTypeAndUse) {
  const struct {
    FileType Type;
    bool FileRefused;
    bool PrinterRefused;
  } cases[] = {
      {FileType::Missing, false, false},  // created when it is opened
      {FileType::RegularFile, false, false},    {FileType::Folder, true, true},
      {FileType::CharacterDevice, true, false},  // /dev/lp0 is a printer
      {FileType::BlockDevice, true, true},       // a disk: its first sectors would be overwritten
      {FileType::NamedPipe, true, false},        // a pipe to a spooler
      {FileType::Socket, true, true},
  };
  for (const auto& c : cases) {
    // An identity no mapped volume has.
    const FileFacts facts{c.Type, 1, 1};
    const std::string asFile = OutputRefusalFor(facts, OutputUse::File);
    const std::string asPrinter = OutputRefusalFor(facts, OutputUse::Printer);
    EXPECT_EQ(!asFile.empty(), c.FileRefused) << FileTypeText(c.Type) << ": " << asFile;
    EXPECT_EQ(!asPrinter.empty(), c.PrinterRefused) << FileTypeText(c.Type) << ": " << asPrinter;
    if (!asFile.empty()) {
      EXPECT_EQ(asFile.rfind("is " + FileTypeText(c.Type), 0), 0u) << asFile;
    }
  }
}

TEST(OutputRefusal, RealObjectsOfEachType) {
  SpecialFiles special;
  const std::string file = special.Folder + "/report.txt";
  std::ofstream(file) << "kept";
  struct Case {
    std::string Path;
    std::string AsFile;     // why it cannot be a screen log or WAV, "" when it can
    std::string AsPrinter;  // why it cannot be LPT1
  };
  std::vector<Case> cases{
      {file, "", ""},
      {special.Folder + "/new.txt", "", ""},
      {special.Folder + "/missing/new.txt", "", ""},  // a printer's folder may come later
      {special.Folder, "is a folder, not a file",
       "is a folder; LPT1 can be a file, a character device, a named pipe or |COMMAND"},
      {"/dev/null", "is a character device, not a file", ""},
      {special.Fifo, "is a named pipe, not a file", ""},
      {special.Socket, "is a socket, not a file",
       "is a socket; LPT1 can be a file, a character device, a named pipe or |COMMAND"},
  };
  if (const std::string device = SomeBlockDevice(); !device.empty()) {
    cases.push_back({device, "is a block device, not a file",
                     "is a block device; LPT1 can be a file, a character device, a named pipe "
                     "or |COMMAND"});
  }
  for (const Case& c : cases) {
    EXPECT_EQ(OutputRefusal(c.Path, OutputUse::File), c.AsFile) << c.Path;
    EXPECT_EQ(OutputRefusal(c.Path, OutputUse::Printer), c.AsPrinter) << c.Path;
    EXPECT_EQ(PrinterSinkRefusal(c.Path), c.AsPrinter) << c.Path;
  }
  EXPECT_EQ(PrinterSinkRefusal("|lp -d office"), "");
  EXPECT_EQ(std::ifstream(file).rdbuf()->sgetc(), 'k') << "nothing was written";
}

// A mapped image is no output under any name: itself, a symbolic link to it,
// a hard link to it. Refused, it is left exactly as it was.
TEST(OutputRefusal, MappedVolumeUnderAnyName) {
  const std::string folder = ScratchFolder();
  const std::string image = folder + "/disk.img";
  std::filesystem::copy_file(FixtureImage("fat_floppy"), image);
  const std::string bytes = FileBytes(image);
  std::filesystem::create_symlink(image, folder + "/link.img");
  std::filesystem::create_hard_link(image, folder + "/hard.img");
  MapDrive('C', image);
  for (const std::string& name : {image, folder + "/link.img", folder + "/hard.img"}) {
    const std::string expected =
        "is the same file as the mapped drive " + image + ", which is never written";
    EXPECT_EQ(OutputRefusal(name, OutputUse::File), expected) << name;
    EXPECT_EQ(PrinterSinkRefusal(name), expected) << name;
    OutputFile output;
    EXPECT_EQ(OpenOutputFile(output, name), expected) << name;
    EXPECT_EQ(output.Descriptor, -1);
    // LPT1 opened on a byte checks again what it opened.
    ResetPrinter();
    SetPrinterSink(name);
    EXPECT_EQ(SendPrinterByte('x') & PrinterIoErrorBit, PrinterIoErrorBit) << name;
  }
  ResetPrinter();
  EXPECT_EQ(FileBytes(image), bytes) << "the image changed";
  // Unmapped, the same file may be written.
  ResetDrives();
  EXPECT_EQ(OutputRefusal(folder + "/link.img", OutputUse::File), "");
}

TEST(OutputFile, OpenedFilesAreEmptiedOnlyWhenTheyMayBeWritten) {
  const std::string folder = ScratchFolder();
  const std::string file = folder + "/log.txt";
  std::ofstream(file) << "an older log";
  OutputFile output;
  ASSERT_EQ(OpenOutputFile(output, file), "");
  EXPECT_EQ(std::filesystem::file_size(file), 0u);
  EXPECT_EQ(WriteOutputAt(output, 0, "new"), "");
  EXPECT_EQ(CutOutputFile(output, 2), "");
  EXPECT_EQ(FileBytes(file), "ne");
  EXPECT_EQ(OpenOutputFile(output, folder + "/missing/log.txt"), "its folder does not exist");
  EXPECT_EQ(OpenOutputFile(output, folder), "is a folder, not a file");
  EXPECT_EQ(output.Descriptor, -1);
}

// A volume is a regular file or a block device (a folder is a drive of
// its own kind); anything else is refused without waiting (a named pipe
// nobody writes would block an ordinary open).
TEST(VolumeFileType, OnlyFilesAndBlockDevicesAreVolumes) {
  SpecialFiles special;
  const struct {
    std::string Path;
    std::string Message;
  } cases[] = {
      {special.Fifo, "is a named pipe, not a volume image"},
      {special.Socket, "is a socket, not a volume image"},
      {"/dev/zero", "is a character device, not a volume image"},
  };
  for (const auto& c : cases) {
    try {
      MapDrive('C', c.Path);
      ADD_FAILURE() << c.Path << " was mapped";
    } catch (const DosError& error) {
      EXPECT_EQ(error.Message, c.Message) << c.Path;
    }
    EXPECT_FALSE(DriveIsMapped('C'));
  }
}

}  // namespace
