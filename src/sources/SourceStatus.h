#pragma once

#include <string>
#include <type_traits>

namespace quillon {

/// Status codes of the video sources, one family per enum: 0 for success, otherwise a negative
/// number unique across the families. The conversion reacts to them; statusText gives their
/// words when one reaches the user.

/// Answers any kind of source can give.
enum class SourceStatus : int {
  kOk = 0,
  kNotAvailable = -500,  ///< not offered by this kind; AVI audio read or conversion failed
  kNotOpen = -501,       ///< not open, or the stream/track/movie needed is missing
  kNoPath = -503,
  kPlatformUnusable = -507,  ///< the video platform could not be initialised
  kNoMemory = -511,          ///< also: source depth cannot be converted; empty sample description
  kFrameOutOfRange = -512,
  kNoAudio = -513,
};

/// Answers of the AVI source.
enum class AviStatus : int {
  kCannotOpen = -508,  ///< AVI file cannot be opened or has no streams
  kNoVideo = -509,
  kFrameFailed = -510,
  /// A fetched picture that turns out, once decoded, to hold no picture of its own: the frame
  /// before it stays on show, as it does for a damaged frame getFrame decodes.
  kNoPicture = -525,
};

/// Answers of the MPEG source and its decoder.
enum class MpegStatus : int {
  kCannotOpen = -514,
  kNotMpeg = -515,
  kTransportStream = -516,
  kIsMpeg2 = -522,
  /// The stream is damaged, or holds an element the decoder cannot handle; a source that
  /// answered it stays failed.
  kDamaged = -523,
};

/// Answers of the QuickTime source.
enum class QuickTimeStatus : int {
  kRuntimeFailed = -517,
  kCannotOpen = -518,
  kNoMovie = -519,
  kPictureFailed = -520,
};

/// fillFrame's own answers besides success and kNoMemory; the sources report them as kNoMemory.
enum class FillStatus : int {
  kDepthRefused = -524,  ///< a source depth other than 8, 16, 24 or 32
};

/// The number a status travels as through the sources' int interface.
template <class Status>
requires std::is_enum_v<Status>
[[nodiscard]] constexpr int code(Status status) { return static_cast<int>(status); }

/// A status code in a user's words; a number no family names gets its number quoted.
[[nodiscard]] std::string statusText(int status);

/// The int names the source interface answers with, one for each status above, grouped as the
/// families are. The interface stays int because a source answers codes of several families
/// from one call; the enums keep the numbers, and statusText's switch names every failure,
/// so that two families giving the same number fail to compile.
namespace source_status {
// SourceStatus
inline constexpr int kOk = code(SourceStatus::kOk);
inline constexpr int kNotAvailable = code(SourceStatus::kNotAvailable);
inline constexpr int kNotOpen = code(SourceStatus::kNotOpen);
inline constexpr int kNoPath = code(SourceStatus::kNoPath);
inline constexpr int kPlatformUnusable = code(SourceStatus::kPlatformUnusable);
inline constexpr int kNoMemory = code(SourceStatus::kNoMemory);
inline constexpr int kFrameOutOfRange = code(SourceStatus::kFrameOutOfRange);
inline constexpr int kNoAudio = code(SourceStatus::kNoAudio);
// AviStatus
inline constexpr int kAviCannotOpen = code(AviStatus::kCannotOpen);
inline constexpr int kAviNoVideo = code(AviStatus::kNoVideo);
inline constexpr int kAviFrameFailed = code(AviStatus::kFrameFailed);
inline constexpr int kAviNoPicture = code(AviStatus::kNoPicture);
// MpegStatus
inline constexpr int kMpegCannotOpen = code(MpegStatus::kCannotOpen);
inline constexpr int kMpegNotMpeg = code(MpegStatus::kNotMpeg);
inline constexpr int kMpegTransportStream = code(MpegStatus::kTransportStream);
inline constexpr int kMpegIsMpeg2 = code(MpegStatus::kIsMpeg2);
inline constexpr int kMpegDamaged = code(MpegStatus::kDamaged);
// QuickTimeStatus
inline constexpr int kQtRuntimeFailed = code(QuickTimeStatus::kRuntimeFailed);
inline constexpr int kQtCannotOpen = code(QuickTimeStatus::kCannotOpen);
inline constexpr int kQtNoMovie = code(QuickTimeStatus::kNoMovie);
inline constexpr int kQtPictureFailed = code(QuickTimeStatus::kPictureFailed);
// FillStatus
inline constexpr int kFillDepthRefused = code(FillStatus::kDepthRefused);
}  // namespace source_status

}  // namespace quillon
