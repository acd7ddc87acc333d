#pragma once

#include <QString>
#include <QWidget>

namespace quillon {

class SwfPlayerWidget;

/// The preview control of the main dialog: our own SWF player, set up to play a movie as soon as
/// it is loaded, looped, at high quality, scaled to show all of it.
class CMYShockwaveFlash : public QWidget {
  Q_OBJECT

 public:
  explicit CMYShockwaveFlash(QWidget* parent = nullptr);

  /// The path of a SWF file, or empty to show nothing. The file is read at once and released.
  void setMovie(const QString& path);
  [[nodiscard]] QString movie() const { return movie_; }
  void play();
  void stop();

  [[nodiscard]] SwfPlayerWidget* player() const { return player_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  SwfPlayerWidget* player_;
  QString movie_;
};

}  // namespace quillon
