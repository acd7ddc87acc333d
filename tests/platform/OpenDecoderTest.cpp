/*
 * Opens real FFmpeg decoders through openDecoder and inspects what comes back: on refusal the
 * reason in the Result, on success the fields of the codec context. The last test fills a format
 * context by hand and asks firstStream for an index by media type. No media file is read, as the
 * decoders are looked up by id and the streams exist only in memory.
 */
#include "platform/OpenDecoder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/StreamSearch.h"

namespace quillon::ffmpeg {
namespace {

const AVCodec& decoderOf(AVCodecID id) {
  const AVCodec* decoder = avcodec_find_decoder(id);
  EXPECT_NE(decoder, nullptr);
  return *decoder;
}

TEST(OpenDecoder, ARefusalIsToldInTheCallersWordsOrNotAtAll) {
  // PCM without a channel count is refused by the decoder itself.
  const AVCodec& pcm = decoderOf(AV_CODEC_ID_PCM_S16LE);
  // The options are empty, so no configure callback supplies a channel count. The wording callback
  // receives the codec, and its name ends up in the reason.
  const Result<CodecContextPtr> refused =
      openDecoder(pcm, {}, {.noMemory = "none left", .refused = [](const AVCodec& d, int) {
                              return std::string("the ") + d.name + " decoder said no";
                            }});
  EXPECT_FALSE(refused);
  EXPECT_EQ(refused.reason(), "the pcm_s16le decoder said no");
  // With no wordings given, the failure shows only in the Result being false.
  const Result<CodecContextPtr> unworded = openDecoder(pcm, {}, {});
  EXPECT_FALSE(unworded);
  EXPECT_EQ(unworded.reason(), "");
}

TEST(OpenDecoder, HeaderBytesAndTheCallersFieldsReachTheDecoder) {
  const std::vector<uint8_t> header = {0xF4, 0x01};
  // The decoder checks the channel count and bits per coded sample while it opens, so configure
  // has to take effect before that.
  Result<CodecContextPtr> opened = openDecoder(decoderOf(AV_CODEC_ID_ADPCM_IMA_WAV),
                                               {.extradata = header,
                                                .packetTimeBase = {1, 22050},
                                                .configure =
                                                    [](AVCodecContext& c) {
                                                      c.sample_rate = 22050;
                                                      av_channel_layout_default(&c.ch_layout, 1);
                                                      c.block_align = 256;
                                                      c.bits_per_coded_sample = 4;
                                                    }},
                                               {});
  ASSERT_TRUE(opened) << opened.reason();
  const CodecContextPtr codec = std::move(opened).value();
  // The size counts the two header bytes alone; the zero padding checked below lies beyond it.
  ASSERT_EQ(codec->extradata_size, 2);
  EXPECT_EQ(std::memcmp(codec->extradata, header.data(), header.size()), 0);
  // The decoder may read a packet's padding past the header's end: it must be zeros.
  for (int i = 0; i < AV_INPUT_BUFFER_PADDING_SIZE; ++i) EXPECT_EQ(codec->extradata[2 + i], 0) << i;
  EXPECT_EQ(codec->pkt_timebase.den, 22050);
  EXPECT_EQ(codec->thread_count, 1);
  EXPECT_EQ(codec->sample_rate, 22050);
}

TEST(StreamSearch, CoverArtIsNoVideoStream) {
  FormatContextPtr format(avformat_alloc_context());
  ASSERT_NE(format, nullptr);
  struct Added {
    AVMediaType type;
    int disposition;
  };
  for (const Added& a : {Added{AVMEDIA_TYPE_AUDIO, 0}, Added{AVMEDIA_TYPE_VIDEO, AV_DISPOSITION_ATTACHED_PIC},
                         Added{AVMEDIA_TYPE_VIDEO, 0}, Added{AVMEDIA_TYPE_AUDIO, 0}}) {
    // Streams are numbered in the order they are added: 0 audio, 1 cover art, 2 video, 3 audio.
    AVStream* stream = avformat_new_stream(format.get(), nullptr);
    ASSERT_NE(stream, nullptr);
    stream->codecpar->codec_type = a.type;
    stream->disposition = a.disposition;
  }
  // Stream 1 is video by type too, but its attached-picture disposition rules it out.
  EXPECT_EQ(firstStream(*format, AVMEDIA_TYPE_VIDEO), 2);
  EXPECT_EQ(firstStream(*format, AVMEDIA_TYPE_AUDIO), 0);
  EXPECT_EQ(firstStream(*format, AVMEDIA_TYPE_SUBTITLE), -1);
}

}  // namespace
}  // namespace quillon::ffmpeg
