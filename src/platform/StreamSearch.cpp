/*
 * Walks an input's streams in index order and answers the first one that qualifies, as an index
 * into that input's stream array.
 */
#include "platform/StreamSearch.h"

namespace quillon::ffmpeg {

int firstStream(const AVFormatContext& format, AVMediaType type) {
  for (unsigned i = 0; i < format.nb_streams; ++i) {
    const AVStream& stream = *format.streams[i];
    if (stream.codecpar->codec_type != type) continue;
    if (type == AVMEDIA_TYPE_VIDEO && (stream.disposition & AV_DISPOSITION_ATTACHED_PIC)) continue;
    return static_cast<int>(i);
  }
  return -1;
}

}  // namespace quillon::ffmpeg
