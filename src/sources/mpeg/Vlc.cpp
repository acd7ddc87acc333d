/*
 * Turns lists of variable-length codes, written as strings of 0 and 1, into direct lookup tables,
 * so that decoding a code takes one peek, one array read and one skip. makeTables starts from
 * zeroed tables and expands each list through put, mostly by way of build; motion and DCT codes
 * have loops of their own because the former fold in a sign and the latter are split over two
 * tables. Slots that no code covers keep length 0, which decodeVlc refuses. vlcTables builds the
 * set on first use and then hands out the same constant object.
 */
#include "sources/mpeg/Vlc.h"

#include <string>
#include <string_view>

namespace quillon::mpeg {
namespace {

struct Code {
  std::string_view bits;
  // Must fit the int8_t of VlcEntry, to which build narrows it; the largest value in these lists
  // is 63, in kCbp.
  int value;
};

// Fills every slot whose leading bits are the code. Codes are written as in the standard, with
// spaces for reading; `skip` leading bits (known zeros) are not part of the index.
template <typename Entry, typename Make>
void put(Entry* table, int tableBits, std::string_view code, int skip, Make make) {
  unsigned value = 0;
  int length = 0;
  for (char c : code) {
    if (c == ' ') continue;
    // Skipped bits stay out of the index but still count towards length, so an entry tells the
    // length of the whole code.
    if (length >= skip) value = (value << 1) | (c == '1' ? 1u : 0u);
    ++length;
  }
  int used = length - skip;
  // The code becomes the high bits of the index and the remaining low bits run through all their
  // values. In the 11-bit mba table "011" gives value 3 and used 3, so first is 3 << 8 = 768 and
  // slots 768 to 1023 are filled. A code with more than tableBits bits after the skipped ones
  // would make the shift negative, so a table must be as wide as its longest code.
  unsigned first = value << (tableBits - used);
  // No code in a list is the beginning of another, so these ranges never overlap and the order of
  // a list does not matter.
  for (unsigned i = 0; i < (1u << (tableBits - used)); ++i) table[first + i] = make(length);
}

// These tables are indexed from the first bit of the code, hence a skip of 0. The length stored is
// the code's own, not tableBits, so that decodeVlc leaves the extra bits it peeked at in the
// stream.
template <size_t N>
void build(VlcEntry* table, int tableBits, const Code (&codes)[N]) {
  for (const Code& c : codes)
    put(table, tableBits, c.bits, 0, [&](int length) {
      return VlcEntry{static_cast<int8_t>(c.value), static_cast<uint8_t>(length)};
    });
}

// Table B.1, macroblock_address_increment.
constexpr Code kMba[] = {
    {"1", 1},
    {"011", 2},
    {"010", 3},
    {"0011", 4},
    {"0010", 5},
    {"0001 1", 6},
    {"0001 0", 7},
    {"0000 111", 8},
    {"0000 110", 9},
    {"0000 1011", 10},
    {"0000 1010", 11},
    {"0000 1001", 12},
    {"0000 1000", 13},
    {"0000 0111", 14},
    {"0000 0110", 15},
    {"0000 0101 11", 16},
    {"0000 0101 10", 17},
    {"0000 0101 01", 18},
    {"0000 0101 00", 19},
    {"0000 0100 11", 20},
    {"0000 0100 10", 21},
    {"0000 0100 011", 22},
    {"0000 0100 010", 23},
    {"0000 0100 001", 24},
    {"0000 0100 000", 25},
    {"0000 0011 111", 26},
    {"0000 0011 110", 27},
    {"0000 0011 101", 28},
    {"0000 0011 100", 29},
    {"0000 0011 011", 30},
    {"0000 0011 010", 31},
    {"0000 0011 001", 32},
    {"0000 0011 000", 33},
    {"0000 0001 111", kMbaStuffing},
    {"0000 0001 000", kMbaEscape},
};

// Table B.2, macroblock_type for I, P, B and D pictures.
using namespace mb;
// With 6-bit indexes "1" fills slots 32 to 63 and "01" fills 16 to 31 with the value 17, kIntra
// plus kQuant. Slots 0 to 15 stay empty and are refused.
constexpr Code kTypeI[] = {{"1", kIntra}, {"01", kIntra | kQuant}};
// Values are sums of flags: "1" stands for 10, kForward plus kPattern. In all four lists kIntra is
// joined by kQuant at most, never by a prediction or pattern flag.
constexpr Code kTypeP[] = {
    {"1", kForward | kPattern},
    {"01", kPattern},
    {"001", kForward},
    {"0001 1", kIntra},
    {"0001 0", kQuant | kForward | kPattern},
    {"0000 1", kQuant | kPattern},
    {"0000 01", kQuant | kIntra},
};
// The one list that uses kBackward; both directions together mean that the macroblock is predicted
// from two pictures.
constexpr Code kTypeB[] = {
    {"10", kForward | kBackward},
    {"11", kForward | kBackward | kPattern},
    {"010", kBackward},
    {"011", kBackward | kPattern},
    {"0010", kForward},
    {"0011", kForward | kPattern},
    {"0001 1", kIntra},
    {"0001 0", kQuant | kForward | kBackward | kPattern},
    {"0000 11", kQuant | kForward | kPattern},
    {"0000 10", kQuant | kBackward | kPattern},
    {"0000 01", kQuant | kIntra},
};
// One bit is the whole code, so an index below 32, whose top bit is 0, is refused.
constexpr Code kTypeD[] = {{"1", kIntra}};

// Table B.3, coded_block_pattern.
constexpr Code kCbp[] = {
    {"111", 60},         {"1101", 4},         {"1100", 8},         {"1011", 16},        {"1010", 32},
    {"1001 1", 12},      {"1001 0", 48},      {"1000 1", 20},      {"1000 0", 40},      {"0111 1", 28},
    {"0111 0", 44},      {"0110 1", 52},      {"0110 0", 56},      {"0101 1", 1},       {"0101 0", 61},
    {"0100 1", 2},       {"0100 0", 62},      {"0011 11", 24},     {"0011 10", 36},     {"0011 01", 3},
    {"0011 00", 63},     {"0010 111", 5},     {"0010 110", 9},     {"0010 101", 17},    {"0010 100", 33},
    {"0010 011", 6},     {"0010 010", 10},    {"0010 001", 18},    {"0010 000", 34},    {"0001 1111", 7},
    {"0001 1110", 11},   {"0001 1101", 19},   {"0001 1100", 35},   {"0001 1011", 13},   {"0001 1010", 49},
    {"0001 1001", 21},   {"0001 1000", 41},   {"0001 0111", 14},   {"0001 0110", 50},   {"0001 0101", 22},
    {"0001 0100", 42},   {"0001 0011", 15},   {"0001 0010", 51},   {"0001 0001", 23},   {"0001 0000", 43},
    {"0000 1111", 25},   {"0000 1110", 37},   {"0000 1101", 26},   {"0000 1100", 38},   {"0000 1011", 29},
    {"0000 1010", 45},   {"0000 1001", 53},   {"0000 1000", 57},   {"0000 0111", 30},   {"0000 0110", 46},
    {"0000 0101", 54},   {"0000 0100", 58},   {"0000 0011 1", 31}, {"0000 0011 0", 47}, {"0000 0010 1", 55},
    {"0000 0010 0", 59}, {"0000 0001 1", 27}, {"0000 0001 0", 39},
};

// Table B.4, motion_horizontal/vertical_code: magnitude codes, each followed by a sign bit
// except for 0.
constexpr Code kMotionMagnitude[] = {
    {"1", 0},
    {"01", 1},
    {"001", 2},
    {"0001", 3},
    {"0000 11", 4},
    {"0000 101", 5},
    {"0000 100", 6},
    {"0000 011", 7},
    {"0000 0101 1", 8},
    {"0000 0101 0", 9},
    {"0000 0100 1", 10},
    {"0000 0100 01", 11},
    {"0000 0100 00", 12},
    {"0000 0011 11", 13},
    {"0000 0011 10", 14},
    {"0000 0011 01", 15},
    {"0000 0011 00", 16},
};

// Table B.5a and B.5b, dct_dc_size_luminance and dct_dc_size_chrominance.
constexpr Code kDcLuma[] = {
    {"100", 0},  {"00", 1},     {"01", 2},      {"101", 3},      {"110", 4},
    {"1110", 5}, {"1111 0", 6}, {"1111 10", 7}, {"1111 110", 8},
};
// Size 8 takes eight bits here against seven for luminance, which is why the two tables differ in
// width. Eight ones start no code, so slot 255 stays empty.
constexpr Code kDcChroma[] = {
    {"00", 0},     {"01", 1},      {"10", 2},       {"110", 3},       {"1110", 4},
    {"1111 0", 5}, {"1111 10", 6}, {"1111 110", 7}, {"1111 1110", 8},
};

// Table B.5c, dct_coeff_next without the sign bit: run, level.
struct DctCode {
  std::string_view bits;
  // Real runs end at 31, so kEob (64) and kEscape (65) cannot be mistaken for one.
  int run;
  // A magnitude of 1 to 40, or 0 for the two markers; the sign bit after the code is not counted
  // in the entry's length.
  int level;
};
constexpr DctCode kDct[] = {
    {"10", VlcTables::kEob, 0},
    {"0000 01", VlcTables::kEscape, 0},
    {"11", 0, 1},
    {"011", 1, 1},
    {"0100", 0, 2},
    {"0101", 2, 1},
    {"0010 1", 0, 3},
    {"0011 1", 3, 1},
    {"0011 0", 4, 1},
    {"0001 10", 1, 2},
    {"0001 11", 5, 1},
    {"0001 01", 6, 1},
    {"0001 00", 7, 1},
    {"0000 110", 0, 4},
    {"0000 100", 2, 2},
    {"0000 111", 8, 1},
    {"0000 101", 9, 1},
    {"0010 0110", 0, 5},
    {"0010 0001", 0, 6},
    {"0010 0101", 1, 3},
    {"0010 0100", 3, 2},
    {"0010 0111", 10, 1},
    {"0010 0011", 11, 1},
    {"0010 0010", 12, 1},
    {"0010 0000", 13, 1},
    {"0000 0010 10", 0, 7},
    {"0000 0011 00", 1, 4},
    {"0000 0010 11", 2, 3},
    {"0000 0011 11", 4, 2},
    {"0000 0010 01", 5, 2},
    {"0000 0011 10", 14, 1},
    {"0000 0011 01", 15, 1},
    {"0000 0010 00", 16, 1},
    {"0000 0001 1101", 0, 8},
    {"0000 0001 1000", 0, 9},
    {"0000 0001 0011", 0, 10},
    {"0000 0001 0000", 0, 11},
    {"0000 0001 1011", 1, 5},
    {"0000 0001 0100", 2, 4},
    {"0000 0001 1100", 3, 3},
    {"0000 0001 0010", 4, 3},
    {"0000 0001 1110", 6, 2},
    {"0000 0001 0101", 7, 2},
    {"0000 0001 0001", 8, 2},
    {"0000 0001 1111", 17, 1},
    {"0000 0001 1010", 18, 1},
    {"0000 0001 1001", 19, 1},
    {"0000 0001 0111", 20, 1},
    {"0000 0001 0110", 21, 1},
    {"0000 0000 1101 0", 0, 12},
    {"0000 0000 1100 1", 0, 13},
    {"0000 0000 1100 0", 0, 14},
    {"0000 0000 1011 1", 0, 15},
    {"0000 0000 1011 0", 1, 6},
    {"0000 0000 1010 1", 1, 7},
    {"0000 0000 1010 0", 2, 5},
    {"0000 0000 1001 1", 3, 4},
    {"0000 0000 1001 0", 5, 3},
    {"0000 0000 1000 1", 9, 2},
    {"0000 0000 1000 0", 10, 2},
    {"0000 0000 1111 1", 22, 1},
    {"0000 0000 1111 0", 23, 1},
    {"0000 0000 1110 1", 24, 1},
    {"0000 0000 1110 0", 25, 1},
    {"0000 0000 1101 1", 26, 1},
    {"0000 0000 0111 11", 0, 16},
    {"0000 0000 0111 10", 0, 17},
    {"0000 0000 0111 01", 0, 18},
    {"0000 0000 0111 00", 0, 19},
    {"0000 0000 0110 11", 0, 20},
    {"0000 0000 0110 10", 0, 21},
    {"0000 0000 0110 01", 0, 22},
    {"0000 0000 0110 00", 0, 23},
    {"0000 0000 0101 11", 0, 24},
    {"0000 0000 0101 10", 0, 25},
    {"0000 0000 0101 01", 0, 26},
    {"0000 0000 0101 00", 0, 27},
    {"0000 0000 0100 11", 0, 28},
    {"0000 0000 0100 10", 0, 29},
    {"0000 0000 0100 01", 0, 30},
    {"0000 0000 0100 00", 0, 31},
    {"0000 0000 0011 000", 0, 32},
    {"0000 0000 0010 111", 0, 33},
    {"0000 0000 0010 110", 0, 34},
    {"0000 0000 0010 101", 0, 35},
    {"0000 0000 0010 100", 0, 36},
    {"0000 0000 0010 011", 0, 37},
    {"0000 0000 0010 010", 0, 38},
    {"0000 0000 0010 001", 0, 39},
    {"0000 0000 0010 000", 0, 40},
    {"0000 0000 0011 111", 1, 8},
    {"0000 0000 0011 110", 1, 9},
    {"0000 0000 0011 101", 1, 10},
    {"0000 0000 0011 100", 1, 11},
    {"0000 0000 0011 011", 1, 12},
    {"0000 0000 0011 010", 1, 13},
    {"0000 0000 0011 001", 1, 14},
    {"0000 0000 0001 0011", 1, 15},
    {"0000 0000 0001 0010", 1, 16},
    {"0000 0000 0001 0001", 1, 17},
    {"0000 0000 0001 0000", 1, 18},
    {"0000 0000 0001 0100", 6, 3},
    {"0000 0000 0001 1010", 11, 2},
    {"0000 0000 0001 1001", 12, 2},
    {"0000 0000 0001 1000", 13, 2},
    {"0000 0000 0001 0111", 14, 2},
    {"0000 0000 0001 0110", 15, 2},
    {"0000 0000 0001 0101", 16, 2},
    {"0000 0000 0001 1111", 27, 1},
    {"0000 0000 0001 1110", 28, 1},
    {"0000 0000 0001 1101", 29, 1},
    {"0000 0000 0001 1100", 30, 1},
    {"0000 0000 0001 1011", 31, 1},
};

VlcTables makeTables() {
  // The empty braces zero every slot, and the tables depend on it: length 0 is what marks an index
  // without a code.
  VlcTables t{};
  build(t.mba, VlcTables::kMbaBits, kMba);
  build(t.mbTypeI, VlcTables::kMbTypeBits, kTypeI);
  build(t.mbTypeP, VlcTables::kMbTypeBits, kTypeP);
  build(t.mbTypeB, VlcTables::kMbTypeBits, kTypeB);
  build(t.mbTypeD, VlcTables::kMbTypeBits, kTypeD);
  build(t.cbp, VlcTables::kCbpBits, kCbp);
  build(t.dcLuma, VlcTables::kDcLumaBits, kDcLuma);
  build(t.dcChroma, VlcTables::kDcChromaBits, kDcChroma);
  // Motion codes carry their sign in the bit after the magnitude; the table holds both.
  for (const Code& c : kMotionMagnitude) {
    // Zero has no sign bit, so its code "1" is entered as it stands and fills the upper half of
    // the table, slots 1024 to 2047.
    if (c.value == 0) {
      put(t.motion, VlcTables::kMotionBits, c.bits, 0, [](int length) {
        return VlcEntry{0, static_cast<uint8_t>(length)};
      });
      continue;
    }
    // Magnitude 1, "01", becomes two codes of length 3: "010" for +1 in slots 512 to 767 and "011"
    // for -1 in slots 768 to 1023. One lookup thus yields the signed value.
    for (int sign = 0; sign < 2; ++sign) {
      std::string code(c.bits);
      code += sign ? '1' : '0';
      int v = sign ? -c.value : c.value;
      put(t.motion, VlcTables::kMotionBits, code, 0, [&](int length) {
        return VlcEntry{static_cast<int8_t>(v), static_cast<uint8_t>(length)};
      });
    }
  }
  // Codes run up to 16 bits, and a single table would need 65536 slots; splitting them by leading
  // zeros brings that down to 256 plus 1024.
  for (const DctCode& c : kDct) {
    auto make = [&](int length) {
      return DctEntry{static_cast<uint8_t>(c.run), static_cast<uint8_t>(c.level),
                      static_cast<uint8_t>(length)};
    };
    // The comparison is on the text, space included, so codes must keep their grouping by four.
    // "0000 0010 10" goes to dctLong: without its six zeros it is 1010, or 10, and fills slots 640
    // to 703 with length 10. The escape code "0000 01" has only five zeros and goes to dctShort,
    // where slots 0 to 3 stay empty because they belong to the long codes.
    if (c.bits.substr(0, 7) == "0000 00")
      put(t.dctLong, 10, c.bits, 6, make);
    else
      put(t.dctShort, 8, c.bits, 0, make);
  }
  return t;
}

}  // namespace

const VlcTables& vlcTables() {
  // A local static is initialised once even when several threads make the first call together;
  // after that the tables are only read.
  static const VlcTables tables = makeTables();
  return tables;
}

}  // namespace quillon::mpeg
