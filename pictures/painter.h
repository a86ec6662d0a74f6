// The pictures of frames as the programs and the window reach them: one painter a thread, made
// on demand by the pictures' module (quorvel-pictures.so, which alone links FFmpeg's libraries),
// loaded with the first painter, so that a run that asks for no picture loads none of them.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "pictures/frame_picture.h"

namespace pictures {

class FramePainter {
 public:
  virtual ~FramePainter() = default;
  // As Painter::FramePicture. Throws PictureError.
  virtual Picture FramePicture(dv::Bytes frame, const dv::Format& format, bool marked) = 0;
  // As Painter::EncodePng. Throws PictureError.
  virtual std::string EncodePng(const Picture& picture) = 0;
  // As Painter::Scaled. Throws PictureError.
  virtual Picture Scaled(const Picture& picture, int width, int height) = 0;
};

// A painter, or nullptr with `why` (UTF-8, in the program's words) where this build or this
// installation draws no pictures: the module missing, of another interface, or refusing. The
// module is looked for in two places only, both from the executable's real path: beside it (the
// build tree), then in the private folder of the installed programs (<prefix>/<libdir>/quorvel,
// reached from <prefix>/bin); never in the current folder or through the library path, where a
// library planted by another would run as the user.
std::unique_ptr<FramePainter> MakePainter(std::string* why);

// The module's file name, and its one entry point, a C function of the type PainterEntry: given
// the interface the program was built for, a new FramePainter (the caller owns it) or null with
// `why` filled (UTF-8, cut to `why_size` with its zero). The C signature never changes; the
// interface number does, with any change to what crosses it (FramePainter, Picture,
// PictureError, dv::Format) and with the compiler's C++ library.
inline constexpr char kModuleName[] = "quorvel-pictures.so";
inline constexpr char kPainterEntry[] = "quorvel_pictures_painter";
inline constexpr int kPainterInterface = 1;
// (interface, why, why_size): unnamed here, where Windows' oleacc.h makes "interface" a macro.
using PainterEntry = void* (*)(int, char*, std::size_t);

}  // namespace pictures
