#include "convert/FailureReasons.h"

#include <cctype>
#include <cstring>

#include "image/ImageFile.h"
#include "sources/SourceStatus.h"
#include "sources/VideoSource.h"

namespace quillon {

std::string sourceStatusReason(int status) {
  using namespace source_status;
  switch (status) {
    case kNotAvailable:
      return "the clip cannot deliver what the movie needs from it";
    case kNotOpen:
      return "the clip has no picture track this program can use";
    case kNoPath:
      return "no file was named";
    case kPlatformUnusable:
      return "the video readers of this system cannot be started";
    case kAviCannotOpen:
      return "the file is not an AVI clip this program reads, or it is cut short";
    case kAviNoVideo:
      return "the AVI clip has no video stream this system can decode";
    case kAviFrameFailed:
      return "a picture of the AVI clip cannot be decoded";
    case kNoMemory:
      return "there is not enough memory for the clip's pictures, or their colour depth cannot be converted";
    case kFrameOutOfRange:
      return "the clip holds fewer pictures than it claims";
    case kNoAudio:
      return "the clip has no sound";
    case kMpegCannotOpen:
      return "the MPEG file cannot be opened";
    case kMpegNotMpeg:
      return "the file holds no MPEG video";
    case kMpegTransportStream:
      return "the file is an MPEG transport stream, which this program does not read";
    case kQtRuntimeFailed:
      return "the QuickTime reader cannot be started";
    case kQtCannotOpen:
      return "the QuickTime movie cannot be opened";
    case kQtNoMovie:
      return "the file holds no QuickTime movie";
    case kQtPictureFailed:
      return "a picture of the QuickTime movie cannot be obtained";
    case kMpegIsMpeg2:
      return "the video is MPEG-2, which this program does not decode";
    case kMpegDamaged:
      return "the MPEG stream is damaged, or uses a feature the decoder does not handle";
    default:
      return "the clip cannot be read (status " + std::to_string(status) + ")";
  }
}

std::string sourceFailureReason(const VideoSource& source, int status) {
  std::string own = source.failureReason();
  return own.empty() ? sourceStatusReason(status) : own;
}

std::string unknownInputReason() { return "not a clip or picture this program reads"; }

std::string pictureFailureReason(const std::string& path, const ImageFile& image) {
  if (!image.failureReason().empty()) return image.failureReason();
  if (!ImageFile::readsEnding(path)) return unknownInputReason();
  size_t slash = path.rfind('/');
  size_t dot = path.rfind('.');
  std::string ending = dot == std::string::npos || (slash != std::string::npos && dot < slash) ? ""
                                                                                              : path.substr(dot + 1);
  for (char& c : ending) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (!ending.empty() && ending[0] == 'V' && ending.size() > 3) ending.erase(0, 1);  // "vbmp" reads as BMP
  if (ending == "JPE" || ending == "JPEG") ending = "JPG";
  return "the file is not a " + ending + " picture this program reads, or it is damaged";
}

std::string unnamedFailureReason() { return "the conversion failed for a reason it could not name"; }

std::string systemErrorText(int errorNumber) {
  std::string text = std::strerror(errorNumber);
  if (!text.empty()) text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
  return text;
}

std::string cannotWriteReason(const std::string& path, int errorNumber) {
  return "cannot write " + path + (errorNumber != 0 ? ": " + systemErrorText(errorNumber) : std::string());
}

}  // namespace quillon
