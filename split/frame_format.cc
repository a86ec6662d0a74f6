// Reading a frame's format from its header block and its first VAUX and AAUX packs.
#include "split/frame_format.h"

#include <fmt/format.h>

namespace split {
namespace {

constexpr std::uint8_t kVideoControlPack = 0x61;
constexpr std::uint8_t kAudioControlPack = 0x51;

// The first pack with header `kind` in the VAUX blocks of the first sequence, or null.
const std::uint8_t* VauxPack(dv::Bytes frame, std::uint8_t kind) {
  for (int v = 0; v < dv::kVauxBlocksPerSequence; ++v) {
    const std::uint8_t* block = frame.data() + (dv::kFirstVauxBlock + v) * dv::kBlockSize;
    for (int k = 0; k < dv::kPacksPerVauxBlock; ++k) {
      const std::uint8_t* pack = block + dv::kFirstVauxPackOffset + k * dv::kPackSize;
      if (pack[0] == kind) return pack;
    }
  }
  return nullptr;
}

// The first AAUX pack with header `kind` in the audio blocks of the first sequence, or null.
const std::uint8_t* AauxPack(dv::Bytes frame, std::uint8_t kind) {
  for (int q = 0; q < dv::kAudioBlocksPerSequence; ++q) {
    const std::uint8_t* pack =
        frame.data() + (dv::kFirstAudioVideoBlock + q * dv::kAudioVideoRun) * dv::kBlockSize +
        dv::kAauxPackOffset;
    if (pack[0] == kind) return pack;
  }
  return nullptr;
}

// The aspect ratio DISP field (PC2 bits 2-0): 0 4:3, 2 16:9, 7 16:9 too where the
// recorder sets no aspect at all but full-size wide frames (APT 0, as camcorders write).
std::optional<bool> Wide(const std::uint8_t* pack) {
  const std::uint8_t display = pack[2] & 0x07;
  if (display == 0) return false;
  if (display == 2 || display == 7) return true;
  return std::nullopt;  // letterboxed and reserved values: not a full-frame ratio
}

std::optional<AudioMode> Audio(const std::uint8_t* pack) {
  static constexpr std::uint32_t kRates[] = {48000, 44100, 32000};
  const unsigned rate = (pack[4] >> 3) & 0x07;
  const std::uint8_t quantization = dv::PackQuantization(pack);
  const unsigned stype = pack[3] & 0x1F;
  if (rate > 2 || quantization > dv::kQuantization12Bit || stype != 0) return std::nullopt;
  AudioMode mode;
  mode.sample_rate = kRates[rate];
  mode.bits = quantization == dv::kQuantization12Bit ? 12 : 16;
  // A 25 Mbit/s frame holds two channels of 48 or 44.1 kHz 16-bit sound, or four of 32 kHz
  // 12-bit (two stereo pairs, one in each half of the frame's sequences).
  mode.channels = (mode.bits == 12 && mode.sample_rate == 32000) ? 4 : 2;
  return mode;
}

}  // namespace

FrameFormat ReadFrameFormat(dv::Bytes frame) {
  FrameFormat format;
  if (frame.size() < dv::kSequenceSize) return format;
  // The header block: DSF, ID byte 3 bit 7, is 1 for 625 lines.
  format.lines = (frame[3] & 0x80) != 0 ? 625 : 525;
  if (const std::uint8_t* pack = VauxPack(frame, kVideoControlPack)) format.wide = Wide(pack);
  if (const std::uint8_t* pack = AauxPack(frame, dv::kAudioSourcePack)) format.audio = Audio(pack);
  return format;
}

RecordingMarks ReadRecordingMarks(dv::Bytes frame) {
  RecordingMarks marks;
  if (frame.size() < dv::kSequenceSize) return marks;
  if (const std::uint8_t* pack = AauxPack(frame, kAudioControlPack)) {
    marks.start = (pack[2] & 0x80) == 0;
    marks.end = (pack[2] & 0x40) == 0;
  }
  return marks;
}

bool FormatChanges(const FrameFormat& known, const FrameFormat& read) {
  const auto differs = [](const auto& a, const auto& b) { return a && b && *a != *b; };
  return differs(known.lines, read.lines) || differs(known.wide, read.wide) ||
         differs(known.audio, read.audio);
}

FrameFormat UpdateFormat(FrameFormat known, const FrameFormat& read) {
  if (read.lines) known.lines = read.lines;
  if (read.wide) known.wide = read.wide;
  if (read.audio) known.audio = read.audio;
  return known;
}

std::string FormatText(const FrameFormat& format) {
  std::string text;
  const auto add = [&text](std::string part) {
    if (!text.empty()) text += ' ';
    text += part;
  };
  if (format.lines) add(*format.lines == 625 ? "625/50" : "525/60");
  if (format.wide) add(*format.wide ? "16:9" : "4:3");
  if (format.audio) {
    add(fmt::format("PCM {}x{} {}bit", format.audio->channels, format.audio->sample_rate,
                    format.audio->bits));
  }
  return text;
}

}  // namespace split
