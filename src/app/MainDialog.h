#pragma once

#include <QDialog>
#include <QPixmap>
#include <QString>
#include <QStringList>
#include <map>
#include <memory>
#include <optional>

#include "app/ConversionRunner.h"
#include "app/RememberedChoices.h"
#include "convert/ConversionSettings.h"

class QAction;
class QLineEdit;
class QPushButton;

namespace quillon {

class CMYShockwaveFlash;
class MovieProgressBar;
class Prompter;
class UpDownControl;

/// The program's window: choose a file, set frame rate and quality, choose the sound track,
/// Generate, watch the movie in the preview and move it elsewhere with Save As. It holds the
/// conversion settings for the life of the program.
class MainDialog : public QDialog {
  Q_OBJECT

 public:
  /// `arguments` are the program's arguments after its name; the first that is not an option
  /// names a file to convert unattended. `conversion` is the pipeline's `generate` unless a test
  /// puts something else there.
  MainDialog(Prompter& prompter, QStringList arguments, Conversion conversion, QWidget* parent = nullptr);
  ~MainDialog() override;

  /// Initialises the dialog and, unless a command-line run already ended it, shows it until it
  /// is closed. Answers how it ended.
  int runModal();

  /// The first-time set-up; runs the command-line conversion when a file was named. True.
  bool onInitDialog();
  void onBrowse();
  /// Takes `path` as the file to convert, as a confirmed Browse does.
  void chooseInput(const QString& path);
  /// Takes several files, which Generate converts one after another; the first is shown.
  void chooseInputs(const QStringList& paths);
  /// The Generate button: reads the two number boxes, converts, and enables View and Save As
  /// when a movie was written.
  void onGenerate();
  void onPreview();
  void onSoundTrack();
  void onSaveAs();
  /// System-menu commands; those of the About range open the About box.
  void onSysCommand(int id);
  void runFromCommandLine(const QString& path);
  /// The progress hook: done × 100 / total percent.
  void setProgress(int done, int total);

  /// Reads the frame-rate and quality boxes into the settings; on a bad value shows the reason,
  /// puts the focus on that box and answers false.
  bool transferFromControls();

  [[nodiscard]] QWidget* control(int id) const;
  [[nodiscard]] QPushButton* button(int id) const;
  [[nodiscard]] QLineEdit* edit(int id) const;
  [[nodiscard]] UpDownControl* spinner(int id) const;
  [[nodiscard]] CMYShockwaveFlash* preview() const { return preview_; }
  [[nodiscard]] ConversionSettings& settings() { return settings_; }
  [[nodiscard]] bool previewPlaying() const { return previewPlaying_; }
  [[nodiscard]] bool endedDuringInit() const { return endedDuringInit_; }
  /// True when the command-line run did not write its movie.
  [[nodiscard]] bool commandLineFailed() const { return commandLineFailed_; }
  [[nodiscard]] bool isConverting() const { return runner_->isRunning(); }
  /// The context menu's checkable "Smaller files" item; its state is kept between runs.
  [[nodiscard]] QAction* smallerFilesAction() const { return smallerFiles_; }
  [[nodiscard]] QAction* videoStreamAction() const { return videoStream_; }
  [[nodiscard]] QAction* pageAction() const { return page_; }
  /// The context menu's "Open Folder" item: the folder of the movie in hand, in the file manager.
  [[nodiscard]] QAction* openFolderAction() const { return openFolder_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void accept() override;
  void reject() override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  /// The files a drag carries when the dialog would take them, else none.
  [[nodiscard]] QStringList droppedFiles(const QDropEvent& event) const;
  [[nodiscard]] bool isNumberBox(const QWidget* widget) const;
  void chooseTypedPath();
  void stopPreview();
  /// Puts a sound choice into force: the settings, and what the Sound Track dialog shows.
  void applySoundChoice(const SoundChoice& choice);
  void setViewCaption(const QString& caption);
  /// Runs the conversion with every control that cannot act meanwhile disabled.
  bool runWithControlsDisabled();
  /// True when the movie's file is free, is one this program wrote, or the person agrees to
  /// replace it.
  bool mayReplaceTarget();
  /// Shows which movie the last conversion or Save As left, or nothing when `path` is empty.
  void showMovie(const QString& path);
  bool transferUnsigned(QLineEdit* box, unsigned& field, unsigned minimum, unsigned maximum);
  void enable(int id, bool on);

  Prompter& prompter_;
  QStringList arguments_;
  Conversion conversion_;
  ConversionSettings settings_;
  std::unique_ptr<ConversionRunner> runner_;
  QPixmap background_;
  std::map<int, QWidget*> controls_;  // children, owned by Qt's widget tree
  QLineEdit* pathEdit_ = nullptr;
  QLineEdit* frameRateEdit_ = nullptr;
  QLineEdit* qualityEdit_ = nullptr;
  UpDownControl* frameRateSpin_ = nullptr;
  UpDownControl* qualitySpin_ = nullptr;
  MovieProgressBar* progress_ = nullptr;
  CMYShockwaveFlash* preview_ = nullptr;
  QAction* smallerFiles_ = nullptr;
  QAction* videoStream_ = nullptr;
  QAction* page_ = nullptr;
  QAction* openFolder_ = nullptr;
  bool previewPlaying_ = false;
  bool autoRun_ = false;
  bool initialised_ = false;
  bool endedDuringInit_ = false;
  bool commandLineFailed_ = false;
  QString commandLineFile_;
  /// The files Generate converts, in order; empty until one is chosen.
  QStringList inputs_;
  /// The Sound Track dialog's answer in force, shown again the next time it opens.
  std::optional<SoundChoice> soundChoice_;
};

}  // namespace quillon
