// One piece's file: written aside in the folder (.quorvel-XXXXXX.part) while its name is not
// yet known, hashed on the way when asked, and named at the end; and how a piece is named in
// messages before it has its name.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <system_error>

#include "platform/input_file.h"
#include "platform/os/output.h"
#include "platform/os/sha256.h"

namespace split::detail {

// How a piece written aside is named in messages, never by its temporary: by the name it is to
// take where that is known (a rewrapped piece), else by the folder, its number and its capture
// (a raw piece's name waits for its frames' recording date).
struct PieceLabel {
  std::string path;
  std::string what;  // the failure's words

  static PieceLabel Named(const std::string& path);
  static PieceLabel Numbered(const std::string& folder, std::size_t number,
                             const std::string& capture);
};

// A piece written aside in the folder (.quorvel-XXXXXX.part) before its name is known, hashed
// on the way when its checksum is asked for; closed once complete, and given its name once
// every piece of the run has one and none is refused. Removed unless it got its name; an
// interrupt removes it too. It is not flushed to the disk before it takes its name, as the
// other outputs are: a flush, or writing back while the capture is read, waits on the disk and
// took 2.6-3 times the wall time of the page cache's writes the split is held to (the capture
// is not touched, and a piece lost in a power cut is cut again).
class AsidePiece {
 public:
  AsidePiece(const std::string& folder, check::Disk& disk, bool hash, PieceLabel label);
  AsidePiece(const AsidePiece&) = delete;
  AsidePiece& operator=(const AsidePiece&) = delete;
  ~AsidePiece();

  // The file written, for the muxer, which goes back to fill in sizes.
  check::os::FileHandle handle() const { return file_; }
  const std::string& temporary() const { return temporary_; }
  const PieceLabel& label() const { return label_; }

  void Write(const std::uint8_t* data, std::size_t size);

  // Appends `length` bytes of the capture at `path` from `position` on: copied by the OS where
  // it can, never through the program, unless the piece is hashed on the way.
  void Copy(const std::string& path, const check::InputFile& capture, std::int64_t position,
            std::size_t length);

  // Hashes the file as the muxer wrote it.
  void HashWritten();

  // The piece is complete: closed; its SHA-256 kept when hashed.
  void Finish();
  const std::string& digest() const { return digest_; }

  // Puts the piece under `target` (where it leads: a link keeps leading to the piece), over an
  // existing file only when `replace`. A device or FIFO there is written in place, and a name
  // that leads to another file system takes a copy.
  void Name(const std::string& target, bool replace);

 private:
  [[noreturn]] void Fail(std::error_code error);
  void CopyHashed(const std::string& path, const check::InputFile& capture, std::int64_t position,
                  std::size_t length);
  void CopyTo(const std::string& target, bool replace);

  check::Disk& disk_;
  const PieceLabel label_;
  std::unique_ptr<check::os::Sha256> hash_;
  std::string digest_;
  check::os::FileHandle file_{};
  std::string temporary_;
  bool open_ = false;
};

}  // namespace split::detail
