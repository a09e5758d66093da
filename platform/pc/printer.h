// LPT1: one byte sent, the PC printer status byte back.
#pragma once

#include <cstdint>
#include <string>

#include "platform/core/namespaces.h"

namespace stashfix::pc {

// Status bits with the PC's meaning.
constexpr std::uint8_t PrinterTimeoutBit = 0x01;
constexpr std::uint8_t PrinterIoErrorBit = 0x08;
constexpr std::uint8_t PrinterSelectedBit = 0x10;  // informational
constexpr std::uint8_t PrinterPaperOutBit = 0x20;
constexpr std::uint8_t PrinterNotBusyBit = 0x80;  // informational

// Sends one byte to LPT1 and returns the status after it. A byte whose status
// has 0x20, 0x08 or 0x01 set did not reach the printer.
std::uint8_t SendPrinterByte(std::uint8_t byte);

// The PC's status byte from a parallel port's status lines as the lp
// driver reports them (LPGETSTATUS): the PC inverts the error and
// acknowledge lines. A ready printer's 0xD8 gives 0x90.
std::uint8_t PcPrinterStatusOf(int portStatus);

// --printer SINK: a file path (appended to), a character device, a named
// pipe, or "|COMMAND" (a pipe to the standard input of COMMAND, run by
// /bin/sh in a process group of its own). The sink is opened on the first
// byte, and again on the next byte after a failure. Default: the file
// LPT1.PRN in the current folder.
void SetPrinterSink(const std::string& sink);
// Why SINK cannot be LPT1, or "" when it can: a block device, a socket, a
// folder or a mapped volume is refused; a path where nothing stands yet is
// accepted (the file is created on the first byte).
std::string PrinterSinkRefusal(const std::string& sink);
// Closes the sink. A pipe's command is given a few seconds to end after its
// input is closed, then its process group is ended; after an interrupt it is
// ended at once. Returns "" or one line saying how the last command failed
// (it exited with a status other than 0, was ended by a signal, or had to be
// stopped), which makes the run end with status 1.
std::string ClosePrinter();

// Test hooks. Attempt number `attempt` (1 = the first SendPrinterByte of the
// run, counting every call) answers `status` without sending the byte.
void ScriptPrinterStatus(long attempt, std::uint8_t status);
// Every byte that reached the sink, in order.
std::string PrintedBytes();
// Clears the script and the record; the sink becomes an in-memory one that
// keeps only PrintedBytes.
void ResetPrinter();

}  // namespace stashfix::pc
