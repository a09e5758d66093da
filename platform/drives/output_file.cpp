#include "platform/drives/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "platform/drives/drive_places.h"

namespace stashfix::drives {

namespace {

std::string OpenFailureText(int error) {
  switch (error) {
    case ENOENT:
    case ENOTDIR:
      return "its folder does not exist";
    case EACCES:
    case EPERM:
      return "permission denied";
    case EISDIR:
      return "is a folder, not a file";
    case EROFS:
      return "is on a read-only file system";
    case ENXIO:
      return "is a named pipe nobody reads";
    default:
      return std::string("cannot be opened (") + std::strerror(error) + ")";
  }
}

}  // namespace

std::string OutputRefusalFor(const FileFacts& facts, OutputUse use) {
  switch (facts.Type) {
    case FileType::Missing:
    case FileType::Unknown:
      // Opening it says what is wrong, if anything.
      return "";
    case FileType::RegularFile:
      break;
    case FileType::CharacterDevice:
    case FileType::NamedPipe:
      if (use == OutputUse::Printer)
        break;
      return "is " + FileTypeText(facts.Type) + ", not a file";
    case FileType::Folder:
    case FileType::BlockDevice:
    case FileType::Socket:
      if (use == OutputUse::Printer) {
        return "is " + FileTypeText(facts.Type) +
               "; LPT1 can be a file, a character device, a named pipe or |COMMAND";
      }
      return "is " + FileTypeText(facts.Type) + ", not a file";
  }
  return OutputPlaceRefusal(OutputFilePlace(facts));
}

std::string OutputRefusal(const std::string& path, OutputUse use) {
  if (std::string refusal = OutputRefusalFor(FileFactsAt(path), use); !refusal.empty())
    return refusal;
  // A file in a folder mapped as a drive would be a write to that drive.
  return OutputPlaceRefusal(OutputNamePlace(path));
}

OutputFile::~OutputFile() {
  CloseOutputFile(*this);
}

std::string OpenOutputFile(OutputFile& file, const std::string& path) {
  CloseOutputFile(file);
  if (std::string refusal = OutputRefusal(path, OutputUse::File); !refusal.empty())
    return refusal;
  // Not O_TRUNC: the file is emptied only once it is known to be a file the
  // run may write. O_NONBLOCK: a named pipe put there meanwhile cannot block.
  const int descriptor =
      open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0666);
  if (descriptor < 0)
    return OpenFailureText(errno);
  if (std::string refusal = OutputRefusalFor(FileFactsOf(descriptor), OutputUse::File);
      !refusal.empty()) {
    close(descriptor);
    return refusal;
  }
  fcntl(descriptor, F_SETFL, fcntl(descriptor, F_GETFL) & ~O_NONBLOCK);
  file.Descriptor = descriptor;
  file.Path = path;
  if (std::string problem = CutOutputFile(file, 0); !problem.empty()) {
    CloseOutputFile(file);
    return problem;
  }
  return "";
}

std::string WriteOutputAt(const OutputFile& file, std::uint64_t offset, std::string_view bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t written = pwrite(file.Descriptor, bytes.data() + done, bytes.size() - done,
                                   static_cast<off_t>(offset + done));
    if (written < 0 && errno == EINTR)
      continue;
    if (written <= 0)
      return written < 0 ? std::strerror(errno) : "nothing could be written";
    done += static_cast<size_t>(written);
  }
  return "";
}

std::string CutOutputFile(const OutputFile& file, std::uint64_t length) {
  while (ftruncate(file.Descriptor, static_cast<off_t>(length)) != 0) {
    if (errno != EINTR)
      return std::strerror(errno);
  }
  return "";
}

void CloseOutputFile(OutputFile& file) {
  if (file.Descriptor >= 0)
    close(file.Descriptor);
  file.Descriptor = -1;
  file.Path.clear();
}

namespace {

// The name a write through path lands on: the target of a link (followed to
// its end), else path itself.
std::string ReplacedPath(const std::string& path) {
  struct stat facts {};
  if (lstat(path.c_str(), &facts) != 0 || !S_ISLNK(facts.st_mode))
    return path;
  std::error_code error;
  const std::filesystem::path target = std::filesystem::weakly_canonical(path, error);
  return error ? path : target.string();
}

// "." for a name without a folder.
std::string FolderOf(const std::string& path) {
  const std::string folder = std::filesystem::path(path).parent_path().string();
  return folder.empty() ? "." : folder;
}

// Makes the rename itself durable: the folder's entry is written out too.
void SyncFolder(const std::string& folder) {
  const int descriptor = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (descriptor < 0)
    return;
  fsync(descriptor);
  close(descriptor);
}

}  // namespace

ReplacementFile::~ReplacementFile() {
  DiscardReplacementFile(*this);
}

std::string OpenReplacementFile(ReplacementFile& file, const std::string& path) {
  DiscardReplacementFile(file);
  if (std::string refusal = OutputRefusal(path, OutputUse::File); !refusal.empty())
    return refusal;
  const std::string target = ReplacedPath(path);
  const std::string stem =
      FolderOf(target) + "/." + std::filesystem::path(target).filename().string() + ".";
  // The permissions of the file replaced; a new one gets those of any new file.
  struct stat facts {};
  const bool replacesFile = stat(target.c_str(), &facts) == 0 && S_ISREG(facts.st_mode);
  // A file the user may not write is not replaced behind its back either.
  if (replacesFile && access(target.c_str(), W_OK) != 0)
    return OpenFailureText(errno);
  // A name nobody else uses: the process number and a count, created exclusively.
  static unsigned attempt = 0;
  for (int tries = 0; tries < 100; ++tries) {
    const std::string temporary =
        stem + std::to_string(getpid()) + "-" + std::to_string(attempt++) + ".tmp";
    const int descriptor =
        open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
    if (descriptor < 0 && errno == EEXIST)
      continue;
    if (descriptor < 0)
      return OpenFailureText(errno);
    if (replacesFile)
      fchmod(descriptor, facts.st_mode & 07777);
    file.Descriptor = descriptor;
    file.Path = target;
    file.TemporaryPath = temporary;
    return "";
  }
  return "no temporary name is free in its folder";
}

std::string CommitReplacementFile(ReplacementFile& file, std::string_view bytes) {
  if (file.Descriptor < 0)
    return "it is not open";
  std::string problem;
  size_t done = 0;
  while (problem.empty() && done < bytes.size()) {
    const ssize_t written = write(file.Descriptor, bytes.data() + done, bytes.size() - done);
    if (written < 0 && errno == EINTR)
      continue;
    if (written <= 0)
      problem = written < 0 ? std::strerror(errno) : "nothing could be written";
    else
      done += static_cast<size_t>(written);
  }
  if (problem.empty() && fsync(file.Descriptor) != 0)
    problem = std::strerror(errno);
  if (close(file.Descriptor) != 0 && problem.empty())
    problem = std::strerror(errno);
  file.Descriptor = -1;
  if (problem.empty() && rename(file.TemporaryPath.c_str(), file.Path.c_str()) != 0)
    problem = std::strerror(errno);
  if (!problem.empty()) {
    DiscardReplacementFile(file);
    return problem;
  }
  file.TemporaryPath.clear();
  SyncFolder(FolderOf(file.Path));
  return "";
}

void DiscardReplacementFile(ReplacementFile& file) {
  if (file.Descriptor >= 0)
    close(file.Descriptor);
  file.Descriptor = -1;
  if (!file.TemporaryPath.empty())
    unlink(file.TemporaryPath.c_str());
  file.TemporaryPath.clear();
}

}  // namespace stashfix::drives
