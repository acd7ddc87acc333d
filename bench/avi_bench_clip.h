/*
 * Makes the test clips and gives the AVI benchmarks a common way to read them. writeClip must
 * succeed before openClipDecoder is called, since both find the file through clipPath. outputRates
 * supplies the benchmark arguments, a kClips index and an output rate, and outFramesFor and
 * sourceIndex turn that rate into the source frames to show.
 */
#pragma once

// The benchmark clip: 640 x 480, 25 fps, 30 s, Motion JPEG or MPEG-4 Visual, written once per
// codec with FFmpeg's libraries into the temporary directory.

#include <benchmark/benchmark.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>

#include "platform/FfmpegHandles.h"

namespace avi_bench {

using namespace quillon;

constexpr int kWidth = 640, kHeight = 480, kFps = 25, kSeconds = 30;

struct Clip {
  AVCodecID codec;
  const char* name;
};

// The name depends on the codec alone, so separate runs and programs share one file.
inline std::string clipPath(const Clip& clip) {
  return (std::filesystem::temp_directory_path() / (std::string("quillon_bench_") + clip.name + ".avi"))
      .string();
}

// A picture that moves and has texture, so that the codec does real work on every frame.
inline void paint(AVFrame* f, int t) {
  // Luma: the casts keep the low eight bits of the mixed pattern, and t shifts it from frame to
  // frame.
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x)
      f->data[0][y * f->linesize[0] + x] =
          static_cast<uint8_t>((x + 2 * t) ^ (y - t) ^ ((x * y + t * 37) >> 6));
  // The chroma planes of 4:2:0 have half the width and height, here 320 x 240.
  for (int y = 0; y < kHeight / 2; ++y)
    for (int x = 0; x < kWidth / 2; ++x) {
      f->data[1][y * f->linesize[1] + x] = static_cast<uint8_t>(128 + 60 * std::sin((x + t) * 0.05));
      f->data[2][y * f->linesize[2] + x] = static_cast<uint8_t>(128 + 60 * std::cos((y - t) * 0.04));
    }
}

// Returns true at once when the file exists, without looking inside it. After a change to paint or
// to the encoder settings, delete the old clip or it stays in use.
inline bool writeClip(const Clip& clip) {
  std::string path = clipPath(clip);
  if (std::filesystem::exists(path)) return true;
  AVFormatContext* out = nullptr;
  // Written beside its name and renamed when complete, so that a run cut short leaves no clip.
  std::string part = path + ".part";
  // The container is named outright because the ".part" ending would not tell libavformat which
  // one to use.
  if (avformat_alloc_output_context2(&out, nullptr, "avi", part.c_str()) < 0) return false;
  // Covers the early returns. avio_closep nulls pb, so the file is not closed a second time after
  // the explicit close at the end.
  std::unique_ptr<AVFormatContext, void (*)(AVFormatContext*)> output(out, [](AVFormatContext* c) {
    if (c->pb) avio_closep(&c->pb);
    avformat_free_context(c);
  });
  const AVCodec* encoder = avcodec_find_encoder(clip.codec);
  ffmpeg::CodecContextPtr enc(avcodec_alloc_context3(encoder));
  enc->width = kWidth;
  enc->height = kHeight;
  enc->time_base = {1, kFps};
  enc->pix_fmt = clip.codec == AV_CODEC_ID_MJPEG ? AV_PIX_FMT_YUVJ420P : AV_PIX_FMT_YUV420P;
  enc->gop_size = 12;
  enc->bit_rate = 3'000'000;
  // Equal limits pin the quantiser, so rate control cannot vary it between pictures.
  if (clip.codec == AV_CODEC_ID_MJPEG) enc->qmin = enc->qmax = 4;
  // This flag has to be set before avcodec_open2, which is when the encoder decides where its
  // headers go.
  if (output->oformat->flags & AVFMT_GLOBALHEADER) enc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  if (avcodec_open2(enc.get(), encoder, nullptr) < 0) return false;
  AVStream* st = avformat_new_stream(output.get(), nullptr);
  avcodec_parameters_from_context(st->codecpar, enc.get());
  // Only a request: avformat_write_header may choose another time base, which is why drain
  // rescales each packet.
  st->time_base = enc->time_base;
  if (avio_open(&output->pb, part.c_str(), AVIO_FLAG_WRITE) < 0) return false;
  if (avformat_write_header(output.get(), nullptr) < 0) return false;
  auto frame = ffmpeg::makeFrame();
  frame->format = enc->pix_fmt;
  frame->width = kWidth;
  frame->height = kHeight;
  av_frame_get_buffer(frame.get(), 0);
  auto packet = ffmpeg::makePacket();
  // Takes packets until the encoder wants more input or is finished. The interleaved write takes
  // over the packet's data and leaves it blank, ready for the next receive.
  auto drain = [&]() {
    while (avcodec_receive_packet(enc.get(), packet.get()) == 0) {
      av_packet_rescale_ts(packet.get(), enc->time_base, st->time_base);
      packet->stream_index = 0;
      av_interleaved_write_frame(output.get(), packet.get());
    }
  };
  for (int t = 0; t < kFps * kSeconds; ++t) {
    // The encoder may still hold a reference to the last picture's buffer; this gives the frame a
    // buffer of its own before paint overwrites it.
    av_frame_make_writable(frame.get());
    paint(frame.get(), t);
    frame->pts = t;
    avcodec_send_frame(enc.get(), frame.get());
    drain();
  }
  // A null frame puts the encoder into draining mode, so packets it held back still come out.
  avcodec_send_frame(enc.get(), nullptr);
  drain();
  // Closing here rather than in the deleter lets a failed final flush stop the rename.
  if (av_write_trailer(output.get()) != 0 || avio_closep(&output->pb) != 0) return false;
  std::error_code error;
  std::filesystem::rename(part, path, error);
  return !error;
}

// The position is the benchmarks' first argument, so outputRates must cover the same indices.
inline const Clip kClips[] = {{AV_CODEC_ID_MJPEG, "mjpeg"}, {AV_CODEC_ID_MPEG4, "mpeg4"}};

/// The clip's video stream opened with libavformat and a one-thread libavcodec decoder: what the
/// floors decode with.
struct ClipDecoder {
  ffmpeg::FormatContextPtr input;
  ffmpeg::CodecContextPtr codec;
};

// Takes stream 0 as the video, which holds because writeClip creates a single stream.
inline bool openClipDecoder(const Clip& clip, ClipDecoder& out) {
  AVFormatContext* raw = nullptr;
  if (avformat_open_input(&raw, clipPath(clip).c_str(), nullptr, nullptr) < 0) return false;
  out.input.reset(raw);
  AVStream* st = out.input->streams[0];
  const AVCodec* decoder = avcodec_find_decoder(st->codecpar->codec_id);
  out.codec.reset(avcodec_alloc_context3(decoder));
  if (!out.codec || avcodec_parameters_to_context(out.codec.get(), st->codecpar) < 0) return false;
  // Must be set before avcodec_open2, which sets up the threads.
  out.codec->thread_count = 1;
  return avcodec_open2(out.codec.get(), decoder, nullptr) == 0;
}

/// Every AVI benchmark runs each clip at 8 and at 25 output frames per second.
inline void outputRates(benchmark::internal::Benchmark* b) {
  for (int clip = 0; clip < 2; ++clip)
    for (int fps : {8, 25}) b->Args({clip, fps});
  b->Unit(benchmark::kMillisecond);
}

// Multiplies before dividing, so nothing is lost: 25 * 30 * 8 / 25 = 240 pictures at 8 per second,
// and 750 at 25.
inline int outFramesFor(int outFps) { return kFps * kSeconds * outFps / kFps; }
// Rounds down to the source frame on show. At 8 per second the step is 3.125, so pictures 0, 1, 2
// and 3 take frames 0, 3, 6 and 9, and the last, 239, takes 746 of 0 to 749.
inline int sourceIndex(int i, int outFps) {
  float step = static_cast<float>(kFps) / static_cast<float>(outFps);
  return static_cast<int>(static_cast<double>(i) * step);
}

}  // namespace avi_bench
