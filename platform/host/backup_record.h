// What a folder file was when DOS last marked it backed up, kept beside
// user.DOSATTRIB in an extended attribute of our own, user.stashfix.backup:
// the text "v1 size=1234 mtime=1767225600.123456789 ino=5678" (its size in
// bytes, its modification time in seconds and nanoseconds since 1970, its
// inode). The DOS emulators know nothing of it: they read and write
// user.DOSATTRIB alone, which keeps exactly their form.
//
// A file whose stored attribute byte has the archive bit clear and whose
// record still describes it (same size, modification time to the
// nanosecond, inode) is the file that was backed up. Once any of the three
// differs, a program of the host wrote or replaced it since, and DOS sees
// its archive bit set. A file without a record is read as the emulators
// read it.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/core/namespaces.h"

namespace stashfix::host {

constexpr const char* BackupRecordAttribute = "user.stashfix.backup";

// What a record holds of a file.
struct RecordedFile {
  std::uint64_t Size = 0;
  std::int64_t Seconds = 0;  // of the modification time
  std::int64_t Nanoseconds = 0;
  std::uint64_t Inode = 0;
};

// What a record holds of the file a host status describes.
RecordedFile RecordedFileOf(const struct ::stat& status);

// The record's text, and the file a text describes (nothing when it is not
// a record of this form: another program's value, or a damaged one).
std::string BackupRecordText(const RecordedFile& file);
std::optional<RecordedFile> ParseBackupRecord(std::string_view text);

// True when the record text describes file exactly. A text that is no
// record describes no file.
bool BackupRecordMatches(std::string_view text, const RecordedFile& file);

}  // namespace stashfix::host
