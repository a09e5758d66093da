// stashfix: which directories of a drive hold files changed since the last backup.
#include <string>
#include <vector>

#include "app/command_line.h"

int main(int argc, char** argv) {
  return stashfix::app::RunStashfix(std::vector<std::string>(argv + 1, argv + argc));
}
