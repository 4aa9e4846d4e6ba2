// The platform's exception classes: a base class that carries a message, and
// the few specific kinds the upper layers raise or let pass.
#pragma once

#include "marquill/platform/Export.h"

#include <stdexcept>
#include <string>

namespace marquill::platform {

// Base of every error the system raises. The message is UTF-8 text.
class MARQUILL_API Exception : public std::runtime_error {
 public:
  explicit Exception(const std::string& message) : std::runtime_error(message) {}
  std::string Message() const { return what(); }
};

// An index outside an ordered list.
class MARQUILL_API EListError : public Exception {
 public:
  using Exception::Exception;
};

// An operation that the object's state does not allow (the component
// library's own kind, distinct from the PDF layer's).
class MARQUILL_API EInvalidOperation : public Exception {
 public:
  using Exception::Exception;
};

// A file that cannot be created, opened, written or read.
class MARQUILL_API EFileError : public Exception {
 public:
  using Exception::Exception;
};

// Raises EListError for an index outside 0 .. count - 1.
MARQUILL_API void CheckListIndex(long long index, long long count);

}  // namespace marquill::platform
