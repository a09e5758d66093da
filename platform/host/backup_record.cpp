// The records of what a folder file was when it was backed up.
#include "platform/host/backup_record.h"

#include <sys/stat.h>

#include <algorithm>
#include <charconv>

namespace stashfix::host {

namespace {

constexpr std::string_view Version = "v1";

// The number after "name=" at the start of text, which moves past it (and
// past one blank after it); nothing when text does not start so.
template <typename Number>
std::optional<Number> ReadField(std::string_view& text, std::string_view name) {
  // The "=" must follow the name directly, so "sizes=1" is not taken for "size".
  if (text.substr(0, name.size()) != name || text.size() <= name.size() ||
      text[name.size()] != '=') {
    return std::nullopt;
  }
  text.remove_prefix(name.size() + 1);
  Number value{};
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Fails when there are no digits or the number does not fit Number. A minus sign is accepted for
  // signed types only: "mtime=-5" reads as -5, while "size=-1" is refused. Reading stops at the
  // first character that is not a digit, and callers step over the separator with Skip.
  if (error != std::errc() || end == text.data())
    return std::nullopt;
  text.remove_prefix(static_cast<std::size_t>(end - text.data()));
  return value;
}

bool Skip(std::string_view& text, char c) {
  if (text.empty() || text.front() != c)
    return false;
  text.remove_prefix(1);
  return true;
}

}  // namespace

RecordedFile RecordedFileOf(const struct ::stat& status) {
  RecordedFile file;
  file.Size = static_cast<std::uint64_t>(status.st_size);
  file.Seconds = status.st_mtim.tv_sec;
  file.Nanoseconds = status.st_mtim.tv_nsec;
  file.Inode = status.st_ino;
  return file;
}

std::string BackupRecordText(const RecordedFile& file) {
  std::string nanoseconds = std::to_string(file.Nanoseconds);
  // Pads to the nine digits the parser demands: 5 becomes "000000005". The min keeps the unsigned
  // subtraction from wrapping on longer text.
  nanoseconds.insert(0, 9 - std::min<std::size_t>(9, nanoseconds.size()), '0');
  return std::string(Version) + " size=" + std::to_string(file.Size) +
         " mtime=" + std::to_string(file.Seconds) + "." + nanoseconds +
         " ino=" + std::to_string(file.Inode);
}

std::optional<RecordedFile> ParseBackupRecord(std::string_view text) {
  if (text.substr(0, Version.size()) != Version)
    return std::nullopt;
  text.remove_prefix(Version.size());
  RecordedFile file;
  // The blank also ends the version, so "v10" is refused here although it begins with "v1".
  if (!Skip(text, ' '))
    return std::nullopt;
  const auto size = ReadField<std::uint64_t>(text, "size");
  if (!size || !Skip(text, ' '))
    return std::nullopt;
  const auto seconds = ReadField<std::int64_t>(text, "mtime");
  // Nine digits of nanoseconds, as the text is written.
  if (!seconds || !Skip(text, '.') || text.size() < 9)
    return std::nullopt;
  // Read digit by digit because the count matters: ".5" must not pass for 5 nanoseconds. A tenth
  // digit fails at the blank expected next.
  std::int64_t nanoseconds = 0;
  for (std::size_t i = 0; i < 9; ++i) {
    if (text[i] < '0' || text[i] > '9')
      return std::nullopt;
    nanoseconds = nanoseconds * 10 + (text[i] - '0');
  }
  text.remove_prefix(9);
  if (!Skip(text, ' '))
    return std::nullopt;
  const auto inode = ReadField<std::uint64_t>(text, "ino");
  // Text left after the inode, even a single blank, makes the whole record invalid.
  if (!inode || !text.empty())
    return std::nullopt;
  file.Size = *size;
  file.Seconds = *seconds;
  file.Nanoseconds = nanoseconds;
  file.Inode = *inode;
  return file;
}

bool BackupRecordMatches(std::string_view text, const RecordedFile& file) {
  // Compares the parsed numbers, not the text. A damaged record gives false, just as a changed
  // file does.
  const std::optional<RecordedFile> recorded = ParseBackupRecord(text);
  return recorded && recorded->Size == file.Size && recorded->Seconds == file.Seconds &&
         recorded->Nanoseconds == file.Nanoseconds && recorded->Inode == file.Inode;
}

}  // namespace stashfix::host
