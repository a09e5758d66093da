// Placeholder until LPT1 lands.
#include "platform/printer.h"
#include <stdexcept>
#define NOT_BUILT(name) throw std::logic_error("not built yet: " name)
std::uint8_t SendPrinterByte(std::uint8_t) { NOT_BUILT("SendPrinterByte"); }
void SetPrinterSink(const std::string&) {}
void ClosePrinter() {}
void ScriptPrinterStatus(long, std::uint8_t) {}
std::string PrintedBytes() { return {}; }
void ResetPrinter() {}
