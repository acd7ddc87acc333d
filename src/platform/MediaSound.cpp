/*
 * Turns the first audio stream of a file or an in-memory clip into 16-bit PCM, or only reports the
 * length, rate and channels the container states for it. The public functions at the end wrap a
 * path or a byte span as an origin and hand it to decode() or stated(). For decoding, a
 * SoundReader feeds packets to the decoder, drain() passes each frame to take(), and append()
 * resamples it onto the end of the caller's samples. The first usable frame sets the output rate
 * and channels, and the decoder must be drained before the resampler is flushed.
 */
#include "platform/MediaSound.h"

#include <algorithm>
#include <new>
#include <optional>

#include "platform/FfmpegHandles.h"
#include "platform/FfmpegInput.h"
#include "platform/OpenDecoder.h"
#include "platform/StreamSearch.h"
#include "platform/SoundMixer.h"

namespace quillon::media {
namespace {

using ffmpeg::errorText;

/// How long the file says the track lasts (0 when it does not say), at its rate and channels.
StatedSound statedOf(const AVFormatContext& format, const AVStream& stream) {
  StatedSound stated;
  // Stream durations count in the stream's time base: 480000 at 1/48000 is 10 s. An unset duration
  // is negative (AV_NOPTS_VALUE), so it falls through to the container's, which counts in
  // AV_TIME_BASE units.
  if (stream.duration > 0 && stream.time_base.num > 0 && stream.time_base.den > 0)
    stated.seconds = static_cast<double>(stream.duration) * av_q2d(stream.time_base);
  else if (format.duration > 0)
    stated.seconds = static_cast<double>(format.duration) / AV_TIME_BASE;
  stated.rate = std::max(stream.codecpar->sample_rate, 0);
  // Clamped to what decoding would keep: six channels count as 2, and an unstated 0 as 1.
  stated.channels = std::clamp(stream.codecpar->ch_layout.nb_channels, 1, 2);
  return stated;
}

StatedSound stated(const ffmpeg::MediaOrigin& origin, const char* demuxer) {
  ffmpeg::OpenedInput input;
  if (!ffmpeg::openOrigin(origin, demuxer, input)) return {};
  const int index = ffmpeg::firstStream(*input.format, AVMEDIA_TYPE_AUDIO);
  // Zero channels means no sound stream or an input that did not open, since statedOf() gives at
  // least 1.
  return index < 0 ? StatedSound{} : statedOf(*input.format, *input.format->streams[index]);
}

enum class SoundOutcome { Decoded, NoSound };

// Good for one run(): the rate, start time and resampler it sets up carry over from frame to
// frame. It keeps references to the sound and the room callback, so both must outlive it.
class SoundReader {
 public:
  SoundReader(DecodedSound& sound, const SoundRoom& room) : sound_(sound), room_(room) {}
  SoundReader(const SoundReader&) = delete;
  SoundReader& operator=(const SoundReader&) = delete;

  Result<SoundOutcome> run(const ffmpeg::MediaOrigin& origin, const char* demuxer) {
    ffmpeg::OpenedInput input;
    if (Status opened = ffmpeg::openOrigin(origin, demuxer, input); !opened) return fail(opened.reason());
    AVFormatContext& format = *input.format;
    const int index = ffmpeg::firstStream(format, AVMEDIA_TYPE_AUDIO);
    if (index < 0) return SoundOutcome::NoSound;
    for (unsigned i = 0; i < format.nb_streams; ++i)
      format.streams[i]->discard = static_cast<int>(i) == index ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
    if (const int videoIndex = ffmpeg::firstStream(format, AVMEDIA_TYPE_VIDEO); videoIndex >= 0) {
      const AVStream& video = *format.streams[videoIndex];
      // The start counts in the video stream's time base: 9000 at 1/90000 is 0.1 s. Without one,
      // videoStart_ stays empty and the sound's own start is used at the end.
      if (video.start_time != AV_NOPTS_VALUE && video.time_base.den > 0 && video.time_base.num > 0)
        videoStart_ = video.start_time * av_q2d(video.time_base);
    }
    AVStream& stream = *format.streams[index];
    timeBase_ = stream.time_base;
    // A track whose length the file states is weighed before any of it is decoded: past the
    // limit it would only be given up after decoding all that the limit allows.
    const StatedSound stated = statedOf(format, stream);
    // For 48 kHz stereo the limit of 2^29 values is reached at about 5592 s. An unstated length or
    // rate makes the product 0 and passes here; append() then enforces the limit as samples
    // arrive.
    if (stated.seconds * stated.rate * stated.channels > static_cast<double>(kMaxSoundValues))
      return tooLong();
    const AVCodec* decoder = avcodec_find_decoder(stream.codecpar->codec_id);
    if (!decoder) return fail(ffmpeg::noDecoderReason("sound", *stream.codecpar));
    Result<ffmpeg::CodecContextPtr> decoderOpened = ffmpeg::openDecoder(
        *decoder, {.parameters = stream.codecpar, .packetTimeBase = stream.time_base},
        {.noMemory = "no memory for the sound decoder", .refused = [](const AVCodec& codec, int status) {
           return std::string("the ") + codec.name + " sound decoder cannot start: " + errorText(status);
         }});
    codec_ = decoderOpened ? std::move(decoderOpened).value() : nullptr;
    if (!codec_) return fail(decoderOpened.reason());
    ffmpeg::PacketPtr packet = ffmpeg::makePacket();
    frame_ = ffmpeg::makeFrame();
    if (!packet || !frame_) return fail("out of memory");
    // Any negative return ends the loop, a read error as well as the end of the file, and what was
    // decoded up to there is kept.
    while (av_read_frame(&format, packet.get()) >= 0) {
      if (packet->stream_index == index) {
        // A damaged packet is skipped; the decoder goes on with the next one.
        (void)avcodec_send_packet(codec_.get(), packet.get());
        // Draining after each packet makes room in the decoder for the next one.
        if (Status drained = drain(); !drained) return std::move(drained).failure();
      }
      av_packet_unref(packet.get());
    }
    (void)avcodec_send_packet(codec_.get(), nullptr);
    // The null packet makes the decoder release the frames it still holds. They go through the
    // resampler, so it can only be flushed after this.
    if (Status drained = drain(); !drained) return std::move(drained).failure();
    if (Status flushed = flushResampler(); !flushed) return std::move(flushed).failure();
    // The rate is set by the first usable frame, so 0 here means that none came.
    if (sound_.rate <= 0) return fail("no sound could be decoded");
    sound_.samples.shrink_to_fit();
    sound_.videoStartSeconds = videoStart_ ? *videoStart_ : sound_.startSeconds;
    return SoundOutcome::Decoded;
  }

 private:
  static Failure tooLong() {
    // Two bytes per value: 2^29 * 2 >> 20 gives 1024 MiB.
    return fail("the sound track is longer than the " + std::to_string(kMaxSoundValues * 2 >> 20) +
                " MiB a conversion may hold");
  }

  Status drain() {
    for (;;) {
      const int status = avcodec_receive_frame(codec_.get(), frame_.get());
      if (status < 0) return {};  // EAGAIN, EOF, or a damaged frame that is skipped
      Status taken = take(*frame_);
      av_frame_unref(frame_.get());
      if (!taken) return taken;
    }
  }

  /// The first frame fixes the rate and channel count the track keeps; later frames that differ
  /// are converted to them.
  Status take(const AVFrame& f) {
    // Such frames are skipped before they can fix the format; a rate of 0 must keep meaning that
    // no frame has been taken.
    if (f.nb_samples <= 0 || f.sample_rate <= 0 || f.ch_layout.nb_channels <= 0) return {};
    if (sound_.rate == 0) {
      sound_.rate = f.sample_rate;
      sound_.channels = std::min(f.ch_layout.nb_channels, 2);
      const int64_t pts = f.best_effort_timestamp != AV_NOPTS_VALUE ? f.best_effort_timestamp : f.pts;
      sound_.startSeconds = pts != AV_NOPTS_VALUE && timeBase_.den > 0 ? pts * av_q2d(timeBase_) : 0.0;
    }
    if (Status ready = ensureResampler(f); !ready) return ready;
    // This is an upper bound that includes samples the resampler still holds from earlier frames,
    // so it can exceed what the conversion returns.
    const int room = swr_get_out_samples(mixer_.get(), f.nb_samples);
    if (room < 0) return outOfMemory();
    return append(room, const_cast<const uint8_t**>(f.extended_data), f.nb_samples);
  }

  // Grows the samples by the upper bound, converts into the new space, then cuts back to what
  // arrived. With 2000 stereo values before, room 1100 and 1024 samples returned, the size goes to
  // 4200 and then to 4048. A null `in` with 0 samples drains the resampler.
  Status append(int room, const uint8_t** in, int inSamples) {
    const size_t before = sound_.samples.size();
    const size_t values = static_cast<size_t>(room) * static_cast<size_t>(sound_.channels);
    if (before + values > kMaxSoundValues) return tooLong();
    // The callback gets the total after growth, not the increment; an empty one is not asked.
    if (room_ && !room_(before + values, sound_.rate))
      return fail("the sound track needs more memory than it may hold");
    try {
      sound_.samples.resize(before + values);
    } catch (const std::bad_alloc&) {
      return outOfMemory();
    }
    // Taken after the resize, which may move the storage. Interleaved output has a single plane,
    // so one pointer is enough.
    auto* out = reinterpret_cast<uint8_t*>(sound_.samples.data() + before);
    const int got = swr_convert(mixer_.get(), &out, room, in, inSamples);
    sound_.samples.resize(before +
                          static_cast<size_t>(std::max(got, 0)) * static_cast<size_t>(sound_.channels));
    // A track with a stretch missing would play out of step with the pictures after it.
    if (got < 0) return fail("the decoded sound cannot be resampled: " + errorText(got));
    return {};
  }

  Status flushResampler() {
    // No resampler exists until a usable frame has arrived.
    if (!mixer_) return {};
    const int room = swr_get_out_samples(mixer_.get(), 0);
    if (room <= 0) return {};
    return append(room, nullptr, 0);
  }

  Status ensureResampler(const AVFrame& f) {
    if (mixer_.serves(f)) return {};
    // What the old context still holds belongs to the sound before the change.
    if (mixer_)
      if (Status flushed = flushResampler(); !flushed) return flushed;
    // The output side stays at the first frame's format: after a 44100 Hz stereo start, 480 mono
    // samples at 48000 Hz become about 441 stereo pairs.
    const ffmpeg::SoundMixer::Made made = mixer_.makeFor(f, sound_.channels, AV_SAMPLE_FMT_S16, sound_.rate);
    if (made == ffmpeg::SoundMixer::Made::Ready) return {};
    if (made == ffmpeg::SoundMixer::Made::NoMemory) return outOfMemory();
    return fail("the decoded sound cannot be mixed down");
  }

  static Failure outOfMemory() { return fail("out of memory for the sound track"); }

  DecodedSound& sound_;
  const SoundRoom& room_;
  AVRational timeBase_{1, 1};
  std::optional<double> videoStart_;
  ffmpeg::CodecContextPtr codec_;
  ffmpeg::FramePtr frame_;
  ffmpeg::SoundMixer mixer_;
};

// Keeps three results apart: a failure, an empty optional when there is no sound stream, and the
// decoded sound. A failure part-way discards the samples gathered so far.
Result<std::optional<DecodedSound>> decode(const ffmpeg::MediaOrigin& origin, const char* demuxer,
                                           const SoundRoom& room) {
  DecodedSound sound;
  SoundReader reader(sound, room);
  Result<SoundOutcome> outcome = reader.run(origin, demuxer);
  if (!outcome) return std::move(outcome).failure();
  if (*outcome == SoundOutcome::NoSound) return std::optional<DecodedSound>();
  return std::optional<DecodedSound>(std::move(sound));
}

}  // namespace

Result<std::optional<DecodedSound>> decodeFirstSound(const std::string& path, const char* demuxer,
                                                     const SoundRoom& room) {
  return decode(ffmpeg::MediaOrigin{path, {}, false}, demuxer, room);
}

// The bytes must stay valid until this returns; the result holds its own samples.
Result<std::optional<DecodedSound>> decodeFirstSoundBytes(std::span<const uint8_t> bytes,
                                                          const SoundRoom& room) {
  return decode(ffmpeg::MediaOrigin{{}, bytes, true}, nullptr, room);
}

StatedSound statedFirstSound(const std::string& path, const char* demuxer) {
  return stated(ffmpeg::MediaOrigin{path, {}, false}, demuxer);
}

StatedSound statedFirstSoundBytes(std::span<const uint8_t> bytes) {
  return stated(ffmpeg::MediaOrigin{{}, bytes, true}, nullptr);
}

}  // namespace quillon::media
