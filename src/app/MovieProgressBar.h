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
  /// Shows a word about the last run (such as that it was stopped) in place of the bar; empty
  /// goes back to the bar.
  void setNote(const QString& note);
  /// Names the conversion under way over the bar ("2 of 5 — name"); empty for none.
  void setStep(const QString& step);
  [[nodiscard]] QString step() const { return step_; }
  [[nodiscard]] QString movieName() const { return name_; }
  [[nodiscard]] QString note() const { return note_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void showText();

  QString name_, size_, note_, step_;
};

}  // namespace quillon
