// Drawing a damaged frame's thumbnail and large pictures for the contact sheet.
#include "cli/map_pictures.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "pictures/frame_bytes.h"

namespace cli {
namespace {

// `picture` scaled to `width` pixels, its height as its shape on a screen gives it.
check::SheetPicture Shown(pictures::FramePainter& painter, const pictures::Picture& picture,
                          int width) {
  // A stored pixel need not be square, so the width on a screen is the stored width times the
  // sample aspect ratio: 720 pixels at 16/15 show as 768. A zero or negative denominator counts as
  // 1, which keeps the division defined.
  const double shown_width =
      static_cast<double>(picture.width) * picture.sar_num / std::max(picture.sar_den, 1);
  // Never enlarges: a picture that shows 768 wide stays at 768 when 1000 is asked for. Adding 0.5
  // rounds to the nearest pixel.
  width = std::min(width, static_cast<int>(shown_width + 0.5));
  // Taken from the width after the limit above: 720x576 shown at 768 and asked for at 384 gives
  // 384 * 576 / 768 = 288. A very flat picture still gets one row.
  const int height = std::max(
      1, static_cast<int>(static_cast<double>(width) * picture.height / shown_width + 0.5));
  return {painter.EncodePng(painter.Scaled(picture, width, height)), width, height};
}

class SheetPainter final : public check::SheetPainter {
 public:
  explicit SheetPainter(std::unique_ptr<pictures::FramePainter> painter)
      : painter_(std::move(painter)) {}

  check::SheetPictures Draw(const check::SheetFrame& frame, dv::Bytes read, int thumb_width,
                            int large_width) override {
    check::SheetPictures drawn;
    try {
      const std::vector<std::uint8_t> whole =
          pictures::WholeFrame(read, *frame.format, frame.laid_out);
      const pictures::Picture marked = painter_->FramePicture(whole, *frame.format, true);
      drawn.thumbnail = Shown(*painter_, marked, thumb_width);
      // Zero or less asks for the thumbnail alone; both large pictures then stay as
      // default-constructed.
      if (large_width > 0) {
        drawn.marked = Shown(*painter_, marked, large_width);
        drawn.plain =
            Shown(*painter_, painter_->FramePicture(whole, *frame.format, false), large_width);
      }
    } catch (const pictures::PictureError& error) {
      // The thumbnail may already be set when a later step throws, so all is reset: a refused
      // frame carries its reason and no pictures.
      drawn = {};
      drawn.refused = error.what();
    }
    return drawn;
  }

 private:
  std::unique_ptr<pictures::FramePainter> painter_;
};

}  // namespace

check::SheetPainterMaker MapPictures(PainterMaker make) {
  return [make = std::move(make)](std::string* why) -> std::unique_ptr<check::SheetPainter> {
    std::unique_ptr<pictures::FramePainter> painter = make(why);
    // A null painter is passed on as null, with whatever `make` put in `why`, so a SheetPainter
    // always holds a painter.
    if (!painter) return nullptr;
    return std::make_unique<SheetPainter>(std::move(painter));
  };
}

}  // namespace cli
