// Placeholder until the command interpreter lands.
#include "platform/command_interpreter.h"
#include <stdexcept>
#define NOT_BUILT(name) throw std::logic_error("not built yet: " name)
void RunCommandLine(std::string_view) { NOT_BUILT("RunCommandLine"); }
