// What a RESTORE command line asks for: the drive of the backup diskettes,
// the target drive, directory and pattern, and the switches that choose
// among the files backed up by what the target holds now.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "dos/shell/command_text.h"
#include "platform/core/namespaces.h"
#include "platform/drives/dos_files.h"

namespace stashfix::dos {

struct RestoreRequest {
  char Source = 0;
  char Target = 0;
  std::string Directory;        // on the target, from the root: "UTIL\NEW", "" for the root
  std::string Pattern = "*.*";  // of the names in that directory
  bool Subdirectories = false;  // /S: the directories below it too
  bool Prompt = false;          // /P: ask before replacing a read-only or changed file
  bool ChangedOnly = false;     // /M: only files changed since the backup (archive set) or missing
  bool MissingOnly = false;     // /N: only files the target does not hold
  bool ListOnly = false;        // /D: list what would be restored, restore nothing
  // /B, /A: the existing file's date on or before, on or after; /L, /E:
  // its time of day at or after, at or before (DOS date and time words).
  std::optional<std::uint16_t> Before;
  std::optional<std::uint16_t> After;
  std::optional<std::uint16_t> Later;
  std::optional<std::uint16_t> Earlier;
};

// Reads the command's words into request. Returns "" when they can be
// used, else the message to show (InvalidDriveMessage, "Invalid
// parameter - /X", "Invalid date", ...). The target's directory is taken from
// the drive's current one when the path is relative; a last name without
// wildcards that names a directory on the target is that directory.
std::string ParseRestoreRequest(const CommandWords& words, RestoreRequest& request);

// True when a file backed up in directory (from the root) under name is
// one the request names: in its directory (or below it with /S), matching
// its pattern.
bool RequestNamesFile(const RestoreRequest& request, std::string_view directory,
                      std::string_view name);

// True when what the target holds under the file's name (nothing, or the
// entry) lets the file be restored by /M, /N, /B, /A, /L and /E.
bool TargetLetsFileBeRestored(const RestoreRequest& request,
                              const std::optional<EntryDetails>& existing);

}  // namespace stashfix::dos
