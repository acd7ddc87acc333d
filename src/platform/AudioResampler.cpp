#include "platform/AudioResampler.h"

#include <algorithm>
#include <new>

#include "base/Checked.h"
#include "platform/FfmpegHandles.h"

namespace quillon {
namespace {

// The resampler's counts are ints; large tracks go through it in pieces of this many frames.
constexpr size_t kPieceFrames = 1 << 16;
// The most values one converted track may hold (1 GiB): well over an hour of 44.1 kHz stereo.
constexpr size_t kMaxOutValues = size_t{1} << 29;
constexpr int kMaxChannels = 64;

ffmpeg::SwrContextPtr makeResampler(int inRate, int inChannels, int outRate, int outChannels) {
  AVChannelLayout inLayout{};
  AVChannelLayout outLayout{};
  av_channel_layout_default(&inLayout, inChannels);
  av_channel_layout_default(&outLayout, outChannels);
  SwrContext* raw = nullptr;
  const int rc = swr_alloc_set_opts2(&raw, &outLayout, AV_SAMPLE_FMT_S16, outRate, &inLayout,
                                     AV_SAMPLE_FMT_S16, inRate, 0, nullptr);
  ffmpeg::SwrContextPtr context(raw);
  av_channel_layout_uninit(&inLayout);
  av_channel_layout_uninit(&outLayout);
  if (rc < 0 || !context || swr_init(context.get()) < 0) return nullptr;
  return context;
}

/// For channel counts without a known speaker layout: even channels to the left, odd ones to
/// the right (or everything to a mono output), averaged.
std::vector<int16_t> averageChannels(const int16_t* in, size_t frames, int inChannels, int outChannels) {
  std::vector<int16_t> mixed(frames * static_cast<size_t>(outChannels));
  for (size_t f = 0; f < frames; ++f) {
    const int16_t* frame = in + f * static_cast<size_t>(inChannels);
    for (int o = 0; o < outChannels; ++o) {
      long sum = 0;
      int count = 0;
      for (int c = o; c < inChannels; c += outChannels) {
        sum += frame[c];
        ++count;
      }
      mixed[f * static_cast<size_t>(outChannels) + static_cast<size_t>(o)] =
          static_cast<int16_t>(sum / std::max(count, 1));
    }
  }
  return mixed;
}

/// Feeds the input through in pieces, then drains the resampler's delay line; every call appends
/// what the resampler hands out.
bool convertAll(SwrContext& context, const int16_t* in, size_t frames, int inChannels, int outChannels,
                std::vector<int16_t>& out) {
  const size_t outStride = static_cast<size_t>(outChannels);
  size_t done = 0;
  for (;;) {
    const size_t n = std::min(kPieceFrames, frames - done);
    const bool flushing = n == 0;
    const int capacity = swr_get_out_samples(&context, static_cast<int>(n));
    if (capacity < 0) return false;
    if (flushing && capacity == 0) return true;
    const size_t before = out.size();
    if (before + static_cast<size_t>(capacity) * outStride > kMaxOutValues) return false;
    out.resize(before + static_cast<size_t>(capacity) * outStride);
    uint8_t* outPlane = reinterpret_cast<uint8_t*>(out.data() + before);
    const uint8_t* inPlane =
        flushing ? nullptr : reinterpret_cast<const uint8_t*>(in + done * static_cast<size_t>(inChannels));
    const int got =
        swr_convert(&context, &outPlane, capacity, flushing ? nullptr : &inPlane, static_cast<int>(n));
    if (got < 0) return false;
    out.resize(before + static_cast<size_t>(got) * outStride);
    if (flushing && got == 0) return true;
    done += n;
  }
}

}  // namespace

bool resamplePcm16(const int16_t* in, size_t frames, int inRate, int inChannels, int outRate, int outChannels,
                   std::vector<int16_t>& out) {
  out.clear();
  if (inRate < 1 || outRate < 1 || inChannels < 1 || outChannels < 1 || inChannels > kMaxChannels ||
      outChannels > kMaxChannels || (!in && frames > 0))
    return false;

  // The expected length, checked before anything is allocated for it.
  const auto scaled = checkedMul(frames, static_cast<size_t>(outRate));
  if (!scaled) return false;
  const size_t expectedFrames = *scaled / static_cast<size_t>(inRate) + 1;
  const auto expectedValues = checkedMul(expectedFrames, static_cast<size_t>(outChannels));
  if (!expectedValues || *expectedValues > kMaxOutValues) return false;

  try {
    ffmpeg::SwrContextPtr context = makeResampler(inRate, inChannels, outRate, outChannels);
    std::vector<int16_t> premixed;
    if (!context && inChannels > outChannels) {
      premixed = averageChannels(in, frames, inChannels, outChannels);
      in = premixed.data();
      inChannels = outChannels;
      context = makeResampler(inRate, inChannels, outRate, outChannels);
    }
    if (context) {
      out.reserve(*expectedValues + 64 * static_cast<size_t>(outChannels));
      if (convertAll(*context, in, frames, inChannels, outChannels, out)) return true;
    }
  } catch (const std::bad_alloc&) {
  }
  out.clear();
  return false;
}

}  // namespace quillon
