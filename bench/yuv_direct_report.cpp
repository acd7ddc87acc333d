// Not timed: how far the planes the JPEG encoder is given today (the decoder's YUV turned into
// BGR rows, then into YCbCr and 2 × 2 chroma exactly as libjpeg does) lie from the decoder's own
// 4:2:0 planes, which libjpeg's raw-data input could take as they are. Prints the largest and
// mean difference per plane over every picture of the clip. Usage: yuv_direct_report CLIP [PICTURES]

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/PackedDib.h"
#include "convert/YccRows.h"
#include "platform/ConversionRoom.h"
#include "platform/MediaFile.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace {

// Decodes a clip twice side by side, once through MediaFile into BGR rows and once with a
// libavcodec context of its own, and compares the two picture by picture. The compare lambda turns
// each pair of BGR rows into Y, Cb and Cr and feeds the sample differences into six Difference
// accumulators, which keep the largest value and what the mean needs. Three of them take the
// decoder's samples as stored and three take them widened to the full range. The picture counter
// ties the two decoders together, so both must deliver pictures in the same order.
struct Difference {
  int most = 0;
  double sum = 0;
  double count = 0;
  void add(int a, int b) {
    const int d = std::abs(a - b);
    most = std::max(most, d);
    sum += d;
    count += 1;
  }
};

}  // namespace

int main(int argc, char** argv) {
  // A missing argument and a processor without the row converter's instructions end alike, with
  // status 2.
  if (argc < 2 || !quillon::yccRowsAvailable()) {
    std::fprintf(stderr, "usage: %s CLIP [PICTURES] (needs AVX2)\n", argv[0]);
    return 2;
  }
  // Without a second argument the limit is 1 << 30, in practice the whole clip.
  const int limit = argc > 2 ? std::atoi(argv[2]) : 1 << 30;
  auto opened = quillon::media::MediaFile::open(argv[1]);
  AVFormatContext* format = nullptr;
  if (!opened || avformat_open_input(&format, argv[1], nullptr, nullptr) < 0 ||
      avformat_find_stream_info(format, nullptr) < 0) {
    std::fprintf(stderr, "cannot open %s: %s\n", argv[1], opened.reason().c_str());
    return 1;
  }
  const auto file = std::move(opened).value();
  const int stream = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  const AVCodec* decoder = avcodec_find_decoder(format->streams[stream]->codecpar->codec_id);
  AVCodecContext* codec = avcodec_alloc_context3(decoder);
  avcodec_parameters_to_context(codec, format->streams[stream]->codecpar);
  codec->thread_count = 1;
  avcodec_open2(codec, decoder, nullptr);
  const int w = file->width(), h = file->height();
  const size_t stride = quillon::PackedDib::rowStride(w, 24);
  const size_t room = quillon::conversionRoom(w, h);
  std::vector<uint8_t> rows(room);
  const int cw = quillon::chromaPlaneWidth(w);
  // Luma rows are twice the chroma width, so that each chroma sample has two luma samples even
  // when the picture's width is odd.
  std::vector<uint8_t> y0(2 * cw), y1(2 * cw), cb(cw), cr(cw);
  // JPEG uses the full range while video usually keeps luma in 16 to 235, so the plain figures
  // include that change of scale. The wide ones remove it and show what remains.
  Difference luma, blue, red, lumaWide, blueWide, redWide;
  // Stretches 16..235 to 0..255, with 109 added to round to nearest: 16 gives 0, 126 gives 128 and
  // 235 gives 255. Values outside the range are clamped.
  const auto wideLuma = [](int v) { return std::clamp((255 * (v - 16) + 109) / 219, 0, 255); };
  // Stretches 16..240 about the centre of 128. Division truncates towards zero, so the rounding
  // term takes the sign of the distance: 16 gives 0, while 240 gives 256 and is clamped to 255.
  const auto wideChroma = [](int v) {
    return std::clamp(128 + (255 * (v - 128) + (v >= 128 ? 112 : -112)) / 224, 0, 255);
  };
  AVPacket* packet = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  int picture = 0;
  const auto compare = [&] {
    // Only 8-bit planar 4:2:0 has the plane layout read below.
    if (frame->format != AV_PIX_FMT_YUV420P || !file->picture(picture, rows.data(), stride, room)) return;
    // Works on two rows at a time because they share one chroma row; the last row of an odd height
    // is left out.
    for (int r = 0; r + 1 < h; r += 2) {
      // Rows are bottom-up: top-down row r is stored at h - 1 - r.
      quillon::yccRowPair(
          quillon::ChannelOrder::kBgr, w, rows.data() + stride * static_cast<size_t>(h - 1 - r),
          rows.data() + stride * static_cast<size_t>(h - 2 - r), y0.data(), y1.data(), cb.data(), cr.data());
      for (int c = 0; c < w; ++c) {
        // linesize is the decoder's own stride and may exceed the width, so rows are addressed
        // through it.
        const int a = frame->data[0][static_cast<ptrdiff_t>(r) * frame->linesize[0] + c];
        const int b = frame->data[0][static_cast<ptrdiff_t>(r + 1) * frame->linesize[0] + c];
        luma.add(y0[static_cast<size_t>(c)], a);
        luma.add(y1[static_cast<size_t>(c)], b);
        lumaWide.add(y0[static_cast<size_t>(c)], wideLuma(a));
        lumaWide.add(y1[static_cast<size_t>(c)], wideLuma(b));
      }
      // Halving rounds down, so the chroma column at the edge of an odd width is not compared.
      for (int c = 0; c < w / 2; ++c) {
        const int u = frame->data[1][static_cast<ptrdiff_t>(r / 2) * frame->linesize[1] + c];
        const int v = frame->data[2][static_cast<ptrdiff_t>(r / 2) * frame->linesize[2] + c];
        blue.add(cb[static_cast<size_t>(c)], u);
        red.add(cr[static_cast<size_t>(c)], v);
        blueWide.add(cb[static_cast<size_t>(c)], wideChroma(u));
        redWide.add(cr[static_cast<size_t>(c)], wideChroma(v));
      }
    }
    ++picture;
  };
  while (picture < limit && av_read_frame(format, packet) >= 0) {
    // One packet may yield no picture or several, hence the inner loop. Packets of other streams
    // are only released.
    if (packet->stream_index == stream && avcodec_send_packet(codec, packet) >= 0)
      while (picture < limit && avcodec_receive_frame(codec, frame) == 0) compare();
    av_packet_unref(packet);
  }
  // A null packet puts the decoder into draining, which hands out the pictures it still holds back
  // for reordering.
  avcodec_send_packet(codec, nullptr);
  while (picture < limit && avcodec_receive_frame(codec, frame) == 0) compare();
  std::printf("%d pictures of %d x %d\n", picture, w, h);
  // The test on count avoids dividing zero by zero when no picture was compared.
  const auto line = [](const char* name, const Difference& d) {
    std::printf("%-5s largest %3d  mean %.3f\n", name, d.most, d.count > 0 ? d.sum / d.count : 0.0);
  };
  std::printf("as stored:\n");
  line("Y", luma);
  line("Cb", blue);
  line("Cr", red);
  std::printf("widened to the full range:\n");
  line("Y", lumaWide);
  line("Cb", blueWide);
  line("Cr", redWide);
  av_frame_free(&frame);
  av_packet_free(&packet);
  avcodec_free_context(&codec);
  avformat_close_input(&format);
  return 0;
}
