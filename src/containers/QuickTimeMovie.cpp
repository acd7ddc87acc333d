/*
 * Opens a movie file, has its movie atom read and parsed, and works out from the track rectangles
 * the movie box and where the video track's picture lies inside it. A MovieFile holding the open
 * stream comes first; Movie::newFromFile then fills an Impl that the accessors only read. Track
 * pointers handed out point into that Impl, so they last no longer than their Movie. The two
 * description readers decode a track's stored big-endian sample description on demand and report
 * false when it is too short.
 */
#include "containers/QuickTimeMovie.h"

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <limits>

namespace quillon::quicktime {
namespace {

// Starts still due to fail; shared by every thread that starts the toolbox, hence atomic.
std::atomic<int> failingStarts{0};

/// QuickDraw coordinates are 16-bit.
int toCoordinate(double value) { return static_cast<int>(std::clamp(std::round(value), -32768.0, 32767.0)); }

// Starts inside out, so the first point added sets all four edges. A box without area, such as a
// single point, still counts as empty.
struct Bounds {
  double left = std::numeric_limits<double>::infinity();
  double top = std::numeric_limits<double>::infinity();
  double right = -std::numeric_limits<double>::infinity();
  double bottom = -std::numeric_limits<double>::infinity();
  [[nodiscard]] bool empty() const { return !(right > left && bottom > top); }
  void add(double x, double y) {
    left = std::min(left, x);
    right = std::max(right, x);
    top = std::min(top, y);
    bottom = std::max(bottom, y);
  }
  void add(const Bounds& other) {
    // The infinite edges of an untouched box would otherwise swallow every real one.
    if (other.empty()) return;
    add(other.left, other.top);
    add(other.right, other.bottom);
  }
};

// Only the affine part is used; values 2, 5 and 8 are ignored. A stored offset of 0x280000 in
// value 6 moves the point right by 40.
void transform(const AtomMatrix& m, double& x, double& y) {
  const auto fixed = [&](int i) { return m.values[i] / 65536.0; };
  const double nx = fixed(0) * x + fixed(3) * y + fixed(6);
  const double ny = fixed(1) * x + fixed(4) * y + fixed(7);
  x = nx;
  y = ny;
}

/// The track's rectangle on the movie's display plane. A rotation leaves its bounding box: we
/// place pictures upright.
Bounds trackBounds(const Track& track, const AtomMatrix& movieMatrix) {
  Bounds b;
  if (track.width <= 0 || track.height <= 0) return b;
  const double w = track.width / 65536.0, h = track.height / 65536.0;
  const double corners[4][2] = {{0, 0}, {w, 0}, {0, h}, {w, h}};
  // All four corners are needed, since a rotation can make any of them the extreme one: 320×240
  // turned by 90° and shifted right by 240 spans 0 to 240 across and 0 to 320 down.
  for (const auto& corner : corners) {
    double x = corner[0], y = corner[1];
    transform(track.matrix, x, y);
    transform(movieMatrix, x, y);
    b.add(x, y);
  }
  return b;
}

// The caller must have checked that the bytes exist; beyond four, the leading ones are shifted
// out.
uint32_t be(const std::vector<uint8_t>& bytes, size_t offset, size_t count) {
  uint32_t v = 0;
  for (size_t i = 0; i < count; ++i) v = v << 8 | bytes[offset + i];
  return v;
}

}  // namespace

int startMovieToolbox() {
  int pending = failingStarts.load();
  while (pending > 0) {
    // A failed exchange reloads `pending`, so concurrent starts each use up one failure and the
    // count never drops below zero.
    if (failingStarts.compare_exchange_weak(pending, pending - 1)) return -2093;
  }
  return 0;
}

// Replaces what is left of an earlier count rather than adding to it.
void failMovieToolboxStarts(int count) { failingStarts.store(count < 0 ? 0 : count); }

int MovieFile::open(const std::string& path, std::unique_ptr<MovieFile>& file) {
  std::FILE* stream = std::fopen(path.c_str(), "rb");
  // A failure must not return 0, which means success here.
  if (!stream) return errno != 0 ? errno : ENOENT;
  // Linux opens a folder for reading; the toolbox would not take it for a movie file.
  struct stat info {};
  if (fstat(fileno(stream), &info) != 0 || S_ISDIR(info.st_mode)) {
    std::fclose(stream);
    return EISDIR;
  }
  file = std::make_unique<MovieFile>(Key{}, path, stream);
  return 0;
}

// `video` points into `atoms.tracks`, so that vector must not change once the pointer is set.
struct Movie::Impl {
  std::string path;
  MovieAtoms atoms;
  MovieBox box;
  const Track* video = nullptr;  ///< the track pictures come from
  PicturePlacement placement;
};

bool Movie::inEmptyEdit(int64_t time) const {
  const Track* video = impl_->video;
  if (!video) return false;
  int64_t start = 0;
  for (const TrackEdit& edit : video->edits) {
    // Checked before the sum, because a signed overflow would be undefined. With edits of 600
    // (empty) and 1200 units, time 599 is in the empty edit and 600 is not.
    if (edit.duration < 0 || edit.duration > std::numeric_limits<int64_t>::max() - start) return false;
    if (time < start + edit.duration) return edit.mediaTime == -1;
    start += edit.duration;
  }
  return false;
}

Movie::Movie(Key, std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Movie::~Movie() = default;

int Movie::newFromFile(MovieFile& file, std::unique_ptr<Movie>& movie, std::string* whyNot) {
  std::optional<std::vector<uint8_t>> body = readMovieAtom(file.stream_.get());
  if (!body) return -2048;  // not a movie file
  std::optional<MovieAtoms> atoms = parseMovieAtom(*body, whyNot);
  if (!atoms || atoms->timeScale == 0) return -2048;

  auto impl = std::make_unique<Impl>();
  impl->path = file.path_;
  impl->atoms = std::move(*atoms);
  Bounds box;
  for (const Track& track : impl->atoms.tracks)
    if (track.enabled) box.add(trackBounds(track, impl->atoms.matrix));
  if (!box.empty()) {
    impl->box = MovieBox{toCoordinate(box.top), toCoordinate(box.left), toCoordinate(box.bottom),
                         toCoordinate(box.right)};
  }
  movie = std::make_unique<Movie>(Key{}, std::move(impl));
  Impl& m = *movie->impl_;
  // Needs the finished Movie, as the search goes through `impl_`.
  m.video = movie->indTrackType(1, kVideoMedia, true);
  m.placement.boxWidth = m.box.right - m.box.left;
  m.placement.boxHeight = m.box.bottom - m.box.top;
  if (m.video) {
    Bounds own = trackBounds(*m.video, m.atoms.matrix);
    if (!own.empty()) {
      // Edges are rounded before subtracting, as the box's were, so shared edges coincide. With a
      // box from -20 to 300 and a picture from 0 to 300, left is 20 and width 300.
      const int left = std::clamp(toCoordinate(own.left) - m.box.left, 0, m.placement.boxWidth);
      const int top = std::clamp(toCoordinate(own.top) - m.box.top, 0, m.placement.boxHeight);
      const int right = std::clamp(toCoordinate(own.right) - m.box.left, left, m.placement.boxWidth);
      const int bottom = std::clamp(toCoordinate(own.bottom) - m.box.top, top, m.placement.boxHeight);
      m.placement.left = left;
      m.placement.top = top;
      m.placement.width = right - left;
      m.placement.height = bottom - top;
    }
  }
  return 0;
}

MovieBox Movie::box() const { return impl_->box; }
uint32_t Movie::timeScale() const { return impl_->atoms.timeScale; }
uint64_t Movie::duration() const { return impl_->atoms.duration; }

const Track* Movie::indTrackType(int index, uint32_t mediaType, bool enabledOnly) const {
  for (const Track& track : impl_->atoms.tracks) {
    if (!track.hasMedia || track.mediaType != mediaType || (enabledOnly && !track.enabled)) continue;
    // `index` counts from 1 and only matching tracks use it up; 0 finds nothing.
    if (--index == 0) return &track;
  }
  return nullptr;
}

bool Movie::imageDescription(const Track& track, ImageDescription& description) {
  const std::vector<uint8_t>& d = track.sampleDescription;
  if (d.size() < 86) return false;
  description.width = static_cast<int>(be(d, 32, 2));
  description.height = static_cast<int>(be(d, 34, 2));
  description.depth = static_cast<int16_t>(be(d, 82, 2));
  // A length-prefixed name in a 32-byte field.
  const size_t length = std::min<size_t>(d[50], 31);
  description.compressorName.assign(reinterpret_cast<const char*>(d.data()) + 51, length);
  // Cuts the name at its first zero byte, in case the length byte covers padding.
  description.compressorName.resize(std::strlen(description.compressorName.c_str()));
  return true;
}

bool Movie::soundDescription(const Track& track, SoundDescription& description) {
  const std::vector<uint8_t>& d = track.sampleDescription;
  if (d.size() < 36) return false;
  description.dataFormat = be(d, 4, 4);
  if (be(d, 16, 2) == 2) {
    // Version 2 keeps placeholders in the old fields and the real values further on.
    if (d.size() < 64) return false;
    uint64_t bits = uint64_t{be(d, 40, 4)} << 32 | be(d, 44, 4);
    double rate = 0;
    static_assert(sizeof rate == sizeof bits);
    std::memcpy(&rate, &bits, sizeof rate);
    // Written as a negation so that NaN becomes 0 too.
    if (!(rate >= 0)) rate = 0;
    // The result is 16.16 in 32 bits, so 44100 becomes 2890137600, while 96000 is held to 65535.
    description.sampleRate = static_cast<uint32_t>(std::min(rate, 65535.0) * 65536.0);
    description.numChannels = static_cast<int>(std::min<uint32_t>(be(d, 48, 4), 0xFFFF));
    description.sampleSize = static_cast<int>(std::min<uint32_t>(be(d, 56, 4), 0xFFFF));
    return true;
  }
  description.numChannels = static_cast<int>(be(d, 24, 2));
  description.sampleSize = static_cast<int>(be(d, 26, 2));
  // Already 16.16 as stored, so it is taken unchanged.
  description.sampleRate = be(d, 32, 4);
  return true;
}

const Track* Movie::videoTrack() const { return impl_->video; }
const PicturePlacement& Movie::placement() const { return impl_->placement; }
const std::string& Movie::path() const { return impl_->path; }

}  // namespace quillon::quicktime
