/*
 * Turns a source's status number into words for the user. One switch covers the failures of all
 * the families; its labels come from code(), which is constexpr and so allowed there. The phrases
 * start in lower case and have no full stop, so they fit inside a longer message.
 */
#include "sources/SourceStatus.h"

namespace quillon {

std::string statusText(int status) {
  switch (status) {
    case code(SourceStatus::kNotAvailable):
      return "the clip cannot deliver what the movie needs from it";
    case code(SourceStatus::kNotOpen):
      return "the clip has no picture track this program can use";
    case code(SourceStatus::kNoPath):
      return "no file was named";
    case code(SourceStatus::kPlatformUnusable):
      return "the video readers of this system cannot be started";
    case code(AviStatus::kCannotOpen):
      return "the file is not an AVI clip this program reads, or it is cut short";
    case code(AviStatus::kNoVideo):
      return "the AVI clip has no video stream this system can decode";
    // A failed decode and a fetched picture that proves to hold nothing read the same to the user.
    case code(AviStatus::kFrameFailed):
    case code(AviStatus::kNoPicture):
      return "a picture of the AVI clip cannot be decoded";
    // Names both causes because a refused depth is answered as kNoMemory too, as
    // QuickTimeSource::getFrame() does with any failure of fillFrame().
    case code(SourceStatus::kNoMemory):
      return "there is not enough memory for the clip's pictures, or their colour depth cannot be converted";
    case code(SourceStatus::kFrameOutOfRange):
      return "the clip holds fewer pictures than it claims";
    case code(SourceStatus::kNoAudio):
      return "the clip has no sound";
    case code(MpegStatus::kCannotOpen):
      return "the MPEG file cannot be opened";
    case code(MpegStatus::kNotMpeg):
      return "the file holds no MPEG video";
    case code(MpegStatus::kTransportStream):
      return "the file is an MPEG transport stream, which this program does not read";
    case code(QuickTimeStatus::kRuntimeFailed):
      return "the QuickTime reader cannot be started";
    case code(QuickTimeStatus::kCannotOpen):
      return "the QuickTime movie cannot be opened";
    case code(QuickTimeStatus::kNoMovie):
      return "the file holds no QuickTime movie";
    case code(QuickTimeStatus::kPictureFailed):
      return "a picture of the QuickTime movie cannot be obtained";
    case code(MpegStatus::kIsMpeg2):
      return "the video is MPEG-2, which this program does not decode";
    case code(MpegStatus::kDamaged):
      return "the MPEG stream is damaged, or uses a feature the decoder does not handle";
    case code(FillStatus::kDepthRefused):
      return "the clip's pictures have a colour depth that cannot be converted";
    // kOk has no case and lands here as well, so this function is to be asked about failures only.
    // An unlisted -600 gives "the clip cannot be read (status -600)".
    default:
      return "the clip cannot be read (status " + std::to_string(status) + ")";
  }
}

}  // namespace quillon
