// A probe of the largest single allocation made while it is active.
#include "AllocationProbe.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

// Records in two globals the greatest size asked of operator new while a probe lives. Because the
// state is shared by all threads, probes must not overlap: a second one resets the first.
std::atomic<bool> gProbing{false};
std::atomic<std::size_t> gLargest{0};

void* Allocate(std::size_t size) {
  if (gProbing.load(std::memory_order_relaxed)) {
    std::size_t seen = gLargest.load(std::memory_order_relaxed);
    // A failed exchange reloads seen, so the loop ends once the stored maximum is no smaller.
    while (size > seen && !gLargest.compare_exchange_weak(seen, size)) {
    }
  }
  // malloc(0) may return null, which would throw here.
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}

}  // namespace

void* operator new(std::size_t size) {
  return Allocate(size);
}
void* operator new[](std::size_t size) {
  return Allocate(size);
}
void operator delete(void* p) noexcept {
  std::free(p);
}
void operator delete[](void* p) noexcept {
  std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
  std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
  std::free(p);
}

namespace marquill::test {

AllocationProbe::AllocationProbe() {
  gLargest = 0;
  gProbing = true;
}
AllocationProbe::~AllocationProbe() {
  gProbing = false;
}
std::size_t AllocationProbe::Largest() const {
  return gLargest.load();
}

}  // namespace marquill::test
