#pragma once

#include <webp/demux.h>

#include <cstdint>
#include <memory>
#include <span>

namespace quillon {

struct WebPDemuxDeleter {
  void operator()(WebPDemuxer* d) const { WebPDemuxDelete(d); }
};
struct WebPAnimDecoderDeleter {
  void operator()(WebPAnimDecoder* d) const { WebPAnimDecoderDelete(d); }
};
using WebPDemuxPtr = std::unique_ptr<WebPDemuxer, WebPDemuxDeleter>;
using WebPAnimDecoderPtr = std::unique_ptr<WebPAnimDecoder, WebPAnimDecoderDeleter>;

/// The bytes as libwebp takes them; they are borrowed, not copied.
inline WebPData webpDataOf(std::span<const uint8_t> bytes) { return WebPData{bytes.data(), bytes.size()}; }

}  // namespace quillon
