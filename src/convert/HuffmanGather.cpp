#include "convert/HuffmanGather.h"

// The entropy encoder's interface: the three calls the library makes for each pass.
#include <jerror.h>
#include <jpegint.h>

#include <array>
#include <bit>
#include <cstdint>
#include <cstdlib>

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

int magnitudeBits(int value) { return std::bit_width(static_cast<unsigned>(std::abs(value))); }

/// The magnitude of a value, and its width in bits when it is known not to be zero: in fewer
/// steps than the general case, as the AC loop runs once per symbol.
unsigned magnitude(int value) {
  const int sign = value >> 31;
  return static_cast<unsigned>((value ^ sign) - sign);
}
int nonZeroWidth(unsigned magnitude) { return 32 - __builtin_clz(magnitude); }

// The largest magnitudes 8-bit samples can give: 11 bits for a DC difference, 10 for an AC value.
constexpr int kMaxDcBits = 11, kMaxAcBits = 10;

struct Counter {
  jpeg_entropy_encoder pub;  // first, so that the library's pointer to it is ours
  jpeg_entropy_encoder* library;
  int lastDc[MAX_COMPS_IN_SCAN];
  long dc[NUM_HUFF_TBLS][257];
  long ac[NUM_HUFF_TBLS][257];
};

/// The symbols one block will be coded with, counted as the library counts them: the DC
/// difference's size, then for each non-zero AC value its run of zeros (in 16s) and size, and
/// an end of block unless the last coefficient is non-zero.
void countBlock(j_compress_ptr cinfo, const JCOEF* block, int& lastDc, long* dc, long* ac) {
  const int dcBits = magnitudeBits(block[0] - lastDc);
  lastDc = block[0];
  if (dcBits > kMaxDcBits) ERREXIT(cinfo, JERR_BAD_DCT_COEF);
  ++dc[dcBits];
  const uint64_t natural = nonZeroMask(block);
  uint64_t zigzag = 0;
  for (int b = 0; b < 8; ++b) zigzag |= kZigzagBits[b][(natural >> (8 * b)) & 0xFF];
  zigzag &= ~uint64_t{1};
  int previous = 0;
  unsigned magnitudes = 0;
  long zeroRuns = 0;
  while (zigzag) {
    const int k = std::countr_zero(zigzag);
    zigzag &= zigzag - 1;
    int run = k - previous - 1;
    if (run > 15) [[unlikely]] {
      zeroRuns += run >> 4;  // a ZRL for each whole 16 zeros
      run &= 15;
    }
    const unsigned m = magnitude(block[kNaturalOf[k]]);
    magnitudes |= m;
    ++ac[(run << 4) + nonZeroWidth(m)];
    previous = k;
  }
  ac[0xF0] += zeroRuns;
  if (previous < 63) ++ac[0];
  // Checked once for the block: the union of the magnitudes is as wide as the widest of them.
  if (magnitudes && nonZeroWidth(magnitudes) > kMaxAcBits) ERREXIT(cinfo, JERR_BAD_DCT_COEF);
}

boolean countMcu(j_compress_ptr cinfo, JBLOCKROW* mcu) {
  auto* counter = reinterpret_cast<Counter*>(cinfo->entropy);
  for (int blk = 0; blk < cinfo->blocks_in_MCU; ++blk) {
    const int ci = cinfo->MCU_membership[blk];
    const jpeg_component_info* component = cinfo->cur_comp_info[ci];
    countBlock(cinfo, mcu[blk][0], counter->lastDc[ci], counter->dc[component->dc_tbl_no],
               counter->ac[component->ac_tbl_no]);
  }
  return TRUE;
}

/// The code lengths of an optimal prefix code for the counted symbols, limited to 16 bits, in the
/// library's own construction (the smallest two counts merged first, the larger symbol taken on
/// a tie, symbol 256 reserved so that no code is all ones) so that its tables come out to the
/// bit. Only the symbols that occur are searched, where the library searches all 257 each time.
void buildTable(j_compress_ptr cinfo, JHUFF_TBL& table, const long* counts) {
  constexpr int kSymbols = 257, kMaxLength = 32;
  long freq[kSymbols];
  int codeSize[kSymbols] = {}, others[kSymbols];
  int active[kSymbols], n = 0;
  for (int i = 0; i < kSymbols; ++i) {
    freq[i] = i == 256 ? 1 : counts[i];
    others[i] = -1;
    if (freq[i]) active[n++] = i;
  }
  for (;;) {
    int c1 = -1, c2 = -1, at2 = -1;
    long v = 1000000000L;
    for (int a = 0; a < n; ++a)
      if (freq[active[a]] <= v) v = freq[active[a]], c1 = active[a];
    v = 1000000000L;
    for (int a = 0; a < n; ++a)
      if (freq[active[a]] <= v && active[a] != c1) v = freq[active[a]], c2 = active[a], at2 = a;
    if (c2 < 0) break;
    freq[c1] += freq[c2];
    freq[c2] = 0;
    for (int a = at2; a + 1 < n; ++a) active[a] = active[a + 1];
    --n;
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
  int p = 0;
  for (int length = 1; length <= kMaxLength; ++length)
    for (int j = 0; j <= 255; ++j)
      if (codeSize[j] == length) table.huffval[p++] = static_cast<UINT8>(j);
  table.sent_table = FALSE;
}

/// The end of the counting pass: the tables are built from the counts, as the library builds
/// them, and the library's encoder takes over for the pass that writes the stream.
void finishCounting(j_compress_ptr cinfo) {
  auto* counter = reinterpret_cast<Counter*>(cinfo->entropy);
  bool dcDone[NUM_HUFF_TBLS] = {}, acDone[NUM_HUFF_TBLS] = {};
  for (int ci = 0; ci < cinfo->comps_in_scan; ++ci) {
    const jpeg_component_info* component = cinfo->cur_comp_info[ci];
    const int dcTable = component->dc_tbl_no, acTable = component->ac_tbl_no;
    if (!dcDone[dcTable]) {
      JHUFF_TBL*& table = cinfo->dc_huff_tbl_ptrs[dcTable];
      if (!table) table = jpeg_alloc_huff_table(reinterpret_cast<j_common_ptr>(cinfo));
      buildTable(cinfo, *table, counter->dc[dcTable]);
      dcDone[dcTable] = true;
    }
    if (!acDone[acTable]) {
      JHUFF_TBL*& table = cinfo->ac_huff_tbl_ptrs[acTable];
      if (!table) table = jpeg_alloc_huff_table(reinterpret_cast<j_common_ptr>(cinfo));
      buildTable(cinfo, *table, counter->ac[acTable]);
      acDone[acTable] = true;
    }
  }
  cinfo->entropy = counter->library;
}

/// Never reached while counting (one scan, one counting pass); handed on should it be.
void startPass(j_compress_ptr cinfo, boolean gather) {
  auto* counter = reinterpret_cast<Counter*>(cinfo->entropy);
  cinfo->entropy = counter->library;
  (*cinfo->entropy->start_pass)(cinfo, gather);
}

}  // namespace

bool takeOverSymbolCounting(jpeg_compress_struct& cinfo) {
  if (!cinfo.optimize_coding || cinfo.progressive_mode || cinfo.arith_code || cinfo.num_scans > 1 ||
      cinfo.restart_interval != 0 || cinfo.restart_in_rows != 0 || cinfo.comps_in_scan > MAX_COMPS_IN_SCAN ||
      (cinfo.global_state != CSTATE_SCANNING && cinfo.global_state != CSTATE_RAW_OK) || cinfo.next_scanline != 0 || !cinfo.entropy)
    return false;
  auto* counter = static_cast<Counter*>((*cinfo.mem->alloc_small)(reinterpret_cast<j_common_ptr>(&cinfo),
                                                                  JPOOL_IMAGE, sizeof(Counter)));
  *counter = Counter{};
  counter->pub.start_pass = startPass;
  counter->pub.encode_mcu = countMcu;
  counter->pub.finish_pass = finishCounting;
  counter->library = cinfo.entropy;
  cinfo.entropy = &counter->pub;
  return true;
}

}  // namespace quillon
