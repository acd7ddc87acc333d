#include "platform/MotionJpegTables.h"

namespace quillon {

JpegTables readJpegTables(const uint8_t* p, size_t n) {
  JpegTables t;
  if (n < 4 || p[0] != 0xFF || p[1] != 0xD8) return t;
  unsigned quant = 0, huffman = 0;          // defined here: bit id, bit 4 + id for AC
  unsigned quantUsed = 0, huffmanUsed = 0;  // used by the frame and its first scan
  bool frame = false;
  size_t at = 2;
  while (at + 4 <= n) {
    if (p[at] != 0xFF) return t;
    const uint8_t marker = p[at + 1];
    if (marker == 0xFF) {  // fill byte
      ++at;
      continue;
    }
    const size_t length = size_t{p[at + 2]} << 8 | p[at + 3];
    if (length < 2 || at + 2 + length > n) return t;
    const uint8_t* body = p + at + 4;
    const size_t size = length - 2;
    if (marker == 0xDB) {  // DQT: Pq/Tq, then 64 or 128 bytes
      for (size_t k = 0; k < size;) {
        const unsigned id = body[k] & 0x0F, wide = body[k] >> 4;
        quant |= 1u << (id & 3);
        k += 1 + (wide ? 128 : 64);
      }
    } else if (marker == 0xC4) {  // DHT: Tc/Th, 16 counts, values
      for (size_t k = 0; k + 17 <= size;) {
        const unsigned cls = body[k] >> 4, id = body[k] & 0x0F;
        huffman |= 1u << ((cls ? 4 : 0) + (id & 3));
        size_t values = 0;
        for (int c = 1; c <= 16; ++c) values += body[k + c];
        k += 17 + values;
      }
      t.definesHuffman = true;
    } else if (marker == 0xC0 || marker == 0xC1) {  // SOF0/1: components with their Tq
      if (size < 6) return t;
      const unsigned components = body[5];
      if (size < 6 + 3 * size_t{components}) return t;
      for (unsigned c = 0; c < components; ++c) quantUsed |= 1u << (body[6 + 3 * c + 2] & 3);
      frame = true;
    } else if ((marker >= 0xC2 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC) ||
               marker == 0xD8 || marker == 0xD9) {
      return t;                   // progressive, lossless or arithmetic coding, or no scan before the end
    } else if (marker == 0xDA) {  // SOS: components with their Td/Ta
      if (!frame || size < 1) return t;
      const unsigned components = body[0];
      if (size < 1 + 2 * size_t{components}) return t;
      for (unsigned c = 0; c < components; ++c) {
        const uint8_t tables = body[1 + 2 * c + 1];
        huffmanUsed |= 1u << ((tables >> 4) & 3) | 1u << (4 + (tables & 3));
      }
      t.baseline = true;
      // Without a DHT of its own the picture uses the standard tables, ids 0 and 1.
      const unsigned available = t.definesHuffman ? huffman : 0x33u;
      t.complete = (quantUsed & ~quant) == 0 && (huffmanUsed & ~available) == 0;
      return t;
    }
    at += 2 + length;
  }
  return t;
}

}  // namespace quillon
