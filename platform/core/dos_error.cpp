#include "platform/core/dos_error.h"

#include <utility>

namespace stashfix::core {

std::string DosErrorMessage(int number) {
  for (const DosErrorText& known : DosErrorTexts) {
    if (known.Number == number)
      return std::string(known.Message);
  }
  return "Error " + std::to_string(number);
}

void RaiseDosError(int number, std::string place) {
  throw DosError{number, std::move(place), DosErrorMessage(number), DosErrorKind::NumberText};
}

}  // namespace stashfix::core
