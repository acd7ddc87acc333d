#pragma once

// The movie both QuickTime benchmarks measure: 30 s of 640 × 360 H.264 at 30 pictures per
// second, made once per run with the ffmpeg command-line tool, and the floor they are measured
// against: libavformat and libavcodec alone decoding every picture of it.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/log.h>
}

namespace quicktime_bench {

constexpr int kWidth = 640, kHeight = 360, kSeconds = 30, kPicturesPerSecond = 30;

struct BenchMovie {
  std::filesystem::path dir;
  std::string path;
  bool ok = false;
  BenchMovie() {
    dir = std::filesystem::temp_directory_path() / ("quillon-qt-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    path = (dir / "movie.mov").string();
    const std::string command =
        "ffmpeg -hide_banner -loglevel error -y -f lavfi -i testsrc2=s=" + std::to_string(kWidth) + "x" +
        std::to_string(kHeight) + ":r=" + std::to_string(kPicturesPerSecond) +
        ":d=" + std::to_string(kSeconds) + " -c:v libx264 -preset veryfast -pix_fmt yuv420p '" + path + "'";
    ok = std::system(command.c_str()) == 0;
  }
  ~BenchMovie() { std::filesystem::remove_all(dir); }
};

inline BenchMovie& movie() {
  static BenchMovie m;
  return m;
}

/// Decodes every picture with the decoder settings the QuickTime layer uses, handing each to
/// `picture` with its number (pictures are at a constant rate). False when anything failed.
inline bool decodeAll(const std::string& path, const std::function<void(const AVFrame&, int)>& picture) {
  av_log_set_level(AV_LOG_QUIET);
  AVFormatContext* format = nullptr;
  if (avformat_open_input(&format, path.c_str(), av_find_input_format("mov"), nullptr) < 0) return false;
  bool ok = false;
  AVCodecContext* codec = nullptr;
  AVPacket* packet = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  const int stream = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  if (stream >= 0 && packet && frame) {
    AVStream* st = format->streams[stream];
    const AVCodec* decoder = avcodec_find_decoder(st->codecpar->codec_id);
    codec = decoder ? avcodec_alloc_context3(decoder) : nullptr;
    if (codec && avcodec_parameters_to_context(codec, st->codecpar) >= 0) {
      codec->pkt_timebase = st->time_base;
      codec->thread_count = 0;
      codec->thread_type = FF_THREAD_FRAME | FF_THREAD_SLICE;
      if (avcodec_open2(codec, decoder, nullptr) >= 0) {
        ok = true;
        auto drain = [&] {
          while (avcodec_receive_frame(codec, frame) == 0) {
            const double seconds = static_cast<double>(frame->best_effort_timestamp) * av_q2d(st->time_base);
            picture(*frame, static_cast<int>(seconds * kPicturesPerSecond + 0.5));
            av_frame_unref(frame);
          }
        };
        while (av_read_frame(format, packet) >= 0) {
          if (packet->stream_index == stream) avcodec_send_packet(codec, packet);
          av_packet_unref(packet);
          drain();
        }
        avcodec_send_packet(codec, nullptr);
        drain();
      }
    }
  }
  av_frame_free(&frame);
  av_packet_free(&packet);
  avcodec_free_context(&codec);
  avformat_close_input(&format);
  return ok;
}

}  // namespace quicktime_bench
