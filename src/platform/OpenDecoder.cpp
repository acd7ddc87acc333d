#include "platform/OpenDecoder.h"

#include <cstring>

#include "platform/DecodePump.h"

namespace quillon::ffmpeg {

Result<CodecContextPtr> openDecoder(const AVCodec& decoder, const DecoderSetup& setup,
                                    const DecoderWords& words) {
  CodecContextPtr codec(avcodec_alloc_context3(&decoder));
  if (!codec || (setup.parameters && avcodec_parameters_to_context(codec.get(), setup.parameters) < 0))
    return fail(words.noMemory);
  if (!setup.extradata.empty()) {
    // The decoder reads past the end of its header bytes as it does past a packet's.
    codec->extradata =
        static_cast<uint8_t*>(av_mallocz(setup.extradata.size() + AV_INPUT_BUFFER_PADDING_SIZE));
    if (!codec->extradata) return fail(words.noMemory);
    std::memcpy(codec->extradata, setup.extradata.data(), setup.extradata.size());
    codec->extradata_size = static_cast<int>(setup.extradata.size());
  }
  if (setup.packetTimeBase.den != 0) codec->pkt_timebase = setup.packetTimeBase;
  switch (setup.threads) {
    case DecoderThreads::One:
      codec->thread_count = 1;
      break;
    case DecoderThreads::ByPictureSize:
      if (setup.parameters) setDecoderThreads(*codec, setup.parameters->width, setup.parameters->height);
      break;
    case DecoderThreads::Frames:
      codec->thread_count = setup.frameThreads;
      if (codec->thread_count > 1) codec->thread_type = FF_THREAD_FRAME;
      break;
  }
  // libdav1d 1.0's worker threads can all wait for a signal that never comes, with the caller
  // waiting on them in avcodec_send_packet for ever: seen on a damaged AV1 stream read again from
  // its second picture after its last. Without workers it decodes on the calling thread, and
  // gives the same pictures.
  if (std::strcmp(decoder.name, "libdav1d") == 0) codec->thread_count = 1;
  if (setup.configure) setup.configure(*codec);
  if (const int status = avcodec_open2(codec.get(), &decoder, nullptr); status < 0)
    return fail(words.refused ? words.refused(decoder, status) : std::string());
  return codec;
}

}  // namespace quillon::ffmpeg
