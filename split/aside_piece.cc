// A piece's file written aside and named at the end: the copy of a capture's bytes into it (by
// the OS, or through the program when hashed), the hash of what a muxer wrote, and the naming,
// by rename or, across file systems, by copy.
#include "split/aside_piece.h"

#include <fmt/format.h>

#include <algorithm>
#include <vector>

#include "platform/os/paths.h"
#include "platform/output/export_file.h"
#include "platform/text/language.h"
#include "platform/text/text_encoding.h"
#include "scan/recording.h"
#include "split/outputs.h"
#include "split/split_error.h"

using check::Tr;

namespace split::detail {
namespace {

namespace os = check::os;

// A written piece read back (to hash or copy it) 256 kB at a time: buffers that stay in the
// processor's cache cost less than the large reads they save.
constexpr std::size_t kCopySize = std::size_t{1} << 18;

// Hands `use` the bytes of `file` in order, kCopySize at a time; returns the OS's error.
template <typename Use>
std::error_code ReadBack(os::FileHandle file, Use use) {
  std::vector<std::uint8_t> buffer(kCopySize);
  for (std::int64_t position = 0;;) {
    std::error_code error;
    const std::int64_t n = os::ReadAt(file, position, buffer.data(), buffer.size(), error);
    if (n < 0) return error;
    if (n == 0) return {};
    use(buffer.data(), static_cast<std::size_t>(n));
    position += n;
  }
}

// Reads `length` bytes at `position` of the capture whole, or throws.
void ReadCapture(const std::string& path, const check::InputFile& file, std::int64_t position,
                 std::uint8_t* buffer, std::size_t length) {
  std::error_code error;
  const std::int64_t n = file.ReadWhole(position, buffer, length, error);
  if (n < 0) throw SplitError(Tr("не удалось прочитать запись"), path, error);
  if (n < static_cast<std::int64_t>(length)) ThrowShorter(path, position + n);
}

[[noreturn]] void FailWriting(const std::string& path, std::error_code error) {
  throw SplitError(Tr("не удалось записать кусок"), path, error);
}

}  // namespace

PieceLabel PieceLabel::Named(const std::string& path) {
  return {path, Tr("не удалось записать кусок")};
}

PieceLabel PieceLabel::Numbered(const std::string& folder, std::size_t number,
                                const std::string& capture) {
  return {folder, fmt::format(fmt::runtime(Tr("не удалось записать кусок {} записи {}")), number,
                              check::TerminalText(capture))};
}

AsidePiece::AsidePiece(const std::string& folder, check::Disk& disk, bool hash, PieceLabel label)
    : disk_(disk), label_(std::move(label)) {
  if (hash) hash_ = std::make_unique<check::os::Sha256>();
  if (const std::error_code error =
          os::CreateAside(os::JoinPath(folder, "piece"), file_, temporary_)) {
    Fail(error);
  }
  open_ = true;
}

AsidePiece::~AsidePiece() {
  if (open_) os::CloseWritten(file_);
  if (!temporary_.empty()) os::RemoveQuietly(temporary_);
}

void AsidePiece::Write(const std::uint8_t* data, std::size_t size) {
  if (const std::error_code error = os::WriteAll(file_, data, size)) Fail(error);
  if (hash_) hash_->Update(data, size);
}

void AsidePiece::Copy(const std::string& path, const check::InputFile& capture,
                      std::int64_t position, std::size_t length) {
  if (hash_) {
    CopyHashed(path, capture, position, length);
    return;
  }
  std::error_code error;
  const std::int64_t n = capture.disk().CopyRange(capture.handle(), position, file_, length, error);
  if (n < 0) {
    // Only the piece's side fills up: a full file system, or a file at the size limit.
    if (error == std::errc::no_space_on_device || error == std::errc::file_too_large) {
      Fail(error);
    }
    throw SplitError(Tr("не удалось скопировать кадры записи в кусок"), path, error);
  }
  if (n < static_cast<std::int64_t>(length)) ThrowShorter(path, position + n);
}

void AsidePiece::HashWritten() {
  if (!hash_) return;
  const auto hash = [this](const std::uint8_t* data, std::size_t size) {
    hash_->Update(data, size);
  };
  if (const std::error_code error = ReadBack(file_, hash)) Fail(error);
}

void AsidePiece::Finish() {
  if (!open_) return;
  open_ = false;
  if (const std::error_code error = os::CloseWritten(file_)) Fail(error);
  if (hash_) digest_ = hash_->HexDigest();
}

void AsidePiece::Name(const std::string& target, bool replace) {
  os::OutputPlace place;
  if (const std::error_code error = os::PlaceOf(target, place)) FailWriting(target, error);
  using Way = os::OutputPlace::Way;
  // Looked at again: a file may have come to the name since the outputs were checked.
  if (place.way == Way::kReplace) RefuseReplacing(target, Tr(kPieceWhat), place, replace, disk_);
  if (place.way == Way::kNew || place.way == Way::kReplace) {
    const std::error_code error = os::Rename(temporary_, place.file, replace);
    if (!error) {
      temporary_.clear();
      return;
    }
    if (error != std::errc::cross_device_link) FailWriting(target, error);
  }
  CopyTo(target, replace);
}

void AsidePiece::Fail(std::error_code error) { throw SplitError(label_.what, label_.path, error); }

void AsidePiece::CopyHashed(const std::string& path, const check::InputFile& capture,
                            std::int64_t position, std::size_t length) {
  std::vector<std::uint8_t> buffer(std::min(length, kCopySize));
  for (std::size_t done = 0; done < length;) {
    const std::size_t part = std::min(length - done, buffer.size());
    ReadCapture(path, capture, position + static_cast<std::int64_t>(done), buffer.data(), part);
    Write(buffer.data(), part);
    done += part;
  }
}

void AsidePiece::CopyTo(const std::string& target, bool replace) {
  os::FileHandle file{};
  std::int64_t size = 0;
  std::error_code error;
  if (!os::OpenForReading(temporary_, file, size, error)) Fail(error);
  const os::OwnedFile written(file);
  try {
    check::ExportFile copy(
        target, disk_, check::ExportRules{.recording = check::HoldsDvFrames, .replace = replace});
    error = ReadBack(file, [&copy](const std::uint8_t* data, std::size_t n) {
      copy.Write({reinterpret_cast<const char*>(data), n});
    });
    if (error) Fail(error);
    copy.Commit();
  } catch (const check::ExportWriteError& failed) {
    FailWriting(target, failed.os_error());
  } catch (const check::OutputRefused& refused) {
    ThrowRefused(refused, Tr(kPieceWhat));
  }
}

}  // namespace split::detail
