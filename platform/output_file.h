// The files and devices the run writes besides the screen (the screen log,
// the WAV, LPT1): which objects may be one, and the output files opened at
// the start of the run. No output may be a mapped volume, and deciding never
// blocks (a named pipe is never opened to find out what it is).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/file_type.h"

enum class OutputUse {
  File,     // written from its start (screen log, WAV): a regular file, or a new one
  Printer,  // LPT1: a file appended to, a character device, a named pipe, or nothing yet
};

// Why the object described by facts cannot be that output, or "" when it can:
// a message such as "is a folder, not a file" or "is the mapped volume
// disk.img". Nothing there yet is no reason: the output is created when
// it is opened.
std::string OutputRefusalFor(const FileFacts& facts, OutputUse use);
// The same for what path names now (links followed).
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
