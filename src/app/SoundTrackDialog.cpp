/*
 * Asks whether the movie has sound and where it comes from, holding each answer twice: in a field
 * and in a control. exchangeToControls copies the fields out to the controls, and
 * exchangeFromControls brings the controls back when OK is pressed. Two click handlers also change
 * fields while the dialog is open, so the getters give a confirmed answer only after the dialog
 * was accepted. Callers show an earlier choice through the setters before running it.
 */
#include "app/SoundTrackDialog.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <algorithm>

#include "app/ControlIds.h"
#include "app/DialogUnits.h"
#include "app/Prompter.h"
#include "app/TabOrder.h"
#include "app/UiFont.h"

namespace quillon {

// The patterns stand twice, once in the text and once after the bar. The Qt prompter drops the
// first list and filters by the second, so a new file type belongs in both.
const QString kSoundFileFilter = QStringLiteral(
    "Sound Files (*.wav;*.mp3;*.flac;*.ogg;*.oga;*.opus;*.m4a;*.aac;*.aif;*.aiff;*.wma)"
    "|*.wav;*.mp3;*.flac;*.ogg;*.oga;*.opus;*.m4a;*.aac;*.aif;*.aiff;*.wma|All Files (*.*)|*.*||");

// The widgets are children of the dialog, which deletes them. The prompter is held by reference
// and must outlive the dialog.
SoundTrackDialog::SoundTrackDialog(Prompter& prompter, QWidget* parent)
    : QDialog(parent),
      prompter_(prompter),
      encode_(new QCheckBox(QStringLiteral("&Encode audio"), this)),
      internal_(new QRadioButton(QStringLiteral("Use &internal audio track"), this)),
      external_(new QRadioButton(QStringLiteral("Use e&xternal audio from file"), this)),
      source_(new QButtonGroup(this)),
      path_(new QLineEdit(this)),
      choose_(new QPushButton(QStringLiteral("..."), this)),
      sync_(new QCheckBox(QStringLiteral("Keep sound in step with the pictures"), this)),
      ok_(new QPushButton(QStringLiteral("OK"), this)),
      cancel_(new QPushButton(QStringLiteral("Cancel"), this)) {
  setWindowTitle(QStringLiteral("Sound Track"));
  // A caption and a modal frame, without a close box.
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  // Set before the boxes are measured below, since the children inherit this font and their size
  // hints depend on it.
  setFont(uiFont());
  // The stream-sound box is a setting like the others, so it stands with them above OK and
  // Cancel, which move down into room added at the bottom.
  QRect whole = dluRect(0, 0, 186, 107);
  setFixedSize(whole.size());

  ok_->setGeometry(dluRect(32, 86, 50, 14));
  cancel_->setGeometry(dluRect(104, 86, 50, 14));
  encode_->setGeometry(dluRect(7, 7, 60, 10));
  internal_->setGeometry(dluRect(20, 20, 91, 10));
  external_->setGeometry(dluRect(20, 36, 101, 10));
  path_->setGeometry(dluRect(43, 52, 110, 14));
  choose_->setGeometry(dluRect(156, 52, 14, 14));
  sync_->setGeometry(dluRect(7, 71, 172, 10));
  // Nothing stands to the right of the three boxes, so where the font here runs wider than the
  // layout allows they get the room to show their whole text.
  for (QAbstractButton* box :
       {static_cast<QAbstractButton*>(encode_), static_cast<QAbstractButton*>(internal_),
        static_cast<QAbstractButton*>(external_), static_cast<QAbstractButton*>(sync_)})
    box->resize(std::clamp(box->sizeHint().width(), box->width(), whole.width() - box->x() - 4),
                box->height());
  ok_->setDefault(true);
  // The ids match the values of audioSource_, and the group lets only one of the two be checked.
  source_->addButton(internal_, 0);
  source_->addButton(external_, 1);

  setTabChain({ok_, cancel_, encode_, internal_, external_, path_, choose_, sync_});

  // clicked is sent for the person's own clicks but not for setChecked, so filling the controls
  // from the fields does not run the handler.
  connect(encode_, &QCheckBox::clicked, this, &SoundTrackDialog::onEncodeAudio);
  connect(choose_, &QPushButton::clicked, this, &SoundTrackDialog::onChooseFile);
  connect(ok_, &QPushButton::clicked, this, &SoundTrackDialog::accept);
  connect(cancel_, &QPushButton::clicked, this, &SoundTrackDialog::reject);
  // The fields start with sound on, which agrees with the widgets being enabled from the start, so
  // no enabling is needed here.
  exchangeToControls();
  ok_->setFocus();
}

// The OK button answers to kIdGenerate. An id that has no widget here gives nullptr.
QWidget* SoundTrackDialog::control(int id) const {
  switch (id) {
    case kIdGenerate:
      return ok_;
    case kIdCancel:
      return cancel_;
    case kIdEncodeAudio:
      return encode_;
    case kIdInternalAudio:
      return internal_;
    case kIdExternalAudio:
      return external_;
    case kIdAudioPathEdit:
      return path_;
    case kIdChooseAudio:
      return choose_;
    case kIdSoundSync:
      return sync_;
    default:
      return nullptr;
  }
}

// Numbers are reduced to 0 or 1 first: any non-zero encodeAudio is on, and any audioSource but 1
// is the clip's own track. The controls are enabled here as well, because setting the check box
// from code does not reach onEncodeAudio.
void SoundTrackDialog::setChoice(int encodeAudio, int audioSource, const QString& externalAudioPath) {
  encodeAudio_ = encodeAudio ? 1 : 0;
  audioSource_ = audioSource == 1 ? 1 : 0;
  externalAudioPath_ = externalAudioPath;
  exchangeToControls();
  for (QWidget* w :
       {static_cast<QWidget*>(internal_), static_cast<QWidget*>(external_), static_cast<QWidget*>(path_),
        static_cast<QWidget*>(choose_), static_cast<QWidget*>(sync_)})
    w->setEnabled(encodeAudio_ != 0);
}

void SoundTrackDialog::setClipFolder(const QString& folder) { clipFolder_ = folder; }

void SoundTrackDialog::setSoundSync(int keepInStep) {
  soundSync_ = keepInStep ? 1 : 0;
  sync_->setChecked(soundSync_ != 0);
}

// Only the radio button to be chosen is touched; checking it clears the other through the group.
void SoundTrackDialog::exchangeToControls() {
  encode_->setChecked(encodeAudio_ != 0);
  path_->setText(externalAudioPath_);
  (audioSource_ == 1 ? external_ : internal_)->setChecked(true);
  sync_->setChecked(soundSync_ != 0);
}

void SoundTrackDialog::exchangeFromControls() {
  encodeAudio_ = encode_->isChecked() ? 1 : 0;
  externalAudioPath_ = path_->text();
  audioSource_ = external_->isChecked() ? 1 : 0;
  soundSync_ = sync_->isChecked() ? 1 : 0;
}

// Qt has already flipped the box when this runs. With encodeAudio_ at 1, a click disables the five
// controls, sets the field to 0 and leaves the box unchecked.
void SoundTrackDialog::onEncodeAudio() {
  // Follows the value held before this click rather than the box, so the controls and the field
  // cannot drift apart.
  bool wasOn = encodeAudio_ != 0;
  for (QWidget* w :
       {static_cast<QWidget*>(internal_), static_cast<QWidget*>(external_), static_cast<QWidget*>(path_),
        static_cast<QWidget*>(choose_), static_cast<QWidget*>(sync_)})
    w->setEnabled(!wasOn);
  encodeAudio_ = wasOn ? 0 : 1;
  encode_->setChecked(encodeAudio_ != 0);
}

void SoundTrackDialog::onChooseFile() {
  // Asking for a file implies the external source, and that stays chosen even if the picker is
  // then cancelled.
  audioSource_ = 1;
  external_->setChecked(true);
  exchangeToControls();
  FileDialogOptions options;
  options.title = QStringLiteral("Choose Sound File...");
  options.filter = kSoundFileFilter;
  options.defaultSuffix = QStringLiteral("wav");
  // A clip's sound file most often lies beside it; a file already named opens where it is.
  options.initialPath = QFileInfo::exists(externalAudioPath_) ? externalAudioPath_ : clipFolder_;
  // When no existing file is named the path is the clip's folder, which the Qt prompter opens as a
  // folder rather than selecting it.
  QString path = prompter_.openFileName(this, options);
  if (path.isEmpty()) return;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  externalAudioPath_ = path;
  exchangeToControls();
  QApplication::restoreOverrideCursor();
}

// The fields are refreshed first so that the check sees what the controls show now. The path must
// be filled only when sound is on and comes from a file; with sound on, source 1 and an empty
// path, the warning appears and the early return keeps the dialog open. Whether the file exists is
// not checked here.
void SoundTrackDialog::accept() {
  exchangeFromControls();
  if (encodeAudio_ == 1 && audioSource_ == 1 && externalAudioPath_.isEmpty()) {
    prompter_.message(this, QStringLiteral("Please fill filename."), QStringLiteral("Error"),
                      MessageIcon::Warning);
    return;
  }
  QDialog::accept();
}

}  // namespace quillon
