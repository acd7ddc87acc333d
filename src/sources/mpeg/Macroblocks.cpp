// Slices, macroblocks, blocks and motion compensation of ISO/IEC 11172-2 (clause 2.4.4).
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "sources/mpeg/BlockKernels.h"
#include "sources/mpeg/Idct.h"
#include "sources/mpeg/MpegDecoder.h"
#include "sources/mpeg/MpegError.h"
#include "sources/mpeg/Scan.h"
#include "sources/mpeg/Vlc.h"

namespace quillon::mpeg {
namespace {

// Clears a coefficient block. A plain memset of 128 bytes becomes `rep stos` here, whose start-up
// cost is most of the time spent per inter block; so does a loop of vector stores, which GCC
// recognises as a memset, hence the eight stores written out.
inline void clearBlock(int16_t* block) {
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  __m128i* b = reinterpret_cast<__m128i*>(block);
  _mm_store_si128(b + 0, zero);
  _mm_store_si128(b + 1, zero);
  _mm_store_si128(b + 2, zero);
  _mm_store_si128(b + 3, zero);
  _mm_store_si128(b + 4, zero);
  _mm_store_si128(b + 5, zero);
  _mm_store_si128(b + 6, zero);
  _mm_store_si128(b + 7, zero);
#else
  std::memset(block, 0, 64 * sizeof(int16_t));
#endif
}

// Where the N×N block at (bx, by) of a plane is predicted from in the same plane of a
// reference, moved by a half-pel vector. A vector reaching outside the picture is clamped to it,
// so that no input can make us read outside the reference.
struct Source {
  const uint8_t* at;
  int hx, hy;
};

template <int N>
Source source(const uint8_t* ref, int stride, int height, int bx, int by, int vx, int vy) {
  int px = 2 * bx + vx, py = 2 * by + vy;
  int maxX = 2 * (stride - N), maxY = 2 * (height - N);
  px = px < 0 ? 0 : px > maxX ? maxX : px;
  py = py < 0 ? 0 : py > maxY ? maxY : py;
  return {ref + static_cast<ptrdiff_t>(py >> 1) * stride + (px >> 1), px & 1, py & 1};
}

template <int N>
void predictPlane(uint8_t* dst, const uint8_t* ref, int stride, int height, int bx, int by, int vx, int vy) {
  const Source s = source<N>(ref, stride, height, bx, by, vx, vy);
  kernels::motionBlock<N, false>(dst + static_cast<ptrdiff_t>(by) * stride + bx, stride, s.at, stride, s.hx,
                                 s.hy);
}

// The average of a forward and a backward prediction.
template <int N>
void predictPlanePair(uint8_t* dst, const uint8_t* refA, const uint8_t* refB, int stride, int height, int bx,
                      int by, const int va[2], const int vb[2], int divisor) {
  const Source a = source<N>(refA, stride, height, bx, by, va[0] / divisor, va[1] / divisor);
  const Source b = source<N>(refB, stride, height, bx, by, vb[0] / divisor, vb[1] / divisor);
  kernels::motionPair<N>(dst + static_cast<ptrdiff_t>(by) * stride + bx, stride, a.at, a.hx, a.hy, b.at, b.hx,
                         b.hy, stride);
}

}  // namespace

void MpegDecoder::resetPredictors() {
  dcPredictor_[0] = dcPredictor_[1] = dcPredictor_[2] = 1024;
  std::memset(vectorPredictor_, 0, sizeof vectorPredictor_);
}

void MpegDecoder::decodeSlice(int verticalPosition) {
  // A slice below the stores (a stream whose size changed) is dropped, not written outside.
  if (verticalPosition > mbHeight_) return;
  quantScale_ = static_cast<int>(reader_.get(5));
  if (quantScale_ == 0) damaged("quantizer_scale 0");
  while (reader_.getBit()) reader_.discard(8);  // extra_information_slice
  resetPredictors();
  lastDirection_ = 0;
  std::memset(lastVectors_, 0, sizeof lastVectors_);
  const int count = mbWidth_ * mbHeight_;
  int address = (verticalPosition - 1) * mbWidth_ - 1;
  bool first = true;
  do {
    int increment = 0;
    for (;;) {
      int v = decodeVlc(reader_, vlc_.mba, VlcTables::kMbaBits);
      if (v == kMbaStuffing) continue;
      if (v == kMbaEscape) {
        increment += 33;
        if (increment > count) damaged("macroblock address out of range");
        continue;
      }
      increment += v;
      break;
    }
    if (address + increment >= count) damaged("macroblock address out of range");
    if (!first)
      for (int a = address + 1; a < address + increment; ++a) skippedMacroblock(a);
    address += increment;
    first = false;
    decodeMacroblock(address);
    if (pictureType_ == kDcPicture && !reader_.getBit()) damaged("missing end_of_macroblock");
  } while (!reader_.atStartCode());
}

int MpegDecoder::motionComponent(int fCode, int& predictor) {
  int code = decodeVlc(reader_, vlc_.motion, VlcTables::kMotionBits);
  int rSize = fCode - 1;
  int f = 1 << rSize;
  int delta = code;
  if (f != 1 && code != 0) {
    int r = static_cast<int>(reader_.get(rSize));
    int magnitude = (code < 0 ? -code - 1 : code - 1) * f + r + 1;
    delta = code < 0 ? -magnitude : magnitude;
  }
  // Vectors wrap around within the range the f_code gives.
  int v = predictor + delta;
  if (v > 16 * f - 1)
    v -= 32 * f;
  else if (v < -16 * f)
    v += 32 * f;
  predictor = v;
  return v;
}

void MpegDecoder::visit(int address) {
  if (address <= lastAddress_) {
    changed_ = true;
    inOrder_ = false;
  }
  lastAddress_ = address;
  ++visited_;
}

void MpegDecoder::predict(int mbx, int mby, int direction, const int vectors[2][2]) {
  const int cw = codedWidth_ / 2, ch = codedHeight_ / 2;
  // Only a forward prediction at vector 0 copies the reference as it is.
  if (direction != mb::kForward || vectors[0][0] != 0 || vectors[0][1] != 0) changed_ = true;
  if ((direction & (mb::kForward | mb::kBackward)) == (mb::kForward | mb::kBackward)) {
    const FrameStore &a = *forward_, &b = *backward_;
    predictPlanePair<16>(target_->y, a.y, b.y, codedWidth_, codedHeight_, 16 * mbx, 16 * mby, vectors[0],
                         vectors[1], 1);
    // Chroma vectors are half the luma ones, truncated toward zero.
    predictPlanePair<8>(target_->cb, a.cb, b.cb, cw, ch, 8 * mbx, 8 * mby, vectors[0], vectors[1], 2);
    predictPlanePair<8>(target_->cr, a.cr, b.cr, cw, ch, 8 * mbx, 8 * mby, vectors[0], vectors[1], 2);
    return;
  }
  const int d = (direction & mb::kForward) ? 0 : 1;
  if (!(direction & (d == 0 ? mb::kForward : mb::kBackward))) return;
  const FrameStore& ref = d == 0 ? *forward_ : *backward_;
  const int vx = vectors[d][0], vy = vectors[d][1];
  predictPlane<16>(target_->y, ref.y, codedWidth_, codedHeight_, 16 * mbx, 16 * mby, vx, vy);
  predictPlane<8>(target_->cb, ref.cb, cw, ch, 8 * mbx, 8 * mby, vx / 2, vy / 2);
  predictPlane<8>(target_->cr, ref.cr, cw, ch, 8 * mbx, 8 * mby, vx / 2, vy / 2);
}

void MpegDecoder::skippedMacroblock(int address) {
  visit(address);
  const int mbx = address % mbWidth_, mby = address / mbWidth_;
  dcPredictor_[0] = dcPredictor_[1] = dcPredictor_[2] = 1024;
  static constexpr int kZero[2][2] = {{0, 0}, {0, 0}};
  if (pictureType_ == kPredictedPicture) {
    vectorPredictor_[0][0] = vectorPredictor_[0][1] = 0;
    predict(mbx, mby, mb::kForward, kZero);
  } else if (pictureType_ == kBidirectionalPicture) {
    // A skipped macroblock repeats the previous one's prediction; after an intra macroblock
    // (which the syntax does not allow) both references are averaged.
    predict(mbx, mby, lastDirection_ ? lastDirection_ : mb::kForward | mb::kBackward, lastVectors_);
  } else {
    damaged("skipped macroblock in an intra picture");
  }
}

void MpegDecoder::blockDestination(int mbx, int mby, int index, uint8_t*& dst, int& stride) {
  if (index < 4) {
    stride = codedWidth_;
    dst = target_->y + static_cast<ptrdiff_t>(16 * mby + 8 * (index >> 1)) * stride + 16 * mbx +
          8 * (index & 1);
  } else {
    stride = codedWidth_ / 2;
    dst = (index == 4 ? target_->cb : target_->cr) + static_cast<ptrdiff_t>(8 * mby) * stride + 8 * mbx;
  }
}

void MpegDecoder::decodeMacroblock(int address) {
  visit(address);
  const int mbx = address % mbWidth_, mby = address / mbWidth_;
  const VlcEntry* types = pictureType_ == kIntraPicture           ? vlc_.mbTypeI
                          : pictureType_ == kPredictedPicture     ? vlc_.mbTypeP
                          : pictureType_ == kBidirectionalPicture ? vlc_.mbTypeB
                                                                  : vlc_.mbTypeD;
  int type = decodeVlc(reader_, types, VlcTables::kMbTypeBits);
  if (type & mb::kQuant) {
    quantScale_ = static_cast<int>(reader_.get(5));
    if (quantScale_ == 0) damaged("quantizer_scale 0");
  }
  if (type & mb::kIntra) {
    changed_ = true;
    std::memset(vectorPredictor_, 0, sizeof vectorPredictor_);
    lastDirection_ = 0;
    std::memset(lastVectors_, 0, sizeof lastVectors_);
    for (int b = 0; b < 6; ++b) {
      uint8_t* dst;
      int stride;
      blockDestination(mbx, mby, b, dst, stride);
      intraBlock(b, b < 4 ? 0 : b - 3, dst, stride);
    }
    return;
  }
  dcPredictor_[0] = dcPredictor_[1] = dcPredictor_[2] = 1024;
  int vectors[2][2] = {{0, 0}, {0, 0}};
  for (int d = 0; d < 2; ++d) {
    if (!(type & (d == 0 ? mb::kForward : mb::kBackward))) continue;
    int h = motionComponent(fCode_[d], vectorPredictor_[d][0]);
    int v = motionComponent(fCode_[d], vectorPredictor_[d][1]);
    int scale = fullPel_[d] ? 2 : 1;
    vectors[d][0] = h * scale;
    vectors[d][1] = v * scale;
  }
  int direction = type & (mb::kForward | mb::kBackward);
  if (pictureType_ == kPredictedPicture) {
    // A P macroblock without a vector is predicted from the same place, and resets the predictor.
    if (!(type & mb::kForward)) vectorPredictor_[0][0] = vectorPredictor_[0][1] = 0;
    direction = mb::kForward;
  } else {
    lastDirection_ = direction;
    std::memcpy(lastVectors_, vectors, sizeof vectors);
  }
  int cbp = (type & mb::kPattern) ? decodeVlc(reader_, vlc_.cbp, VlcTables::kCbpBits) : 0;
  if (cbp != 0) changed_ = true;
  predict(mbx, mby, direction, vectors);
  for (int b = 0; b < 6; ++b) {
    if (!(cbp & (32 >> b))) continue;
    uint8_t* dst;
    int stride;
    blockDestination(mbx, mby, b, dst, stride);
    interBlock(b, dst, stride);
  }
}

void MpegDecoder::intraBlock(int index, int component, uint8_t* dst, int stride) {
  int size = index < 4 ? decodeVlc(reader_, vlc_.dcLuma, VlcTables::kDcLumaBits)
                       : decodeVlc(reader_, vlc_.dcChroma, VlcTables::kDcChromaBits);
  int diff = 0;
  if (size > 0) {
    int v = static_cast<int>(reader_.get(size));
    diff = (v & (1 << (size - 1))) ? v : v + 1 - (1 << size);
  }
  int dc = dcPredictor_[component] + diff * 8;
  dc = dc < 0 ? 0 : dc > 2047 ? 2047 : dc;
  dcPredictor_[component] = dc;
  clearBlock(block_);
  block_[0] = static_cast<int16_t>(dc);
  const int last = pictureType_ != kDcPicture ? readCoefficients<true>(block_, active_->intraMatrix) : 0;
  if (last == 0) {
    kernels::putFlat(dst, stride, dcOnlySample(block_[0]));
  } else {
    inverseDct(block_, kRowsUpToScan.rows[last]);
    kernels::putBlock(dst, stride, block_);
  }
}

void MpegDecoder::interBlock(int, uint8_t* __restrict dst, int stride) {
  clearBlock(block_);
  const int last = readCoefficients<false>(block_, active_->nonIntraMatrix);
  if (last == 0) {
    kernels::addFlat(dst, stride, dcOnlySample(block_[0]));
  } else {
    inverseDct(block_, kRowsUpToScan.rows[last]);
    kernels::addBlock(dst, stride, block_);
  }
}

// Reads run/level pairs up to end_of_block and stores them inverse-quantised (clause 2.4.4.1,
// with the oddification that is MPEG-1's mismatch control, and saturation to −2048..2047).
template <bool Intra>
int MpegDecoder::readCoefficients(int16_t* block, const uint8_t* matrix) {
  BitReader::Cursor bits(reader_);
  const DctEntry* const shortCodes = vlc_.dctShort;
  const DctEntry* const longCodes = vlc_.dctLong;
  const int q = quantScale_;
  int i = Intra ? 0 : -1;  // an intra block's DC term is already in place
  int last = 0;
  // The quotient by 16 truncates toward zero, so it is taken of the magnitude, as are the
  // oddification (an even value moves one toward zero) and the saturation; the sign comes last.
  auto store = [&](int run, int magnitude, bool negative) {
    i += run + 1;
    if (i > 63) damaged("more than 64 coefficients in a block");
    const int j = kZigzag[i];
    int a = ((Intra ? 2 * magnitude : 2 * magnitude + 1) * q * matrix[j]) >> 4;
    a -= (a & 1) ^ (a != 0);
    block[j] = static_cast<int16_t>(negative ? -(a < 2048 ? a : 2048) : (a < 2047 ? a : 2047));
    last = i;
  };
  // dct_coeff_first: in a non-intra block "1s" is run 0, level ±1 and there is no end of block.
  if (!Intra && bits.peek(1)) store(0, 1, bits.get(2) & 1);
  for (;;) {
    const uint32_t v = bits.peek(32);
    const unsigned top = v >> 16;
    const DctEntry e = top >= 0x400 ? shortCodes[top >> 8] : longCodes[top & 0x3FF];
    if (e.run < VlcTables::kEob && e.length != 0) {
      bits.skip(e.length + 1);
      store(e.run, e.level, (v >> (31 - e.length)) & 1);
      continue;
    }
    if (e.length == 0) damaged("invalid DCT coefficient code");
    if (e.run == VlcTables::kEob) {
      bits.skip(2);
      return last;
    }
    // Escape: six bits of run, then the level in 8 bits, or 16 for the values beyond ±127.
    const int run = static_cast<int>((v >> 20) & 63);
    const int l = static_cast<int>((v >> 12) & 0xFF);
    bits.skip(20);
    int level;
    if (l == 0)
      level = static_cast<int>(bits.get(8));
    else if (l == 128)
      level = static_cast<int>(bits.get(8)) - 256;
    else
      level = l > 128 ? l - 256 : l;
    if (level == 0) damaged("escaped level 0");
    store(run, level < 0 ? -level : level, level < 0);
  }
}

}  // namespace quillon::mpeg
