// The merge's files: captures opened, read and hashed, and its outputs.
#include "merge/merge_files.h"

#include <fmt/format.h>

#include <algorithm>

#include "platform/os/output.h"
#include "platform/os/paths.h"
#include "platform/os/sha256.h"
#include "platform/text/language.h"

using check::Tr;

namespace merge {
namespace {

namespace os = check::os;

// A capture's bytes hashed at a time: large reads, in a buffer that stays in the cache.
constexpr std::size_t kHashPart = std::size_t{1} << 20;

// A capture that did not open: a folder, a FIFO or a device is told as what it is (the OS would
// say only "Invalid argument"), anything else by the OS's reason.
[[noreturn]] void ThrowUnopened(const std::string& path, std::error_code open_error) {
  // The lookup's own error is dropped: when the kind can't be told, the OS's reason for the failed
  // open is the one reported.
  std::error_code lookup_error;
  const check::FileKind kind = os::KindOf(path, lookup_error);
  if (kind != check::FileKind::kRegularFile && kind != check::FileKind::kUnknown) {
    throw MergeError(
        fmt::format(fmt::runtime(Tr("не удалось открыть запись: {}")), check::NotAFileText(kind)),
        path);
  }
  throw MergeError(Tr("не удалось открыть запись"), path, open_error);
}

// Asks the open handle and not the path, so the answer is about the file being read even if its
// name has since been given to another.
os::FileIdentity IdentityOf(const Capture& capture) {
  os::FileIdentity identity;
  if (const std::error_code error = os::IdentityOf(capture.file->handle(), identity)) {
    throw MergeError(Tr("не удалось проверить запись"), capture.path, error);
  }
  return identity;
}

// Where a file's start is in memory the rest of it tells (the scan's rule): those captures'
// hashers start at once.
constexpr std::int64_t kCachedStart = std::int64_t{32} << 20;

}  // namespace

[[noreturn]] void ThrowShortened(const Capture& capture, std::int64_t frame_start) {
  // The size taken when the capture was opened, which later cuts do not change; the path is opened
  // anew below to learn the present one.
  const std::int64_t was = capture.file->size();
  std::error_code error;
  const std::unique_ptr<check::InputFile> now =
      check::InputFile::Open(capture.path, error, capture.file->disk());
  // With 1,000,000 bytes then and 880,000 now, the message tells 120,000 lost. If the path no
  // longer opens, or opens a file at least as long, no loss can be worked out and the message
  // below gives only the old size.
  if (now && now->size() < was) {
    throw MergeError(
        fmt::format(
            fmt::runtime(Tr("запись стала короче на {} байт во время сборки (было {}, стало "
                            "{}): кадр со смещения {} уже не прочитать")),
            was - now->size(), was, now->size(), frame_start),
        capture.path);
  }
  throw MergeError(
      fmt::format(fmt::runtime(Tr("запись стала короче во время сборки (было {} байт): кадр со "
                                  "смещения {} уже не прочитать")),
                  was, frame_start),
      capture.path);
}

void ReadFrame(const Capture& capture, std::int64_t start, std::uint8_t* frame, std::size_t size) {
  std::error_code error;
  const std::int64_t n = capture.file->ReadWhole(start, frame, size, error);
  if (n < 0) throw MergeError(Tr("не удалось прочитать запись"), capture.path, error);
  // A short count is no OS error: the file ended inside the frame, so there is no error code to
  // show.
  if (n < static_cast<std::int64_t>(size)) ThrowShortened(capture, start);
}

std::vector<Capture> OpenCaptures(const MergeOptions& options, check::Disk& disk) {
  std::vector<Capture> captures;
  for (const std::string& path : options.captures) {
    std::error_code error;
    std::unique_ptr<check::InputFile> file = check::InputFile::Open(path, error, disk);
    if (!file) ThrowUnopened(path, error);
    // The order of the command line is kept: a capture's index here is also its index in the
    // records, the hashers and the summary.
    captures.push_back({path, std::move(file)});
  }
  return captures;
}

void CheckDistinct(const std::vector<Capture>& captures) {
  std::vector<os::FileIdentity> seen;
  for (const Capture& capture : captures) {
    const os::FileIdentity identity = IdentityOf(capture);
    const auto same = std::find(seen.begin(), seen.end(), identity);
    if (same != seen.end()) {
      throw MergeError(
          fmt::format(
              fmt::runtime(Tr("это та же запись, что и {}; каждую запись нужно дать один раз")),
              captures[static_cast<std::size_t>(same - seen.begin())].path),
          capture.path);
    }
    // One identity is added per capture, so an index into `seen` is an index into `captures`: if
    // the third capture is a link to the first, the match is at 0 and the message names
    // captures[0].
    seen.push_back(identity);
  }
}

std::vector<check::InputIdentity> IdentitiesOf(const std::vector<Capture>& captures) {
  std::vector<check::InputIdentity> identities;
  for (const Capture& capture : captures) identities.push_back({capture.path, IdentityOf(capture)});
  return identities;
}

// Keeps a reference to `capture`, not a copy: the vector holding it must neither grow nor go away
// until the thread is joined.
CaptureHasher::CaptureHasher(const Capture& capture)
    : capture_(capture), thread_([this] { HashAll(); }) {}

CaptureHasher::~CaptureHasher() {
  // Set before the join, so that a merge ended by an exception waits for the part in hand and not
  // for the rest of the capture.
  stop_ = true;
  // No longer joinable once Digest() has joined it.
  if (thread_.joinable()) thread_.join();
}

std::string CaptureHasher::Digest() {
  // To be called once, as a thread can't be joined twice. The join also makes the thread's results
  // visible here, so the fields read below need no lock.
  thread_.join();
  if (error_) throw MergeError(Tr("не удалось прочитать запись"), capture_.path, error_);
  if (shortened_ >= 0) ThrowShortened(capture_, shortened_);
  return digest_;
}

void CaptureHasher::HashAll() {
  // An exception leaving a thread's function would end the process, so these are kept as error
  // codes for Digest() to throw on the caller's thread.
  try {
    os::Sha256 hash;
    std::vector<std::uint8_t> buffer(kHashPart);
    const std::int64_t size = capture_.file->size();
    for (std::int64_t at = 0; at < size && !stop_;) {
      // The last part is what remains: 2.5 MiB is read as 1, 1 and 0.5 MiB. An empty file skips
      // the loop and gets the digest of no bytes.
      const auto part = static_cast<std::size_t>(
          std::min<std::int64_t>(size - at, static_cast<std::int64_t>(kHashPart)));
      const std::int64_t n = capture_.file->ReadWhole(at, buffer.data(), part, error_);
      if (n < 0) return;
      if (n < static_cast<std::int64_t>(part)) {
        shortened_ = at + n;
        return;
      }
      hash.Update(buffer.data(), part);
      at += n;
    }
    // Also reached after a stop, with a digest of only the parts read; by then the destructor is
    // running and nobody asks for it.
    digest_ = hash.HexDigest();
  } catch (const std::bad_alloc&) {
    error_ = std::make_error_code(std::errc::not_enough_memory);
  } catch (const std::runtime_error&) {
    error_ = std::make_error_code(std::errc::function_not_supported);
  }
}

Hashers HashCachedCaptures(const std::vector<Capture>& captures) {
  // A slot per capture, null until filled; IndexCaptures starts a hasher only in slots still null.
  Hashers hashers(captures.size());
  for (std::size_t k = 0; k < captures.size(); ++k) {
    const check::InputFile& file = *captures[k].file;
    if (os::InPageCache(file.handle(), 0, std::min(file.size(), kCachedStart))) {
      hashers[k] = std::make_unique<CaptureHasher>(captures[k]);
    }
  }
  return hashers;
}

MergeOutput::MergeOutput(const std::string& path, std::string_view what, check::Disk& disk,
                         check::ExportRules rules)
    : what_(what) {
  try {
    file_ = std::make_unique<check::ExportFile>(path, disk, rules);
  } catch (const check::ExportWriteError& error) {
    Fail(error);
  } catch (const check::OutputRefused& refused) {
    // The one refusal that --force can lift; any other is told as a recording.
    if (refused.why() == check::OutputRefused::Why::kExists) {
      throw MergeError(fmt::format(fmt::runtime(Tr("{} уже есть; заменить его: --force")), what_),
                       path);
    }
    throw MergeError(
        fmt::format(fmt::runtime(Tr("это DV-запись; {} не пишется поверх записей")), what_), path);
  }
}

std::int64_t MergeOutput::Copy(const Capture& capture, std::int64_t position, std::size_t length) {
  std::error_code error;
  const std::int64_t n = file_->Copy(capture.file->handle(), position, length, error);
  // May be fewer than `length`: Writer::FlushWhole finds from the count which frame was cut short.
  if (n >= 0) return n;
  // Only the output's side fills up: a full file system, or a file at the size limit; any
  // other fault is the capture's, as a read of it would have told.
  if (error == std::errc::no_space_on_device || error == std::errc::file_too_large ||
      error == std::errc::bad_file_descriptor) {
    // Wrapped as an export error so that a failed copy reads the same as a failed Write().
    Fail(check::ExportWriteError(file_->path(), error));
  }
  throw MergeError(Tr("не удалось прочитать запись"), capture.path, error);
}

void MergeOutput::Fail(const check::ExportWriteError& error) {
  throw MergeError(fmt::format(fmt::runtime(Tr("не удалось записать {}")), what_), error.path(),
                   error.os_error());
}

}  // namespace merge
