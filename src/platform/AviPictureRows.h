#pragma once

// What every decoder of AVI pictures shares; never included above src/platform/.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "base/Result.h"
#include "platform/AviFile.h"
#include "platform/BgrScaler.h"
#include "platform/FfmpegHandles.h"

namespace quillon {

struct WorkerJpegSetup;
class JpegHandBack;

/// A picture handed out by the reader: decoded, or a Motion JPEG packet that the thread which
/// converts it decodes (MotionJpegOnWorkers.h).
struct AviPicture::Impl {
  ffmpeg::FramePtr frame;  ///< the decoded picture, or null while the packet is still to decode
  ffmpeg::PacketPtr packet;
  std::shared_ptr<const WorkerJpegSetup> decoding;
  /// Where a packet the worker cannot decode goes, as the `request`-th frame asked for.
  std::shared_ptr<JpegHandBack> handBack;
  size_t request = 0;
  int width = 0, height = 0;
};

/// Whether the frame holds a picture libswscale can read.
[[nodiscard]] bool convertible(const AVFrame& frame);

/// Scales and converts a decoded frame into bottom-up 24-bit rows of width × height, the bottom
/// row at `rows`, each row's padding zeroed, the rows spanning `room` bytes; `converter` is the
/// calling thread's own. AVI pictures keep the colour setup they were always converted with.
[[nodiscard]] Status toBgr(ffmpeg::BgrConverter& converter, const AVFrame& frame, int width, int height,
                           uint8_t* rows, size_t stride, size_t room);

/// A picture buffer cleared to black before the decoder writes it. A damaged Motion JPEG frame
/// leaves the blocks it cannot reach unwritten, and a buffer straight from the decoder's pool
/// would show whatever picture, or uninitialised memory, it held before: which one depends on
/// when the compressing threads let go of earlier pictures. Black makes the picture a function
/// of its packet. For AVCodecContext::get_buffer2.
int clearedBuffer(AVCodecContext* codec, AVFrame* frame, int flags);

}  // namespace quillon
