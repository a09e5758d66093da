// The DOS error for a host call on a folder drive that failed.
#pragma once

#include <string_view>

// Throws DosError for errno error: 53 no such file, 70 permission denied or
// a read-only file system (the message says which), 61 disk full, 75 a
// directory not empty, 57 for a failure of the host's disk and anything
// else. what says in a few words what was being done ("the file cannot be
// written"); the message is what, then the host's reason in parentheses.
[[noreturn]] void RaiseHostError(int error, std::string_view what);
