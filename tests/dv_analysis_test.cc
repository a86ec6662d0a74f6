// Frame recognition, video error counting and timecode reading on built and real frames.
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <random>

#include "dv/frame_analysis.h"
#include "tests/frame_builder.h"

namespace {

using namespace testing_dv;
using dv::kFrameSize;

TEST(IsFrameStart, LayoutCases) {
  struct Case {
    const char* what;
    std::function<void(Bytes&)> change;
    bool is_frame;
  };
  const Case cases[] = {
      {"clean frame", [](Bytes&) {}, true},
      // The unexamined ID bits, FSC among them, may hold anything.
      {"unexamined bits all set", [](Bytes& f) { f = MakeFrame(0xFF); }, true},
      {"unexamined bits clear", [](Bytes& f) { f = MakeFrame(0x00); }, true},
      {"sequences 3 and 4 swapped",
       [](Bytes& f) {
         std::swap_ranges(f.begin() + BlockOffset(3, 0), f.begin() + BlockOffset(4, 0),
                          f.begin() + BlockOffset(4, 0));
       },
       false},
      {"an audio block given SCT 4", [](Bytes& f) { f[BlockOffset(7, 22)] = 0x96; }, false},
      {"a video block with a wrong DBN", [](Bytes& f) { f[BlockOffset(11, 149) + 2] = 0; }, false},
      {"last block's sequence number wrong", [](Bytes& f) { f[BlockOffset(11, 149) + 1] = 0xA7; },
       false},
      {"one byte short", [](Bytes& f) { f.pop_back(); }, false},
  };
  for (const Case& c : cases) {
    Bytes frame = MakeFrame();
    c.change(frame);
    EXPECT_EQ(dv::IsFrameStart(frame), c.is_frame) << c.what;
  }
}

// One examined ID field wrong in one block, from the first blocks to the last: rejected
// wherever it lies; an unexamined bit changed there keeps the frame.
TEST(IsFrameStart, OneFieldWrongInOneBlock) {
  // Blocks 0 and 1 (the pre-filter's), the rest of sequence 0's head, its first audio and
  // video blocks and its last, the heads of sequences 1 and 11, and the frame's last block.
  const int blocks[] = {0, 1, 2, 5, 6, 7, 149, 150, 151, 1650, 1799};
  const struct {
    const char* what;
    int byte;
    std::uint8_t flip;
    bool is_frame;
  } changes[] = {
      {"SCT", 0, 0x20, false},
      {"Dseq", 1, 0x10, false},
      {"DBN", 2, 0x80, false},
      {"unexamined ID0 bit", 0, 0x10, true},
      {"unexamined ID1 bit (FSC)", 1, 0x08, true},
  };
  for (const int block : blocks) {
    for (const auto& change : changes) {
      Bytes frame = MakeFrame();
      frame[block * dv::kBlockSize + change.byte] ^= change.flip;
      EXPECT_EQ(dv::IsFrameStart(frame), change.is_frame) << change.what << " of block " << block;
      EXPECT_EQ(dv::FindFrameStart(frame, 0), change.is_frame ? 0 : dv::kNoFrame)
          << change.what << " of block " << block;
    }
  }
}

TEST(IsFrameStart, RealSamples) {
  const Bytes pal = ReadSample("pal.dv");
  for (std::size_t at = 0; at < pal.size(); at += kFrameSize) {
    EXPECT_TRUE(dv::IsFrameStart(dv::Bytes(pal).subspan(at))) << at;
  }
  // 525/60: ten sequences, so the eleventh sequence number is never there.
  const Bytes ntsc = ReadSample("ntsc.dv");
  EXPECT_EQ(dv::FindFrameStart(ntsc, ntsc.size()), dv::kNoFrame);
}

// The block IDs of ffmpeg's first frame, written out from the standard's layout rather than
// from dv::ExpectedBlock, which builds the tests' frames and which the scan checks against:
// the three agree only if the layout is read right. ID0 is the section type in bits 7-5 (ffmpeg
// sets the bits below it as 1F, 3F, 56, 76, 96 show), ID1 the sequence number in its high
// nibble (ffmpeg's low nibble 7), ID2 the block's number within its section and sequence.
TEST(ExpectedBlock, AgreesWithFfmpegsFrame) {
  const struct {
    int sequence;
    int block;
    std::array<std::uint8_t, 3> id;
  } blocks[] = {
      {0, 0, {0x1F, 0x07, 0x00}},     // the header block
      {0, 1, {0x3F, 0x07, 0x00}},     // subcode 0
      {0, 2, {0x3F, 0x07, 0x01}},     // subcode 1
      {0, 3, {0x56, 0x07, 0x00}},     // VAUX 0
      {0, 5, {0x56, 0x07, 0x02}},     // VAUX 2
      {0, 6, {0x76, 0x07, 0x00}},     // audio 0, before the first run of video
      {0, 7, {0x96, 0x07, 0x00}},     // video 0
      {0, 21, {0x96, 0x07, 0x0E}},    // video 14, the run's last
      {0, 22, {0x76, 0x07, 0x01}},    // audio 1
      {0, 23, {0x96, 0x07, 0x0F}},    // video 15
      {0, 134, {0x76, 0x07, 0x08}},   // audio 8, the last
      {0, 149, {0x96, 0x07, 0x86}},   // video 134, the last
      {1, 0, {0x1F, 0x17, 0x00}},     // the next sequence's header
      {6, 22, {0x76, 0x67, 0x01}},    // audio 1 of the second channel's first sequence
      {11, 149, {0x96, 0xB7, 0x86}},  // the frame's last block
  };
  const Bytes pal = ReadSample("pal.dv");
  const std::uint8_t* frame = pal.data();
  for (const auto& b : blocks) {
    const std::uint8_t* block = frame + b.sequence * 12000 + b.block * 80;
    EXPECT_EQ((std::array<std::uint8_t, 3>{block[0], block[1], block[2]}), b.id)
        << b.sequence << " " << b.block;
    const dv::BlockId expected = dv::ExpectedBlock(b.block);
    EXPECT_EQ(static_cast<int>(expected.section), b.id[0] >> 5) << b.block;
    EXPECT_EQ(expected.number, b.id[2]) << b.block;
  }
  // Every block of the frame, and of a built one, is where dv::ExpectedBlock puts it.
  const Bytes built = MakeFrame();
  for (const std::uint8_t* f : {frame, built.data()}) {
    for (int n = 0; n < 1800; ++n) {
      const std::uint8_t* block = f + n * 80;
      const dv::BlockId expected = dv::ExpectedBlock(n % 150);
      ASSERT_EQ(block[0] >> 5, static_cast<int>(expected.section)) << n;
      ASSERT_EQ(block[1] >> 4, n / 150) << n;
      ASSERT_EQ(block[2], expected.number) << n;
    }
  }
}

// The fast search must find exactly what trying every offset in turn finds.
TEST(FindFrameStart, AgreesWithTryingEveryOffset) {
  std::mt19937 random(7);
  Bytes noise(3 * kFrameSize);
  for (auto& b : noise) b = static_cast<std::uint8_t>(random());
  Bytes zeros(3 * kFrameSize, 0);  // passes block 0 at every offset
  // Block 0 and 1 of a frame repeated every 80 bytes: passes two blocks at many offsets.
  Bytes headers(3 * kFrameSize, 0);
  for (std::size_t i = 80; i + 3 <= headers.size(); i += 160) headers[i] = 0x3F;
  const Bytes frame = MakeFrame();
  const struct {
    const char* what;
    Bytes data;
  } cases[] = {
      {"random bytes", noise},
      {"all zero", zeros},
      {"header and subcode IDs repeated", headers},
      {"frame after random bytes", Concat({Bytes(noise.begin(), noise.begin() + 1234), frame})},
      {"frame after zeros", Concat({Bytes(100000, 0), frame})},
      {"frame at the last candidate", Concat({Bytes(kFrameSize, 0), frame})},
      {"frame in the last whole vector of offsets", Concat({Bytes(143990, 0), frame})},
  };
  for (const auto& c : cases) {
    std::size_t expected = dv::kNoFrame;
    for (std::size_t o = 0; o <= kFrameSize && o < c.data.size(); ++o) {
      if (dv::IsFrameStart(dv::Bytes(c.data).subspan(o))) {
        expected = o;
        break;
      }
    }
    EXPECT_EQ(dv::FindFrameStart(c.data, kFrameSize), expected) << c.what;
    for (const auto scan :
         {dv::detail::Scan::kScalar, dv::detail::Scan::kSse2, dv::detail::Scan::kAvx2}) {
      if (!dv::detail::ScanAvailable(scan)) continue;
      EXPECT_EQ(dv::detail::FindFrameStartUsing(scan, c.data, kFrameSize), expected)
          << c.what << " with pre-filter " << static_cast<int>(scan);
    }
  }
}

// Data crafted to pass the first blocks of the frame test at many offsets, alone and around
// real frames: the search finds exactly the frame starts a block-by-block test finds, with
// each pre-filter.
TEST(FindFrameStart, CraftedNearFrames) {
  const std::size_t kWindow = 2 * kFrameSize;
  // A frame whose bytes 3 ... 5 of each block carry the IDs of a second frame 3 bytes on, with
  // room after them for whole vectors of offsets.
  Bytes superposed = Concat({Bytes(20, 0xFF), MakeFrame(), Bytes(100, 0xFF)});
  for (int b = 0; b < dv::kBlocksPerFrame; ++b) PutBlockId(superposed, 23 + b * dv::kBlockSize, b);
  // Near-frames with a frame laid over them at an offset that is no lane's.
  Bytes frame_among = NearFrames(kWindow, 6, false);
  const Bytes frame = MakeFrame();
  std::copy(frame.begin(), frame.end(), frame_among.begin() + 1001);
  const struct {
    const char* what;
    Bytes data;
    std::size_t first_frame;
  } cases[] = {
      // One offset in six passes two blocks and fails at block 2: the slow pattern.
      {"depth 2 aligned", NearFrames(kWindow, 2, false), dv::kNoFrame},
      {"depth 2 staggered", NearFrames(kWindow, 2, true), dv::kNoFrame},
      // Pass the head of sequence 0, fail at its first audio block.
      {"depth 6 aligned", NearFrames(kWindow, 6, false), dv::kNoFrame},
      {"depth 6 staggered", NearFrames(kWindow, 6, true), dv::kNoFrame},
      // Pass sequence 0, fail at sequence 1's header.
      {"depth 150 staggered", NearFrames(kWindow, 150, true), dv::kNoFrame},
      // Pass every block but the last: many candidates in one vector to the end.
      {"depth 1799 aligned", NearFrames(kWindow, 1799, false), dv::kNoFrame},
      {"depth 1799 staggered", NearFrames(kWindow, 1799, true), dv::kNoFrame},
      {"frame after near-frames", Concat({NearFrames(50000, 2, false), MakeFrame()}), 50000},
      {"frame laid over near-frames", frame_among, 1001},
      // Both pass every block in one vector of offsets: the first is the one found.
      {"two frames 3 bytes apart", superposed, 20},
  };
  for (const auto& c : cases) {
    std::size_t tried = dv::kNoFrame;
    for (std::size_t o = 0; o <= kFrameSize && tried == dv::kNoFrame; ++o) {
      if (dv::IsFrameStart(dv::Bytes(c.data).subspan(o))) tried = o;
    }
    EXPECT_EQ(tried, c.first_frame) << c.what;
    bool damaged = false;
    EXPECT_EQ(dv::FindFrameStart(c.data, kFrameSize, damaged), c.first_frame) << c.what;
    for (const auto scan :
         {dv::detail::Scan::kScalar, dv::detail::Scan::kSse2, dv::detail::Scan::kAvx2}) {
      if (!dv::detail::ScanAvailable(scan)) continue;
      bool scan_damaged = false;
      EXPECT_EQ(dv::detail::FindFrameStartUsing(scan, c.data, kFrameSize, scan_damaged),
                c.first_frame)
          << c.what << " with pre-filter " << static_cast<int>(scan);
      EXPECT_EQ(scan_damaged, damaged) << c.what << " with pre-filter " << static_cast<int>(scan);
    }
    if (c.first_frame != dv::kNoFrame) {
      dv::VideoErrorCount count;
      EXPECT_EQ(damaged, dv::CountVideoErrors(dv::Bytes(c.data).subspan(c.first_frame), count))
          << c.what;
    }
  }
}

TEST(FindFrameStart, StopsAtTheLastCandidate) {
  const Bytes data = Concat({Bytes(kFrameSize + 1, 0x01), MakeFrame()});
  EXPECT_EQ(dv::FindFrameStart(data, kFrameSize), dv::kNoFrame);
  EXPECT_EQ(dv::FindFrameStart(data, kFrameSize + 1), kFrameSize + 1);
}

// Damage swept over every video block: each is counted once, at its STA, and the frame
// search tells the frame damaged as well. Damage outside video blocks tells nothing.
TEST(CountVideoErrors, EveryVideoBlockAndStaValue) {
  Bytes frame = MakeFrame();
  dv::VideoErrorCount count;
  const auto search_says_damaged = [&frame] {
    bool damaged = false;
    EXPECT_EQ(dv::FindFrameStart(frame, 0, damaged), 0u);
    return damaged;
  };
  EXPECT_FALSE(dv::CountVideoErrors(frame, count));
  EXPECT_FALSE(search_says_damaged());
  for (std::size_t block = 0; block < dv::kFrameSize; block += dv::kBlockSize) {
    if (dv::SectionOf(&frame[block]) == dv::Section::kVideo) continue;
    frame[block + 3] |= 0xF0;  // the STA bits of a video block, elsewhere
  }
  EXPECT_FALSE(dv::CountVideoErrors(frame, count));
  EXPECT_FALSE(search_says_damaged());
  EXPECT_EQ(count.video_blocks, 1620u);
  EXPECT_EQ(count.damaged_blocks, 0u);
  EXPECT_EQ(count.sta[0], 1620u);
  for (int n = 0; n < dv::kVideoBlocksPerFrame; ++n) {
    const int sta = 1 + n % 15;
    SetSta(frame, VideoBlockOffset(n), sta);
    ASSERT_TRUE(dv::CountVideoErrors(frame, count)) << n;
    ASSERT_TRUE(search_says_damaged()) << n;
    ASSERT_EQ(count.damaged_blocks, 1u) << n;
    ASSERT_EQ(count.sta[sta], 1u) << n;
    ASSERT_EQ(count.video_blocks, 1620u) << n;
    SetSta(frame, VideoBlockOffset(n), 0);
  }
}

TEST(CountVideoErrors, CountsByKindNotPlaceAndIgnoresOtherSections) {
  Bytes frame = MakeFrame();
  SetSta(frame, BlockOffset(0, 0), 5);  // the header block's byte 3 is no STA
  frame[BlockOffset(2, 6)] = 0x9F;      // an audio block given SCT 4 counts as video
  SetSta(frame, BlockOffset(2, 6), 15);
  SetSta(frame, VideoBlockOffset(0), 15);
  dv::VideoErrorCount count;
  EXPECT_TRUE(dv::CountVideoErrors(frame, count));
  EXPECT_EQ(count.video_blocks, 1621u);
  EXPECT_EQ(count.damaged_blocks, 2u);
  EXPECT_EQ(count.sta[15], 2u);
}

TEST(ReadDVTimecode, Cases) {
  constexpr std::size_t kSub0 = BlockOffset(0, 1);
  struct Case {
    const char* what;
    std::function<void(Bytes&)> stamp;
    const char* text;  // nullptr: no pack accepted
  };
  const Case cases[] = {
      {"plain pack",
       [](Bytes& f) {
         PutTimecodePack(f, kSub0, 0, {0x07, 0x56, 0x34, 0x12});
       },
       "12:34:56:07"},
      {"flag bits set do not change digits",
       [](Bytes& f) {
         PutTimecodePack(f, kSub0, 0, {0xC7, 0xD6, 0xB4, 0xD2});
       },
       "12:34:56:07"},
      {"no BCD validation",
       [](Bytes& f) {
         PutTimecodePack(f, kSub0, 0, {0xFF, 0xFF, 0xFF, 0xFF});
       },
       "315:715:715:315"},
      {"sync block number differs from slot: passed over",
       [](Bytes& f) {
         PutTimecodePack(f, kSub0, 0, {0x01, 0, 0, 0}, true, 6);
         PutTimecodePack(f, kSub0, 1, {0x02, 0, 0, 0});
       },
       "00:00:00:02"},
      {"FR flag 0: passed over",
       [](Bytes& f) {
         PutTimecodePack(f, kSub0, 0, {0x01, 0, 0, 0}, false);
         PutTimecodePack(f, BlockOffset(5, 2), 3, {0x03, 0, 0, 0});
       },
       "00:00:00:03"},
      {"first pack in frame order wins",
       [](Bytes& f) {
         PutTimecodePack(f, BlockOffset(1, 1), 0, {0x09, 0, 0, 0});
         PutTimecodePack(f, BlockOffset(0, 2), 5, {0x08, 0, 0, 0});
       },
       "00:00:00:08"},
      {"slot 8 in the block's reserved tail",
       [](Bytes& f) {
         PutTimecodePack(f, kSub0, 8, {0x11, 0x22, 0x33, 0x04});
       },
       "04:33:22:11"},
      {"no pack anywhere", [](Bytes&) {}, nullptr},
  };
  for (const Case& c : cases) {
    Bytes frame = MakeFrame();
    c.stamp(frame);
    dv::TimecodeText text;
    const bool found = dv::ReadDVTimecode(frame, text);
    EXPECT_EQ(found, c.text != nullptr) << c.what;
    if (c.text != nullptr) {
      EXPECT_EQ(text.view(), c.text) << c.what;
    }
  }
}

// Slot 9 ends three bytes into the following block, whose ID bytes become PC2 ... PC4.
TEST(ReadDVTimecode, Slot9ReadsIntoTheNextBlock) {
  Bytes frame = MakeFrame(0x00);
  const std::size_t sub = BlockOffset(4, 2);
  const std::size_t slot9 = sub + 3 + 9 * 8;
  frame[slot9] = 0x80;
  frame[slot9 + 1] = 0x09;
  frame[slot9 + 3] = 0x13;
  frame[slot9 + 4] = 0x24;
  // The next block is VAUX 0 of sequence 4: ID0 0x40, ID1 0x40, ID2 0x00.
  dv::TimecodeText text;
  ASSERT_TRUE(dv::ReadDVTimecode(frame, text));
  EXPECT_EQ(text.view(), "00:40:40:24");
  EXPECT_TRUE(dv::IsFrameStart(frame));
}

TEST(ReadDVTimecode, NoPackLeavesTextAndRealSampleReads) {
  dv::TimecodeText text;
  Bytes frame = MakeFrame();
  PutTimecodePack(frame, BlockOffset(0, 1), 0, {0x05, 0, 0, 0});
  ASSERT_TRUE(dv::ReadDVTimecode(frame, text));
  EXPECT_FALSE(dv::ReadDVTimecode(MakeFrame(), text));
  EXPECT_EQ(text.view(), "00:00:00:05");

  const Bytes pal = ReadSample("pal.dv");
  const char* expected[] = {"10:20:30:04", "10:20:30:05", "10:20:30:06", "10:20:30:07"};
  for (int i = 0; i < 4; ++i) {
    ASSERT_TRUE(dv::ReadDVTimecode(dv::Bytes(pal).subspan(i * kFrameSize, kFrameSize), text));
    EXPECT_EQ(text.view(), expected[i]);
  }
}

// Outside a recognised frame the readers stay inside the bytes they are given.
TEST(Analysis, ShortAndForeignDataStayInBounds) {
  for (std::size_t size : {std::size_t{0}, std::size_t{79}, std::size_t{80}, std::size_t{170},
                           kFrameSize - 1, kFrameSize}) {
    const Bytes data(size, 0x3F);  // every block a subcode block; exact size for ASan
    dv::VideoErrorCount count;
    dv::TimecodeText text;
    EXPECT_FALSE(dv::IsFrameStart(data));
    EXPECT_FALSE(dv::CountVideoErrors(data, count));
    dv::ReadDVTimecode(data, text);
  }
}

}  // namespace
