// Recognition of a frame of any DV format: its header block names the format, its blocks must
// then follow that format's layout.
#include "dv/format.h"

#include <algorithm>
#include <bit>
#include <cstring>

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#include <immintrin.h>
#endif

#include "dv/block_word.h"

namespace dv {
namespace {

using block_word::kIdMask;
using block_word::Word;
using block_word::WordAt;

// The channel bits of ID1: FSC (bit 3) is 1 in a frame's odd channels, FSP (bit 2) is 1 in
// channels 0 and 1 and 0 in channels 2 and 3. A one-channel frame's are not examined, as the
// 625/50 frame test does not examine them.
constexpr std::uint8_t kFscBit = 0x08;
constexpr std::uint8_t kFspBit = 0x04;
constexpr std::uint8_t ChannelMask(int channels) {
  return channels == 1 ? 0 : channels == 2 ? kFscBit : kFscBit | kFspBit;
}
constexpr std::uint8_t ChannelBits(int channel) {
  return static_cast<std::uint8_t>(((channel & 1) != 0 ? kFscBit : 0) |
                                   (channel < 2 ? kFspBit : 0));
}

// What block b of any sequence carries, its sequence number left 0.
constexpr auto kSequenceWords = [] {
  std::array<std::uint32_t, kBlocksPerSequence> words{};
  for (int b = 0; b < kBlocksPerSequence; ++b) words[b] = block_word::ExpectedWord(0, b);
  return words;
}();

// Whether the 150 blocks at `sequence` carry the layout's IDs with `id1` (sequence number and
// channel bits) in the bits of ID1 that `mask` keeps; ORs the video blocks' STA bits into
// `sta`. Stops at the first block that fails. The loops follow the layout, so that only video
// blocks add their STA, with no mask per block.
QUORVEL_SCALAR_LOOPS bool SequenceMatches(const std::uint8_t* sequence, std::uint8_t id1,
                                          std::uint32_t mask, std::uint32_t& sta) {
  const std::uint32_t id1_word = Word(0, id1, 0, 0);
  const auto matches = [&](int b, std::uint32_t& word) {
    word = WordAt(sequence + b * kBlockSize);
    return ((word ^ (kSequenceWords[b] | id1_word)) & mask) == 0;
  };
  std::uint32_t video = 0;
  std::uint32_t word = 0;
  int b = 0;
  for (; b < kFirstAudioVideoBlock; ++b) {
    if (!matches(b, word)) return false;
  }
  for (int q = 0; q < kAudioBlocksPerSequence; ++q) {
    if (!matches(b++, word)) return false;  // the audio block
    for (const int run_end = b + kVideoBlocksPerRun; b < run_end; ++b) {
      if (!matches(b, word)) return false;
      video |= word;
    }
  }
  sta |= video & block_word::kStaBits;
  return true;
}

// Whether the `channels` channels of `sequences` sequences at `frame` follow the layout, their
// channel bits examined as a frame of `channels` channels carries them; sets `damaged` when a
// video block's STA is not 0.
bool ChannelsMatch(const std::uint8_t* frame, int channels, int sequences, bool& damaged) {
  const std::uint8_t channel_mask = ChannelMask(channels);
  const std::uint32_t mask = kIdMask | Word(0, channel_mask, 0, 0);
  std::uint32_t sta = 0;
  for (int c = 0; c < channels; ++c) {
    for (int s = 0; s < sequences; ++s) {
      const std::uint8_t id1 = static_cast<std::uint8_t>(s << 4 | (ChannelBits(c) & channel_mask));
      if (!SequenceMatches(frame + (c * sequences + s) * kSequenceSize, id1, mask, sta)) {
        return false;
      }
    }
  }
  damaged = sta != 0;
  return true;
}

// The VAUX source pack: PC3 holds the system (bit 5, 1 for 625/50) and the signal type (bits
// 4-0).
constexpr std::uint8_t kVideoSourcePack = 0x60;
constexpr std::uint8_t kSignalTypeBits = 0x1F;
constexpr std::uint8_t kSourceSystemBit = 0x20;

// The first VAUX source pack of the `sequences` sequences at `frame`, or null.
const std::uint8_t* FirstSourcePack(const std::uint8_t* frame, int sequences) {
  for (int s = 0; s < sequences; ++s) {
    for (const int v : kVauxBlocks) {
      const std::uint8_t* block = frame + s * kSequenceSize + v * kBlockSize;
      for (int k = 0; k < kPacksPerVauxBlock; ++k) {
        const std::uint8_t* pack = block + kFirstVauxPackOffset + k * kPackSize;
        if (pack[0] == kVideoSourcePack) return pack;
      }
    }
  }
  return nullptr;
}

// The format the header block and the source pack name, or null when they disagree or name
// none of the table's.
const Format* NamedFormat(DvSystem system, std::uint8_t apt, const std::uint8_t* source) {
  std::uint8_t signal_type = 0;  // no source pack: 25 Mbit/s
  if (source != nullptr) {
    const bool source_625 = (source[3] & kSourceSystemBit) != 0;
    if (source_625 != (system == DvSystem::k625_50)) return nullptr;
    signal_type = source[3] & kSignalTypeBits;
  }
  const std::uint8_t application = apt == 0 ? 0 : 1;
  for (const Format* format : kFormats) {
    if (format->system == system && format->signal_type == signal_type &&
        (format->apt == kAnyApt || format->apt == application)) {
      return format;
    }
  }
  return nullptr;
}

static_assert(block_word::ExpectedWord(0, 0) == 0);

// The first two blocks of every frame: the header and the first subcode block of sequence 0.
inline bool StartsLikeFrame(const std::uint8_t* p) {
  return ((WordAt(p) ^ kSequenceWords[0]) & kIdMask) == 0 &&
         ((WordAt(p + kBlockSize) ^ kSequenceWords[1]) & kIdMask) == 0;
}

// FrameFormatAt past the first two blocks, which have passed.
const Format* FormatOfCandidate(Bytes data, bool& damaged) {
  const std::uint8_t* const p = data.data();
  const DvSystem system = SystemOf(p);
  const int sequences = system == DvSystem::k625_50 ? kSequences625 : kSequences525;
  // The first channel's blocks come first: misaligned or foreign data fails there, before the
  // source pack is looked for.
  if (data.size() < sequences * kSequenceSize || !ChannelsMatch(p, 1, sequences, damaged)) {
    return nullptr;
  }
  const Format* format = NamedFormat(system, AptOf(p), FirstSourcePack(p, sequences));
  if (format == nullptr || data.size() < format->frame_size()) return nullptr;
  if (format->channels > 1 && !ChannelsMatch(p, format->channels, format->sequences, damaged)) {
    return nullptr;
  }
  return format;
}

}  // namespace

const Format* FrameFormatAt(Bytes data, bool& damaged) {
  if (data.size() < kMinFrameSize || !StartsLikeFrame(data.data())) return nullptr;
  return FormatOfCandidate(data, damaged);
}

const Format* FrameFormatAt(Bytes data) {
  bool damaged = false;
  return FrameFormatAt(data, damaged);
}

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#define QUORVEL_X86_CANDIDATES 1
// The header block and the first subcode block of sequence 0, as the vector test sees them.
constexpr std::uint8_t kHeaderBits = SectionBits(Section::kHeader);
constexpr std::uint8_t kSubcodeBits = SectionBits(Section::kSubcode);
constexpr std::uint8_t kSequence0Bits = SequenceBits(0);
// Sixteen offsets at a time, from `o` on: first where both blocks have block number 0, then
// the other ID fields of the two. Advances `o` past the offsets tried when none passes.
// Helpers of their own, not lambdas: a lambda does not take its function's target, and a
// 32-bit build has no SSE2 by default.
__attribute__((target("sse2"), always_inline)) inline __m128i load(const std::uint8_t* at) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
}
__attribute__((target("sse2"), always_inline)) inline __m128i field_is(const std::uint8_t* at,
                                                                       int mask, int value) {
  return _mm_cmpeq_epi8(_mm_and_si128(load(at), _mm_set1_epi8(static_cast<char>(mask))),
                        _mm_set1_epi8(static_cast<char>(value)));
}
__attribute__((target("sse2"))) std::size_t CandidateSse2(const std::uint8_t* p, std::size_t limit,
                                                          std::size_t& o) {
  for (; o + 15 <= limit; o += 16) {
    const std::uint8_t* const b0 = p + o;
    const std::uint8_t* const b1 = b0 + kBlockSize;
    const __m128i numbers = _mm_or_si128(load(b0 + kBlockNumberByte), load(b1 + kBlockNumberByte));
    auto mask =
        static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(numbers, _mm_setzero_si128())));
    if (mask == 0) continue;
    const __m128i ok =
        _mm_and_si128(_mm_and_si128(field_is(b0 + kSectionByte, kSectionMask, kHeaderBits),
                                    field_is(b0 + kSequenceByte, kSequenceMask, kSequence0Bits)),
                      _mm_and_si128(field_is(b1 + kSectionByte, kSectionMask, kSubcodeBits),
                                    field_is(b1 + kSequenceByte, kSequenceMask, kSequence0Bits)));
    mask &= static_cast<unsigned>(_mm_movemask_epi8(ok));
    if (mask != 0) return o + static_cast<std::size_t>(__builtin_ctz(mask));
  }
  return kNoFrame;
}
#endif

std::size_t FindFrameCandidate(Bytes data, std::size_t last_offset) {
  if (data.size() < kMinFrameSize) return kNoFrame;
  const std::size_t limit = std::min(last_offset, data.size() - kMinFrameSize);
  const std::uint8_t* const p = data.data();
  std::size_t o = 0;
#ifdef QUORVEL_X86_CANDIDATES
  const std::size_t found = CandidateSse2(p, limit, o);
  if (found != kNoFrame) return found;
#endif
  for (; o <= limit; ++o) {
    if constexpr (std::endian::native == std::endian::little) {
      // The header block and the subcode block after it have block number 0, their third
      // bytes: eight offsets at a time are passed where no such pair of bytes is zero, which
      // in data without frames is nearly everywhere.
      for (; o + 8 <= limit + 1; o += 8) {
        std::uint64_t header = 0;
        std::uint64_t subcode = 0;
        std::memcpy(&header, p + o + kBlockNumberByte, 8);
        std::memcpy(&subcode, p + o + kBlockSize + kBlockNumberByte, 8);
        const std::uint64_t x = header | subcode;
        // The lowest byte flagged is the first zero one.
        const std::uint64_t zero = (x - 0x0101010101010101U) & ~x & 0x8080808080808080U;
        if (zero != 0) {
          o += static_cast<std::size_t>(std::countr_zero(zero) / 8);
          break;
        }
      }
      if (o > limit) break;
    }
    if (StartsLikeFrame(p + o)) return o;
  }
  return kNoFrame;
}

const Format* NamedFormat(Bytes data) {
  const std::uint8_t* const p = data.data();
  const DvSystem system = SystemOf(p);
  const int sequences = system == DvSystem::k625_50 ? kSequences625 : kSequences525;
  if (data.size() < static_cast<std::size_t>(sequences) * kSequenceSize) return nullptr;
  return NamedFormat(system, AptOf(p), FirstSourcePack(p, sequences));
}

const Format& FormatOf625Frame(Bytes data, bool& damaged) {
  return FormatOf625Frame(data, NamedFormat(data), damaged);
}

const Format& FormatOf625Frame(Bytes data, const Format* named, bool& damaged) {
  const std::uint8_t* const p = data.data();
  if (named != nullptr && named->channels > 1 && data.size() >= named->frame_size()) {
    bool whole_damaged = false;
    if (ChannelsMatch(p, named->channels, named->sequences, whole_damaged)) {
      damaged = whole_damaged;
      return *named;
    }
  }
  return OneChannelFormat(DvSystem::k625_50, AptOf(p));
}

const Format& OneChannelFormat(DvSystem system, std::uint8_t apt) {
  if (system == DvSystem::k625_50) return apt == 0 ? kDv25_625 : kDvcpro25_625;
  return apt == 0 ? kDv25_525 : kDvcpro25_525;
}

bool StartsFirstChannel(const std::uint8_t* header, const Format& format) {
  const std::uint8_t mask = ChannelMask(format.channels);
  return (header[kSequenceByte] & mask) == (ChannelBits(0) & mask);
}

int ChannelOf(const std::uint8_t* block, const Format& format) {
  const std::uint8_t bits = block[kSequenceByte] & ChannelMask(format.channels);
  for (int channel = 1; channel < format.channels; ++channel) {
    if (bits == (ChannelBits(channel) & ChannelMask(format.channels))) return channel;
  }
  return 0;
}

std::size_t FindFrameFormat(Bytes data, std::size_t last_offset, const Format*& format,
                            bool& damaged) {
  format = nullptr;
  for (std::size_t from = 0; from <= last_offset && from < data.size();) {
    const std::size_t at = FindFrameCandidate(data.subspan(from), last_offset - from);
    if (at == kNoFrame) break;
    format = FormatOfCandidate(data.subspan(from + at), damaged);
    if (format != nullptr) return from + at;
    from += at + 1;
  }
  return kNoFrame;
}

std::size_t FindFrameFormat(Bytes data, std::size_t last_offset, const Format*& format) {
  bool damaged = false;
  return FindFrameFormat(data, last_offset, format, damaged);
}

}  // namespace dv
