/*
 * Turns an MPEG file into video bytes in three stages, each pulling from the one below. loadBlock
 * reads raw blocks, readVideoBytes strips any system-layer packets, and fill puts what remains
 * into buf_, where refillSlow and nextStartCode take it up. The kind found by probe decides
 * whether the middle stage parses packets or passes bytes through, so a system stream needs open,
 * then probe, before its bits are read. fill also notes the file state it started from, so that
 * position can name a place seek can return to.
 */
#include "sources/mpeg/BitReader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "sources/SourceStatus.h"
#include "sources/mpeg/MpegError.h"

namespace quillon::mpeg {

BitReader::BitReader() = default;

BitReader::~BitReader() { close(); }

bool BitReader::open(const char* path) {
  close();
  // Without blocking, so that a FIFO is refused instead of waited on; and a scan never reads
  // past the size the file had when opened, so a device or a file that keeps growing cannot
  // keep the scan going for ever.
  fd_ = ::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  struct stat info {};
  if (fd_ >= 0 && (::fstat(fd_, &info) != 0 || !S_ISREG(info.st_mode))) close();
  fileSize_ = fd_ >= 0 ? static_cast<int64_t>(info.st_size) : 0;
  // Runs after a failed open too, so no bytes or offsets of an earlier file remain.
  seek({});
  return fd_ >= 0;
}

void BitReader::close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

bool BitReader::loadBlock() {
  // Add the old block's length before clearing it, or fileOffset() would fall behind the file
  // descriptor.
  blockBase_ += static_cast<int64_t>(blockLen_);
  blockPos_ = 0;
  blockLen_ = 0;
  if (fileEnded_ || fd_ < 0) return false;
  const int64_t left = fileSize_ - blockBase_;
  ssize_t got = 0;
  if (left > 0) {
    do {
      got = ::read(fd_, block_, static_cast<size_t>(std::min<int64_t>(left, kBlock)));
    } while (got < 0 && errno == EINTR);
  }
  ++blocksRead_;
  // A read error counts as the end of the file, and fileEnded_ then holds until the next seek.
  if (got <= 0) {
    fileEnded_ = true;
    return false;
  }
  blockLen_ = static_cast<size_t>(got);
  return true;
}

int BitReader::fileByte() {
  if (blockPos_ == blockLen_ && !loadBlock()) return -1;
  return block_[blockPos_++];
}

size_t BitReader::fileRead(uint8_t* dst, size_t n) {
  size_t done = 0;
  while (done < n) {
    if (blockPos_ == blockLen_ && !loadBlock()) break;
    size_t take = std::min(n - done, blockLen_ - blockPos_);
    std::memcpy(dst + done, block_ + blockPos_, take);
    blockPos_ += take;
    done += take;
  }
  return done;
}

void BitReader::fileSkip(size_t n) {
  while (n > 0) {
    if (blockPos_ == blockLen_ && !loadBlock()) return;
    size_t take = std::min(n, blockLen_ - blockPos_);
    blockPos_ += take;
    n -= take;
  }
}

int BitReader::probe(StreamKind& kind) {
  using namespace source_status;
  seek({});
  int first = fileByte();
  if (first == 0x47) return kMpegTransportStream;
  // The first start code names the layer: a video sequence, or a pack or video packet.
  uint32_t window = first < 0 ? 0xFFFFFFFF : static_cast<uint32_t>(first);
  int status = kMpegNotMpeg;
  for (int b = fileByte(); b >= 0; b = fileByte()) {
    window = (window << 8) | static_cast<uint32_t>(b);
    if ((window >> 8) != 0x000001) continue;
    int code = static_cast<int>(window & 0xFF);
    if (code == start_code::kSequenceHeader) {
      kind = StreamKind::Elementary;
      status = kOk;
    } else if (code == start_code::kPack || code == start_code::kVideoStream) {
      kind = StreamKind::System;
      status = kOk;
    }
    break;
  }
  // seek consults kind_ to decide whether a packet remainder applies, so it must be set first.
  kind_ = status == kOk ? kind : StreamKind::Elementary;
  seek({});
  return status;
}

void BitReader::seek(const ReaderPosition& position) {
  if (fd_ >= 0) ::lseek(fd_, position.fileOffset, SEEK_SET);
  blockBase_ = position.fileOffset;
  blockPos_ = blockLen_ = 0;
  fileEnded_ = false;
  packetLeft_ = kind_ == StreamKind::System ? std::max(position.packetBytesLeft, 0) : 0;
  pos_ = end_ = fillStart_ = prevFillStart_ = 0;
  fillState_ = prevFillState_ = ReaderPosition{position.fileOffset, packetLeft_, 0};
  padding_ = false;
  cache_ = 0;
  bits_ = 0;
  // Dropping goes through fill, so skipBytes counts payload only, not packet headers. Past the end
  // of the file the padding supplies the bytes, so the loop still finishes.
  for (int32_t left = std::max(position.skipBytes, 0); left > 0;) {
    if (pos_ == end_) fill();
    ptrdiff_t take = std::min<ptrdiff_t>(left, end_ - pos_);
    pos_ += take;
    left -= static_cast<int32_t>(take);
  }
}

ReaderPosition BitReader::position() const {
  // Whole bytes waiting in the look-ahead are unread: with pos_ 20 and bits_ 24, the next byte is
  // at 17.
  ptrdiff_t at = pos_ - bits_ / 8;
  // Elementary bytes lie contiguously in the file, so a negative difference works too: a fill from
  // offset 2048 with fillStart_ 8 puts index 5 at 2045.
  if (kind_ == StreamKind::Elementary) return {fillState_.fileOffset + (at - fillStart_), 0, 0};
  if (at >= fillStart_)
    return {fillState_.fileOffset, fillState_.packetBytesLeft, static_cast<int32_t>(at - fillStart_)};
  // Carried bytes came from the fill before, and packet headers may lie between, so the place is
  // given as that fill's start plus a skip. With prevFillStart_ −2040, index 5 gives skipBytes
  // 2045.
  return {prevFillState_.fileOffset, prevFillState_.packetBytesLeft,
          static_cast<int32_t>(std::max<ptrdiff_t>(at - prevFillStart_, 0))};
}

// ISO/IEC 11172-1 system layer: packs, system headers and packets. Only the payload of the
// video stream 0xE0 is kept; for MPEG-2 program streams the PES header is skipped as well.
bool BitReader::nextVideoPacket() {
  for (;;) {
    // Zero bytes may pad between packets; anything else out of sync is a damaged stream.
    for (int zeros = 0;;) {
      int b = fileByte();
      if (b < 0) return false;
      if (b == 0) {
        ++zeros;
        continue;
      }
      if (b == 1 && zeros >= 2) break;
      damaged("system stream out of sync");
    }
    int code = fileByte();
    if (code < 0) return false;
    if (code == start_code::kSystemEnd) return false;
    if (code == start_code::kPack) {
      int first = fileByte();
      if (first < 0) return false;
      // The top bits tell an MPEG-1 pack header (8 bytes after the code) from an MPEG-2 one (10
      // bytes, then up to 7 of stuffing).
      if ((first >> 4) == 0x2) {
        fileSkip(7);
      } else if ((first >> 6) == 0x1) {
        fileSkip(8);
        int stuffing = fileByte();
        if (stuffing < 0) return false;
        fileSkip(static_cast<size_t>(stuffing & 7));
      } else {
        damaged("malformed pack header");
      }
      continue;
    }
    if (code < start_code::kSystemHeader) damaged("video start code in the system layer");
    int hi = fileByte(), lo = fileByte();
    // Testing lo is enough: once fileByte has answered −1 for hi, it does so again for lo.
    if (lo < 0) return false;
    int length = (hi << 8) | lo;
    if (code != start_code::kVideoStream) {
      fileSkip(static_cast<size_t>(length));
      continue;
    }
    // Packet header: stuffing, optional STD buffer size, then the time stamps.
    int used = 0;
    // Charges each header byte to the packet's length, so a header cannot run into the next
    // packet.
    auto next = [&]() {
      int v = fileByte();
      if (v < 0 || ++used > length) damaged("malformed packet header");
      return v;
    };
    int v = next();
    for (int stuffing = 0; v == 0xFF; v = next())
      if (++stuffing > 16) damaged("malformed packet header");
    if ((v & 0xC0) == 0x40) {
      next();
      v = next();
    }
    if ((v & 0xF0) == 0x20) {
      for (int i = 0; i < 4; ++i) next();
    } else if ((v & 0xF0) == 0x30) {
      for (int i = 0; i < 9; ++i) next();
    } else if ((v & 0xC0) == 0x80) {
      next();
      int headerLength = next();
      for (int i = 0; i < headerLength; ++i) next();
    } else if (v != 0x0F) {
      damaged("malformed packet header");
    }
    // A length of 2028 with one 5-byte time stamp leaves 2023 payload bytes. A packet with no
    // payload is passed over.
    packetLeft_ = length - used;
    if (packetLeft_ > 0) return true;
  }
}

size_t BitReader::readVideoBytes(uint8_t* dst, size_t n) {
  if (kind_ == StreamKind::Elementary) return fileRead(dst, n);
  size_t done = 0;
  while (done < n) {
    if (packetLeft_ == 0 && !nextVideoPacket()) break;
    size_t take = std::min(n - done, static_cast<size_t>(packetLeft_));
    size_t got = fileRead(dst + done, take);
    done += got;
    packetLeft_ -= static_cast<int32_t>(got);
    if (got < take) break;
  }
  return done;
}

void BitReader::fill() {
  // Keep the tail: the look-ahead and a start code being matched may still need those bytes.
  ptrdiff_t keep = std::min<ptrdiff_t>(static_cast<ptrdiff_t>(kCarry), end_);
  ptrdiff_t drop = end_ - keep;
  std::memmove(buf_, buf_ + drop, static_cast<size_t>(keep));
  pos_ -= drop;
  end_ = keep;
  prevFillStart_ = fillStart_ - drop;
  prevFillState_ = fillState_;
  fillStart_ = end_;
  // Taken before reading, since readVideoBytes moves both the file offset and packetLeft_.
  fillState_ = {fileOffset(), packetLeft_, 0};
  size_t room = sizeof(buf_) - static_cast<size_t>(end_);
  size_t got = padding_ ? 0 : readVideoBytes(buf_ + end_, room);
  end_ += static_cast<ptrdiff_t>(got);
  // readVideoBytes crosses packet boundaries by itself, so a short count means the stream has
  // ended.
  if (got < room) {
    if (!padding_) {
      padding_ = true;
      while ((end_ & 3) != 0) buf_[end_++] = 0;
    }
    static constexpr uint8_t kEnd[4] = {0x00, 0x00, 0x01, start_code::kSequenceEnd};
    while (static_cast<size_t>(end_) + 4 <= sizeof(buf_)) {
      std::memcpy(buf_ + end_, kEnd, 4);
      end_ += 4;
    }
  }
}

void BitReader::refillSlow() {
  // Each byte goes just below the valid bits: with 30 held, the shift is 26. Filling stops at 57
  // to 64 bits, at most the 8 bytes that kCarry preserves for position.
  while (bits_ <= 56) {
    if (pos_ == end_) fill();
    cache_ |= static_cast<uint64_t>(buf_[pos_++]) << (56 - bits_);
    bits_ += 8;
  }
}

int BitReader::nextStartCode() {
  // Hand the whole bytes of the look-ahead back to the buffer and scan the bytes directly.
  pos_ -= bits_ / 8;
  cache_ = 0;
  bits_ = 0;
  for (;;) {
    const uint8_t* b = buf_ + pos_;
    const uint8_t* end = buf_ + end_;
    while (end - b >= 4) {
      // The search starts at the third byte and leaves out the last one, so both zeros before a
      // hit and the code after it are inside the buffer.
      const void* hit = std::memchr(b + 2, 0x01, static_cast<size_t>(end - b - 3));
      if (!hit) {
        // The last three bytes may be 00 00 01 with the code still to come, so they stay unread
        // across the fill.
        b = end - 3;
        break;
      }
      const uint8_t* one = static_cast<const uint8_t*>(hit);
      if (one[-1] == 0 && one[-2] == 0) {
        pos_ = one + 2 - buf_;
        return one[1];
      }
      b = one - 1;
    }
    pos_ = b - buf_;
    fill();
  }
}

}  // namespace quillon::mpeg
