// The files and devices the run writes besides the screen (the screen log,
// the WAV, LPT1, the report of --report): which objects may be one, and the
// output files opened at the start of the run. No output may be a mapped volume, and deciding never
// blocks (a named pipe is never opened to find out what it is).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/core/file_type.h"
#include "platform/core/namespaces.h"

namespace stashfix::drives {

enum class OutputUse {
  File,     // written from its start (screen log, WAV): a regular file, or a new one
  Printer,  // LPT1: a file appended to, a character device, a named pipe, or nothing yet
};

// Why the object described by facts cannot be that output, or "" when it can:
// a message such as "is a folder, not a file" or "is the mapped volume
// disk.img". Nothing there yet is no reason: the output is created when
// it is opened.
std::string OutputRefusalFor(const FileFacts& facts, OutputUse use);
// The same for what path names now (links followed), and a file anywhere
// in a mapped folder drive is refused too.
std::string OutputRefusal(const std::string& path, OutputUse use);

// An output file of the run, open for writing until it is closed or destroyed.
struct OutputFile {
  int Descriptor = -1;
  std::string Path;

  OutputFile() = default;
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  ~OutputFile();
};

// Opens path for OutputUse::File: created when missing, emptied when it
// exists, after the checks (so a refused file is left as it was). Returns ""
// or why it cannot be: the refusal, or what open(2) said ("its folder does
// not exist", "permission denied", ...).
std::string OpenOutputFile(OutputFile& file, const std::string& path);
// Writes bytes at offset; "" or why not ("No space left on device", ...).
std::string WriteOutputAt(const OutputFile& file, std::uint64_t offset, std::string_view bytes);
// Makes the file length bytes long; "" or why not.
std::string CutOutputFile(const OutputFile& file, std::uint64_t length);
void CloseOutputFile(OutputFile& file);

// A file that takes the place of a name in one step: its bytes go to a new
// file in the same folder, which is then renamed over the name, so that a
// reader finds the old file or the whole new one and never a part of it.
struct ReplacementFile {
  int Descriptor = -1;
  std::string Path;           // the name it takes the place of (a link's target when it is a link)
  std::string TemporaryPath;  // the new file until it is renamed; "" when there is none

  ReplacementFile() = default;
  ReplacementFile(const ReplacementFile&) = delete;
  ReplacementFile& operator=(const ReplacementFile&) = delete;
  ~ReplacementFile();
};

// Checks path as OpenOutputFile does (a folder, a device, a named pipe, a
// mapped volume are refused) and creates the new file beside it, with the
// permissions of the file it replaces, if any. Nothing at path is touched
// yet. Returns "" or why not ("its folder does not exist", "permission
// denied", ...).
std::string OpenReplacementFile(ReplacementFile& file, const std::string& path);
// Writes bytes to the new file, makes them durable and renames it over the
// name. Returns "" or why not; after a failure the name is left as it was and
// the new file is removed.
std::string CommitReplacementFile(ReplacementFile& file, std::string_view bytes);
// Removes the new file when it was never renamed.
void DiscardReplacementFile(ReplacementFile& file);

}  // namespace stashfix::drives
