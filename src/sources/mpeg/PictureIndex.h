#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "sources/mpeg/BitReader.h"
#include "sources/mpeg/MpegDecoder.h"

namespace quillon::mpeg {

/// Index types: I, B, and 2 for every other coding type (P and D pictures).
inline constexpr int kIndexIntra = 1;
inline constexpr int kIndexReference = 2;
inline constexpr int kIndexB = 3;

/// One picture in display order: where its header is, and the pictures a decoding chain for it
/// needs (display indexes, −1 for none).
struct PictureIndexEntry {
  int64_t fileOffset = 0;       ///< just after the picture start code
  int32_t packetBytesLeft = 0;  ///< system streams: payload left in the packet at fileOffset
  int32_t skipBytes = 0;        ///< system streams: video bytes from fileOffset to the header
  int32_t lastIntra = -1;       ///< the I picture a chain for this picture starts from
  int32_t forwardRef = -1;      ///< the reference picture before it
  int32_t nextRef = -1;         ///< the reference picture after it (itself for I and P)
  int32_t pictureType = 0;      ///< kIndexIntra, kIndexReference or kIndexB
  int32_t sequence = 0;         ///< the sequence header in force, an index into PictureIndex::sequences

  [[nodiscard]] ReaderPosition position() const { return {fileOffset, packetBytesLeft, skipBytes}; }
};

/// What one scan of a file learns: the pictures in display order and the sequence headers.
struct PictureIndex {
  std::vector<PictureIndexEntry> entries;
  std::vector<SequenceHeader> sequences;
  int lastSequence = -1;  ///< the last sequence header of the file: it sizes the frame stores
  bool mpeg2 = false;     ///< a sequence_extension was seen
};

/// Puts pictures met in coded order into display order: a B picture is shown at once, a
/// reference picture only when the next reference picture (or the end of its sequence) comes.
class PictureIndexBuilder {
 public:
  /// Records a picture of the given coding type (1 to 4, or anything else from a damaged
  /// header) found at `position`.
  void record(int codingType, const ReaderPosition& position, int sequence);
  /// At a sequence end: the last reference picture of the sequence is displayed last.
  void endSequence();
  [[nodiscard]] int picturesSeen() const { return picturesSeen_; }
  [[nodiscard]] bool sawIntraEntry() const { return sawIntraEntry_; }
  /// The entries, linked; the builder is empty afterwards.
  [[nodiscard]] std::vector<PictureIndexEntry> finish();

 private:
  void put(int at, const PictureIndexEntry& entry);

  std::vector<PictureIndexEntry> entries_;
  PictureIndexEntry references_[2];  // older, newer
  PictureIndexEntry b_;
  int picturesSeen_ = 0;
  bool sawReference_ = false;
  bool sawIntraEntry_ = false;
};

/// Fills lastIntra, forwardRef and nextRef of entries in display order.
void linkPictureIndex(std::vector<PictureIndexEntry>& entries);

/// Scans the stream from its start (the decoder just opened) and answers its index. The
/// index of a path scanned before comes from the process-wide cache, after a scan only up to
/// the first I picture. Throws MpegError on a damaged stream and std::bad_alloc without memory.
[[nodiscard]] std::shared_ptr<const PictureIndex> buildPictureIndex(MpegDecoder& decoder,
                                                                    const std::string& path);

/// The cache: paths compare exactly (case matters); entries stay until the program ends.
[[nodiscard]] std::shared_ptr<const PictureIndex> cachedPictureIndex(const std::string& path);

/// Empties the cache. Only the fuzz target calls it, so that each input is indexed afresh.
void forgetCachedPictureIndexes();

/// The decoding steps that bring display picture `target` into a frame store, given what the
/// stores hold: each step decodes that display index, or is kSwapReferences.
inline constexpr int kSwapReferences = -1;
[[nodiscard]] std::vector<int> planDecoding(const std::vector<PictureIndexEntry>& entries,
                                            const StoreIndexes& stores, int target);

}  // namespace quillon::mpeg
