// The platform's exception classes.
#include "marquill/platform/Exceptions.h"

namespace marquill::platform {

void CheckListIndex(long long index, long long count) {
  if (index < 0 || index >= count) {
    throw EListError("List index out of bounds (" + std::to_string(index) + ")");
  }
}

}  // namespace marquill::platform
