#pragma once

// Small crafted files whose claims ask for work or memory far beyond what they hold. Each is
// made here, at test time, from a few lines: sizes are claimed, never stored.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace quillon::test {

using Bytes = std::vector<uint8_t>;

/// A progressive JPEG of the given size made by libjpeg, in its standard scan script.
[[nodiscard]] Bytes progressiveJpeg(int width, int height);
/// A progressive JPEG of a flat grey, 16 × 16 unless told otherwise, whose last scan is repeated
/// `repeats` more times: a few bytes a scan, at any size.
[[nodiscard]] Bytes jpegRepeatingItsLastScan(int repeats, int width = 16, int height = 16);
/// A progressive JPEG of a few hundred bytes whose frame header claims width × height.
[[nodiscard]] Bytes jpegClaimingSize(int width, int height);
/// An interlaced RGBA PNG of width × height with a few rows of data (libpng fails on the rest).
[[nodiscard]] Bytes interlacedRgbaPng(uint32_t width, uint32_t height);
/// A GIF89a animation of a `screenWidth` × `screenHeight` screen holding `pictures` pictures,
/// the first `firstWidth` × `firstHeight` and every other `width` × `height` pixels, each of a few
/// bytes: a clear and an end code.
[[nodiscard]] Bytes gifOfPictures(int screenWidth, int screenHeight, int pictures, int firstWidth,
                                  int firstHeight, int width, int height);
/// An 8-bit mono WAVE whose data chunk holds `dataBytes` zero samples, most of them a hole in a
/// sparse file.
void writeSparseWave(const std::string& path, uint32_t dataBytes);
/// An uncompressed bitmap of width × height at `bits` per pixel whose rows are a hole in a
/// sparse file.
void writeSparseBmp(const std::string& path, int width, int height, int bits);
/// A QuickTime movie whose compressed movie atom inflates to a header and `tracks` empty track
/// atoms, eight bytes each.
[[nodiscard]] Bytes movieOfEmptyTracks(size_t tracks);
/// An MP4 file of a few hundred bytes with one video track whose sample table claims `samples`
/// samples of `sampleSize` bytes each, all in one chunk at the start of its 16-byte media data;
/// or, `inFragment`, a fragmented one whose single movie fragment claims them.
[[nodiscard]] Bytes mp4ClaimingSamples(uint32_t samples, uint32_t sampleSize, bool inFragment = false);
/// An MPEG-1 elementary stream at 25 pictures per second: a sequence header, one I picture
/// header and `pictures` P picture headers, none with a slice.
[[nodiscard]] Bytes mpegOfEmptyPictures(int pictures, int width, int height);

/// A Matroska file of `tracks` video tracks of 16 × 16 with the codec id `codec`, and one block
/// of a few bytes for the first.
[[nodiscard]] Bytes matroskaOfTracks(int tracks, const std::string& codec);
/// A Matroska file of one Motion JPEG track of width × height whose pictures, each of its own
/// grey, start at the given seconds.
[[nodiscard]] Bytes matroskaOfPicturesAt(int width, int height, const std::vector<int>& seconds);
/// A Matroska file of one 64 × 48 picture and a 48 kHz stereo PCM track of a few samples, whose
/// segment claims to last `claimedSeconds`.
[[nodiscard]] Bytes matroskaClaimingLongSound(double claimedSeconds);

}  // namespace quillon::test
