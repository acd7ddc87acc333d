#include "convert/FittedHuffman.h"

#include <atomic>

// The coder takes over the library's entropy encoder through its private interface (jpegint.h:
// the three calls the library makes for each pass, and the marker writer and pass control the
// headers go through), whose structures change from version to version. It is built only for the
// libjpeg-turbo version it was written against; with any other the streams are fitted by the
// library's own optimize_coding pass, which gives the same bytes in two passes. Defining
// QUILLON_FITTED_CODER to 0 builds that fallback with this version too.
#ifndef QUILLON_FITTED_CODER
#if defined(LIBJPEG_TURBO_VERSION_NUMBER) && LIBJPEG_TURBO_VERSION_NUMBER >= 2001000 && \
    LIBJPEG_TURBO_VERSION_NUMBER < 2002000
#define QUILLON_FITTED_CODER 1
#else
#define QUILLON_FITTED_CODER 0
#endif
#endif

namespace quillon {
namespace {

std::atomic<bool> gFittedCoderOn{QUILLON_FITTED_CODER != 0};

}  // namespace

bool fittedCoderInUse() { return gFittedCoderOn.load(std::memory_order_relaxed); }

void setFittedCoderForTesting(bool on) { gFittedCoderOn.store(on && QUILLON_FITTED_CODER != 0); }

}  // namespace quillon

#if !QUILLON_FITTED_CODER

namespace quillon {

bool fitsInOnePass(const jpeg_compress_struct&) { return false; }

bool codeWithFittedTables(jpeg_compress_struct&, FittedScratch&) { return false; }

}  // namespace quillon

#else

#include <jerror.h>
#include <jpegint.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <type_traits>
#include <utility>
#include <vector>

#include "convert/JpegBuffer.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace quillon {
namespace {

/// Position in the block (row-major) of each coefficient in zigzag order.
constexpr std::array<uint8_t, 64> kNaturalOf = {
    0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,  12, 19, 26, 33, 40, 48,
    41, 34, 27, 20, 13, 6,  7,  14, 21, 28, 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23,
    30, 37, 44, 51, 58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};

/// For byte b of a row-major mask (one bit per coefficient) and each of its 256 values, the same
/// bits moved to their zigzag positions: eight look-ups reorder a whole block's mask.
constexpr auto kZigzagBits = [] {
  std::array<uint8_t, 64> zigzagOf{};
  for (int k = 0; k < 64; ++k) zigzagOf[kNaturalOf[k]] = static_cast<uint8_t>(k);
  std::array<std::array<uint64_t, 256>, 8> t{};
  for (int b = 0; b < 8; ++b)
    for (int v = 0; v < 256; ++v)
      for (int bit = 0; bit < 8; ++bit)
        if (v >> bit & 1) t[b][v] |= uint64_t{1} << zigzagOf[8 * b + bit];
  return t;
}();

/// One bit per non-zero coefficient, in row-major order.
uint64_t nonZeroMask(const JCOEF* block) {
#if defined(__SSE2__)
  static_assert(sizeof(JCOEF) == 2);
  const __m128i zero = _mm_setzero_si128();
  uint64_t zeros = 0;
  for (int i = 0; i < 4; ++i) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + 16 * i));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + 16 * i + 8));
    const __m128i packed = _mm_packs_epi16(_mm_cmpeq_epi16(a, zero), _mm_cmpeq_epi16(b, zero));
    zeros |= static_cast<uint64_t>(static_cast<uint32_t>(_mm_movemask_epi8(packed))) << (16 * i);
  }
  return ~zeros;
#else
  uint64_t mask = 0;
  for (int i = 0; i < 64; ++i) mask |= uint64_t{block[i] != 0} << i;
  return mask;
#endif
}

unsigned magnitude(int value) {
  const int sign = value >> 31;
  return static_cast<unsigned>((value ^ sign) - sign);
}

/// The bits that follow a value's code: the value itself when positive, one less when negative
/// (its complement), `width` of them.
constexpr unsigned valueBits(int value, int width) {
  return static_cast<unsigned>(value + (value >> 31)) & ((1u << width) - 1);
}

// The largest magnitudes 8-bit samples can give: 11 bits for a DC difference, 10 for an AC value.
constexpr int kMaxDcBits = 11, kMaxAcBits = 10;
constexpr int kMaxAc = (1 << kMaxAcBits) - 1;

/// One symbol as kept until the tables are known: the bits after its code (0-10), whether it is
/// the last of its block (15), and the symbol (16-23).
using Kept = uint32_t;
constexpr Kept kEndsBlock = Kept{1} << 15;
constexpr Kept kValueBits = kEndsBlock - 1;
constexpr Kept keep(int symbol, unsigned bits) { return bits | static_cast<Kept>(symbol) << 16; }
/// A block keeps at most its DC, 63 values and an end of block: a run of 16 zeros only stands
/// between values, so it never adds to that.
constexpr size_t kMostKeptPerBlock = 65;

/// What an AC value is kept as, before its run of zeros is added to the symbol: its width and the
/// bits after its code, for every value in range, found in one look-up where the loop over a
/// block's values would otherwise work them out for each.
constexpr auto kAcKept = [] {
  std::array<Kept, 2 * kMaxAc + 1> t{};
  for (int v = -kMaxAc; v <= kMaxAc; ++v) {
    const int width = std::bit_width(static_cast<unsigned>(v < 0 ? -v : v));
    t[static_cast<size_t>(v + kMaxAc)] = keep(width, valueBits(v, width));
  }
  return t;
}();

static_assert(std::is_same_v<decltype(FittedScratch::kept)::value_type, Kept>);
/// What is kept past a picture at most; a larger buffer is given back after its picture.
constexpr size_t kKeptToKeep = size_t{4} << 20;

struct Coder {
  jpeg_entropy_encoder pub;  // first, so that the library's pointer to it is ours
  jpeg_entropy_encoder* library;
  int lastDc[MAX_COMPS_IN_SCAN];
  long dc[NUM_HUFF_TBLS][257];
  // Two banks of AC counts, the symbols of a block dealt to them in turn: the same symbol often
  // follows itself, and a count bumped again before its last store has landed waits for it.
  long ac[NUM_HUFF_TBLS][2][256];
  std::vector<Kept>* kept;      // the compressing thread's buffers
  std::vector<uint8_t>* coded;  // the coded bytes before the zero after each 0xFF is put in
  size_t used;                  // entries of it filled
  long mcus;                    // MCUs kept
};

/// The symbols one block will be coded with, counted as the library counts them and kept in
/// order: the DC difference's size, then for each non-zero AC value a ZRL for each whole 16 zeros
/// before it and its run and size, and an end of block unless the last coefficient is non-zero.
Kept* keepBlock(j_compress_ptr cinfo, const JCOEF* block, int& lastDc, long* dc, long (&acBanks)[2][256],
                Kept* out) {
  long* ac = acBanks[0];
  long* other = acBanks[1];
  const int difference = block[0] - lastDc;
  lastDc = block[0];
  const int dcBits = std::bit_width(magnitude(difference));
  if (dcBits > kMaxDcBits) ERREXIT(cinfo, JERR_BAD_DCT_COEF);
  ++dc[dcBits];
  *out++ = keep(dcBits, valueBits(difference, dcBits));
  const uint64_t natural = nonZeroMask(block);
  uint64_t zigzag = 0;
  for (int b = 0; b < 8; ++b) zigzag |= kZigzagBits[b][(natural >> (8 * b)) & 0xFF];
  zigzag &= ~uint64_t{1};
  int previous = 0;
  const Kept* const acKept = kAcKept.data() + kMaxAc;
  while (zigzag) {
    const int k = std::countr_zero(zigzag);
    zigzag &= zigzag - 1;
    int run = k - previous - 1;
    if (run > 15) [[unlikely]] {
      for (; run > 15; run -= 16) {
        ++ac[0xF0];
        *out++ = keep(0xF0, 0);
      }
    }
    const int value = block[kNaturalOf[k]];
    if (static_cast<unsigned>(value + kMaxAc) > 2 * kMaxAc) [[unlikely]]
      ERREXIT(cinfo, JERR_BAD_DCT_COEF);
    const Kept kept = acKept[value] + (static_cast<Kept>(run) << 20);
    ++ac[kept >> 16];
    std::swap(ac, other);
    *out++ = kept;
    previous = k;
  }
  if (previous < 63) {
    ++ac[0];
    *out++ = keep(0, 0);
  }
  out[-1] |= kEndsBlock;
  return out;
}

boolean keepMcu(j_compress_ptr cinfo, JBLOCKROW* mcu) {
  auto* coder = reinterpret_cast<Coder*>(cinfo->entropy);
  const size_t room = static_cast<size_t>(cinfo->blocks_in_MCU) * kMostKeptPerBlock;
  std::vector<Kept>& kept = *coder->kept;
  if (kept.size() - coder->used < room)
    resizeOrQuit(cinfo, kept, std::max(coder->used + room, 2 * kept.size()));
  Kept* const start = kept.data();
  Kept* out = start + coder->used;
  for (int blk = 0; blk < cinfo->blocks_in_MCU; ++blk) {
    const int ci = cinfo->MCU_membership[blk];
    const jpeg_component_info* component = cinfo->cur_comp_info[ci];
    out = keepBlock(cinfo, mcu[blk][0], coder->lastDc[ci], coder->dc[component->dc_tbl_no],
                    coder->ac[component->ac_tbl_no], out);
  }
  coder->used = static_cast<size_t>(out - start);
  ++coder->mcus;
  return TRUE;
}

/// The code lengths of an optimal prefix code for the counted symbols, limited to 16 bits, in the
/// library's own construction (the smallest two counts merged first, the larger symbol taken on
/// a tie, counts above a billion passed over, symbol 256 reserved so that no code is all ones) so
/// that its tables come out to the bit. The symbols still to merge are kept in a heap in the
/// order the library picks them, where the library searches all 257 for each merge.
void buildTable(j_compress_ptr cinfo, JHUFF_TBL& table, const long* counts) {
  constexpr int kSymbols = 257, kMaxLength = 32;
  constexpr long kPassedOver = 1000000000L;
  long freq[kSymbols];
  int codeSize[kSymbols] = {}, others[kSymbols];
  int heap[kSymbols], n = 0;
  for (int i = 0; i < kSymbols; ++i) {
    freq[i] = i == 256 ? 1 : counts[i];
    others[i] = -1;
    if (freq[i]) heap[n++] = i;
  }
  // "a is picked after b": the top of the heap is the smallest count, the larger symbol of equals.
  const auto pickedAfter = [&freq](int a, int b) { return freq[a] != freq[b] ? freq[a] > freq[b] : a < b; };
  const auto pick = [&] {
    std::pop_heap(heap, heap + n, pickedAfter);
    return heap[--n];
  };
  std::make_heap(heap, heap + n, pickedAfter);
  while (n >= 2) {
    int c1 = pick();
    if (freq[c1] > kPassedOver) break;
    int c2 = pick();
    if (freq[c2] > kPassedOver) break;
    freq[c1] += freq[c2];
    freq[c2] = 0;
    heap[n++] = c1;
    std::push_heap(heap, heap + n, pickedAfter);
    ++codeSize[c1];
    while (others[c1] >= 0) ++codeSize[c1 = others[c1]];
    others[c1] = c2;
    ++codeSize[c2];
    while (others[c2] >= 0) ++codeSize[c2 = others[c2]];
  }
  int bits[kMaxLength + 1] = {};
  for (int i = 0; i < kSymbols; ++i)
    if (codeSize[i]) {
      if (codeSize[i] > kMaxLength) ERREXIT(cinfo, JERR_HUFF_CLEN_OVERFLOW);
      ++bits[codeSize[i]];
    }
  // Lengths over 16 bits are folded back as the JPEG standard's procedure does.
  for (int i = kMaxLength; i > 16; --i)
    while (bits[i] > 0) {
      int j = i - 2;
      while (bits[j] == 0) --j;
      bits[i] -= 2;
      ++bits[i - 1];
      bits[j + 1] += 2;
      --bits[j];
    }
  int longest = 16;
  while (bits[longest] == 0) --longest;
  --bits[longest];  // the reserved symbol's code
  for (int i = 0; i <= 16; ++i) table.bits[i] = static_cast<UINT8>(bits[i]);
  // The symbols by code length, in their own order within a length: counted, then placed.
  int next[kMaxLength + 1] = {};
  for (int j = 0; j <= 255; ++j)
    if (codeSize[j] && codeSize[j] < kMaxLength) ++next[codeSize[j] + 1];
  for (int length = 2; length <= kMaxLength; ++length) next[length] += next[length - 1];
  for (int j = 0; j <= 255; ++j)
    if (codeSize[j]) table.huffval[next[codeSize[j]]++] = static_cast<UINT8>(j);
  table.sent_table = FALSE;
}

/// For each symbol, its code already moved up by the width of the value bits that follow it (low
/// 32 bits) and the length of the two together (above), from a table's count of codes of each
/// length and its symbols in code order, as the JPEG standard assigns codes. A DC symbol is the
/// width of its value; an AC symbol's width is its low four bits.
using Codes = std::array<uint64_t, 256>;
void codesOf(const JHUFF_TBL& table, bool dc, Codes& codes) {
  codes.fill(0);
  uint64_t code = 0;
  int p = 0;
  for (uint64_t length = 1; length <= 16; ++length) {
    for (int i = 0; i < table.bits[length] && p < 256; ++i) {
      const int symbol = table.huffval[p++];
      const int width = dc ? symbol : symbol & 15;
      codes[static_cast<size_t>(symbol)] = code++ << width | (length + static_cast<uint64_t>(width)) << 32;
    }
    code <<= 1;
  }
}

/// The coded bits, most significant first, as whole bytes into a buffer with room for them all.
/// Whether a byte is 0xFF is not asked here: the zeros that must follow those go in afterwards,
/// in one pass over the bytes, which keeps a branch out of the loop over the symbols.
class BitWriter {
 public:
  explicit BitWriter(uint8_t* out) : out_(out) {}

  /// A symbol's code and value bits: up to 27 of them. The caller writes before the pending bits,
  /// these included, could pass 63: more do not fit the word, and 64 would have the write shift
  /// it by its whole width.
  void put(uint64_t code, Kept kept) {
    count_ += static_cast<int>(code >> 32);
    pending_ |= static_cast<uint64_t>(static_cast<uint32_t>(code) | (kept & kValueBits)) << (64 - count_);
  }

  /// The whole bytes among the pending bits: the word is stored whole and the pointer moved on by
  /// the bytes it held.
  void write() {
    const uint64_t bigEndian = toBigEndian(pending_);
    std::memcpy(out_, &bigEndian, sizeof bigEndian);
    out_ += count_ >> 3;
    pending_ <<= count_ & ~7;
    count_ &= 7;
  }

  /// The last byte filled up with ones, as the library ends a scan; the end of the bytes.
  uint8_t* finish() {
    write();
    if (count_ > 0) *out_++ = static_cast<uint8_t>(pending_ >> 56 | 0xFFu >> count_);
    return out_;
  }

 private:
  static uint64_t toBigEndian(uint64_t v) {
    if constexpr (std::endian::native == std::endian::little) return __builtin_bswap64(v);
    return v;
  }

  uint8_t* out_;
  uint64_t pending_ = 0;  // the bits not written yet, from the top down
  int count_ = 0;         // how many
};

/// One block's kept symbols coded, the pointer after its last. A write leaves at most 7 bits
/// pending, so two symbols fit before the next (7 + 27 + 26 or 7 + 26 + 26 bits, under the 64 of
/// the word): the DC and the first AC symbol, then the rest two by two. A block always has an AC
/// symbol: an end of block, or a value in the last place.
const Kept* codeBlock(BitWriter& writer, const Kept* p, const uint64_t* dc, const uint64_t* ac) {
  Kept kept = *p++;
  writer.put(dc[kept >> 16], kept);
  kept = *p++;
  writer.put(ac[kept >> 16], kept);
  while (!(kept & kEndsBlock)) {
    writer.write();
    kept = *p++;
    writer.put(ac[kept >> 16], kept);
    if (kept & kEndsBlock) break;
    kept = *p++;
    writer.put(ac[kept >> 16], kept);
  }
  writer.write();
  return p;
}

/// Bytes to the library's destination, a zero after each 0xFF so that no marker appears in the
/// data.
void sendStuffed(j_compress_ptr cinfo, const uint8_t* bytes, const uint8_t* end) {
  jpeg_destination_mgr* dest = cinfo->dest;
  const auto send = [&](const uint8_t* from, size_t n) {
    while (n > 0) {
      const size_t chunk = std::min(n, dest->free_in_buffer);
      std::memcpy(dest->next_output_byte, from, chunk);
      dest->next_output_byte += chunk;
      dest->free_in_buffer -= chunk;
      from += chunk;
      n -= chunk;
      // The library's marker writer stores a byte before it looks for room, so a buffer that
      // the scan filled to the last byte must be emptied now, before the end-of-image marker.
      if (dest->free_in_buffer == 0 && !(*dest->empty_output_buffer)(cinfo))
        ERREXIT(cinfo, JERR_CANT_SUSPEND);
    }
  };
  static constexpr uint8_t kZero = 0;
  while (bytes < end) {
    const auto* ff = static_cast<const uint8_t*>(std::memchr(bytes, 0xFF, static_cast<size_t>(end - bytes)));
    const uint8_t* upTo = ff ? ff + 1 : end;
    send(bytes, static_cast<size_t>(upTo - bytes));
    if (ff) send(&kZero, 1);
    bytes = upTo;
  }
}

/// The scan's data: the kept symbols of each block in MCU order, with the tables just built.
void codeKept(j_compress_ptr cinfo, const Coder& coder) {
  Codes dcCodes[NUM_HUFF_TBLS], acCodes[NUM_HUFF_TBLS];
  for (int ci = 0; ci < cinfo->comps_in_scan; ++ci) {
    const jpeg_component_info* component = cinfo->cur_comp_info[ci];
    codesOf(*cinfo->dc_huff_tbl_ptrs[component->dc_tbl_no], true, dcCodes[component->dc_tbl_no]);
    codesOf(*cinfo->ac_huff_tbl_ptrs[component->ac_tbl_no], false, acCodes[component->ac_tbl_no]);
  }
  // No symbol takes more than 27 bits, less than the four bytes it is kept in; a word is stored
  // whole past the last byte.
  std::vector<uint8_t>& coded = *coder.coded;
  const size_t room = 4 * coder.used + 16;
  if (coded.size() < room) resizeOrQuit(cinfo, coded, room);
  BitWriter writer(coded.data());
  const Kept* p = coder.kept->data();
  for (long m = 0; m < coder.mcus; ++m)
    for (int blk = 0; blk < cinfo->blocks_in_MCU; ++blk) {
      const jpeg_component_info* component = cinfo->cur_comp_info[cinfo->MCU_membership[blk]];
      p = codeBlock(writer, p, dcCodes[component->dc_tbl_no].data(), acCodes[component->ac_tbl_no].data());
    }
  sendStuffed(cinfo, coded.data(), writer.finish());
}

/// The end of the pass: the tables are built from the counts, as the library builds them, the
/// headers written with them, and the scan coded.
void finishPass(j_compress_ptr cinfo) {
  auto* coder = reinterpret_cast<Coder*>(cinfo->entropy);
  bool dcDone[NUM_HUFF_TBLS] = {}, acDone[NUM_HUFF_TBLS] = {};
  for (int ci = 0; ci < cinfo->comps_in_scan; ++ci) {
    const jpeg_component_info* component = cinfo->cur_comp_info[ci];
    const int dcTable = component->dc_tbl_no, acTable = component->ac_tbl_no;
    if (!dcDone[dcTable]) {
      JHUFF_TBL*& table = cinfo->dc_huff_tbl_ptrs[dcTable];
      if (!table) table = jpeg_alloc_huff_table(reinterpret_cast<j_common_ptr>(cinfo));
      buildTable(cinfo, *table, coder->dc[dcTable]);
      dcDone[dcTable] = true;
    }
    if (!acDone[acTable]) {
      JHUFF_TBL*& table = cinfo->ac_huff_tbl_ptrs[acTable];
      if (!table) table = jpeg_alloc_huff_table(reinterpret_cast<j_common_ptr>(cinfo));
      long counts[257] = {};
      for (int i = 0; i < 256; ++i) counts[i] = coder->ac[acTable][0][i] + coder->ac[acTable][1][i];
      buildTable(cinfo, *table, counts);
      acDone[acTable] = true;
    }
  }
  // What the library's pass start-up would have written before the first row, now that the
  // tables are known.
  (*cinfo->marker->write_frame_header)(cinfo);
  (*cinfo->marker->write_scan_header)(cinfo);
  codeKept(cinfo, *coder);
  cinfo->entropy = coder->library;
  if (coder->kept->capacity() > kKeptToKeep) {
    std::vector<Kept>().swap(*coder->kept);
    std::vector<uint8_t>().swap(*coder->coded);
  }
}

/// Never reached in the one pass; handed on should it be.
void startPass(j_compress_ptr cinfo, boolean gather) {
  auto* coder = reinterpret_cast<Coder*>(cinfo->entropy);
  cinfo->entropy = coder->library;
  (*cinfo->entropy->start_pass)(cinfo, gather);
}

}  // namespace

bool fitsInOnePass(const jpeg_compress_struct& cinfo) {
  return fittedCoderInUse() && !cinfo.progressive_mode && !cinfo.arith_code && cinfo.scan_info == nullptr &&
         cinfo.restart_interval == 0 && cinfo.restart_in_rows == 0 &&
         cinfo.num_components <= MAX_COMPS_IN_SCAN && cinfo.data_precision == 8;
}

bool codeWithFittedTables(jpeg_compress_struct& cinfo, FittedScratch& scratch) {
  if (cinfo.optimize_coding || !fitsInOnePass(cinfo) || cinfo.comps_in_scan != cinfo.num_components ||
      (cinfo.global_state != CSTATE_SCANNING && cinfo.global_state != CSTATE_RAW_OK) ||
      cinfo.next_scanline != 0 || !cinfo.entropy || !cinfo.master || !cinfo.master->call_pass_startup ||
      !cinfo.master->is_last_pass)
    return false;
  auto* coder = static_cast<Coder*>(
      (*cinfo.mem->alloc_small)(reinterpret_cast<j_common_ptr>(&cinfo), JPOOL_IMAGE, sizeof(Coder)));
  *coder = Coder{};
  coder->pub.start_pass = startPass;
  coder->pub.encode_mcu = keepMcu;
  coder->pub.finish_pass = finishPass;
  coder->library = cinfo.entropy;
  coder->kept = &scratch.kept;
  coder->coded = &scratch.coded;
  cinfo.entropy = &coder->pub;
  // The frame and scan headers wait for the tables: they are written when the pass ends.
  cinfo.master->call_pass_startup = FALSE;
  return true;
}

}  // namespace quillon

#endif  // QUILLON_FITTED_CODER
