#include "support/HostileFiles.h"

#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "support/JpegEncode.h"

namespace quillon::test {
namespace {

// Keeps the low `bytes` bytes of the value and drops higher ones; the width must not exceed 8, or
// the shift is undefined.
void putBig(Bytes& b, uint64_t v, int bytes) {
  for (int i = bytes - 1; i >= 0; --i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

void putLittle(Bytes& b, uint64_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

void append(Bytes& to, const Bytes& from) { to.insert(to.end(), from.begin(), from.end()); }

Bytes atom(const char (&type)[5], const Bytes& body) {
  Bytes b;
  putBig(b, 8 + body.size(), 4);
  b.insert(b.end(), type, type + 4);
  append(b, body);
  return b;
}

Bytes pngChunk(const char (&type)[5], const Bytes& data) {
  Bytes b;
  putBig(b, data.size(), 4);
  // The checksum covers type and data but not the length, so these two are gathered first.
  Bytes typed(type, type + 4);
  append(typed, data);
  append(b, typed);
  putBig(b, crc32(0, typed.data(), static_cast<uInt>(typed.size())), 4);
  return b;
}

/// The offset of every marker FF xx (xx neither 00 nor a restart) in a JPEG stream.
std::vector<size_t> markers(const Bytes& jpeg, uint8_t code) {
  std::vector<size_t> at;
  // Scans plain bytes without following segment lengths. In coded picture data an FF is followed
  // by 00 or a restart code, so that data cannot pass for the markers searched here. Writing the
  // bound as i + 1 keeps an empty stream from wrapping.
  for (size_t i = 0; i + 1 < jpeg.size(); ++i)
    if (jpeg[i] == 0xFF && jpeg[i + 1] == code) at.push_back(i);
  return at;
}

}  // namespace

namespace {

/// A progressive JPEG in libjpeg's standard scan script, of a pattern or of one flat colour
/// (whose scans are a few bytes each, whatever the size).
Bytes progressive(int width, int height, bool flat) {
  return encodeJpeg(
      width, height, 3, JCS_RGB,
      [](jpeg_compress_struct& cinfo) {
        // Full-resolution chroma, so that the coefficients of a claimed size weigh three planes.
        for (int c = 0; c < 3; ++c) cinfo.comp_info[c].h_samp_factor = cinfo.comp_info[c].v_samp_factor = 1;
        jpeg_simple_progression(&cinfo);
      },
      [width, flat](int y, uint8_t* row) {
        for (int x = 0; x < width; ++x) {
          row[3 * x] = flat ? 0x80 : static_cast<uint8_t>(x * 16);
          row[3 * x + 1] = flat ? 0x80 : static_cast<uint8_t>(y * 16);
          row[3 * x + 2] = 0x80;
        }
      });
}

/// An EBML element: its id as written (marker bits included), an 8-byte size, the body.
Bytes ebml(uint32_t id, const Bytes& body) {
  Bytes b;
  for (int shift = 24; shift >= 0; shift -= 8)
    if ((id >> shift) != 0) b.push_back(static_cast<uint8_t>(id >> shift));
  b.push_back(0x01);
  putBig(b, body.size(), 7);
  append(b, body);
  return b;
}

Bytes ebmlUint(uint32_t id, uint64_t value) {
  Bytes body;
  putBig(body, value, 4);
  return ebml(id, body);
}

Bytes ebmlText(uint32_t id, const std::string& text) { return ebml(id, Bytes(text.begin(), text.end())); }

/// The EBML header of a Matroska file.
Bytes matroskaHeader() {
  Bytes header;
  append(header, ebmlUint(0x4286, 1));  // EBMLVersion
  append(header, ebmlUint(0x42F7, 1));  // EBMLReadVersion
  append(header, ebmlUint(0x42F2, 4));  // EBMLMaxIDLength
  append(header, ebmlUint(0x42F3, 8));  // EBMLMaxSizeLength
  append(header, ebmlText(0x4282, "matroska"));
  append(header, ebmlUint(0x4287, 2));  // DocTypeVersion
  append(header, ebmlUint(0x4285, 2));  // DocTypeReadVersion
  return ebml(0x1A45DFA3, header);
}

/// A video TrackEntry of width × height.
Bytes videoTrack(int number, const std::string& codec, int width, int height) {
  Bytes entry;
  append(entry, ebmlUint(0xD7, static_cast<uint64_t>(number)));    // TrackNumber
  append(entry, ebmlUint(0x73C5, static_cast<uint64_t>(number)));  // TrackUID
  append(entry, ebmlUint(0x83, 1));                                // TrackType: video
  append(entry, ebmlText(0x86, codec));
  Bytes video;
  append(video, ebmlUint(0xB0, static_cast<uint64_t>(width)));   // PixelWidth
  append(video, ebmlUint(0xBA, static_cast<uint64_t>(height)));  // PixelHeight
  append(entry, ebml(0xE0, video));
  return ebml(0xAE, entry);
}

/// A Cluster at `milliseconds` holding one keyframe SimpleBlock of track 1.
Bytes clusterAt(uint64_t milliseconds, const Bytes& frame) {
  Bytes block = {0x81, 0, 0, 0x80};  // track 1, no time offset, a keyframe
  append(block, frame);
  Bytes cluster;
  append(cluster, ebmlUint(0xE7, milliseconds));  // Timecode
  append(cluster, ebml(0xA3, block));
  return ebml(0x1F43B675, cluster);
}

Bytes ebmlFloat(uint32_t id, double value) {
  uint64_t bits = 0;
  std::memcpy(&bits, &value, sizeof bits);
  Bytes body;
  putBig(body, bits, 8);
  return ebml(id, body);
}

/// A grey JPEG picture of width × height.
Bytes greyJpeg(int width, int height, uint8_t grey) {
  return encodeJpeg(
      width, height, 3, JCS_RGB, [](jpeg_compress_struct&) {},
      [width, grey](int, uint8_t* row) { std::memset(row, grey, static_cast<size_t>(width) * 3); });
}

/// A Matroska file of the given tracks and clusters, in milliseconds, whose segment states its
/// duration when one is given.
Bytes matroska(const Bytes& tracks, const Bytes& clusters, double milliseconds = 0) {
  Bytes info = ebmlUint(0x2AD7B1, 1000000);                             // TimecodeScale
  if (milliseconds > 0) append(info, ebmlFloat(0x4489, milliseconds));  // Duration
  Bytes segment;
  append(segment, ebml(0x1549A966, info));
  append(segment, ebml(0x1654AE6B, tracks));
  append(segment, clusters);
  Bytes file = matroskaHeader();
  append(file, ebml(0x18538067, segment));
  return file;
}

}  // namespace

Bytes matroskaOfTracks(int tracks, const std::string& codec) {
  Bytes entries;
  for (int n = 1; n <= tracks; ++n) append(entries, videoTrack(n, codec, 16, 16));
  return matroska(entries, clusterAt(0, {1, 2, 3, 4}));
}

Bytes matroskaOfPicturesAt(int width, int height, const std::vector<int>& seconds) {
  Bytes clusters;
  for (size_t k = 0; k < seconds.size(); ++k)
    append(clusters, clusterAt(static_cast<uint64_t>(seconds[k]) * 1000,
                               greyJpeg(width, height, static_cast<uint8_t>(64 + 64 * (k % 3)))));
  return matroska(videoTrack(1, "V_MJPEG", width, height), clusters);
}

Bytes matroskaClaimingLongSound(double claimedSeconds) {
  Bytes tracks = videoTrack(1, "V_MJPEG", 64, 48);
  Bytes sound;
  append(sound, ebmlUint(0xD7, 2));    // TrackNumber
  append(sound, ebmlUint(0x73C5, 2));  // TrackUID
  append(sound, ebmlUint(0x83, 2));    // TrackType: audio
  append(sound, ebmlText(0x86, "A_PCM/INT/LIT"));
  Bytes audio;
  append(audio, ebmlFloat(0xB5, 48000.0));  // SamplingFrequency
  append(audio, ebmlUint(0x9F, 2));         // Channels
  append(audio, ebmlUint(0x6264, 16));      // BitDepth
  append(sound, ebml(0xE1, audio));
  append(tracks, ebml(0xAE, sound));
  Bytes cluster;
  append(cluster, ebmlUint(0xE7, 0));  // Timecode
  Bytes picture = {0x81, 0, 0, 0x80};
  append(picture, greyJpeg(64, 48, 128));
  append(cluster, ebml(0xA3, picture));
  append(cluster, ebml(0xA3, Bytes{0x82, 0, 0, 0x80, 0, 0, 0, 0, 0, 0, 0, 0}));  // two silent samples
  return matroska(tracks, ebml(0x1F43B675, cluster), claimedSeconds * 1000);
}

Bytes progressiveJpeg(int width, int height) { return progressive(width, height, false); }

Bytes jpegRepeatingItsLastScan(int repeats, int width, int height) {
  const Bytes jpeg = progressive(width, height, true);
  const size_t lastScan = markers(jpeg, 0xDA).back();
  const size_t end = jpeg.size() - 2;  // the EOI marker
  Bytes flood(jpeg.begin(), jpeg.begin() + static_cast<ptrdiff_t>(end));
  for (int i = 0; i < repeats; ++i)
    flood.insert(flood.end(), jpeg.begin() + static_cast<ptrdiff_t>(lastScan),
                 jpeg.begin() + static_cast<ptrdiff_t>(end));
  flood.push_back(0xFF);
  flood.push_back(0xD9);
  return flood;
}

Bytes jpegClaimingSize(int width, int height) {
  // Only the frame header changes; the coded data still covers 8 × 8 pixels. Each side is stored
  // in 16 bits, so 300 becomes 01 2C.
  Bytes jpeg = progressiveJpeg(8, 8);
  const size_t frame = markers(jpeg, 0xC2).front();
  // FF C2, length, precision, then height and width.
  jpeg[frame + 5] = static_cast<uint8_t>(height >> 8);
  jpeg[frame + 6] = static_cast<uint8_t>(height);
  jpeg[frame + 7] = static_cast<uint8_t>(width >> 8);
  jpeg[frame + 8] = static_cast<uint8_t>(width);
  return jpeg;
}

Bytes gifOfPictures(int screenWidth, int screenHeight, int pictures, int firstWidth, int firstHeight,
                    int width, int height) {
  auto u16 = [](Bytes& b, int v) {
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
  };
  Bytes gif = {'G', 'I', 'F', '8', '9', 'a'};
  u16(gif, screenWidth);
  u16(gif, screenHeight);
  gif.insert(gif.end(), {0x80, 0, 0, 0, 0, 0, 255, 255, 255});  // a two-entry global table
  for (int i = 0; i < pictures; ++i) {
    gif.insert(gif.end(), {0x21, 0xF9, 4, 0, 10, 0, 0, 0});  // 10 hundredths
    gif.push_back(0x2C);
    u16(gif, 0);
    u16(gif, 0);
    u16(gif, i == 0 ? firstWidth : width);
    u16(gif, i == 0 ? firstHeight : height);
    // Minimum code size 2: clear (4) and end (5) in 3-bit codes.
    gif.insert(gif.end(), {0, 2, 1, 0x2C, 0});
  }
  gif.push_back(0x3B);
  return gif;
}

Bytes interlacedRgbaPng(uint32_t width, uint32_t height) {
  Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  Bytes header;
  putBig(header, width, 4);
  putBig(header, height, 4);
  header.insert(header.end(), {8, 6, 0, 0, 1});  // 8-bit RGBA, Adam7
  append(png, pngChunk("IHDR", header));
  // The data is 4096 zero bytes whatever size the header claims, so for a large picture it ends
  // early. Adam7 passes each span the whole picture.
  Bytes rows(4096, 0);
  Bytes deflated(compressBound(static_cast<uLong>(rows.size())));
  uLongf length = static_cast<uLongf>(deflated.size());
  compress(deflated.data(), &length, rows.data(), static_cast<uLong>(rows.size()));
  // compress replaced the worst-case length with the number of bytes it wrote.
  deflated.resize(length);
  append(png, pngChunk("IDAT", deflated));
  append(png, pngChunk("IEND", {}));
  return png;
}

void writeSparseWave(const std::string& path, uint32_t dataBytes) {
  Bytes w = {'R', 'I', 'F', 'F'};
  // The RIFF size leaves out its own first 8 bytes: 44 header bytes less 8 is 36.
  putLittle(w, 36 + uint64_t{dataBytes}, 4);
  w.insert(w.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
  putLittle(w, 16, 4);
  putLittle(w, 1, 2);      // PCM
  putLittle(w, 1, 2);      // mono
  putLittle(w, 22050, 4);  // rate
  putLittle(w, 22050, 4);  // bytes per second
  putLittle(w, 1, 2);      // block align
  putLittle(w, 8, 2);      // bits
  w.insert(w.end(), {'d', 'a', 't', 'a'});
  putLittle(w, dataBytes, 4);
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) throw std::runtime_error("cannot create " + path);
  // ftruncate extends the file without writing samples; the hole reads as zeros, which in unsigned
  // 8-bit sound is the lowest level and not silence.
  const bool ok = ::write(fd, w.data(), w.size()) == static_cast<ssize_t>(w.size()) &&
                  ::ftruncate(fd, static_cast<off_t>(w.size() + dataBytes)) == 0;
  ::close(fd);
  if (!ok) throw std::runtime_error("cannot write " + path);
}

namespace {

// `size` is the final length of the file including `head`, not the number of bytes to add.
void writeSparse(const std::string& path, const Bytes& head, uint64_t size) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) throw std::runtime_error("cannot create " + path);
  const bool ok = ::write(fd, head.data(), head.size()) == static_cast<ssize_t>(head.size()) &&
                  ::ftruncate(fd, static_cast<off_t>(size)) == 0;
  ::close(fd);
  if (!ok) throw std::runtime_error("cannot write " + path);
}

}  // namespace

void writeSparseBmp(const std::string& path, int width, int height, int bits) {
  // Rows are padded to four bytes: 10 pixels of 24 bits are 240 bits, (240 + 31) / 32 = 8 words,
  // so 32 bytes.
  const uint64_t stride = (uint64_t(width) * uint64_t(bits) + 31) / 32 * 4;
  // Four bytes for each of 2^bits colours, so 1024 at 8 bits.
  const uint64_t table = bits <= 8 ? uint64_t{4} << bits : 0;  // all black
  const uint64_t size = 54 + table + stride * uint64_t(height);
  Bytes b = {'B', 'M'};
  putLittle(b, size, 4);
  putLittle(b, 0, 4);
  putLittle(b, 54 + table, 4);
  putLittle(b, 40, 4);
  putLittle(b, static_cast<uint32_t>(width), 4);
  putLittle(b, static_cast<uint32_t>(height), 4);
  putLittle(b, 1, 2);
  putLittle(b, static_cast<uint64_t>(bits), 2);
  // The header fields left at zero mean no compression and a full colour table. Table and pixels
  // lie in the hole behind byte 54.
  b.resize(54, 0);
  writeSparse(path, b, size);
}

Bytes mp4ClaimingSamples(uint32_t samples, uint32_t sampleSize, bool inFragment) {
  const auto full = [](const char(&type)[5], uint32_t versionAndFlags, const Bytes& body) {
    Bytes b;
    putBig(b, versionAndFlags, 4);
    append(b, body);
    return atom(type, b);
  };
  const auto join = [](std::initializer_list<Bytes> parts) {
    Bytes b;
    for (const Bytes& p : parts) append(b, p);
    return b;
  };
  const auto matrix = [](Bytes& b) {
    for (uint32_t m : {0x10000u, 0u, 0u, 0u, 0x10000u, 0u, 0u, 0u, 0x40000000u}) putBig(b, m, 4);
  };
  Bytes ftyp;
  ftyp.insert(ftyp.end(), {'i', 's', 'o', 'm', 0, 0, 2, 0, 'i', 's', 'o', 'm', 'm', 'p', '4', '1'});
  const Bytes fileType = atom("ftyp", ftyp);
  const Bytes mediaData = atom("mdat", Bytes(16, 0));
  const uint64_t dataAt = fileType.size() + 8;

  Bytes mvhd;
  putBig(mvhd, 0, 8);     // dates
  putBig(mvhd, 1000, 4);  // time scale
  putBig(mvhd, samples, 4);
  putBig(mvhd, 0x10000, 4);  // rate
  putBig(mvhd, 0x100, 2);    // volume
  mvhd.resize(mvhd.size() + 10, 0);
  matrix(mvhd);
  mvhd.resize(mvhd.size() + 24, 0);
  putBig(mvhd, 2, 4);  // next track id
  Bytes tkhd;
  putBig(tkhd, 0, 8);  // dates
  putBig(tkhd, 1, 4);  // track id
  putBig(tkhd, 0, 4);
  putBig(tkhd, samples, 4);
  tkhd.resize(tkhd.size() + 16, 0);  // reserved, layer, group, volume, reserved
  matrix(tkhd);
  putBig(tkhd, 16u << 16, 4);
  putBig(tkhd, 16u << 16, 4);
  Bytes mdhd;
  putBig(mdhd, 0, 8);
  putBig(mdhd, 1000, 4);
  putBig(mdhd, samples, 4);
  putBig(mdhd, 0x55C4, 2);  // language "und"
  putBig(mdhd, 0, 2);
  Bytes hdlr(4, 0);
  hdlr.insert(hdlr.end(), {'v', 'i', 'd', 'e'});
  hdlr.resize(hdlr.size() + 13, 0);
  Bytes vmhd(8, 0);
  Bytes dref;
  putBig(dref, 1, 4);
  append(dref, full("url ", 1, {}));
  // An MPEG-4 visual sample entry of 16 x 16.
  Bytes entry(6, 0);
  putBig(entry, 1, 2);  // data reference
  entry.resize(entry.size() + 16, 0);
  putBig(entry, 16, 2);
  putBig(entry, 16, 2);
  putBig(entry, 0x480000, 4);
  putBig(entry, 0x480000, 4);
  putBig(entry, 0, 4);
  putBig(entry, 1, 2);  // frames per sample
  entry.resize(entry.size() + 32, 0);
  putBig(entry, 24, 2);      // depth
  putBig(entry, 0xFFFF, 2);  // no colour table
  Bytes stsd;
  putBig(stsd, 1, 4);
  append(stsd, atom("mp4v", entry));
  // A fragmented file's own tables are empty: its samples come with the fragment.
  const uint32_t inTables = inFragment ? 0 : samples;
  Bytes stts, stsc, stsz, stco;
  putBig(stts, inTables ? 1 : 0, 4);
  if (inTables) {
    putBig(stts, samples, 4);
    putBig(stts, 1, 4);
  }
  putBig(stsc, inTables ? 1 : 0, 4);
  if (inTables) {
    putBig(stsc, 1, 4);
    putBig(stsc, samples, 4);
    putBig(stsc, 1, 4);
  }
  putBig(stsz, sampleSize, 4);
  putBig(stsz, inTables, 4);
  putBig(stco, inTables ? 1 : 0, 4);
  if (inTables) putBig(stco, dataAt, 4);
  const Bytes table = atom("stbl", join({full("stsd", 0, stsd), full("stts", 0, stts), full("stsc", 0, stsc),
                                         full("stsz", 0, stsz), full("stco", 0, stco)}));
  const Bytes info = atom("minf", join({full("vmhd", 1, vmhd), atom("dinf", full("dref", 0, dref)), table}));
  const Bytes media = atom("mdia", join({full("mdhd", 0, mdhd), full("hdlr", 0, hdlr), info}));
  const Bytes track = atom("trak", join({full("tkhd", 3, tkhd), media}));
  if (!inFragment) return join({fileType, mediaData, atom("moov", join({full("mvhd", 0, mvhd), track}))});
  // Track 1's samples default to sampleSize bytes and one time unit; one fragment's run claims
  // them all without a field of its own for any.
  Bytes trex;
  for (uint32_t v : {1u, 1u, 1u, sampleSize, 0u}) putBig(trex, v, 4);
  Bytes mfhd, tfhd, trun;
  putBig(mfhd, 1, 4);
  putBig(tfhd, 1, 4);
  putBig(trun, samples, 4);
  const Bytes fragment =
      atom("moof", join({full("mfhd", 0, mfhd),
                         atom("traf", join({full("tfhd", 0x020000, tfhd), full("trun", 0, trun)}))}));
  const Bytes movie = atom("moov", join({full("mvhd", 0, mvhd), track, atom("mvex", full("trex", 0, trex))}));
  return join({fileType, movie, fragment, mediaData});
}

Bytes movieOfEmptyTracks(size_t tracks) {
  Bytes header;
  putBig(header, 0, 4);    // version 0
  putBig(header, 0, 8);    // dates
  putBig(header, 600, 4);  // time scale
  putBig(header, 600, 4);  // duration
  header.resize(header.size() + 4 + 2 + 10 + 36 + 28, 0);
  const Bytes mvhd = atom("mvhd", header);
  // Needed before any track is fed, because the size comes first in the stream. With 1000 tracks
  // it is 8 + 108 + 8000 = 8116.
  const uint64_t moovSize = 8 + mvhd.size() + 8 * uint64_t{tracks};

  // Deflated a piece at a time, so that the test never holds the inflated atom itself.
  z_stream z{};
  deflateInit(&z, Z_BEST_SPEED);
  Bytes deflated;
  Bytes piece(1 << 16);
  auto feed = [&](const Bytes& bytes, int flush) {
    z.next_in = const_cast<Bytef*>(bytes.data());
    z.avail_in = static_cast<uInt>(bytes.size());
    // A full output piece may mean that more is waiting, so deflate runs again until it leaves
    // room; by then it has taken all the input.
    do {
      z.next_out = piece.data();
      z.avail_out = static_cast<uInt>(piece.size());
      deflate(&z, flush);
      deflated.insert(deflated.end(), piece.data(), z.next_out);
    } while (z.avail_out == 0);
  };
  Bytes start;
  putBig(start, moovSize, 4);
  start.insert(start.end(), {'m', 'o', 'o', 'v'});
  append(start, mvhd);
  feed(start, Z_NO_FLUSH);
  Bytes emptyTracks;
  for (int i = 0; i < 8192; ++i) emptyTracks.insert(emptyTracks.end(), {0, 0, 0, 8, 't', 'r', 'a', 'k'});
  for (size_t left = tracks; left > 0;) {
    const size_t n = std::min<size_t>(left, 8192);
    feed(Bytes(emptyTracks.begin(), emptyTracks.begin() + static_cast<ptrdiff_t>(8 * n)), Z_NO_FLUSH);
    left -= n;
  }
  // Writes out what zlib still holds and the stream's trailer; without it the stream would be
  // incomplete.
  feed({}, Z_FINISH);
  deflateEnd(&z);

  Bytes cmvd;
  // The compressed data is preceded by its inflated size, which must match the bytes fed above.
  putBig(cmvd, moovSize, 4);
  append(cmvd, deflated);
  Bytes dcom;
  dcom.insert(dcom.end(), {'z', 'l', 'i', 'b'});
  Bytes compressed = atom("dcom", dcom);
  append(compressed, atom("cmvd", cmvd));
  Bytes movie = atom("ftyp", {'q', 't', ' ', ' ', 0, 0, 0, 0, 'q', 't', ' ', ' '});
  append(movie, atom("moov", atom("cmov", compressed)));
  return movie;
}

Bytes mpegOfEmptyPictures(int pictures, int width, int height) {
  Bytes m = {0, 0, 1, 0xB3};
  // 12 bits each of width and height, aspect 1, rate code 3 (25), bit rate, marker, buffer size.
  m.push_back(static_cast<uint8_t>(width >> 4));
  // For 352 × 288, hex 160 and 120, the three bytes are 16, 01 and 20. Each side must stay below
  // 4096.
  m.push_back(static_cast<uint8_t>((width & 15) << 4 | height >> 8));
  m.push_back(static_cast<uint8_t>(height));
  m.push_back(0x13);
  m.insert(m.end(), {0xFF, 0xFF, 0xE0, 0xA0});  // bit rate 0x3FFFF, marker, buffer 16 kB, not constrained
  m.insert(m.end(), {0, 0, 1, 0xB8, 0x00, 0x08, 0x00, 0x00});  // a group: closed, time 0
  // Runs to `pictures` inclusive: one intra picture, then `pictures` predicted ones. Each is a
  // header without slices, 9 bytes long.
  for (int i = 0; i <= pictures; ++i) {
    const int type = i == 0 ? 1 : 2;
    // The field has 10 bits, so picture 1024 counts from 0 again.
    const int reference = i & 1023;
    // temporal reference (10 bits), coding type (3), vbv delay (16); for P one full-pel bit
    // and a forward f code of 1; the extra-information bit 0; zeros up to the next byte.
    uint64_t bits = static_cast<uint64_t>(reference) << 3 | static_cast<uint64_t>(type);
    bits = bits << 16 | 0xFFFF;
    int count = 29;
    if (type == 2) {
      bits = bits << 4 | 0b0001;
      count += 4;
    }
    bits <<= 1;
    ++count;
    m.insert(m.end(), {0, 0, 1, 0x00});
    // Moves the bits to the top of five bytes: an intra header has 30 bits and shifts by 10, a
    // predicted one has 34 and shifts by 6. Picture 0 becomes 00 0F FF F8 00.
    putBig(m, bits << (40 - count), 5);
  }
  m.insert(m.end(), {0, 0, 1, 0xB7});
  return m;
}

}  // namespace quillon::test
