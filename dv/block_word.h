// A DIF block's first four bytes as one word, in the machine's byte order: a frame's blocks are
// then checked with one load and one test each. Shared by the recognisers of frame_analysis.cc
// and format.cc.
#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

#include "dv/dif_layout.h"

// Blocks lie 80 bytes apart: vectorising such loops would only gather their words one by one.
#if defined(__GNUC__) && !defined(__clang__)
#define QUORVEL_SCALAR_LOOPS __attribute__((optimize("no-tree-vectorize")))
#else
#define QUORVEL_SCALAR_LOOPS
#endif

namespace dv::block_word {

constexpr std::uint32_t Word(std::uint8_t b0, std::uint8_t b1, std::uint8_t b2, std::uint8_t b3) {
  return std::bit_cast<std::uint32_t>(std::array<std::uint8_t, 4>{b0, b1, b2, b3});
}
// Exactly the bits SectionOf, SequenceOf and BlockNumberOf read.
static_assert(kSectionByte == 0 && kSequenceByte == 1 && kBlockNumberByte == 2 && kStaByte == 3);
inline constexpr std::uint32_t kIdMask = Word(kSectionMask, kSequenceMask, kBlockNumberMask, 0);
inline constexpr std::uint32_t kStaBits = Word(0, 0, 0, 0xFF << kStaShift & 0xFF);

inline std::uint32_t WordAt(const std::uint8_t* block) {
  std::uint32_t word;
  std::memcpy(&word, block, sizeof word);
  return word;
}

// The ID word block `b` (0 ... 149) of sequence `sequence` carries, in the bits of kIdMask.
constexpr std::uint32_t ExpectedWord(int sequence, int b) {
  const BlockId expected = ExpectedBlock(b);
  return Word(SectionBits(expected.section), SequenceBits(sequence), expected.number, 0);
}

// The word's fields are the accessors' fields.
static_assert([] {
  constexpr std::uint8_t block[4] = {0x9F, 0xBF, 0x7A, 0xA5};  // noise in the unread bits
  const auto word = std::bit_cast<std::uint32_t>(std::to_array(block));
  return (word & kIdMask) == Word(SectionBits(SectionOf(block)), SequenceBits(SequenceOf(block)),
                                  BlockNumberOf(block), 0) &&
         (word & kStaBits) == Word(0, 0, 0, static_cast<std::uint8_t>(StaOf(block) << kStaShift));
}());

}  // namespace dv::block_word
