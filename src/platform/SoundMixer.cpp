/*
 * Keeps one libswresample converter matched to one kind of input frame. serves() tells whether it
 * fits a frame, and makeFor() replaces it and records the input layout, rate and format that
 * serves() compares afterwards.
 */
#include "platform/SoundMixer.h"

extern "C" {
#include <libavutil/channel_layout.h>
}

namespace quillon::ffmpeg {

SoundMixer::~SoundMixer() { av_channel_layout_uninit(&inLayout_); }

bool SoundMixer::serves(const AVFrame& frame) const {
  return context_ && inRate_ == frame.sample_rate && inFormat_ == frame.format &&
         av_channel_layout_compare(&inLayout_, &frame.ch_layout) == 0;
}

SoundMixer::Made SoundMixer::makeFor(const AVFrame& frame, int channels, AVSampleFormat format, int rate) {
  AVChannelLayout out{};
  av_channel_layout_default(&out, channels);
  AVChannelLayout in{};
  if (frame.ch_layout.order == AV_CHANNEL_ORDER_UNSPEC)
    av_channel_layout_default(&in, frame.ch_layout.nb_channels);
  else if (av_channel_layout_copy(&in, &frame.ch_layout) < 0)
    return Made::NoMemory;
  SwrContext* raw = nullptr;
  const int status =
      swr_alloc_set_opts2(&raw, &out, format, rate, &in, static_cast<AVSampleFormat>(frame.format),
                          frame.sample_rate, 0, nullptr);
  context_.reset(raw);
  av_channel_layout_uninit(&out);
  av_channel_layout_uninit(&in);
  if (status < 0 || !context_ || swr_init(context_.get()) < 0) {
    context_.reset();
    return Made::Refused;
  }
  av_channel_layout_uninit(&inLayout_);
  // The frame's own layout is recorded, not the default one used in its place above. A frame with
  // an unspecified order would otherwise never match in serves(), and the context would have to be
  // made again for the next such frame.
  if (av_channel_layout_copy(&inLayout_, &frame.ch_layout) < 0) return Made::NoMemory;
  inRate_ = frame.sample_rate;
  inFormat_ = frame.format;
  return Made::Ready;
}

}  // namespace quillon::ffmpeg
