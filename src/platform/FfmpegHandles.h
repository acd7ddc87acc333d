#pragma once

// Owning handles for FFmpeg's C objects. Only files under src/platform/ include this header:
// nothing above the platform layer sees an FFmpeg type.

#include <memory>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/frame.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

namespace quillon::ffmpeg {

struct FormatContextCloser {
  void operator()(AVFormatContext* context) const { avformat_close_input(&context); }
};
struct CodecContextFreer {
  void operator()(AVCodecContext* context) const { avcodec_free_context(&context); }
};
struct FrameFreer {
  void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
struct PacketFreer {
  void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};
struct SwsFreer {
  void operator()(SwsContext* context) const { sws_freeContext(context); }
};
struct SwrFreer {
  void operator()(SwrContext* context) const { swr_free(&context); }
};

/// An input opened with avformat_open_input (closed with avformat_close_input).
using FormatContextPtr = std::unique_ptr<AVFormatContext, FormatContextCloser>;
using CodecContextPtr = std::unique_ptr<AVCodecContext, CodecContextFreer>;
using FramePtr = std::unique_ptr<AVFrame, FrameFreer>;
using PacketPtr = std::unique_ptr<AVPacket, PacketFreer>;
using SwsContextPtr = std::unique_ptr<SwsContext, SwsFreer>;
using SwrContextPtr = std::unique_ptr<SwrContext, SwrFreer>;

[[nodiscard]] inline FramePtr makeFrame() { return FramePtr(av_frame_alloc()); }
[[nodiscard]] inline PacketPtr makePacket() { return PacketPtr(av_packet_alloc()); }

}  // namespace quillon::ffmpeg
