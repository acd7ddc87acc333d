/*
 * Hands loading and playback to one child player, set to start on load and to loop.
 */
#include "app/CMYShockwaveFlash.h"

#include "player/SwfPlayerWidget.h"

namespace quillon {

CMYShockwaveFlash::CMYShockwaveFlash(QWidget* parent) : QWidget(parent), player_(new SwfPlayerWidget(this)) {
  player_->setPlayOnLoad(true);
  player_->setLoop(true);
}

// No layout manages the player, so it is resized here to keep filling the control.
void CMYShockwaveFlash::resizeEvent(QResizeEvent*) { player_->setGeometry(rect()); }

void CMYShockwaveFlash::setMovie(const QString& path) {
  movie_ = path;
  if (path.isEmpty())
    player_->unloadMovie();
  else
    player_->loadMovie(path);
}

void CMYShockwaveFlash::play() { player_->play(); }

void CMYShockwaveFlash::stop() { player_->stop(); }

}  // namespace quillon
