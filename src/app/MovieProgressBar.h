#pragma once

#include <QProgressBar>
#include <QString>

namespace quillon {

/// The main dialog's progress bar. Once a movie is written it names the movie and its size in
/// place of the bar, on one line when that fits and on two when it does not, as the bar is narrow.
class MovieProgressBar : public QProgressBar {
  Q_OBJECT

 public:
  explicit MovieProgressBar(QWidget* parent = nullptr);

  /// Shows "name — size"; an empty name goes back to the bar.
  void setMovie(const QString& name, const QString& size);
  [[nodiscard]] QString movieName() const { return name_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString name_, size_;
};

}  // namespace quillon
