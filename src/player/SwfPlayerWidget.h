#pragma once

#include <QString>
#include <QWidget>
#include <memory>

#include "player/SwfSoundOutput.h"

namespace quillon {

struct SwfMovie;

/// Our SWF preview: plays a movie looped at its frame rate, scaled to fit with its aspect kept.
/// The file is read whole and closed at once, so it can be moved or deleted while it plays.
class SwfPlayerWidget : public QWidget {
  Q_OBJECT

 public:
  explicit SwfPlayerWidget(QWidget* parent = nullptr);
  ~SwfPlayerWidget() override;

  /// Loads the movie at `path` and, when `playOnLoad` is set (the default), plays it from its
  /// first frame. An empty path, an unreadable or a damaged file leaves no movie: the widget
  /// shows nothing. False when no movie was loaded.
  bool loadMovie(const QString& path);
  /// Drops the movie, silences its sounds and shows nothing.
  void unloadMovie();
  void play();
  /// Halts at the current frame and silences the movie's sounds.
  void stop();

  void setPlayOnLoad(bool on) { playOnLoad_ = on; }
  void setLoop(bool on) { loop_ = on; }
  /// Replaces the sound output (tests use a recording one).
  void setSoundOutput(std::unique_ptr<SwfSoundOutput> output);

  [[nodiscard]] bool hasMovie() const;
  [[nodiscard]] bool isPlaying() const;
  [[nodiscard]] int currentFrame() const;
  [[nodiscard]] int frameCount() const;
  [[nodiscard]] std::shared_ptr<const SwfMovie> movie() const;
  /// Shows `frame` (from 0) as playing would reach it, starting the sounds of that frame.
  void gotoFrame(int frame);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void showFrame(int frame);
  void tick();

  struct State;
  std::unique_ptr<State> state_;
  std::unique_ptr<SwfSoundOutput> sound_;
  bool playOnLoad_ = true;
  bool loop_ = true;
};

}  // namespace quillon
