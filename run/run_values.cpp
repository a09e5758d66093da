// The values of the whole run.
#include "run/run_values.h"

namespace stashfix::run {

char StartDrive = 'C';
std::string SavedDirectory;
std::string RootPath;
float MapSeconds = 0;
float SearchSeconds = 0;

void ResetRunValues() {
  StartDrive = 'C';
  SavedDirectory.clear();
  RootPath.clear();
  MapSeconds = 0;
  SearchSeconds = 0;
}

}  // namespace stashfix::run
