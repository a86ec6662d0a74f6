// Reading the chosen frames again and drawing them in the painters' threads.
#include "check/export/contact_sheet.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

#include "platform/os/locale.h"
#include "platform/text/language.h"

namespace check {

// Chooses a file's frames for the sheet while the run goes through it, then works in two stages.
// LastFrameSeen turns the choice into entries and reads their bytes into memory while the file is
// still open; Paint later needs only those bytes. HavePainters must have returned true for at
// least one frame before Paint, which uses the first painter unconditionally. Painters outlive the
// file, while choice and entries start afresh with each FileBegin.
ContactSheet::ContactSheet(SheetPainterMaker make) : make_(std::move(make)) {}

ContactSheet::~ContactSheet() = default;

void ContactSheet::FileBegin() {
  choice_ = SheetChoice(kFrames);
  entries_.clear();
  file_ = nullptr;
}

void ContactSheet::LastFrameSeen() {
  entries_.clear();
  for (SheetFrame& frame : choice_.Chosen()) {
    Entry& entry = entries_.emplace_back();
    entry.frame = std::move(frame);
  }
  // The worst have the large pictures.
  std::vector<Entry*> worst;
  // Pointers are taken only once entries_ is full, as growing it would invalidate them; sorting
  // them leaves entries_ in the order Chosen gave.
  for (Entry& entry : entries_) worst.push_back(&entry);
  std::sort(worst.begin(), worst.end(),
            [](const Entry* a, const Entry* b) { return Worse(a->frame, b->frame); });
  for (std::size_t i = 0; i < worst.size() && i < kLargeFrames; ++i) worst[i]->large = true;
  if (entries_.empty() || unavailable_) return;
  for (Entry& entry : entries_) {
    if (file_ == nullptr) {
      entry.read_error = Tr("файл не открыт");
      continue;
    }
    entry.read.resize(static_cast<std::size_t>(entry.frame.size));
    std::error_code error;
    const std::int64_t got =
        file_->ReadWhole(entry.frame.offset, entry.read.data(), entry.read.size(), error);
    if (got < 0) {
      entry.read_error = os::ErrorText(error);
      entry.read = {};
    } else {
      // A short read is kept: if 100,000 of 144,000 bytes come back, the painter gets those
      // 100,000.
      entry.read.resize(static_cast<std::size_t>(got));
    }
  }
  file_ = nullptr;
}

// With 40 frames and 16 hardware threads four painters are wanted, with 3 frames three; an unknown
// thread count, reported as 0, gives one.
bool ContactSheet::HavePainters(std::size_t count) {
  if (unavailable_) return false;
  // Each draws a frame in a few milliseconds and holds some 5 MB (a decoder, an encoder and
  // their pictures): past four they cost more memory than the time they save on 40 frames.
  const std::size_t wanted =
      std::min<std::size_t>({count, std::clamp(std::thread::hardware_concurrency(), 1u, 4u)});
  while (painters_.size() < wanted) {
    std::string why;
    std::unique_ptr<SheetPainter> painter = make_ ? make_(&why) : nullptr;
    if (!painter) {
      if (!painters_.empty()) break;  // fewer threads, then
      unavailable_ = why.empty() ? std::string(Tr("изображения кадров недоступны")) : why;
      return false;
    }
    painters_.push_back(std::move(painter));
  }
  return true;
}

void ContactSheet::Paint() {
  std::atomic<std::size_t> next{0};
  std::exception_ptr thrown;
  std::mutex thrown_mutex;
  const auto work = [&](SheetPainter& painter) noexcept {
    // Nothing thrown may end a thread: the program would end without a word.
    try {
      // fetch_add hands each index to one thread, so entries are filled without a lock.
      for (std::size_t i; (i = next.fetch_add(1)) < entries_.size();) {
        Entry& entry = entries_[i];
        if (!entry.read_error.empty()) continue;
        entry.pictures =
            painter.Draw(entry.frame, entry.read, kThumbWidth, entry.large ? kLargeWidth : 0);
        entry.read = {};
      }
    } catch (...) {
      const std::lock_guard lock(thrown_mutex);
      if (!thrown) thrown = std::current_exception();
      // The other threads finish the frame in hand and find no next one.
      next = entries_.size();
    }
  };
  std::vector<std::thread> threads;
  // Painter 0 is left for the calling thread.
  for (std::size_t p = 1; p < painters_.size(); ++p) {
    try {
      threads.emplace_back(work, std::ref(*painters_[p]));
    } catch (const std::system_error&) {
      break;  // the threads there are draw them all
    }
  }
  work(*painters_.front());
  // The threads use this function's locals by reference, so all must end before anything is
  // rethrown.
  for (std::thread& thread : threads) thread.join();
  if (thrown) std::rethrow_exception(thrown);
  KeepLargeWithinBudget();
}

void ContactSheet::KeepLargeWithinBudget() {
  std::vector<Entry*> large;
  for (Entry& entry : entries_) {
    if (!entry.pictures.marked.png.empty()) large.push_back(&entry);
  }
  std::sort(large.begin(), large.end(),
            [](const Entry* a, const Entry* b) { return Worse(a->frame, b->frame); });
  std::size_t spent = 0;
  for (Entry* entry : large) {
    SheetPictures& pictures = entry->pictures;
    const std::size_t bytes = pictures.marked.png.size() + pictures.plain.png.size();
    // A pair too big is skipped, not the end: of 1,500,000, 1,000,000 and 800,000 bytes the first
    // and third stay, 2,300,000 in all.
    if (spent + bytes <= kLargeBytes) {
      spent += bytes;
      continue;
    }
    pictures.marked = {};
    pictures.plain = {};
    entry->large = false;
  }
}

}  // namespace check
