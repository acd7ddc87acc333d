#include "player/SwfPlayerWidget.h"

#include <QFile>
#include <QPainter>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <map>
#include <optional>

#include "player/SwfMovie.h"
#include "player/SwfParser.h"
#include "player/SwfRenderer.h"
#include "player/SwfSoundDecoder.h"
#include "player/SwfTimeline.h"

namespace quillon {
namespace {

// Movie files larger than this are not loaded for the preview.
constexpr qint64 kMaxMovieBytes = qint64{1} << 31;
// Shown where there is no movie.
const QColor kEmptyColor(24, 26, 30);
// The stream sound's voice: character ids start at 1, so 0 names no event sound.
constexpr uint16_t kStreamVoice = 0;

}  // namespace

struct SwfPlayerWidget::State {
  explicit State(std::shared_ptr<const SwfMovie> m)
      : movie(std::move(m)), timeline(*movie), renderer(movie) {}
  std::shared_ptr<const SwfMovie> movie;
  SwfTimeline timeline;
  SwfRenderer renderer;
  std::map<uint16_t, PcmSound> decodedSounds;
  /// The stream as it plays from frame 0, decoded once: every pass of the loop starts it again.
  std::optional<PcmSound> streamFromStart;
  QTimer timer;
};

SwfPlayerWidget::SwfPlayerWidget(QWidget* parent) : QWidget(parent), sound_(makeQtSoundOutput()) {
  setAttribute(Qt::WA_OpaquePaintEvent);
}

SwfPlayerWidget::~SwfPlayerWidget() { unloadMovie(); }

void SwfPlayerWidget::setSoundOutput(std::unique_ptr<SwfSoundOutput> output) {
  if (sound_) sound_->stopAll();
  sound_ = std::move(output);
}

bool SwfPlayerWidget::loadMovie(const QString& path) {
  unloadMovie();
  if (path.isEmpty()) return false;
  QByteArray bytes;
  {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxMovieBytes) return false;
    bytes = file.readAll();
  }  // closed here: the movie lives in memory from now on
  std::shared_ptr<const SwfMovie> movie =
      parseSwf({reinterpret_cast<const uint8_t*>(bytes.constData()), static_cast<size_t>(bytes.size())});
  if (!movie || movie->frames.empty()) return false;
  state_ = std::make_unique<State>(std::move(movie));
  state_->timer.setTimerType(Qt::PreciseTimer);
  connect(&state_->timer, &QTimer::timeout, this, &SwfPlayerWidget::tick);
  showFrame(0);
  if (playOnLoad_) play();
  return true;
}

void SwfPlayerWidget::unloadMovie() {
  if (sound_) sound_->stopAll();
  state_.reset();
  update();
}

void SwfPlayerWidget::play() {
  if (!state_ || state_->timer.isActive()) return;
  double rate = state_->movie->frameRate > 0 ? std::clamp(state_->movie->frameRate, 0.5, 120.0) : 12.0;
  state_->timer.start(std::max(1, static_cast<int>(std::lround(1000.0 / rate))));
}

void SwfPlayerWidget::stop() {
  if (!state_) return;
  state_->timer.stop();
  if (sound_) sound_->stopAll();
}

bool SwfPlayerWidget::hasMovie() const { return state_ != nullptr; }
bool SwfPlayerWidget::isPlaying() const { return state_ && state_->timer.isActive(); }
int SwfPlayerWidget::currentFrame() const { return state_ ? state_->timeline.currentFrame() : -1; }
int SwfPlayerWidget::frameCount() const { return state_ ? state_->timeline.frameCount() : 0; }
std::shared_ptr<const SwfMovie> SwfPlayerWidget::movie() const { return state_ ? state_->movie : nullptr; }

void SwfPlayerWidget::gotoFrame(int frame) {
  if (state_) showFrame(frame);
}

void SwfPlayerWidget::showFrame(int frame) {
  std::vector<SwfStartSoundOp> sounds = state_->timeline.gotoFrame(frame);
  if (sound_ && state_->timeline.streamStarts()) {
    sound_->stop(kStreamVoice);
    const int from = state_->timeline.currentFrame();
    if (from == 0 && !state_->streamFromStart) state_->streamFromStart = decodeStream(*state_->movie, 0);
    sound_->start(kStreamVoice, from == 0 ? *state_->streamFromStart : decodeStream(*state_->movie, from), 1);
  }
  for (const SwfStartSoundOp& op : sounds) {
    if (!sound_) break;
    if (op.syncStop) {
      sound_->stop(op.soundId);
      continue;
    }
    // The timeline has judged that the sound ended; what the device still plays of it is the
    // tail of its buffers, behind the pictures.
    if (op.syncNoMultiple) sound_->stop(op.soundId);
    auto decoded = state_->decodedSounds.find(op.soundId);
    if (decoded == state_->decodedSounds.end()) {
      const SwfSound* sound = state_->movie->find<SwfSound>(op.soundId);
      if (!sound) continue;
      decoded = state_->decodedSounds.emplace(op.soundId, decodeSound(*sound)).first;
    }
    sound_->start(op.soundId, decoded->second, std::max<int>(1, op.loopCount));
  }
  update();
}

void SwfPlayerWidget::tick() {
  // A single frame is shown once: going round would only start its sounds again.
  if (state_->timeline.frameCount() <= 1) return;
  int next = state_->timeline.currentFrame() + 1;
  if (next >= state_->timeline.frameCount()) {
    if (!loop_) {
      stop();
      return;
    }
    next = 0;
  }
  showFrame(next);
}

void SwfPlayerWidget::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  if (!state_) {
    painter.fillRect(rect(), kEmptyColor);
    return;
  }
  state_->renderer.paint(painter, QRectF(rect()), state_->timeline);
}

}  // namespace quillon
