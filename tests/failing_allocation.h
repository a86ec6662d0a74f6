// Out of memory on demand: while a FailingAllocations lives, every operator new of the threads
// it names throws std::bad_alloc, as a small address space would make some allocation fail
// somewhere. This test program's operator new stands in for the library's to do it.
#pragma once

namespace testing_dv {

class FailingAllocations {
 public:
  enum class Where { kThisThread, kOtherThreads };

  explicit FailingAllocations(Where where);
  FailingAllocations(const FailingAllocations&) = delete;
  FailingAllocations& operator=(const FailingAllocations&) = delete;
  ~FailingAllocations();

  // False in the sanitizers' builds, whose own operator new is kept: nothing fails there.
  static bool Works();
};

}  // namespace testing_dv
