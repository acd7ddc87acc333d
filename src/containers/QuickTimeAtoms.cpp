#include "containers/QuickTimeAtoms.h"

#include <sys/types.h>
#include <zlib.h>

#include <algorithm>
#include <bit>

#include "base/Limits.h"

namespace quillon::quicktime {
namespace {

/// Movie atoms of long, finely cut movies run to a few megabytes; a claim beyond this is refused
/// rather than allocated.
constexpr uint64_t kMaxMovieAtomBytes = uint64_t{256} << 20;

/// Real movies have a handful of tracks; empty track atoms cost eight bytes of file each, so a
/// compressed movie atom could otherwise ask for tens of millions of them.
constexpr size_t kMaxTracks = 4096;
static_assert(kMemoryBudget == size_t{1024} << 20, "the refusal below names the budget");

/// Bounded big-endian reads: a field that lies beyond the atom reads as absent.
class Reader {
 public:
  explicit Reader(std::span<const uint8_t> bytes) : bytes_(bytes) {}
  [[nodiscard]] bool has(size_t offset, size_t count) const {
    return offset <= bytes_.size() && count <= bytes_.size() - offset;
  }
  [[nodiscard]] uint64_t get(size_t offset, size_t count) const {
    uint64_t v = 0;
    for (size_t i = 0; i < count; ++i) v = v << 8 | bytes_[offset + i];
    return v;
  }
  [[nodiscard]] uint32_t u32(size_t offset) const { return static_cast<uint32_t>(get(offset, 4)); }
  [[nodiscard]] int32_t s32(size_t offset) const { return static_cast<int32_t>(u32(offset)); }

 private:
  std::span<const uint8_t> bytes_;
};

struct Atom {
  uint32_t type;
  std::span<const uint8_t> body;
};

/// Walks the child atoms of a container body. A child whose size field is broken ends the walk:
/// what came before it is kept, since the toolbox, too, reads what it can.
template <typename Visit>
void forEachChild(std::span<const uint8_t> body, Visit visit) {
  size_t offset = 0;
  while (body.size() - offset >= 8) {
    Reader r(body.subspan(offset));
    uint64_t size = r.u32(0);
    uint32_t type = r.u32(4);
    size_t header = 8;
    if (size == 1) {
      if (!r.has(8, 8)) return;
      size = r.get(8, 8);
      header = 16;
    } else if (size == 0) {
      size = body.size() - offset;
    }
    if (size < header || size > body.size() - offset) return;
    visit(Atom{type, body.subspan(offset + header, static_cast<size_t>(size) - header)});
    offset += static_cast<size_t>(size);
  }
}

std::optional<std::span<const uint8_t>> child(std::span<const uint8_t> body, uint32_t type) {
  std::optional<std::span<const uint8_t>> found;
  forEachChild(body, [&](const Atom& a) {
    if (!found && a.type == type) found = a.body;
  });
  return found;
}

void readMatrix(const Reader& r, size_t offset, AtomMatrix& m) {
  if (!r.has(offset, 36)) return;
  for (size_t i = 0; i < 9; ++i) m.values[i] = r.s32(offset + 4 * i);
}

std::optional<MovieAtoms> readMovieHeader(std::span<const uint8_t> body) {
  Reader r(body);
  if (!r.has(0, 4)) return std::nullopt;
  // Version 1 widens the two dates and the duration to 64 bits.
  const bool wide = r.get(0, 1) == 1;
  const size_t timeScaleAt = wide ? 20 : 12;
  const size_t durationSize = wide ? 8 : 4;
  const size_t matrixAt = timeScaleAt + 4 + durationSize + 4 + 2 + 10;
  if (!r.has(timeScaleAt, 4 + durationSize)) return std::nullopt;
  MovieAtoms movie;
  movie.timeScale = r.u32(timeScaleAt);
  movie.duration = r.get(timeScaleAt + 4, durationSize);
  readMatrix(r, matrixAt, movie.matrix);
  return movie;
}

void readTrackHeader(std::span<const uint8_t> body, TrackAtoms& track) {
  Reader r(body);
  if (!r.has(0, 4)) return;
  const bool wide = r.get(0, 1) == 1;
  track.enabled = (r.get(3, 1) & 1) != 0;
  const size_t idAt = wide ? 20 : 12;
  // id, reserved, duration, 8 reserved, layer, alternate group, volume, 2 reserved
  const size_t matrixAt = idAt + 4 + 4 + (wide ? 8 : 4) + 8 + 8;
  if (r.has(idAt, 4)) track.trackId = r.u32(idAt);
  readMatrix(r, matrixAt, track.matrix);
  if (r.has(matrixAt + 36, 8)) {
    track.width = r.s32(matrixAt + 36);
    track.height = r.s32(matrixAt + 40);
  }
}

void readEditList(std::span<const uint8_t> body, TrackAtoms& track) {
  Reader r(body);
  if (!r.has(0, 8)) return;
  const bool wide = r.get(0, 1) == 1;
  const size_t field = wide ? 8 : 4;
  const size_t entrySize = 2 * field + 4;
  const uint64_t count = std::min<uint64_t>(r.u32(4), (body.size() - 8) / entrySize);
  track.edits.reserve(static_cast<size_t>(count));
  for (uint64_t i = 0; i < count; ++i) {
    const size_t at = 8 + static_cast<size_t>(i) * entrySize;
    if (!r.has(at, entrySize)) break;  // a count beyond the atom is not believed
    TrackEdit edit;
    edit.duration = static_cast<int64_t>(r.get(at, field));
    uint64_t media = r.get(at + field, field);
    edit.mediaTime = wide ? static_cast<int64_t>(media) : static_cast<int64_t>(static_cast<int32_t>(media));
    track.edits.push_back(edit);
  }
}

void readSampleDescriptions(std::span<const uint8_t> body, TrackAtoms& track) {
  Reader r(body);
  if (!r.has(0, 8) || r.u32(4) == 0) return;
  std::span<const uint8_t> entries = body.subspan(8);
  Reader e(entries);
  if (!e.has(0, 8)) return;
  uint64_t size = e.u32(0);
  if (size < 8 || size > entries.size()) return;
  track.sampleDescription.assign(entries.begin(), entries.begin() + static_cast<ptrdiff_t>(size));
}

void readMedia(std::span<const uint8_t> body, TrackAtoms& track) {
  track.hasMedia = true;
  if (auto handler = child(body, fourCc("hdlr"))) {
    Reader r(*handler);
    // version/flags, component type, component subtype
    if (r.has(8, 4)) track.mediaType = r.u32(8);
  }
  auto info = child(body, fourCc("minf"));
  if (!info) return;
  auto table = child(*info, fourCc("stbl"));
  if (!table) return;
  if (auto descriptions = child(*table, fourCc("stsd"))) readSampleDescriptions(*descriptions, track);
}

TrackAtoms readTrack(std::span<const uint8_t> body) {
  TrackAtoms track;
  forEachChild(body, [&](const Atom& a) {
    if (a.type == fourCc("tkhd")) {
      readTrackHeader(a.body, track);
    } else if (a.type == fourCc("edts")) {
      if (auto list = child(a.body, fourCc("elst"))) readEditList(*list, track);
    } else if (a.type == fourCc("mdia") && !track.hasMedia) {
      readMedia(a.body, track);
    }
  });
  return track;
}

/// A compressed movie atom ('cmov') holds the whole movie atom deflated with zlib: 'dcom' names
/// the method, 'cmvd' gives the inflated size and the data.
std::optional<std::vector<uint8_t>> inflateMovieAtom(std::span<const uint8_t> compressed) {
  auto method = child(compressed, fourCc("dcom"));
  auto data = child(compressed, fourCc("cmvd"));
  if (!method || !data || !Reader(*method).has(0, 4) || Reader(*method).u32(0) != fourCc("zlib") ||
      !Reader(*data).has(0, 4))
    return std::nullopt;
  // Deflate expands at most 1032-fold, so a larger claim is a lie not worth allocating for.
  const uint64_t declared = Reader(*data).u32(0);
  const uint64_t possible = (uint64_t{data->size()} - 4) * 1032;
  if (declared < 8 || declared > kMaxMovieAtomBytes || declared > possible) return std::nullopt;
  std::vector<uint8_t> atom(static_cast<size_t>(declared));
  uLongf inflated = static_cast<uLongf>(atom.size());
  const int status =
      uncompress(atom.data(), &inflated, data->data() + 4, static_cast<uLong>(data->size() - 4));
  // A stream longer than it declared is cut there: the declared atom is what the file promised.
  if (status != Z_OK && status != Z_BUF_ERROR) return std::nullopt;
  atom.resize(inflated);
  return atom;
}

/// What the tracks hold in memory beside the atom itself.
size_t trackBytes(const TrackAtoms& track) {
  return sizeof track + track.edits.capacity() * sizeof(TrackEdit) + track.sampleDescription.capacity();
}

/// `held` is what the caller already keeps for this movie (an inflated atom); the tracks must
/// fit the rest of the budget.
std::optional<MovieAtoms> parseMovieBody(std::span<const uint8_t> body, bool mayInflate, size_t held,
                                         std::string* whyRefused) {
  auto header = child(body, fourCc("mvhd"));
  if (!header) {
    // Only the outer atom may be compressed: a compressed atom inside one is no movie we know.
    auto compressed = child(body, fourCc("cmov"));
    if (!compressed || !mayInflate) return std::nullopt;
    std::optional<std::vector<uint8_t>> inflated = inflateMovieAtom(*compressed);
    if (!inflated) return std::nullopt;
    std::optional<MovieAtoms> movie;
    forEachChild(*inflated, [&](const Atom& a) {
      if (!movie && a.type == fourCc("moov"))
        movie = parseMovieBody(a.body, false, inflated->capacity(), whyRefused);
    });
    return movie;
  }
  std::optional<MovieAtoms> movie = readMovieHeader(*header);
  if (!movie) return std::nullopt;
  const char* refusal = nullptr;
  forEachChild(body, [&](const Atom& a) {
    if (a.type != fourCc("trak") || refusal) return;
    if (movie->tracks.size() == kMaxTracks) {
      refusal = "its movie atom holds more than 4096 tracks";
      return;
    }
    movie->tracks.push_back(readTrack(a.body));
    held += trackBytes(movie->tracks.back());
    if (held > kMemoryBudget) refusal = "its movie atom needs more memory than the budget of 1024 MiB";
  });
  if (refusal) {
    if (whyRefused) *whyRefused = refusal;
    return std::nullopt;
  }
  return movie;
}

/// What a demuxer keeps for each sample it indexes: its index entry (position, time, size and
/// flags, 24 bytes), the sample's size, its composition offset once edits are applied, and our
/// own record of each picture's time, with room to spare.
constexpr uint64_t kIndexBytesPerSample = 48;

/// More samples than any budget could index; sums stop here rather than wrap.
constexpr uint64_t kMostIndexed = uint64_t{1} << 48;

/// Uncompressed sound of old QuickTime files counts every sound frame as a sample of one size;
/// demuxers index it a chunk at a time, in pieces of this many samples.
constexpr uint64_t kSoundSamplesPerPiece = 1024;

/// The entries a table's header claims, trusted only as far as its atom holds them.
uint64_t entriesHeld(std::span<const uint8_t> table, size_t headerBytes, size_t entryBytes) {
  Reader r(table);
  if (!r.has(0, headerBytes)) return 0;
  return std::min<uint64_t>(r.u32(headerBytes - 4), (table.size() - headerBytes) / entryBytes);
}

/// The samples one track asks a demuxer to index, and the file bytes they must occupy.
struct TrackClaims {
  uint64_t indexed = 0;
  uint64_t samples = 0;
  std::string refusal;
};

/// Pieces of a sound track indexed a chunk at a time: each chunk's samples (from the
/// sample-to-chunk table) in pieces of kSoundSamplesPerPiece.
uint64_t soundPieces(std::span<const uint8_t> table) {
  uint64_t chunks = 0;
  if (auto offsets = child(table, fourCc("stco")))
    chunks = entriesHeld(*offsets, 8, 4);
  else if (auto wide = child(table, fourCc("co64")))
    chunks = entriesHeld(*wide, 8, 8);
  auto runs = child(table, fourCc("stsc"));
  if (!runs) return 0;
  const Reader r(*runs);
  const uint64_t count = entriesHeld(*runs, 8, 12);
  uint64_t pieces = 0;
  for (uint64_t k = 0; k < count; ++k) {
    const size_t at = 8 + static_cast<size_t>(k) * 12;
    const uint64_t first = r.u32(at);
    const uint64_t next = k + 1 < count ? r.u32(at + 12) : chunks + 1;
    const uint64_t perChunk = r.u32(at + 4);
    if (first == 0 || next <= first) continue;
    const uint64_t runChunks = std::min(next, chunks + 1) - std::min(first, chunks + 1);
    pieces = std::min(pieces + runChunks * ((perChunk + kSoundSamplesPerPiece - 1) / kSoundSamplesPerPiece),
                      kMostIndexed);
  }
  return pieces;
}

TrackClaims claimsOf(std::span<const uint8_t> track) {
  TrackClaims claims;
  auto media = child(track, fourCc("mdia"));
  if (!media) return claims;
  uint32_t mediaType = 0;
  if (auto handler = child(*media, fourCc("hdlr")); handler && Reader(*handler).has(8, 4))
    mediaType = Reader(*handler).u32(8);
  auto info = child(*media, fourCc("minf"));
  auto table = info ? child(*info, fourCc("stbl")) : std::nullopt;
  if (!table) return claims;
  uint32_t sampleSize = 0;  // 0 when the samples' sizes are listed
  if (auto sizes = child(*table, fourCc("stsz")); sizes && Reader(*sizes).has(0, 12)) {
    const Reader r(*sizes);
    sampleSize = r.u32(4);
    claims.samples = r.u32(8);
    if (sampleSize == 0 && claims.samples > (sizes->size() - 12) / 4)
      claims.refusal = "its sample size table lists " + std::to_string(claims.samples) + " samples in " +
                       std::to_string(sizes->size()) + " bytes";
  } else if (auto compact = child(*table, fourCc("stz2")); compact && Reader(*compact).has(0, 12)) {
    const Reader r(*compact);
    const uint64_t bits = r.get(7, 1);
    claims.samples = r.u32(8);
    if ((claims.samples * bits + 7) / 8 > compact->size() - 12)
      claims.refusal = "its sample size table lists " + std::to_string(claims.samples) + " samples in " +
                       std::to_string(compact->size()) + " bytes";
  }
  claims.indexed = claims.samples;
  // Sound of one size per sample, one time unit each, is indexed by chunks, not by samples.
  if (mediaType == fourCc("soun") && sampleSize != 0) {
    auto times = child(*table, fourCc("stts"));
    if (times && entriesHeld(*times, 8, 8) == 1 && Reader(*times).u32(12) == 1) {
      claims.indexed = soundPieces(*table);
      claims.samples = claims.indexed;  // each piece holds a byte at least
    }
  }
  return claims;
}

std::string sampleTablesRefusal(std::span<const uint8_t> body, bool mayInflate, uint64_t fileLength,
                                uint64_t memoryBytes) {
  if (!child(body, fourCc("mvhd"))) {
    auto compressed = child(body, fourCc("cmov"));
    if (!compressed || !mayInflate) return {};
    std::optional<std::vector<uint8_t>> inflated = inflateMovieAtom(*compressed);
    if (!inflated) return {};
    std::string refusal;
    forEachChild(*inflated, [&](const Atom& a) {
      if (refusal.empty() && a.type == fourCc("moov"))
        refusal = sampleTablesRefusal(a.body, false, fileLength,
                                      memoryBytes - std::min<uint64_t>(memoryBytes, inflated->size()));
    });
    return refusal;
  }
  std::string refusal;
  uint64_t indexed = 0;
  forEachChild(body, [&](const Atom& a) {
    if (a.type != fourCc("trak") || !refusal.empty()) return;
    const TrackClaims claims = claimsOf(a.body);
    if (!claims.refusal.empty()) {
      refusal = claims.refusal;
      return;
    }
    // Every sample takes a byte of the file at least. Their sizes may pass its end: a file cut
    // short still plays the samples before the cut.
    if (claims.samples > fileLength) {
      refusal = "its sample table claims " + std::to_string(claims.samples) + " samples, more than its " +
                std::to_string(fileLength) + " bytes could hold";
      return;
    }
    // Saturated: thousands of tracks of huge claims must not wrap around to a small sum.
    indexed = std::min(indexed + claims.indexed, kMostIndexed);
  });
  if (refusal.empty() && indexed * kIndexBytesPerSample > memoryBytes)
    refusal = "indexing its " + std::to_string(indexed) + " samples needs " +
              std::to_string((indexed * kIndexBytesPerSample) >> 20) +
              " MiB, more than the memory budget of " + std::to_string(memoryBytes >> 20) + " MiB";
  return refusal;
}

}  // namespace

std::optional<MovieAtoms> parseMovieAtom(std::span<const uint8_t> body, std::string* whyRefused) {
  return parseMovieBody(body, true, body.size(), whyRefused);
}

std::string sampleTableRefusal(std::span<const uint8_t> body, uint64_t fileLength, uint64_t memoryBytes) {
  return sampleTablesRefusal(body, true, fileLength,
                             memoryBytes - std::min<uint64_t>(memoryBytes, body.size()));
}

namespace {

/// Walks the top-level atoms of a file, handing `visit` each atom's type and body (offset and
/// size, a truncated last atom cut to the file's end) with the file positioned at the body;
/// `visit` answers whether to go on. False when the atom structure breaks before the end.
template <typename Visit>
bool forEachTopLevelAtom(std::FILE* file, Visit visit) {
  if (!file || fseeko(file, 0, SEEK_END) != 0) return false;
  const off_t end = ftello(file);
  if (end < 0) return false;
  const uint64_t fileSize = static_cast<uint64_t>(end);
  uint64_t offset = 0;
  while (fileSize - offset >= 8) {
    uint8_t head[16];
    if (fseeko(file, static_cast<off_t>(offset), SEEK_SET) != 0 || std::fread(head, 1, 8, file) != 8)
      return false;
    Reader r(head);
    uint64_t size = r.u32(0);
    const uint32_t type = r.u32(4);
    uint64_t header = 8;
    if (size == 1) {
      if (fileSize - offset < 16 || std::fread(head + 8, 1, 8, file) != 8) return false;
      size = r.get(8, 8);
      header = 16;
    } else if (size == 0) {
      size = fileSize - offset;
    }
    if (size < header) return false;
    // A truncated last atom still counts: a movie atom cut short reads as far as it goes.
    if (size > fileSize - offset) size = fileSize - offset;
    if (!visit(type, size - header)) return true;
    offset += size;
  }
  return true;
}

/// Reads the body the file is positioned at; nothing past kMaxMovieAtomBytes or cut short.
std::optional<std::vector<uint8_t>> readBody(std::FILE* file, uint64_t bodySize) {
  if (bodySize > kMaxMovieAtomBytes) return std::nullopt;
  std::vector<uint8_t> body(static_cast<size_t>(bodySize));
  if (std::fread(body.data(), 1, body.size(), file) != body.size()) return std::nullopt;
  return body;
}

/// The samples a movie fragment's track runs claim; sets `refusal` for a run whose per-sample
/// fields its atom cannot hold.
uint64_t fragmentSamples(std::span<const uint8_t> fragment, std::string& refusal) {
  uint64_t samples = 0;
  forEachChild(fragment, [&](const Atom& track) {
    if (track.type != fourCc("traf")) return;
    forEachChild(track.body, [&](const Atom& run) {
      const Reader r(run.body);
      if (run.type != fourCc("trun") || !r.has(0, 8) || !refusal.empty()) return;
      const uint32_t flags = r.u32(0) & 0xFFFFFF;
      const uint64_t count = r.u32(4);
      // A data offset and a first sample's flags may follow the count; then per sample its
      // duration, size, flags and composition offset, each 4 bytes, as the flags say.
      const uint64_t header = 8 + ((flags & 0x1) ? 4 : 0) + ((flags & 0x4) ? 4 : 0);
      const uint64_t perSample = 4 * static_cast<uint64_t>(std::popcount(flags & 0xF00));
      if (perSample > 0 && (run.body.size() < header || count > (run.body.size() - header) / perSample)) {
        refusal = "a movie fragment's track run lists " + std::to_string(count) + " samples in " +
                  std::to_string(run.body.size()) + " bytes";
        return;
      }
      samples = std::min(samples + count, kMostIndexed);
    });
  });
  return samples;
}

}  // namespace

std::optional<std::vector<uint8_t>> readMovieAtom(std::FILE* file) {
  std::optional<std::vector<uint8_t>> movie;
  forEachTopLevelAtom(file, [&](uint32_t type, uint64_t bodySize) {
    if (type != fourCc("moov")) return true;
    movie = readBody(file, bodySize);
    return false;
  });
  return movie;
}

std::string fragmentRefusal(std::FILE* file, uint64_t fileLength, uint64_t memoryBytes) {
  std::string refusal;
  uint64_t samples = 0;
  forEachTopLevelAtom(file, [&](uint32_t type, uint64_t bodySize) {
    if (type != fourCc("moof")) return true;
    const std::optional<std::vector<uint8_t>> fragment = readBody(file, bodySize);
    if (!fragment) return false;
    samples = std::min(samples + fragmentSamples(*fragment, refusal), kMostIndexed);
    return refusal.empty();
  });
  if (!refusal.empty()) return refusal;
  // As in a movie atom's tables: each sample takes a byte at least, and each costs an index entry.
  if (samples > fileLength)
    return "its movie fragments claim " + std::to_string(samples) + " samples, more than its " +
           std::to_string(fileLength) + " bytes could hold";
  if (samples * kIndexBytesPerSample > memoryBytes)
    return "indexing its " + std::to_string(samples) + " fragment samples needs " +
           std::to_string((samples * kIndexBytesPerSample) >> 20) + " MiB, more than the memory budget of " +
           std::to_string(memoryBytes >> 20) + " MiB";
  return {};
}

}  // namespace quillon::quicktime
