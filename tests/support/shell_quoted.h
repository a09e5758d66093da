// Text quoted for /bin/sh: in single quotes, a single quote written as '\''.
#pragma once

#include <string>
#include <string_view>

inline std::string ShellQuoted(std::string_view text) {
  std::string quoted = "'";
  for (const char c : text) {
    if (c == '\'') {
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  return quoted + "'";
}
