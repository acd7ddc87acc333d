#include "platform/FfmpegInput.h"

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
  int status = avformat_open_input(&raw, path.c_str(), format, nullptr);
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

}  // namespace quillon::ffmpeg
