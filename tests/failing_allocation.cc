// The allocation seam: operator new and delete over malloc and free, failing on demand.
#include "tests/failing_allocation.h"

#include <atomic>
#include <cstdlib>
#include <new>

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define QUORVEL_SANITIZED 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define QUORVEL_SANITIZED 1
#endif

namespace testing_dv {
namespace {

enum Mode { kOff, kThisThread, kOtherThreads };
std::atomic<int> mode{kOff};
thread_local bool armed_here = false;  // the thread that made the FailingAllocations

[[maybe_unused]] bool ShouldFail() {
  switch (mode.load(std::memory_order_relaxed)) {
    case kThisThread:
      return armed_here;
    case kOtherThreads:
      return !armed_here;
    default:
      return false;
  }
}

}  // namespace

FailingAllocations::FailingAllocations(Where where) {
  armed_here = true;
  mode = where == Where::kThisThread ? kThisThread : kOtherThreads;
}

FailingAllocations::~FailingAllocations() {
  mode = kOff;
  armed_here = false;
}

bool FailingAllocations::Works() {
#ifdef QUORVEL_SANITIZED
  return false;
#else
  return true;
#endif
}

}  // namespace testing_dv

#ifndef QUORVEL_SANITIZED
// The library's other forms (nothrow, arrays) come through these two.
void* operator new(std::size_t size) {
  if (testing_dv::ShouldFail()) throw std::bad_alloc();
  if (void* memory = std::malloc(size == 0 ? 1 : size)) return memory;
  throw std::bad_alloc();
}

void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }
#endif
