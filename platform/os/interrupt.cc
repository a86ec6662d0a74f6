// The note an interrupt writes, and the list of temporary files it removes.
#include "platform/os/interrupt.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <vector>

namespace check::os {
namespace {

std::mutex list_mutex;
std::vector<std::string> listed;  // guarded by list_mutex
std::atomic<void (*)()> interrupt_note{nullptr};

}  // namespace

void SetInterruptNote(void (*note)()) { interrupt_note.store(note); }

void WriteInterruptNote() {
  if (void (*const note)() = interrupt_note.load()) note();
}

TemporaryList::TemporaryList() { list_mutex.lock(); }

TemporaryList::~TemporaryList() { list_mutex.unlock(); }

void TemporaryList::Add(const std::string& path) { listed.push_back(path); }

void TemporaryList::Remove(const std::string& path) {
  const auto it = std::find(listed.begin(), listed.end(), path);
  if (it != listed.end()) listed.erase(it);
}

void RemoveListedTemporaries(void (*remove)(const std::string& path)) {
  list_mutex.lock();  // never released: the program ends holding it
  for (const std::string& path : listed) remove(path);
}

}  // namespace check::os
