// stashfix-dos: the DOS around Stashfix, a command interpreter with BACKUP and RESTORE.
#include <string>
#include <vector>

#include "dos/shell/dos_command_line.h"

int main(int argc, char** argv) {
  return stashfix::dos::RunStashfixDos(std::vector<std::string>(argv + 1, argv + argc));
}
