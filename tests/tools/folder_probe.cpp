// A small program for the host-folder tests that need another mount
// namespace or another user (a read-only mount, a file system without user
// extended attributes, a directory root cannot be kept out of): it maps
// FOLDER as C: and runs DOS services on it, one line of output per
// operation, "error N: message" when one fails.
//
//   folder_probe [--write] FOLDER OPERATION...
//     list PATTERN MASK      the names find first / find next return (MASK in hex),
//                            on one line separated by blanks
//     attr PATH              the attribute byte, "0x20"
//     setattr PATH HEX       sets the attribute byte
//     create PATH HEX TEXT   creates the file with that attribute byte, writes TEXT, closes it
//     mkdir PATH             makes a directory
//     cd PATH                changes the current directory
// --write enables drive writing before the folder is mapped.
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "platform/core/dos_error.h"
#include "platform/drives/dos_drives.h"
#include "platform/drives/dos_files.h"
#include "tests/support/stashfix_names.h"

namespace {

std::uint8_t HexByte(const std::string& text) {
  return static_cast<std::uint8_t>(std::strtoul(text.c_str(), nullptr, 16));
}

// How many arguments an operation takes after its name.
std::size_t ArgumentCount(const std::string& operation) {
  if (operation == "list" || operation == "setattr")
    return 2;
  if (operation == "create")
    return 3;
  if (operation == "attr" || operation == "mkdir" || operation == "cd")
    return 1;
  std::cerr << "unknown operation " << operation << "\n";
  std::exit(2);
}

// Runs the operation at arguments[at] and returns how many arguments it took.
std::size_t RunOperation(const std::vector<std::string>& arguments, std::size_t at) {
  const std::string& operation = arguments[at];
  const std::size_t count = ArgumentCount(operation);
  if (at + count >= arguments.size()) {
    std::cerr << operation << " wants " << count << " arguments\n";
    std::exit(2);
  }
  const auto argument = [&](std::size_t n) -> const std::string& { return arguments[at + n]; };
  try {
    if (operation == "list") {
      std::string line;
      for (std::string name = FindFirstEntry(argument(1), HexByte(argument(2))); !name.empty();
           name = FindNextEntry()) {
        line += (line.empty() ? "" : " ") + name;
      }
      std::cout << line << "\n";
    }
    if (operation == "attr") {
      const unsigned byte = GetAttributes(argument(1));
      std::cout << "0x" << std::hex << (byte < 16 ? "0" : "") << byte << std::dec << "\n";
    }
    if (operation == "setattr") {
      SetAttributes(argument(1), HexByte(argument(2)));
      std::cout << "ok\n";
    }
    if (operation == "create") {
      const int handle = CreateFile(argument(1), HexByte(argument(2)));
      const std::string& text = argument(3);
      WriteFile(handle, reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
      CloseFile(handle);
      std::cout << "ok\n";
    }
    if (operation == "mkdir") {
      MakeDirectory(argument(1));
      std::cout << "ok\n";
    }
    if (operation == "cd") {
      ChangeDirectory(argument(1));
      std::cout << "ok\n";
    }
  } catch (const DosError& error) {
    std::cout << "error " << error.Number << ": " << error.Message << "\n";
  }
  return count + 1;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> arguments(argv + 1, argv + argc);
  std::size_t at = 0;
  if (at < arguments.size() && arguments[at] == "--write") {
    EnableDriveWriting();
    ++at;
  }
  if (at >= arguments.size()) {
    std::cerr << "usage: folder_probe [--write] FOLDER OPERATION...\n";
    return 2;
  }
  try {
    MapDrive('C', arguments[at++]);
    SelectDrive('C');
  } catch (const DosError& error) {
    std::cout << "error " << error.Number << ": " << error.Message << "\n";
    return 1;
  }
  while (at < arguments.size())
    at += RunOperation(arguments, at);
  std::cout.flush();
  return 0;
}
