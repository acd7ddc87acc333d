#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace quillon::mpeg {

/// Where reading resumes for one picture: the file offset and the payload left in the system
/// stream packet at that offset, then `skipBytes` video bytes to drop. Elementary streams keep
/// skipBytes at 0.
struct ReaderPosition {
  int64_t fileOffset = 0;
  int32_t packetBytesLeft = 0;
  int32_t skipBytes = 0;
};

enum class StreamKind { Elementary, System };

/// Start codes of ISO/IEC 11172-2 and -1 (the byte after 00 00 01).
namespace start_code {
inline constexpr int kPicture = 0x00;
inline constexpr int kSliceFirst = 0x01;
inline constexpr int kSliceLast = 0xAF;
inline constexpr int kUserData = 0xB2;
inline constexpr int kSequenceHeader = 0xB3;
inline constexpr int kExtension = 0xB5;
inline constexpr int kSequenceEnd = 0xB7;
inline constexpr int kGroup = 0xB8;
inline constexpr int kSystemEnd = 0xB9;
inline constexpr int kPack = 0xBA;
inline constexpr int kSystemHeader = 0xBB;
inline constexpr int kVideoStream = 0xE0;
}  // namespace start_code

/// The video bitstream of an MPEG file: reads the file in 2048-byte blocks, takes only the
/// payload of video packets 0xE0 from a system stream, and hands out bits MSB first through a
/// look-ahead of at least 32 bits. Past the end of the file it delivers zero bytes up to a 4-byte
/// boundary and then sequence end codes forever, so every scan ends at a start code and no read
/// can run out. Malformed system-layer headers throw MpegError.
class BitReader {
 public:
  BitReader();
  ~BitReader();
  BitReader(const BitReader&) = delete;
  BitReader& operator=(const BitReader&) = delete;

  /// Opens the file read-only; false when it cannot be opened.
  [[nodiscard]] bool open(const char* path);
  /// Inspects the raw file start: 0 for a stream we read (kind set), otherwise the source status
  /// −515 or −516. Leaves the reader rewound to offset 0.
  [[nodiscard]] int probe(StreamKind& kind);
  [[nodiscard]] bool isOpen() const { return fd_ >= 0; }
  void close();

  void seek(const ReaderPosition& position);
  /// The position of the next unread byte; exact when the reader is byte-aligned (after a start
  /// code or byte-aligned header fields).
  [[nodiscard]] ReaderPosition position() const;
  [[nodiscard]] int64_t blocksRead() const { return blocksRead_; }

  /// The next n bits (1..32) without consuming them.
  uint32_t peek(int n) {
    refill();
    return static_cast<uint32_t>(cache_ >> (64 - n));
  }
  /// Consumes n bits already brought into the look-ahead by a peek.
  void skip(int n) {
    cache_ <<= n;
    bits_ -= n;
  }
  /// Consumes n bits (1..32).
  void discard(int n) {
    refill();
    skip(n);
  }
  uint32_t get(int n) {
    uint32_t v = peek(n);
    skip(n);
    return v;
  }
  bool getBit() { return get(1) != 0; }
  /// Drops the bits up to the next byte boundary.
  void alignToByte() { skip(bits_ & 7); }
  /// Advances to the next byte-aligned start code 00 00 01 xx, consumes it and answers xx.
  int nextStartCode();
  /// True when the next 23 bits are zero: a start code follows (the end of a slice).
  bool atStartCode() { return peek(23) == 0; }

  /// The look-ahead held in local variables, for a hot loop: the compiler keeps those in
  /// registers, where the reader's own fields would make a trip through memory at every read.
  /// While a cursor lives, nothing else may read from its reader; it hands its state back when
  /// it ends, an exception included.
  class Cursor {
   public:
    explicit Cursor(BitReader& reader)
        : r_(reader), cache_(reader.cache_), pos_(reader.pos_), bits_(reader.bits_) {}
    ~Cursor() { store(); }
    Cursor(const Cursor&) = delete;
    Cursor& operator=(const Cursor&) = delete;

    uint32_t peek(int n) {
      refill();
      return static_cast<uint32_t>(cache_ >> (64 - n));
    }
    void skip(int n) {
      cache_ <<= n;
      bits_ -= n;
    }
    uint32_t get(int n) {
      uint32_t v = peek(n);
      skip(n);
      return v;
    }

   private:
    void store() {
      r_.cache_ = cache_;
      r_.pos_ = pos_;
      r_.bits_ = bits_;
    }
    void refill() {
      if (bits_ >= 32 || refillWord(r_.buf_, r_.end_, cache_, pos_, bits_)) return;
      // Near the end of the block the reader's own slow path moves on to the next one.
      store();
      r_.refillSlow();
      cache_ = r_.cache_;
      pos_ = r_.pos_;
      bits_ = r_.bits_;
    }

    BitReader& r_;
    uint64_t cache_;
    ptrdiff_t pos_;
    int bits_;
  };

 private:
  /// The common refill: four more bytes into a look-ahead of fewer than 32 bits, when the block
  /// holds them. Shared by the reader and its cursors, which pass their own copies of the state.
  static bool refillWord(const uint8_t* buf, ptrdiff_t end, uint64_t& cache, ptrdiff_t& pos, int& bits) {
    if (end - pos < 4) return false;
    uint32_t v;
    std::memcpy(&v, buf + pos, 4);
    v = __builtin_bswap32(v);
    cache |= static_cast<uint64_t>(v) << (32 - bits);
    pos += 4;
    bits += 32;
    return true;
  }

  void refill() {
    if (bits_ >= 32 || refillWord(buf_, end_, cache_, pos_, bits_)) return;
    refillSlow();
  }
  void refillSlow();
  void fill();
  size_t readVideoBytes(uint8_t* dst, size_t n);
  bool nextVideoPacket();
  int fileByte();
  size_t fileRead(uint8_t* dst, size_t n);
  void fileSkip(size_t n);
  bool loadBlock();
  [[nodiscard]] int64_t fileOffset() const { return blockBase_ + static_cast<int64_t>(blockPos_); }

  static constexpr size_t kBlock = 2048;
  static constexpr size_t kCarry = 8;  // bytes kept across a refill: the look-ahead may hold them

  int fd_ = -1;
  StreamKind kind_ = StreamKind::Elementary;
  // File level.
  uint8_t block_[kBlock];
  size_t blockPos_ = 0;
  size_t blockLen_ = 0;
  int64_t blockBase_ = 0;
  int64_t fileSize_ = 0;  ///< at open: nothing beyond it is read
  int64_t blocksRead_ = 0;
  bool fileEnded_ = false;
  int32_t packetLeft_ = 0;
  // Video bytes and the look-ahead over them.
  uint8_t buf_[kCarry + kBlock];
  ptrdiff_t pos_ = 0;
  ptrdiff_t end_ = 0;
  ptrdiff_t fillStart_ = 0;      // where the bytes of the latest fill begin in buf_
  ReaderPosition fillState_;     // file state at the start of the latest fill
  ptrdiff_t prevFillStart_ = 0;  // the same for the fill before, in today's buf_ coordinates
  ReaderPosition prevFillState_;
  bool padding_ = false;  // the file has ended: fills deliver sequence end codes
  uint64_t cache_ = 0;    // left-aligned look-ahead
  int bits_ = 0;
};

}  // namespace quillon::mpeg
