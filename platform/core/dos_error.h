// The errors of the PC and DOS services, and the unwinding end of a run.
#pragma once

#include <string>
#include <string_view>

#include "platform/core/namespaces.h"

namespace stashfix::core {

// What a DosError's Message is.
enum class DosErrorKind {
  Reason,            // a reason of the service's own ("is a folder, not a volume image")
  NumberText,        // the number's own text alone (RaiseDosError): no reason of its own
  DamagedBackupSet,  // a backup set's files do not hold what its format says
};

// A failed platform operation: a DOS error number and the place it arose.
struct DosError {
  int Number = 0;
  std::string Place;    // the operation that failed, e.g. "ChangeDirectory C:\DUMMY"
  std::string Message;  // a short English text for the number
  DosErrorKind Kind = DosErrorKind::Reason;
};

// The error numbers, one family for every service (the printer's 27, 57 and
// 24 among them), each with the text DOS gives for it.
constexpr int IllegalFunctionCallError = 5;
constexpr int OutOfMemoryError = 7;
constexpr int SubscriptOutOfRangeError = 9;
constexpr int DeviceTimeoutError = 24;
constexpr int PaperOutError = 27;
constexpr int BadFileNumberError = 52;
constexpr int FileNotFoundError = 53;
constexpr int BadFileModeError = 54;
constexpr int FileAlreadyOpenError = 55;
constexpr int DeviceIoError = 57;
constexpr int FileExistsError = 58;
constexpr int DiskFullError = 61;
constexpr int InputPastEndError = 62;
constexpr int BadFileNameError = 64;
constexpr int TooManyFilesError = 67;
constexpr int DeviceUnavailableError = 68;
constexpr int PermissionDeniedError = 70;
constexpr int DiskNotReadyError = 71;
constexpr int PathFileAccessError = 75;
constexpr int PathNotFoundError = 76;

struct DosErrorText {
  int Number;
  std::string_view Message;
};

constexpr DosErrorText DosErrorTexts[] = {
    {IllegalFunctionCallError, "Illegal function call"},
    {OutOfMemoryError, "Out of memory"},
    {SubscriptOutOfRangeError, "Subscript out of range"},
    {DeviceTimeoutError, "Device timeout"},
    {PaperOutError, "Out of paper"},
    {BadFileNumberError, "Bad file name or number"},
    {FileNotFoundError, "File not found"},
    {BadFileModeError, "Bad file mode"},
    {FileAlreadyOpenError, "File already open"},
    {DeviceIoError, "Device I/O error"},
    {FileExistsError, "File already exists"},
    {DiskFullError, "Disk full"},
    {InputPastEndError, "Input past end of file"},
    {BadFileNameError, "Bad file name"},
    {TooManyFilesError, "Too many files"},
    {DeviceUnavailableError, "Device unavailable"},
    {PermissionDeniedError, "Permission denied"},
    {DiskNotReadyError, "Disk not ready"},
    {PathFileAccessError, "Path/File access error"},
    {PathNotFoundError, "Path not found"},
};

// The text of an error number ("Path not found" for 76; "Error N" for a
// number outside the table).
std::string DosErrorMessage(int number);

// Throws DosError{number, place, DosErrorMessage(number), NumberText}.
[[noreturn]] void RaiseDosError(int number, std::string place);

// Ends the run: thrown by the end-of-run steps and caught only by the
// program's entry, which lets the tones finish, gives the terminal back and
// returns ExitStatus. It is not a DosError, so no handler of the program
// takes it. 0 normal end, 1 ended by an error, 2 bad options, 130 interrupted.
struct ProgramEnd {
  int ExitStatus = 0;
  std::string Message;  // written to standard error after the terminal is restored, if any
};

}  // namespace stashfix::core
