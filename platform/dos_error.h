// The errors of the PC and DOS services, and the unwinding end of a run.
#pragma once

#include <string>

// A failed platform operation: a DOS error number and the place it arose.
// Numbers: 53 file not found, 76 path not found, 68 device unavailable,
// 71 disk not ready, 57 device I/O error, 27 paper out, 24 device time-out,
// 75 path/file access error, 9 subscript out of range, 7 out of memory.
struct DosError {
  int Number = 0;
  std::string Place;    // the operation that failed, e.g. "ChangeDirectory C:\DUMMY"
  std::string Message;  // a short English text for the number
};

constexpr int FileNotFoundError = 53;
constexpr int PathNotFoundError = 76;
constexpr int DeviceUnavailableError = 68;
constexpr int DiskNotReadyError = 71;
constexpr int DeviceIoError = 57;
constexpr int PaperOutError = 27;
constexpr int DeviceTimeoutError = 24;

// The text DOS would give for an error number ("Path not found" for 76).
std::string DosErrorMessage(int number);

// Throws DosError{number, place, DosErrorMessage(number)}.
[[noreturn]] void RaiseDosError(int number, std::string place);

// Ends the run: thrown by the end-of-run steps and caught only by the
// program's entry, which lets the tones finish, gives the terminal back and
// returns ExitStatus. It is not a DosError, so no handler of the program
// takes it. 0 normal end, 1 ended by an error, 2 bad options, 130 interrupted.
struct ProgramEnd {
  int ExitStatus = 0;
  std::string Message;  // written to standard error after the terminal is restored, if any
};
