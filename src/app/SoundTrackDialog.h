#pragma once

#include <QDialog>
#include <QString>

class QButtonGroup;
class QCheckBox;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace quillon {

class Prompter;

/// The sound picker's filter: the audio files the sound track reads, then every file.
extern const QString kSoundFileFilter;

/// Whether the movie gets sound, and whether it comes from the clip or from a sound file. It opens
/// on sound on, the clip's own track, no file, unless it is shown an earlier choice.
class SoundTrackDialog : public QDialog {
  Q_OBJECT

 public:
  explicit SoundTrackDialog(Prompter& prompter, QWidget* parent = nullptr);

  /// Shows a choice made before, with the controls enabled as that choice has them.
  void setChoice(int encodeAudio, int audioSource, const QString& externalAudioPath);
  /// Where the file picker opens when no sound file is named yet: the clip's own folder.
  void setClipFolder(const QString& folder);
  /// Shows whether the sound is kept in step with the pictures (1) or not (0).
  void setSoundSync(int keepInStep);

  [[nodiscard]] int encodeAudio() const { return encodeAudio_; }
  [[nodiscard]] QString externalAudioPath() const { return externalAudioPath_; }
  /// 0 the clip's own track, 1 the external file.
  [[nodiscard]] int audioSource() const { return audioSource_; }
  /// 1 when the sound is to be carried as a stream that players keep the pictures in step with.
  [[nodiscard]] int soundSync() const { return soundSync_; }

  [[nodiscard]] QWidget* control(int id) const;

  void onEncodeAudio();
  void onChooseFile();
  void accept() override;

 private:
  void exchangeToControls();
  void exchangeFromControls();

  Prompter& prompter_;
  int encodeAudio_ = 1;
  QString externalAudioPath_;
  QString clipFolder_;
  int audioSource_ = 0;
  int soundSync_ = 0;
  QCheckBox* encode_;
  QRadioButton* internal_;
  QRadioButton* external_;
  QButtonGroup* source_;
  QLineEdit* path_;
  QPushButton* choose_;
  QCheckBox* sync_;
  QPushButton* ok_;
  QPushButton* cancel_;
};

}  // namespace quillon
