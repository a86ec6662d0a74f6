// The picture of one DV frame of any format, from its bytes: as it plays, or with the area of
// every damaged video block (STA not 0) painted in one colour; and the picture as a PNG, its
// pixel aspect ratio in the pHYs chunk. Drawn by FFmpeg's libavcodec where the build has it
// (CanDrawPictures): Painter lives in the pictures' module alone (frame_picture_libav.cc), and
// the programs reach it through painter.h.
#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "dv/format.h"
#include "dv/frame_analysis.h"

namespace pictures {

// Whether this build draws pictures at all: the Windows build has no libavcodec, and no module.
bool CanDrawPictures();

// A frame the decoder or the encoder refused, in libavcodec's words.
class PictureError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct Picture {
  int width = 0;  // as the frame stores it: 720x576, 720x480, 1440x1080, 960x720 ...
  int height = 0;
  // The pixel aspect ratio (width of a pixel over its height) the frame's 4:3 or 16:9 gives.
  int sar_num = 1;
  int sar_den = 1;
  std::vector<std::uint8_t> rgb;  // width × height × 3 bytes, row by row, top first
};

// The decoder, the marking filter, the converter and the encoder, kept from frame to frame:
// making them for each frame would cost more than drawing it. One per thread.
class Painter {
 public:
  Painter();
  Painter(const Painter&) = delete;
  Painter& operator=(const Painter&) = delete;
  ~Painter();

  // The frame at the start of `frame`, whole (pictures/frame_bytes.h), of `format`; `marked`:
  // its damaged blocks painted. Throws PictureError.
  Picture FramePicture(dv::Bytes frame, const dv::Format& format, bool marked);
  // Throws PictureError.
  std::string EncodePng(const Picture& picture);
  // `picture` resized to `width` × `height` (a thumbnail), its pixel aspect ratio kept as the
  // new size gives it. Throws PictureError.
  Picture Scaled(const Picture& picture, int width, int height);

 private:
  struct Codecs;
  std::unique_ptr<Codecs> codecs_;
};

}  // namespace pictures
