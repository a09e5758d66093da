#include "platform/dos_error.h"

#include <utility>

std::string DosErrorMessage(int number) {
  switch (number) {
    case 7:
      return "Out of memory";
    case 9:
      return "Subscript out of range";
    case 24:
      return "Device timeout";
    case 27:
      return "Out of paper";
    case 53:
      return "File not found";
    case 57:
      return "Device I/O error";
    case 68:
      return "Device unavailable";
    case 71:
      return "Disk not ready";
    case 75:
      return "Path/File access error";
    case 76:
      return "Path not found";
    default:
      return "Error " + std::to_string(number);
  }
}

void RaiseDosError(int number, std::string place) {
  throw DosError{number, std::move(place), DosErrorMessage(number)};
}
