#include "platform/output_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/volume_file.h"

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
  const std::string volume = OpenVolumeFileAt(facts);
  if (!volume.empty())
    return "is the same file as the mapped drive " + volume + ", which is never written";
  return "";
}

std::string OutputRefusal(const std::string& path, OutputUse use) {
  return OutputRefusalFor(FileFactsAt(path), use);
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
