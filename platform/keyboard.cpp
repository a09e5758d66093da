// Placeholder until the keyboard lands.
#include "platform/keyboard.h"
#include <stdexcept>
#define NOT_BUILT(name) throw std::logic_error("not built yet: " name)
std::string PollKey() { NOT_BUILT("PollKey"); }
std::string WaitKey() { NOT_BUILT("WaitKey"); }
std::string ToUpper(std::string_view t) { std::string s(t); for (auto& c : s) if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32); return s; }
std::string ParseKeyNotation(std::string_view n) { return std::string(n); }
void TypeAhead(std::string_view) {}
std::string PendingKeys() { return {}; }
void ResetKeyboard() {}
