#include "containers/AviHeader.h"

#include <algorithm>
#include <cstdio>
#include <limits>
#include <memory>

#include "base/LittleEndian.h"

namespace quillon {
namespace {

// The header list of any sane AVI is a few kilobytes; a larger claim is a damaged file.
constexpr uint32_t kMaxHeaderListBytes = 16u << 20;
constexpr size_t kMaxStreams = 100;

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

struct ParsedStream {
  AviStreamHeader stream;
  bool haveHeader = false;
};

// Hands visit(id, body, size) each chunk of a list's body (RIFF: id, little-endian size, body
// padded to even) until it answers false; a chunk claiming more than is left gets what is left.
template <class Visit>
void forEachChunk(const uint8_t* p, size_t size, Visit visit) {
  size_t at = 0;
  while (at <= size && size - at >= 8) {
    const uint32_t id = getU32(p + at);
    uint32_t chunkSize = getU32(p + at + 4);
    at += 8;
    if (chunkSize > size - at) chunkSize = static_cast<uint32_t>(size - at);
    if (!visit(id, p + at, chunkSize)) return;
    at += chunkSize + (chunkSize & 1);
  }
}

// The chunks of one 'strl' list.
void parseStreamList(const uint8_t* p, size_t size, ParsedStream& out) {
  forEachChunk(p, size, [&](uint32_t id, const uint8_t* body, uint32_t chunkSize) {
    if (id == fourCc('s', 't', 'r', 'h') && chunkSize >= 48 && !out.haveHeader) {
      AviStreamInfo& s = out.stream.info;
      s.fccType = getU32(body);
      s.fccHandler = getU32(body + 4);
      s.scale = getU32(body + 20);
      s.rate = getU32(body + 24);
      s.start = getU32(body + 28);
      s.length = getU32(body + 32);
      s.sampleSize = getU32(body + 44);
      if (chunkSize >= 56)
        for (int i = 0; i < 4; ++i) s.frameRect[i] = getS16(body + 48 + 2 * i);
      out.haveHeader = true;
    } else if (id == fourCc('s', 't', 'r', 'f') && out.stream.format.empty()) {
      out.stream.format.assign(body, body + chunkSize);
    }
    return true;
  });
}

// The streams of the first 'hdrl' list, in file order.
bool parseHeaderList(const uint8_t* p, size_t size, std::vector<ParsedStream>& streams) {
  bool complete = true;
  forEachChunk(p, size, [&](uint32_t id, const uint8_t* body, uint32_t chunkSize) {
    if (id != fourCc('L', 'I', 'S', 'T') || chunkSize < 4 || getU32(body) != fourCc('s', 't', 'r', 'l'))
      return true;
    if (streams.size() == kMaxStreams) return false;
    ParsedStream stream;
    parseStreamList(body + 4, chunkSize - 4, stream);
    if (!stream.haveHeader) return complete = false;
    streams.push_back(std::move(stream));
    return true;
  });
  return complete;
}

Status readHeader(std::FILE* f, uint64_t fileSize, std::vector<ParsedStream>& streams) {
  uint8_t riff[12];
  if (std::fread(riff, 1, 12, f) != 12 || getU32(riff) != fourCc('R', 'I', 'F', 'F') ||
      getU32(riff + 8) != fourCc('A', 'V', 'I', ' '))
    return fail("not a RIFF AVI file");
  // The header list comes first; stray chunks (JUNK) may precede it.
  for (int chunk = 0; chunk < 64; ++chunk) {
    uint8_t head[12];
    if (std::fread(head, 1, 8, f) != 8) break;
    uint32_t id = getU32(head), size = getU32(head + 4);
    if (id == fourCc('L', 'I', 'S', 'T')) {
      if (size < 4 || std::fread(head + 8, 1, 4, f) != 4) break;
      if (getU32(head + 8) == fourCc('h', 'd', 'r', 'l')) {
        uint64_t body = size - 4;
        if (body > kMaxHeaderListBytes || body > fileSize)
          return fail("header list of " + std::to_string(body) + " bytes");
        std::vector<uint8_t> bytes(static_cast<size_t>(body));
        size_t got = std::fread(bytes.data(), 1, bytes.size(), f);
        if (!parseHeaderList(bytes.data(), got, streams)) return fail("stream list without a stream header");
        return {};
      }
      size -= 4;
    }
    if (std::fseek(f, static_cast<long>(size + (size & 1)), SEEK_CUR) != 0) break;
  }
  return fail("no header list");
}

// A header that claims more samples than the file could hold is cut to what fits: a video frame
// takes at least its 8-byte chunk header, an audio block its sampleSize bytes.
uint32_t plausibleLength(const AviStreamInfo& info, uint64_t fileSize) {
  uint64_t perSample = info.fccType == kAviStreamAudio && info.sampleSize > 0 ? info.sampleSize : 8;
  uint64_t most = fileSize / perSample;
  return static_cast<uint32_t>(std::min<uint64_t>({info.length, most, std::numeric_limits<int32_t>::max()}));
}

}  // namespace

Result<AviHeader> readAviHeader(const std::string& path) {
  std::unique_ptr<std::FILE, FileCloser> f(std::fopen(path.c_str(), "rb"));
  if (!f) return fail("cannot open " + path);
  uint64_t fileSize = 0;
  if (std::fseek(f.get(), 0, SEEK_END) == 0) {
    long end = std::ftell(f.get());
    fileSize = end > 0 ? static_cast<uint64_t>(end) : 0;
  }
  std::rewind(f.get());
  std::vector<ParsedStream> parsed;
  if (Status read = readHeader(f.get(), fileSize, parsed); !read) return fail(path + ": " + read.reason());
  if (parsed.empty()) return fail(path + ": no streams");
  AviHeader header;
  header.fileSize = fileSize;
  header.streams.clear();
  for (ParsedStream& p : parsed) {
    p.stream.info.length = plausibleLength(p.stream.info, fileSize);
    header.streams.push_back(std::move(p.stream));
  }
  return header;
}

}  // namespace quillon
