// The picture of a frame: its size and pixel aspect ratio per format, the marked picture
// differing from the plain one only about the damaged blocks, the PNG's header and pHYs, and
// frames rebuilt from what the file holds.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "dv/format.h"
#include "pictures/frame_bytes.h"
#include "pictures/frame_picture.h"
#include "pictures/painter.h"
#include "tests/frame_builder.h"
#include "tests/support/files.h"

namespace {

using testing_dv::Bytes;

// The first frame of sample `name`.
Bytes SampleFrame(const std::string& name, const dv::Format*& format) {
  const std::string file = testing_dv::Slurp(std::string(QUORVEL_TEST_DATA) + "/" + name);
  Bytes bytes(file.begin(), file.end());
  format = dv::FrameFormatAt(bytes);
  if (format != nullptr) bytes.resize(format->frame_size());
  return bytes;
}

// How many pixels of two pictures of one size differ.
int Differing(const pictures::Picture& a, const pictures::Picture& b) {
  int differing = 0;
  for (std::size_t at = 0; at < a.rgb.size(); at += 3) {
    differing += !std::equal(&a.rgb[at], &a.rgb[at] + 3, &b.rgb[at]);
  }
  return differing;
}

// The painter the programs make, through the pictures' module.
std::unique_ptr<pictures::FramePainter> Made() {
  std::string why;
  std::unique_ptr<pictures::FramePainter> painter = pictures::MakePainter(&why);
  EXPECT_NE(painter, nullptr) << why;
  return painter;
}

std::uint32_t Big32(const std::string& png, std::size_t at) {
  std::uint32_t value = 0;
  for (int i = 0; i < 4; ++i) value = value << 8 | static_cast<std::uint8_t>(png[at + i]);
  return value;
}

struct PictureCase {
  const char* sample;
  int width, height;
  int sar_num, sar_den;
  int mb_width, mb_height;  // the largest a macroblock of the format covers
};

class PicturesTest : public testing::TestWithParam<PictureCase> {};

TEST_P(PicturesTest, MarkedDiffersOnlyAboutTheDamagedBlock) {
  if (!pictures::CanDrawPictures()) GTEST_SKIP() << "built without libavcodec";
  const PictureCase& c = GetParam();
  const dv::Format* format = nullptr;
  Bytes frame = SampleFrame(c.sample, format);
  ASSERT_NE(format, nullptr);
  const std::unique_ptr<pictures::FramePainter> made = Made();
  ASSERT_NE(made, nullptr);
  pictures::FramePainter& painter = *made;
  const pictures::Picture plain = painter.FramePicture(frame, *format, false);
  EXPECT_EQ(plain.width, c.width);
  EXPECT_EQ(plain.height, c.height);
  EXPECT_EQ(plain.sar_num * c.sar_den, plain.sar_den * c.sar_num)
      << plain.sar_num << "/" << plain.sar_den;
  // A clean frame is marked nowhere.
  EXPECT_EQ(Differing(plain, painter.FramePicture(frame, *format, true)), 0);
  // One damaged block, in the middle of the frame: the decoder hides its video segment (five
  // macroblocks spread over the picture), and the marking paints them; nothing beyond those
  // five, widened by the two pixels the colour conversion's chroma filter reaches, changes.
  // Where exactly, ffmpeg's own filter tells in the command line's test.
  testing_dv::SetSta(frame, testing_dv::VideoBlockOffset(format->video_blocks() / 2 + 7), 0xA);
  const pictures::Picture hidden = painter.FramePicture(frame, *format, false);
  const pictures::Picture marked = painter.FramePicture(frame, *format, true);
  const int segment = 5 * (c.mb_width + 4) * (c.mb_height + 4);
  // The marking paints one macroblock's area: the damaged block's.
  EXPECT_GE(Differing(hidden, marked), c.mb_width * c.mb_height / 2);
  EXPECT_LE(Differing(hidden, marked), (c.mb_width + 4) * (c.mb_height + 4));
  EXPECT_LE(Differing(plain, hidden), segment);

  const std::string png = painter.EncodePng(marked);
  ASSERT_GT(png.size(), 33u);
  EXPECT_EQ(png.substr(1, 3), "PNG");
  EXPECT_EQ(png.substr(12, 4), "IHDR");
  EXPECT_EQ(Big32(png, 16), static_cast<std::uint32_t>(c.width));
  EXPECT_EQ(Big32(png, 20), static_cast<std::uint32_t>(c.height));
  const std::size_t phys = png.find("pHYs");
  ASSERT_NE(phys, std::string::npos);
  EXPECT_EQ(Big32(png, phys + 4), static_cast<std::uint32_t>(plain.sar_num));
  EXPECT_EQ(Big32(png, phys + 8), static_cast<std::uint32_t>(plain.sar_den));
  EXPECT_EQ(png[phys + 12], 0);  // the unit: a ratio, not a density
}

INSTANTIATE_TEST_SUITE_P(Formats, PicturesTest,
                         testing::Values(
                             // 625/50 DV25, 4:3: 4:2:0 macroblocks of 16x16.
                             PictureCase{"pal.dv", 720, 576, 16, 15, 16, 16},
                             // 16:9 625/50.
                             PictureCase{"dv25_625_wide_32k.dv", 720, 576, 64, 45, 16, 16},
                             // 525/60 DV25: 4:1:1 macroblocks of 32x8.
                             PictureCase{"ntsc.dv", 720, 480, 8, 9, 32, 8},
                             // DVCPRO50 625/50: 4:2:2 macroblocks of 32x8.
                             PictureCase{"dvcpro50_625.dv", 720, 576, 16, 15, 32, 8},
                             // DVCPRO HD 1080i50, stored 1440 wide: macroblocks of 16x16.
                             PictureCase{"dvcprohd_1080i50.dv", 1440, 1080, 4, 3, 16, 16},
                             // DVCPRO HD 720p50, stored 960 wide.
                             PictureCase{"dvcprohd_720p50.dv", 960, 720, 4, 3, 16, 16}),
                         [](const testing::TestParamInfo<PictureCase>& info) {
                           std::string name = info.param.sample;
                           name = name.substr(0, name.find('.'));
                           return name;
                         });

TEST(FrameBytes, LostBlocksAreDrawnDamaged) {
  const dv::Format* format = nullptr;
  const Bytes frame = SampleFrame("pal.dv", format);
  ASSERT_NE(format, nullptr);
  // Whole frames are taken as they are.
  EXPECT_EQ(pictures::WholeFrame(frame, *format, false), frame);
  // A frame cut short after its sixth sequence: the rest rebuilt, each lost video block
  // damaged (STA 0xF), so that the marked picture paints the lower half.
  const Bytes cut(frame.begin(), frame.begin() + 6 * dv::kSequenceSize);
  const std::vector<std::uint8_t> rebuilt = pictures::WholeFrame(cut, *format, false);
  ASSERT_EQ(rebuilt.size(), format->frame_size());
  EXPECT_TRUE(std::equal(cut.begin(), cut.end(), rebuilt.begin()));
  dv::VideoErrorCount count;
  dv::CountVideoErrors(rebuilt, count);
  EXPECT_EQ(count.damaged_blocks, 6u * dv::kVideoBlocksPerSequence);
  if (!pictures::CanDrawPictures()) return;
  const std::unique_ptr<pictures::FramePainter> painter = Made();
  ASSERT_NE(painter, nullptr);
  const pictures::Picture plain = painter->FramePicture(rebuilt, *format, false);
  const pictures::Picture marked = painter->FramePicture(rebuilt, *format, true);
  EXPECT_GT(Differing(plain, marked), 0);
}

// A thumbnail, through the painter the programs make: the size asked for, the picture's shape
// kept (a 16:9 frame's 720x576 shrunk to 160x90 has square pixels), the colours of the whole.
TEST(Pictures, ThumbnailKeepsTheShape) {
  std::string why;
  std::unique_ptr<pictures::FramePainter> painter = pictures::MakePainter(&why);
  if (!pictures::CanDrawPictures()) {
    EXPECT_TRUE(painter == nullptr);
    EXPECT_FALSE(why.empty());
    return;
  }
  ASSERT_NE(painter, nullptr) << why;
  const dv::Format* format = nullptr;
  const Bytes frame = SampleFrame("dv25_625_wide_32k.dv", format);
  ASSERT_NE(format, nullptr);
  const pictures::Picture whole = painter->FramePicture(frame, *format, false);
  const pictures::Picture small = painter->Scaled(whole, 160, 90);
  EXPECT_EQ(small.width, 160);
  EXPECT_EQ(small.height, 90);
  EXPECT_EQ(small.rgb.size(), 160u * 90 * 3);
  EXPECT_EQ(small.sar_num, small.sar_den);
  auto mean = [](const pictures::Picture& p) {
    double sum = 0;
    for (std::uint8_t v : p.rgb) sum += v;
    return sum / static_cast<double>(p.rgb.size());
  };
  EXPECT_NEAR(mean(small), mean(whole), 2.0);
  EXPECT_THROW(painter->Scaled(whole, 0, 90), pictures::PictureError);
}

// A build without libavcodec makes no painter, and says why.
TEST(Pictures, RefusedWithoutLibavcodec) {
  if (pictures::CanDrawPictures()) GTEST_SKIP() << "built with libavcodec";
  std::string why;
  EXPECT_EQ(pictures::MakePainter(&why), nullptr);
  EXPECT_NE(why.find("libavcodec"), std::string::npos) << why;
}

}  // namespace
