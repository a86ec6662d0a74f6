// Several observers of one run: each told of the run in turn.
#include "check/check_run.h"

namespace check {

// A null observer is dropped here, so the loops below can call through each pointer unchecked. The
// same observer added twice is told everything twice.
void Observers::Add(FrameObserver* observer) {
  if (observer != nullptr) observers_.push_back(observer);
}

// Null for no observers, the observer itself for one, which spares the forwarding, and this object
// for two or more. The answer fits the count at the time of the call: after a later Add, a pointer
// got for one observer still reaches only that one.
FrameObserver* Observers::Single() {
  if (observers_.empty()) return nullptr;
  return observers_.size() == 1 ? observers_.front() : this;
}

// Observers are told in the order they were added, here and in the calls below; an exception from
// one leaves those after it untold.
void Observers::LogNamed(const std::string& open_as, const std::string& path) {
  for (FrameObserver* observer : observers_) observer->LogNamed(open_as, path);
}

void Observers::FileBegin(const std::string& path, std::int64_t size) {
  for (FrameObserver* observer : observers_) observer->FileBegin(path, size);
}

void Observers::FileOpened(const InputFile& file) {
  for (FrameObserver* observer : observers_) observer->FileOpened(file);
}

void Observers::Frame(std::int64_t number, const ScannedFrame& frame,
                      const dv::FormatFrameInfo& info) {
  for (FrameObserver* observer : observers_) observer->Frame(number, frame, info);
}

void Observers::FileEnd(const FileOutcome& outcome) {
  for (FrameObserver* observer : observers_) observer->FileEnd(outcome);
}

void Observers::PathNotRead(const std::string& path, PathStatus status, std::string_view reason) {
  for (FrameObserver* observer : observers_) observer->PathNotRead(path, status, reason);
}

void Observers::RunEnd(const BatchTotals& totals, std::int64_t path_count) {
  for (FrameObserver* observer : observers_) observer->RunEnd(totals, path_count);
}

std::vector<os::FileIdentity> Observers::OutputFiles() const {
  std::vector<os::FileIdentity> files;
  for (const FrameObserver* observer : observers_) {
    // Held in a local so that begin() and end() belong to the same vector.
    const std::vector<os::FileIdentity> more = observer->OutputFiles();
    files.insert(files.end(), more.begin(), more.end());
  }
  return files;
}

// Joined in the order of adding, with repeated folders kept; empty without observers.
std::vector<std::string> Observers::OutputFolders() const {
  std::vector<std::string> folders;
  for (const FrameObserver* observer : observers_) {
    const std::vector<std::string> more = observer->OutputFolders();
    folders.insert(folders.end(), more.begin(), more.end());
  }
  return folders;
}

}  // namespace check
