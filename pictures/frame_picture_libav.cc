// Drawing frames through libavcodec: the dvvideo decoder, the dv_error_marker filter before it
// for a marked picture (it paints the macroblocks of the video blocks whose STA is not 0, in
// every DV format), libswscale to RGB24, and the png encoder, whose pHYs carries the context's
// sample aspect ratio.
#include <algorithm>
#include <cstring>
#include <string>
#include <utility>

#include "pictures/frame_picture.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavcodec/bsf.h>
#include <libavutil/error.h>
#include <libavutil/frame.h>
#include <libavutil/log.h>
#include <libavutil/mathematics.h>
#include <libavutil/opt.h>
#include <libavutil/rational.h>
#include <libswscale/swscale.h>
}

namespace pictures {
namespace {

// The marking colour: a magenta no picture of a tape is made of.
constexpr const char* kMarkColour = "magenta";

// Throws for a libavcodec result below zero, in its words.
void Check(int result, const char* what) {
  if (result >= 0) return;
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(result, text, sizeof text);
  throw PictureError(std::string("libavcodec: ") + what + ": " + text);
}

template <typename T>
T* Made(T* made, const char* what) {
  if (made == nullptr) throw PictureError(std::string("libavcodec: ") + what);
  return made;
}

struct PacketFree {
  void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};
struct FrameFree {
  void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
using PacketPtr = std::unique_ptr<AVPacket, PacketFree>;
using FramePtr = std::unique_ptr<AVFrame, FrameFree>;

// A packet holding a copy of `bytes`, padded as libavcodec reads.
PacketPtr PacketOf(dv::Bytes bytes) {
  PacketPtr packet(Made(av_packet_alloc(), "packet"));
  Check(av_new_packet(packet.get(), static_cast<int>(bytes.size())), "packet");
  std::memcpy(packet->data, bytes.data(), bytes.size());
  return packet;
}

}  // namespace

bool CanDrawPictures() { return true; }

struct Painter::Codecs {
  AVCodecContext* decoder = nullptr;
  AVBSFContext* marker = nullptr;
  SwsContext* scaler = nullptr;
  SwsContext* resizer = nullptr;
  AVCodecContext* png = nullptr;
  FramePtr decoded{Made(av_frame_alloc(), "frame")};

  Codecs() {
    av_log_set_level(AV_LOG_QUIET);  // failures are told in the program's own words
    const AVCodec* codec = Made(avcodec_find_decoder(AV_CODEC_ID_DVVIDEO), "no dvvideo decoder");
    decoder = Made(avcodec_alloc_context3(codec), "decoder");
    // One frame in, its picture out at once: the painters run in threads of their own.
    decoder->thread_count = 1;
    Check(avcodec_open2(decoder, codec, nullptr), "dvvideo");
    const AVBitStreamFilter* filter =
        Made(av_bsf_get_by_name("dv_error_marker"), "no dv_error_marker filter");
    Check(av_bsf_alloc(filter, &marker), "dv_error_marker");
    marker->par_in->codec_type = AVMEDIA_TYPE_VIDEO;
    marker->par_in->codec_id = AV_CODEC_ID_DVVIDEO;
    Check(av_opt_set(marker->priv_data, "color", kMarkColour, 0), "dv_error_marker color");
    Check(av_bsf_init(marker), "dv_error_marker");
  }
  ~Codecs() {
    avcodec_free_context(&png);
    sws_freeContext(resizer);
    sws_freeContext(scaler);
    av_bsf_free(&marker);
    avcodec_free_context(&decoder);
  }

  // The packet with its damaged blocks painted.
  PacketPtr Marked(PacketPtr packet) {
    Check(av_bsf_send_packet(marker, packet.get()), "dv_error_marker");
    PacketPtr out(Made(av_packet_alloc(), "packet"));
    Check(av_bsf_receive_packet(marker, out.get()), "dv_error_marker");
    return out;
  }

  void Decode(const AVPacket& packet) {
    Check(avcodec_send_packet(decoder, &packet), "dvvideo");
    Check(avcodec_receive_frame(decoder, decoded.get()), "dvvideo");
  }

  Picture ToRgb() {
    const AVFrame& frame = *decoded;
    Picture picture;
    picture.width = frame.width;
    picture.height = frame.height;
    if (frame.sample_aspect_ratio.num > 0 && frame.sample_aspect_ratio.den > 0) {
      picture.sar_num = frame.sample_aspect_ratio.num;
      picture.sar_den = frame.sample_aspect_ratio.den;
    }
    // Bicubic, as ffmpeg converts by default, so that the plain picture is the one it gives.
    scaler = Made(
        sws_getCachedContext(scaler, frame.width, frame.height,
                             static_cast<AVPixelFormat>(frame.format), frame.width, frame.height,
                             AV_PIX_FMT_RGB24, SWS_BICUBIC, nullptr, nullptr, nullptr),
        "no conversion to RGB");
    picture.rgb.resize(static_cast<std::size_t>(frame.width) * frame.height * 3);
    std::uint8_t* planes[4] = {picture.rgb.data(), nullptr, nullptr, nullptr};
    int strides[4] = {frame.width * 3, 0, 0, 0};
    sws_scale(scaler, frame.data, frame.linesize, 0, frame.height, planes, strides);
    return picture;
  }

  Picture Resized(const Picture& from, int width, int height) {
    if (width <= 0 || height <= 0 || from.width <= 0 || from.height <= 0) {
      throw PictureError("libavcodec: no picture of " + std::to_string(width) + "x" +
                         std::to_string(height));
    }
    resizer =
        Made(sws_getCachedContext(resizer, from.width, from.height, AV_PIX_FMT_RGB24, width, height,
                                  AV_PIX_FMT_RGB24, SWS_AREA, nullptr, nullptr, nullptr),
             "no resizing");
    Picture to;
    to.width = width;
    to.height = height;
    // The same picture shape in fewer pixels: each pixel's shape follows the new size.
    AVRational sar = av_mul_q(av_mul_q({from.sar_num, from.sar_den}, {from.width, width}),
                              {height, from.height});
    av_reduce(&to.sar_num, &to.sar_den, sar.num, sar.den, 1 << 30);
    to.rgb.resize(static_cast<std::size_t>(width) * height * 3);
    const std::uint8_t* in[4] = {from.rgb.data(), nullptr, nullptr, nullptr};
    int in_strides[4] = {from.width * 3, 0, 0, 0};
    std::uint8_t* out[4] = {to.rgb.data(), nullptr, nullptr, nullptr};
    int out_strides[4] = {width * 3, 0, 0, 0};
    sws_scale(resizer, in, in_strides, 0, from.height, out, out_strides);
    return to;
  }

  // The encoder for pictures of this size and aspect ratio; made again when they change.
  AVCodecContext& PngFor(const Picture& picture) {
    if (png != nullptr && png->width == picture.width && png->height == picture.height &&
        png->sample_aspect_ratio.num == picture.sar_num &&
        png->sample_aspect_ratio.den == picture.sar_den) {
      return *png;
    }
    avcodec_free_context(&png);
    const AVCodec* codec = Made(avcodec_find_encoder(AV_CODEC_ID_PNG), "no png encoder");
    png = Made(avcodec_alloc_context3(codec), "png");
    png->width = picture.width;
    png->height = picture.height;
    png->pix_fmt = AV_PIX_FMT_RGB24;
    png->time_base = {1, 25};
    png->sample_aspect_ratio = {picture.sar_num, picture.sar_den};
    png->thread_count = 1;
    Check(avcodec_open2(png, codec, nullptr), "png");
    return *png;
  }
};

Painter::Painter() : codecs_(std::make_unique<Codecs>()) {}
Painter::~Painter() = default;

Picture Painter::FramePicture(dv::Bytes frame, const dv::Format& format, bool marked) {
  PacketPtr packet = PacketOf(frame.first(std::min(frame.size(), format.frame_size())));
  if (marked) packet = codecs_->Marked(std::move(packet));
  codecs_->Decode(*packet);
  return codecs_->ToRgb();
}

std::string Painter::EncodePng(const Picture& picture) {
  AVCodecContext& png = codecs_->PngFor(picture);
  FramePtr frame(Made(av_frame_alloc(), "frame"));
  frame->format = AV_PIX_FMT_RGB24;
  frame->width = picture.width;
  frame->height = picture.height;
  frame->data[0] = const_cast<std::uint8_t*>(picture.rgb.data());
  frame->linesize[0] = picture.width * 3;
  Check(avcodec_send_frame(&png, frame.get()), "png");
  PacketPtr packet(Made(av_packet_alloc(), "packet"));
  Check(avcodec_receive_packet(&png, packet.get()), "png");
  return std::string(reinterpret_cast<const char*>(packet->data), packet->size);
}

Picture Painter::Scaled(const Picture& picture, int width, int height) {
  return codecs_->Resized(picture, width, height);
}

}  // namespace pictures
