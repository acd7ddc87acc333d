#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "sources/mpeg/BitReader.h"

namespace quillon::mpeg {

struct VlcTables;

/// The fields of one sequence header that decoding depends on; the matrices in natural order.
struct SequenceHeader {
  int horizontalSize = 0;
  int verticalSize = 0;
  int aspectRatioCode = 0;
  int frameRateCode = 0;
  uint8_t intraMatrix[64] = {};
  uint8_t nonIntraMatrix[64] = {};
  bool operator==(const SequenceHeader&) const = default;
};

/// picture_rate of ISO/IEC 11172-2: 0.0 for the forbidden code 0, −1.0 for reserved codes.
[[nodiscard]] double frameRateForCode(int code);

/// One decoded picture: a luma plane of the coded size and two chroma planes of half that. Two
/// stores may share their memory while they hold the same picture (a picture with nothing coded
/// shows its reference); a store is given memory of its own before anything is decoded into it.
struct FrameStore {
  std::shared_ptr<uint8_t[]> memory;
  uint8_t* y = nullptr;
  uint8_t* cb = nullptr;
  uint8_t* cr = nullptr;
};

/// The display index of the picture in each store, −1 when none.
struct StoreIndexes {
  int forward = -1;
  int backward = -1;
  int aux = -1;
};

enum PictureType { kIntraPicture = 1, kPredictedPicture = 2, kBidirectionalPicture = 3, kDcPicture = 4 };

/// The MPEG-1 video decoder (ISO/IEC 11172-2) with the bookkeeping the MPEG source needs: the
/// header scan that indexing uses, seeking to a picture, and three frame stores whose contents
/// the caller can see and reuse. Damaged streams throw MpegError, which callers catch.
class MpegDecoder {
 public:
  MpegDecoder();
  ~MpegDecoder();
  MpegDecoder(const MpegDecoder&) = delete;
  MpegDecoder& operator=(const MpegDecoder&) = delete;

  /// Opens and probes the file: 0, or the source status −514, −515 or −516.
  [[nodiscard]] int openStream(const char* path);
  /// Reads start codes, parsing sequence and group headers on the way, and stops after a picture
  /// start code: 1 with pictureCodingType() peeked, 0 at a sequence end code.
  [[nodiscard]] int nextPictureHeader();
  [[nodiscard]] ReaderPosition readerPosition() const { return reader_.position(); }
  void seek(const ReaderPosition& position) { reader_.seek(position); }
  /// The coding type of the picture whose start code nextPictureHeader stopped after.
  [[nodiscard]] int pictureCodingType() const { return peekedType_; }

  /// Parses the picture header at the reader (just after its start code).
  void pictureHeader();
  /// Decodes the picture whose header was just parsed into the frame stores, with the
  /// quantiser matrices of the given sequence header (an index into sequences()).
  void decodePicture(int displayIndex, int sequence);
  /// Whether the picture decodePicture last decoded is its forward reference again, pixel for
  /// pixel: a P or B picture in which every macroblock, once each, is predicted from the forward
  /// reference at vector 0 with no coded block, or one that holds no macroblock at all (which
  /// then shows its forward reference, as a picture without slices is taken to).
  [[nodiscard]] bool copiesForwardReference() const { return copiesForward_; }
  /// Whether decodePicture wrote every macroblock of the picture it last decoded, each once and
  /// in order, so that nothing of what its store held before shows through: such a picture is the
  /// same whatever the stores held, given its references.
  [[nodiscard]] bool wroteWholePicture() const { return wholePicture_; }
  /// Sizes the stores from the current sequence header: 0, −511 without memory, −523 when the
  /// header gives no usable size.
  [[nodiscard]] int initializeSequence();

  /// Every distinct sequence header parsed so far, and the index of the latest.
  [[nodiscard]] const std::vector<SequenceHeader>& sequences() const { return sequences_; }
  [[nodiscard]] int currentSequence() const { return currentSequence_; }
  /// Takes over headers gathered earlier (from the picture-index cache).
  void adoptSequences(const std::vector<SequenceHeader>& sequences, int current, bool mpeg2);
  [[nodiscard]] bool isMpeg2() const { return mpeg2_; }
  [[nodiscard]] const SequenceHeader& sequence() const;
  [[nodiscard]] int matrixCoefficients() const { return 5; }

  [[nodiscard]] int codedWidth() const { return codedWidth_; }
  [[nodiscard]] int codedHeight() const { return codedHeight_; }
  [[nodiscard]] StoreIndexes& storeIndexes() { return indexes_; }
  /// Exchanges the forward and backward stores together with their indexes.
  void swapReferenceStores();
  /// Points the forward and backward stores at the planes of pictures decoded elsewhere (laid out
  /// as a store's, of this decoder's coded size), for decoding the B pictures between them. The
  /// memory is shared, never written: a picture decoded into either store gets memory of its own.
  void useReferences(std::shared_ptr<uint8_t[]> forward, int forwardIndex,
                     std::shared_ptr<uint8_t[]> backward, int backwardIndex);
  [[nodiscard]] const FrameStore& forwardStore() const { return *forward_; }
  [[nodiscard]] const FrameStore& backwardStore() const { return *backward_; }
  [[nodiscard]] const FrameStore& auxStore() const { return *aux_; }
  [[nodiscard]] int64_t blocksRead() const { return reader_.blocksRead(); }

 private:
  void sequenceHeader();
  void extension();
  void decodeSlice(int verticalPosition);
  void decodeMacroblock(int address);
  void skippedMacroblock(int address);
  // Macroblocks are placed by column and row, found once per macroblock: a division is dear.
  void predict(int mbx, int mby, int direction, const int vectors[2][2]);
  int motionComponent(int fCode, int& predictor);
  void intraBlock(int index, int component, uint8_t* dst, int stride);
  void interBlock(int index, uint8_t* dst, int stride);
  /// Answers the scan position of the last coefficient read.
  template <bool Intra>
  int readCoefficients(int16_t* block, const uint8_t* matrix);
  void resetPredictors();
  void blockDestination(int mbx, int mby, int index, uint8_t*& dst, int& stride);
  /// Counts a macroblock of the picture; one met out of order counts as a change.
  void visit(int address);
  /// Points a store at memory of the coded size: its own (when it has none yet, or shared it),
  /// or, with `from`, the memory of that store. Throws std::bad_alloc without memory.
  void placeStore(FrameStore& store, const FrameStore* from = nullptr);

  BitReader reader_;
  const VlcTables& vlc_;
  std::vector<SequenceHeader> sequences_;
  int currentSequence_ = -1;
  bool mpeg2_ = false;
  int peekedType_ = 0;

  // Picture header.
  int pictureType_ = 0;
  int fullPel_[2] = {0, 0};
  int fCode_[2] = {1, 1};

  // Geometry of the stores.
  int codedWidth_ = 0;
  int codedHeight_ = 0;
  int mbWidth_ = 0;
  int mbHeight_ = 0;
  FrameStore stores_[3];
  FrameStore* forward_ = &stores_[0];
  FrameStore* backward_ = &stores_[1];
  FrameStore* aux_ = &stores_[2];
  FrameStore* target_ = nullptr;
  StoreIndexes indexes_;

  // Slice and macroblock state.
  const SequenceHeader* active_ = nullptr;
  int quantScale_ = 1;
  int dcPredictor_[3] = {1024, 1024, 1024};
  int vectorPredictor_[2][2] = {{0, 0}, {0, 0}};  // [forward/backward][horizontal/vertical]
  int lastVectors_[2][2] = {{0, 0}, {0, 0}};      // in half pels, for skipped B macroblocks
  int lastDirection_ = 0;
  alignas(16) int16_t block_[64];

  // Whether the picture being decoded is its forward reference again (copiesForwardReference).
  bool changed_ = false;
  int visited_ = 0;
  int lastAddress_ = -1;
  bool copiesForward_ = false;
  bool inOrder_ = true;
  bool wholePicture_ = false;
};

}  // namespace quillon::mpeg
