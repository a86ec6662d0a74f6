// Building the tests' frames: block IDs where dv::ExpectedBlock puts them (which ffmpeg's
// frames confirm, ExpectedBlock.AgreesWithFfmpegsFrame), STA values, packs and samples set in
// place, junk and near-frames around them; and the ffmpeg samples of tests/data read whole.
#include "tests/frame_builder.h"

#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>

namespace testing_dv {

// Starts from all 0xFF and stamps only the IDs and the video blocks' status byte, so packs,
// subcode slots and audio stay 0xFF until the setters below fill them.
Bytes MakeFrame(std::uint8_t noise) {
  Bytes frame(dv::kFrameSize, 0xFF);
  for (int s = 0; s < dv::kSequencesPerFrame; ++s) {
    for (int b = 0; b < dv::kBlocksPerSequence; ++b) {
      const dv::BlockId id = dv::ExpectedBlock(b);
      std::uint8_t* block = frame.data() + BlockOffset(s, b);
      // The section takes the top three bits and the next line's sequence number the top four, so
      // noise is masked to fit beneath them: noise 0x07 in sequence 2 gives a second byte of 0x27.
      block[0] = static_cast<std::uint8_t>(static_cast<int>(id.section) << 5 | (noise & 0x1F));
      block[1] = static_cast<std::uint8_t>(s << 4 | (noise & 0x0F));
      block[2] = id.number;
      if (id.section == dv::Section::kVideo) block[3] = 0x0F;  // STA 0, QNO 15
    }
  }
  return frame;
}

std::size_t VideoBlockOffset(int n) {
  const int s = n / dv::kVideoBlocksPerSequence;
  const int k = n % dv::kVideoBlocksPerSequence;
  // Each run opens with an audio block, which the 1 steps over. Video block 150 is s 1, k 15: the
  // first video block of the second run, block 6 + 16 + 1 + 0 = 23 of its sequence.
  const int b = dv::kFirstAudioVideoBlock + (k / dv::kVideoBlocksPerRun) * dv::kAudioVideoRun + 1 +
                k % dv::kVideoBlocksPerRun;
  return BlockOffset(s, b);
}

// Expects sta in 0 ... 15, since higher bits are lost in the cast; 10 turns 0x0F into 0xAF.
void SetSta(Bytes& frame, std::size_t block_offset, int sta) {
  std::uint8_t& byte3 = frame[block_offset + 3];
  byte3 = static_cast<std::uint8_t>(sta << 4 | (byte3 & 0x0F));
}

void PutTimecodePack(Bytes& frame, std::size_t block_offset, int slot,
                     std::array<std::uint8_t, 4> pc, bool fr, int syb) {
  const std::size_t at = block_offset + dv::kFirstSlotOffset + slot * dv::kSlotSize;
  // A negative syb stands for the slot's own number: slot 3 gives 0xF3 by default, while syb 9
  // there gives 0xF9, a number that disagrees with its place.
  const std::uint8_t bytes[8] = {static_cast<std::uint8_t>(fr ? 0x8F : 0x0F),
                                 static_cast<std::uint8_t>(0xF0 | ((syb < 0 ? slot : syb) & 0x0F)),
                                 0xFF,
                                 dv::kTimecodePack,
                                 pc[0],
                                 pc[1],
                                 pc[2],
                                 pc[3]};
  for (int i = 0; i < 8; ++i) frame.at(at + i) = bytes[i];
}

void PutPack(Bytes& frame, std::size_t at, Pack pack) {
  for (std::size_t i = 0; i < pack.size(); ++i) frame.at(at + i) = pack[i];
}

// Samples are stored high byte first: 0x1234 becomes 0x12, 0x34.
void SetSample16(Bytes& frame, std::size_t block_offset, int i, std::uint16_t value) {
  const std::size_t at = block_offset + dv::kAudioDataOffset + 2 * i;
  frame.at(at) = static_cast<std::uint8_t>(value >> 8);
  frame.at(at + 1) = static_cast<std::uint8_t>(value);
}

// Two samples share three bytes: the upper eight bits of each, then both low nibbles, the first
// sample's on top. Sample 3 set to 0xABC puts 0xAB in byte 1 of the second group and C in the low
// nibble of byte 2.
void SetSample12(Bytes& frame, std::size_t block_offset, int i, std::uint16_t value) {
  const std::size_t group = block_offset + dv::kAudioDataOffset + 3 * (i / 2);
  const bool first = i % 2 == 0;
  frame.at(group + (first ? 0 : 1)) = static_cast<std::uint8_t>(value >> 4);
  std::uint8_t& low = frame.at(group + 2);
  low = first ? static_cast<std::uint8_t>((value & 0x0F) << 4 | (low & 0x0F))
              : static_cast<std::uint8_t>((low & 0xF0) | (value & 0x0F));
}

Bytes Frames(int count) {
  const Bytes frame = MakeFrame();
  Bytes out;
  for (int i = 0; i < count; ++i) out.insert(out.end(), frame.begin(), frame.end());
  return out;
}

Bytes Junk(std::size_t size, std::uint32_t seed) {
  std::mt19937 random(seed);
  Bytes out(size);
  // A frame's first block has number 0, so with every byte odd no offset can pass for a frame
  // start.
  for (auto& byte : out) byte = static_cast<std::uint8_t>(random() | 0x01);  // never a zero DBN
  return out;
}

void PutBlockId(Bytes& data, std::size_t at, int block) {
  const dv::BlockId id = dv::ExpectedBlock(block % dv::kBlocksPerSequence);
  data.at(at) = static_cast<std::uint8_t>(static_cast<int>(id.section) << 5);
  // The division comes before the shift: block 173 is block 23 of sequence 1 and gets 0x10 here.
  data.at(at + 1) = static_cast<std::uint8_t>(block / dv::kBlocksPerSequence << 4);
  data.at(at + 2) = id.number;
}

Bytes NearFrames(std::size_t size, int depth, bool staggered) {
  constexpr int kLanes = 26;  // ID bytes at offsets 0, 3, ... 75 of a row
  Bytes out(size, 0xFF);      // SCT 7 between the lanes: no candidate of its own
  for (std::size_t row = 0; row * dv::kBlockSize < size; ++row) {
    for (int lane = 0; lane < kLanes; ++lane) {
      const std::size_t at = row * dv::kBlockSize + 3 * lane;
      // IDs that would cross the end are left out, as PutBlockId would throw on them.
      if (at + 3 > size) break;
      // Spreads the lanes' starts over the cycle: at depth 52 lane 1 runs two blocks ahead of lane
      // 0, lane 25 fifty. Below depth 26 some lanes share a phase.
      const std::size_t phase = staggered ? static_cast<std::size_t>(lane) * depth / kLanes : 0;
      // Depth must be at least 1. After block depth - 1 the cycle returns to block 0, which is
      // where a candidate fails.
      PutBlockId(out, at, static_cast<int>((row + phase) % depth));
    }
  }
  return out;
}

// Replaces packs only where the header already stands, so a frame without it stays unchanged. The
// frame must be whole, as the reads are unchecked.
void Restamp(Bytes& frame, const Pack& pack) {
  for (int s = 0; s < dv::kSequencesPerFrame; ++s) {
    for (int v = 0; v < dv::kVauxBlocksPerSequence; ++v) {
      for (int k = 0; k < dv::kPacksPerVauxBlock; ++k) {
        if (frame[VauxPackOffset(s, v, k)] == pack[0])
          PutPack(frame, VauxPackOffset(s, v, k), pack);
      }
    }
    for (int q = 0; q < dv::kAudioBlocksPerSequence; ++q) {
      const std::size_t at = AudioBlockOffset(s, q) + dv::kAauxPackOffset;
      if (frame[at] == pack[0]) PutPack(frame, at, pack);
    }
    for (int c = 0; c < 2; ++c) {
      for (int j = 0; j < 6; ++j) {
        // Only the five pack bytes are rewritten; the slot's ID bytes before them, with FR flag
        // and sync block number, stay.
        if (frame[SubcodePackOffset(s, c, j)] == pack[0]) {
          PutPack(frame, SubcodePackOffset(s, c, j), pack);
        }
      }
    }
  }
}

Bytes Concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

std::string SamplePath(const std::string& name) {
  return std::string(QUORVEL_TEST_DATA) + "/" + name;
}

Bytes ReadSample(const std::string& name) {
  std::ifstream in(SamplePath(name), std::ios::binary);
  // Stops the test with the sample's name instead of letting it run on empty data.
  if (!in) throw std::runtime_error("missing sample " + name);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

}  // namespace testing_dv
