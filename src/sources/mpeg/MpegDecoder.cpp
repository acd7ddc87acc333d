/*
 * Parses sequence and picture headers and directs the decoding of one picture at a time into three
 * frame stores. nextPictureHeader walks the start codes, collecting sequence headers, and stops at
 * a picture; pictureHeader then sets the type and vector ranges, and decodePicture picks the
 * target store and hands each slice to decodeSlice. initializeSequence has to succeed before the
 * first decodePicture, since it gives the stores their size and memory. The stores are reached
 * through the forward, backward and aux pointers, so references change role without pixels being
 * moved, and their memory may be shared until one is about to be written.
 */
#include "sources/mpeg/MpegDecoder.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

#include "base/Checked.h"
#include "sources/SourceStatus.h"
#include "sources/mpeg/MpegError.h"
#include "sources/mpeg/Scan.h"
#include "sources/mpeg/Vlc.h"

namespace quillon::mpeg {
namespace {

// The default intra quantiser matrix of ISO/IEC 11172-2, natural order.
constexpr uint8_t kDefaultIntra[64] = {
    8,  16, 19, 22, 26, 27, 29, 34, 16, 16, 22, 24, 27, 29, 34, 37, 19, 22, 26, 27, 29, 34,
    34, 38, 22, 22, 26, 27, 29, 34, 37, 40, 22, 26, 27, 29, 32, 35, 40, 48, 26, 27, 29, 32,
    35, 40, 48, 58, 26, 27, 29, 34, 38, 46, 56, 69, 27, 29, 35, 38, 46, 56, 69, 83,
};

// A stream can repeat its sequence header at every group; distinct ones are kept once. A file
// that keeps changing it is refused before the table grows without bound.
constexpr size_t kMaxDistinctSequences = 256;

}  // namespace

double frameRateForCode(int code) {
  switch (code) {
    case 0:
      return 0.0;
    case 1:
      return 24000.0 / 1001.0;
    case 2:
      return 24.0;
    case 3:
      return 25.0;
    case 4:
      return 30000.0 / 1001.0;
    case 5:
      return 30.0;
    case 6:
      return 50.0;
    case 7:
      return 60000.0 / 1001.0;
    case 8:
      return 60.0;
    default:
      // The field is four bits wide, so 9 to 15 end here; the negative value keeps them apart from
      // the 0.0 of code 0.
      return -1.0;
  }
}

MpegDecoder::MpegDecoder() : vlc_(vlcTables()) {}

MpegDecoder::~MpegDecoder() = default;

int MpegDecoder::openStream(const char* path) {
  if (!reader_.open(path)) return source_status::kMpegCannotOpen;
  StreamKind kind;
  return reader_.probe(kind);
}

// Before any header is known this answers an all-zero one, whose sizes initializeSequence refuses.
// Otherwise the reference points into sequences_, and a new distinct header or adoptSequences can
// invalidate it.
const SequenceHeader& MpegDecoder::sequence() const {
  static const SequenceHeader kNone{};
  return currentSequence_ >= 0 ? sequences_[static_cast<size_t>(currentSequence_)] : kNone;
}

// `current` is stored unchecked: it must be negative for none, or a valid index into `sequences`.
void MpegDecoder::adoptSequences(const std::vector<SequenceHeader>& sequences, int current, bool mpeg2) {
  sequences_ = sequences;
  currentSequence_ = current;
  mpeg2_ = mpeg2;
}

void MpegDecoder::sequenceHeader() {
  SequenceHeader h;
  h.horizontalSize = static_cast<int>(reader_.get(12));
  h.verticalSize = static_cast<int>(reader_.get(12));
  h.aspectRatioCode = static_cast<int>(reader_.get(4));
  h.frameRateCode = static_cast<int>(reader_.get(4));
  reader_.discard(18 + 1 + 10 + 1);  // bit_rate, marker, vbv_buffer_size, constrained_parameters_flag
  // Matrices travel in zigzag order.
  if (reader_.getBit()) {
    for (int i = 0; i < 64; ++i) h.intraMatrix[kZigzag[i]] = static_cast<uint8_t>(reader_.get(8));
  } else {
    std::memcpy(h.intraMatrix, kDefaultIntra, 64);
  }
  if (reader_.getBit()) {
    for (int i = 0; i < 64; ++i) h.nonIntraMatrix[kZigzag[i]] = static_cast<uint8_t>(reader_.get(8));
  } else {
    std::memset(h.nonIntraMatrix, 16, 64);
  }
  // The comparison covers both matrices as well as the sizes and codes. Headers A, B, A leave two
  // entries and make index 0 current again.
  auto found = std::find(sequences_.begin(), sequences_.end(), h);
  if (found == sequences_.end()) {
    if (sequences_.size() >= kMaxDistinctSequences) damaged("too many distinct sequence headers");
    sequences_.push_back(h);
    // push_back may have moved the elements, so the iterator is taken afresh.
    found = sequences_.end() - 1;
  }
  currentSequence_ = static_cast<int>(found - sequences_.begin());
}

void MpegDecoder::extension() {
  // extension_start_code_identifier 1 is the sequence_extension of ISO/IEC 13818-2: its presence
  // is what makes a stream MPEG-2.
  if (reader_.peek(4) == 1) mpeg2_ = true;
}

int MpegDecoder::nextPictureHeader() {
  for (;;) {
    int code = reader_.nextStartCode();
    switch (code) {
      case start_code::kSequenceHeader:
        sequenceHeader();
        break;
      case start_code::kExtension:
        extension();
        break;
      case start_code::kPicture:
        // The type follows the 10 bits of temporal_reference, so it is the low 3 of the next 13.
        // Peeking leaves the reader in place for pictureHeader, which reads the same bits again.
        peekedType_ = static_cast<int>(reader_.peek(13) & 7);
        return 1;
      case start_code::kSequenceEnd:
        return 0;
      default:
        break;  // groups, slices, user data: nothing the index needs
    }
  }
}

void MpegDecoder::pictureHeader() {
  reader_.discard(10);  // temporal_reference
  pictureType_ = static_cast<int>(reader_.get(3));
  reader_.discard(16);  // vbv_delay
  if (pictureType_ < kIntraPicture || pictureType_ > kDcPicture) damaged("unsupported picture coding type");
  // Set for every type, so that nothing from an earlier picture's header carries over.
  for (int d = 0; d < 2; ++d) {
    fullPel_[d] = 0;
    fCode_[d] = 1;
  }
  if (pictureType_ == kPredictedPicture || pictureType_ == kBidirectionalPicture) {
    fullPel_[0] = reader_.getBit();
    fCode_[0] = static_cast<int>(reader_.get(3));
    // motionComponent shifts by the code less one, so 0 would give a negative shift.
    if (fCode_[0] == 0) damaged("forward_f_code 0");
  }
  if (pictureType_ == kBidirectionalPicture) {
    fullPel_[1] = reader_.getBit();
    fCode_[1] = static_cast<int>(reader_.get(3));
    if (fCode_[1] == 0) damaged("backward_f_code 0");
  }
  while (reader_.getBit()) reader_.discard(8);  // extra_information_picture
}

int MpegDecoder::initializeSequence() {
  using namespace source_status;
  const SequenceHeader& h = sequence();
  if (h.horizontalSize <= 0 || h.verticalSize <= 0) return kMpegDamaged;
  // Rounds up to whole macroblocks: a height of 1080 becomes 1088, which is 68 rows.
  codedWidth_ = (h.horizontalSize + 15) & ~15;
  codedHeight_ = (h.verticalSize + 15) & ~15;
  mbWidth_ = codedWidth_ / 16;
  mbHeight_ = codedHeight_ / 16;
  // placeStore repeats this product without a check, so overflow has to be caught here.
  auto luma = checkedMul(static_cast<size_t>(codedWidth_), static_cast<size_t>(codedHeight_));
  if (!luma) return kNoMemory;
  for (FrameStore& s : stores_) {
    s.memory.reset();
    try {
      placeStore(s);
    } catch (const std::bad_alloc&) {
      return kNoMemory;
    }
    // Pictures predicted from a reference the stream never supplied come out black, not noise.
    std::memset(s.y, 16, *luma);
    // One fill covers both chroma planes, as each takes a quarter of the luma size and cr directly
    // follows cb.
    std::memset(s.cb, 128, *luma / 2);
  }
  indexes_ = {};
  return kOk;
}

// Without `from`, memory that no other owner holds is kept as it is; shared memory is replaced by
// a private copy, so the other holders keep their picture.
void MpegDecoder::placeStore(FrameStore& store, const FrameStore* from) {
  const size_t luma = static_cast<size_t>(codedWidth_) * static_cast<size_t>(codedHeight_);
  if (from) {
    store.memory = from->memory;
  } else if (!store.memory || store.memory.use_count() > 1) {
    std::shared_ptr<uint8_t[]> own(new (std::nothrow) uint8_t[luma + luma / 2]);
    if (!own) throw std::bad_alloc();
    // What the store showed stays in place under what the next picture leaves uncoded.
    if (store.memory) std::memcpy(own.get(), store.memory.get(), luma + luma / 2);
    store.memory = std::move(own);
  }
  store.y = store.memory.get();
  store.cb = store.y + luma;
  store.cr = store.cb + luma / 4;
}

void MpegDecoder::swapReferenceStores() {
  std::swap(forward_, backward_);
  std::swap(indexes_.forward, indexes_.backward);
}

// Only the memory of the temporary stores is filled in, because placeStore derives the plane
// pointers itself.
void MpegDecoder::useReferences(std::shared_ptr<uint8_t[]> forward, int forwardIndex,
                                std::shared_ptr<uint8_t[]> backward, int backwardIndex) {
  FrameStore f, b;
  f.memory = std::move(forward);
  b.memory = std::move(backward);
  placeStore(*forward_, &f);
  placeStore(*backward_, &b);
  indexes_.forward = forwardIndex;
  indexes_.backward = backwardIndex;
}

void MpegDecoder::decodePicture(int displayIndex, int sequence) {
  if (!stores_[0].memory) damaged("frame stores not initialised");
  if (sequence < 0 || static_cast<size_t>(sequence) >= sequences_.size()) damaged("unknown sequence header");
  // The pointer stays valid through the slices, since nothing below adds to sequences_.
  active_ = &sequences_[static_cast<size_t>(sequence)];
  if (pictureType_ == kBidirectionalPicture) {
    target_ = aux_;
    // The index stays −1 until decoding finishes, so a picture abandoned by an exception is not
    // taken for a complete one.
    indexes_.aux = -1;
  } else {
    // The newer reference becomes the older one; the store it frees receives this picture.
    swapReferenceStores();
    target_ = backward_;
    indexes_.backward = -1;
  }
  changed_ = false;
  visited_ = 0;
  lastAddress_ = -1;
  copiesForward_ = false;
  inOrder_ = true;
  wholePicture_ = false;
  int code = reader_.nextStartCode();
  while (code == start_code::kExtension || code == start_code::kUserData) code = reader_.nextStartCode();
  const bool predicted = pictureType_ == kPredictedPicture || pictureType_ == kBidirectionalPicture;
  const bool sliced = code >= start_code::kSliceFirst && code <= start_code::kSliceLast;
  if (predicted && !sliced) {
    // Nothing of the picture is coded: it shows its forward reference, not whatever the store
    // it goes to held before, and shares that reference's memory instead of copying it.
    placeStore(*target_, forward_);
    copiesForward_ = true;
    wholePicture_ = true;
  } else {
    // Must precede the first slice: the target may still share its memory with another store,
    // which the slices would overwrite.
    if (sliced) placeStore(*target_);
    while (code >= start_code::kSliceFirst && code <= start_code::kSliceLast) {
      decodeSlice(code);
      code = reader_.nextStartCode();
    }
    // visit sets changed_ when an address fails to increase, so an unchanged picture with a full
    // count met each macroblock exactly once. At 352×240 that count is 22 × 15 = 330.
    copiesForward_ = predicted && !changed_ && visited_ == mbWidth_ * mbHeight_;
    wholePicture_ = inOrder_ && visited_ == mbWidth_ * mbHeight_;
  }
  if (pictureType_ == kBidirectionalPicture)
    indexes_.aux = displayIndex;
  else
    indexes_.backward = displayIndex;
}

}  // namespace quillon::mpeg
