#include "platform/FfmpegInput.h"

#include <cstring>
#include <mutex>

#include "base/Trace.h"

namespace quillon::ffmpeg {

void quietLogs() {
  static std::once_flag once;
  std::call_once(once, [] { av_log_set_level(traceEnabled() ? AV_LOG_WARNING : AV_LOG_QUIET); });
}

std::string errorText(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof text);
  return text;
}

FormatContextPtr openInput(const std::string& path, const char* demuxer, int keep, std::string* error) {
  quietLogs();
  const AVInputFormat* format = demuxer ? av_find_input_format(demuxer) : nullptr;
  AVFormatContext* raw = nullptr;
  // The user names a file, never a protocol: the "file:" prefix keeps a name such as
  // "http:clip.avi" or "take:2.mov" a file name, and the whitelist keeps the demuxer from opening
  // anything but files.
  const std::string url = "file:" + path;
  AVDictionary* options = nullptr;
  av_dict_set(&options, "protocol_whitelist", "file", 0);
  int status = avformat_open_input(&raw, url.c_str(), format, &options);
  av_dict_free(&options);
  if (status < 0) {
    if (error) *error = "cannot open " + path + ": " + errorText(status);
    return nullptr;
  }
  FormatContextPtr context(raw);
  if (keep >= 0) {
    for (unsigned i = 0; i < context->nb_streams; ++i)
      if (static_cast<int>(i) != keep) context->streams[i]->discard = AVDISCARD_ALL;
  }
  return context;
}

int colourMatrixOf(const AVFrame& frame) {
  int space = 0;
  std::memcpy(&space, &frame.colorspace, sizeof space);
  if (space <= 0 || space >= AVCOL_SPC_NB || space == AVCOL_SPC_UNSPECIFIED) return SWS_CS_DEFAULT;
  return space;
}

bool isFullRange(const AVFrame& frame) {
  int range = 0;
  std::memcpy(&range, &frame.color_range, sizeof range);
  return range == AVCOL_RANGE_JPEG;
}

}  // namespace quillon::ffmpeg
