// Rewrapping through libavformat: the piece's bytes are fed to its DV demuxer through an I/O
// context of our own, and its packets, untouched, to the MOV or Matroska muxer, whose output
// goes to the piece's file through another.
extern "C" {
#include <libavcodec/dv_profile.h>
#include <libavformat/avformat.h>
#include <libavutil/error.h>
#include <libavutil/log.h>
}

#include <algorithm>
#include <cerrno>
#include <memory>
#include <vector>

#include "platform/os/error.h"
#include "platform/os/file.h"
#include "platform/text/language.h"
#include "split/rewrap.h"

using check::Tr;

namespace split {
namespace {

constexpr int kIoBufferSize = 1 << 18;

struct InputState {
  const RewrapInput& input;
  std::int64_t position = 0;
  std::error_code error;
};

struct OutputState {
  check::os::FileHandle file;
  std::error_code error;
};

int ReadInput(void* opaque, std::uint8_t* buffer, int size) {
  auto& state = *static_cast<InputState*>(opaque);
  const std::int64_t left = state.input.size - state.position;
  if (left <= 0) return AVERROR_EOF;
  const auto length = static_cast<std::size_t>(std::min<std::int64_t>(size, left));
  if (const std::error_code error = state.input.read(state.position, buffer, length)) {
    state.error = error;
    return AVERROR(EIO);
  }
  state.position += static_cast<std::int64_t>(length);
  return static_cast<int>(length);
}

std::int64_t SeekInput(void* opaque, std::int64_t offset, int whence) {
  auto& state = *static_cast<InputState*>(opaque);
  whence &= ~AVSEEK_FORCE;
  if (whence == AVSEEK_SIZE) return state.input.size;
  std::int64_t position = offset;
  if (whence == SEEK_CUR) position += state.position;
  if (whence == SEEK_END) position += state.input.size;
  if (position < 0 || position > state.input.size) return AVERROR(EINVAL);
  state.position = position;
  return position;
}

#if LIBAVFORMAT_VERSION_MAJOR >= 61
int WriteOutput(void* opaque, const std::uint8_t* buffer, int size) {
#else
int WriteOutput(void* opaque, std::uint8_t* buffer, int size) {
#endif
  auto& state = *static_cast<OutputState*>(opaque);
  if (const std::error_code error =
          check::os::WriteAll(state.file, buffer, static_cast<std::size_t>(size))) {
    state.error = error;
    return AVERROR(EIO);
  }
  return size;
}

// The muxers seek back to fill in sizes and indexes once the data are written.
std::int64_t SeekOutput(void* opaque, std::int64_t offset, int whence) {
  auto& state = *static_cast<OutputState*>(opaque);
  if ((whence & ~AVSEEK_FORCE) == AVSEEK_SIZE) return AVERROR(ENOSYS);
  std::error_code error;
  const std::int64_t position = check::os::Seek(state.file, offset, whence & ~AVSEEK_FORCE, error);
  if (position < 0) {
    state.error = error;
    return AVERROR(error.value());
  }
  return position;
}

// An I/O context over `opaque`; freed with its buffer, which libavformat may have replaced.
struct IoDeleter {
  void operator()(AVIOContext* io) const {
    av_freep(&io->buffer);
    avio_context_free(&io);
  }
};
using Io = std::unique_ptr<AVIOContext, IoDeleter>;

Io MakeIo(void* opaque, bool write) {
  auto* buffer = static_cast<unsigned char*>(av_malloc(kIoBufferSize));
  if (buffer == nullptr) throw std::bad_alloc();
  AVIOContext* io =
      write ? avio_alloc_context(buffer, kIoBufferSize, 1, opaque, nullptr, WriteOutput, SeekOutput)
            : avio_alloc_context(buffer, kIoBufferSize, 0, opaque, ReadInput, nullptr, SeekInput);
  if (io == nullptr) {
    av_free(buffer);
    throw std::bad_alloc();
  }
  return Io(io);
}

struct InputDeleter {
  void operator()(AVFormatContext* context) const { avformat_close_input(&context); }
};
struct OutputDeleter {
  void operator()(AVFormatContext* context) const { avformat_free_context(context); }
};
struct PacketDeleter {
  void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};

// Throws for a libavformat result below zero: an OS error met by one of the I/O contexts as
// such, anything else in libavformat's words.
void Check(int result, const char* what, const InputState& in, const OutputState& out) {
  if (result >= 0) return;
  if (in.error)
    throw RewrapError(Tr("не удалось прочитать запись"), RewrapError::Side::kReading, in.error);
  if (out.error)
    throw RewrapError(Tr("не удалось записать кусок"), RewrapError::Side::kWriting, out.error);
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(result, text, sizeof text);
  throw RewrapError(std::string("libavformat: ") + what + ": " + text);
}

// The bytes of a frame's start that tell its profile: the header block's system flag and
// APT, and the first VAUX block's source pack.
constexpr std::size_t kProfileBytes = 80 * 6;

// The profile (frame size, picture size, pixel shapes) of the piece's frames, by the first;
// refused where libavcodec knows none, rather than written as something else.
const AVDVProfile& ProfileOf(const RewrapInput& input) {
  std::uint8_t head[kProfileBytes] = {};
  if (input.size < static_cast<std::int64_t>(kProfileBytes)) {
    throw RewrapError(Tr("кусок короче кадра DV"));
  }
  if (const std::error_code error = input.read(0, head, sizeof head)) {
    throw RewrapError(Tr("не удалось прочитать запись"), RewrapError::Side::kReading, error);
  }
  const AVDVProfile* profile = av_dv_frame_profile(nullptr, head, sizeof head);
  if (profile == nullptr) {
    throw RewrapError(
        Tr("libavformat не знает формат кадров этого куска; его можно записать как сырой DV "
           "(--to dv)"));
  }
  return *profile;
}

}  // namespace

bool CanRewrap() { return true; }

void Rewrap(Container container, const RewrapInput& input, const RewrapMetadata& metadata,
            check::os::FileHandle output) {
  av_log_set_level(AV_LOG_QUIET);  // failures are told in the program's own words
  const AVDVProfile& profile = ProfileOf(input);
  InputState in{input, 0, {}};
  OutputState out{output, {}};

  Io input_io = MakeIo(&in, false);
  AVFormatContext* opened = avformat_alloc_context();
  if (opened == nullptr) throw std::bad_alloc();
  opened->pb = input_io.get();
  opened->flags |= AVFMT_FLAG_CUSTOM_IO;
  // On failure avformat_open_input frees the context itself.
  Check(avformat_open_input(&opened, nullptr, av_find_input_format("dv"), nullptr), Tr("чтение DV"),
        in, out);
  const std::unique_ptr<AVFormatContext, InputDeleter> demuxer(opened);
  Check(avformat_find_stream_info(demuxer.get(), nullptr), Tr("чтение DV"), in, out);

  AVFormatContext* allocated = nullptr;
  Check(avformat_alloc_output_context2(&allocated, nullptr,
                                       container == Container::kMov ? "mov" : "matroska", nullptr),
        Tr("контейнер"), in, out);
  const std::unique_ptr<AVFormatContext, OutputDeleter> muxer(allocated);
  std::vector<int> stream_of(demuxer->nb_streams, -1);
  for (unsigned i = 0; i < demuxer->nb_streams; ++i) {
    const AVStream* source = demuxer->streams[i];
    const AVMediaType type = source->codecpar->codec_type;
    if (type != AVMEDIA_TYPE_VIDEO && type != AVMEDIA_TYPE_AUDIO) continue;
    AVStream* stream = avformat_new_stream(muxer.get(), nullptr);
    if (stream == nullptr) throw std::bad_alloc();
    Check(avcodec_parameters_copy(stream->codecpar, source->codecpar), Tr("поток"), in, out);
    stream->codecpar->codec_tag = 0;  // the muxer's own tag for the codec
    stream->time_base = source->time_base;
    if (type == AVMEDIA_TYPE_VIDEO) {
      stream->avg_frame_rate = source->avg_frame_rate;
      stream->r_frame_rate = source->r_frame_rate;
      if (source->codecpar->width != profile.width || source->codecpar->height != profile.height) {
        throw RewrapError(
            Tr("libavformat читает кадры этого куска не так, как они записаны; его можно записать "
               "как сырой DV (--to dv)"));
      }
      // The pixel shape of the format's picture shown as 16:9 or 4:3, as the frames say
      // (the demuxer reads only the first frame's).
      if (metadata.wide) {
        stream->sample_aspect_ratio = profile.sar[*metadata.wide ? 1 : 0];
        stream->codecpar->sample_aspect_ratio = stream->sample_aspect_ratio;
      }
    }
    stream_of[i] = stream->index;
  }
  if (!metadata.timecode.empty()) {
    av_dict_set(&muxer->metadata, "timecode", metadata.timecode.c_str(), 0);
  }
  if (!metadata.creation_time.empty()) {
    av_dict_set(&muxer->metadata, "creation_time", metadata.creation_time.c_str(), 0);
  }

  Io output_io = MakeIo(&out, true);
  muxer->pb = output_io.get();
  muxer->flags |= AVFMT_FLAG_CUSTOM_IO;
  Check(avformat_write_header(muxer.get(), nullptr), Tr("заголовок контейнера"), in, out);
  const std::unique_ptr<AVPacket, PacketDeleter> packet(av_packet_alloc());
  if (!packet) throw std::bad_alloc();
  while (true) {
    const int read = av_read_frame(demuxer.get(), packet.get());
    // The demuxer may take a failed read for the end of its input: a piece cut short is told,
    // never written.
    if (read == AVERROR_EOF && in.error) Check(AVERROR(EIO), Tr("чтение DV"), in, out);
    if (read == AVERROR_EOF) break;
    Check(read, Tr("чтение DV"), in, out);
    const int index = packet->stream_index;
    if (index < 0 || static_cast<unsigned>(index) >= stream_of.size() || stream_of[index] < 0) {
      av_packet_unref(packet.get());
      continue;
    }
    AVStream* stream = muxer->streams[stream_of[index]];
    av_packet_rescale_ts(packet.get(), demuxer->streams[index]->time_base, stream->time_base);
    packet->stream_index = stream->index;
    packet->pos = -1;
    Check(av_interleaved_write_frame(muxer.get(), packet.get()), Tr("запись пакета"), in, out);
  }
  Check(av_write_trailer(muxer.get()), Tr("конец контейнера"), in, out);
  avio_flush(muxer->pb);
  if (out.error)
    throw RewrapError(Tr("не удалось записать кусок"), RewrapError::Side::kWriting, out.error);
}

}  // namespace split
