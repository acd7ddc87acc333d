#pragma once

namespace quillon {

/// Status codes of the video sources: 0 for success, otherwise one of these. They are never shown
/// to the user; the conversion reacts to them.
namespace source_status {
inline constexpr int kOk = 0;
inline constexpr int kNotAvailable = -500;  ///< not offered by this kind; AVI audio read or conversion failed
inline constexpr int kNotOpen = -501;       ///< not open, or the stream/track/movie needed is missing
inline constexpr int kNoPath = -503;
inline constexpr int kPlatformUnusable = -507;  ///< the video platform could not be initialised
inline constexpr int kAviCannotOpen = -508;     ///< AVI file cannot be opened or has no streams
inline constexpr int kAviNoVideo = -509;
inline constexpr int kAviFrameFailed = -510;
inline constexpr int kNoMemory = -511;  ///< also: source depth cannot be converted; empty sample description
inline constexpr int kFrameOutOfRange = -512;
inline constexpr int kNoAudio = -513;
inline constexpr int kMpegCannotOpen = -514;
inline constexpr int kMpegNotMpeg = -515;
inline constexpr int kMpegTransportStream = -516;
inline constexpr int kQtRuntimeFailed = -517;
inline constexpr int kQtCannotOpen = -518;
inline constexpr int kQtNoMovie = -519;
inline constexpr int kQtPictureFailed = -520;
inline constexpr int kMpegIsMpeg2 = -522;
/// The MPEG stream is damaged, or holds an element the decoder cannot handle; a source that
/// answered it stays failed.
inline constexpr int kMpegDamaged = -523;
/// fillFrame's own answer for a source depth other than 8, 16, 24 or 32 (the sources report it
/// as kNoMemory).
inline constexpr int kFillDepthRefused = -516;
}  // namespace source_status

}  // namespace quillon
