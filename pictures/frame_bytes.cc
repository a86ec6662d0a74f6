// Rebuilding a frame's bytes channel by channel where the file does not hold it whole.
#include "pictures/frame_bytes.h"

#include <algorithm>
#include <span>

#include "dv/damaged_frame.h"

namespace pictures {

std::vector<std::uint8_t> WholeFrame(dv::Bytes read, const dv::Format& format, bool laid_out) {
  const std::size_t size = format.frame_size();
  // A frame held in full and in place is copied as it is, without bytes past its size.
  if (!laid_out && read.size() >= size) return {read.begin(), read.begin() + size};
  std::vector<std::uint8_t> frame(size);
  const std::size_t channel_size = size / format.channels;
  for (int c = 0; c < format.channels; ++c) {
    // Clamped so that a short read gives a partial or empty channel, not a span out of range: with
    // channels of 10 bytes and 14 read, the second gets 4.
    const std::size_t at = std::min(read.size(), c * channel_size);
    const dv::Bytes data = read.subspan(at, std::min(channel_size, read.size() - at));
    dv::LaidOutChannel channel;
    dv::ReadLaidOutChannel(data, format.system, channel);
    dv::RebuildChannel(data, channel, std::span(frame).subspan(c * channel_size, channel_size));
  }
  return frame;
}

}  // namespace pictures
