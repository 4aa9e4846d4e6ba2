// Measures the largest single allocation made while a probe is active, so
// that tests can show a hostile file is refused before memory is reserved.
// The test program that links AllocationProbe.cpp replaces the global
// operator new to take the measure.
#pragma once

#include <cstddef>

namespace marquill::test {

class AllocationProbe {
 public:
  AllocationProbe();
  ~AllocationProbe();
  AllocationProbe(const AllocationProbe&) = delete;
  AllocationProbe& operator=(const AllocationProbe&) = delete;

  // The largest request seen since the probe was made.
  std::size_t Largest() const;
};

}  // namespace marquill::test
