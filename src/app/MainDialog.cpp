#include "app/MainDialog.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDir>
#include <QDesktopServices>
#include <QDropEvent>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>
#include <QShortcut>
#include <QUrl>
#include <algorithm>
#include <cstring>
#include <set>
#include <utility>
#include <vector>

#include "app/AboutBox.h"
#include "app/Artwork.h"
#include "app/CMYShockwaveFlash.h"
#include "app/ControlIds.h"
#include "app/DialogUnits.h"
#include "app/EncoderPreference.h"
#include "app/MainDialogLayout.h"
#include "app/MovieProgressBar.h"
#include "app/Prompter.h"
#include "image/PictureKind.h"
#include "app/SoundTrackDialog.h"
#include "app/TabOrder.h"
#include "app/UiFont.h"
#include "app/UpDownControl.h"
#include "base/SystemError.h"
#include "convert/Generate.h"
#include "convert/MovieMove.h"
#include "sources/SourceSelection.h"

namespace quillon {
namespace {

/// The Browse dialog's filter, in the "description (patterns)|patterns|" form, built from the
/// endings the sources choose by so that the two cannot drift apart.
QString browseFilter() {
  auto globs = [](QStringList list, const auto& endings) {
    for (std::string_view e : endings)
      list << QStringLiteral("*.") + QString::fromLatin1(e.data(), static_cast<qsizetype>(e.size()));
    return list.join(';');
  };
  const QString mpeg = globs({QStringLiteral("*.mpg")}, kMpegEndings);
  const QString media = globs({}, kMediaEndings);
  const QString video = QStringLiteral("*.avi;") + mpeg + QStringLiteral(";*.mov;") + media;
  const QString images = globs({}, kPictureEndings);
  auto entry = [](const QString& description, const QString& list) {
    return description + QStringLiteral(" (") + list + QStringLiteral(")|") + list + QStringLiteral("|");
  };
  return entry(QStringLiteral("All Media Files"), video + ';' + images) +
         entry(QStringLiteral("All Video Files"), video) + entry(QStringLiteral("All Image Files"), images) +
         entry(QStringLiteral("Video For Windows"), QStringLiteral("*.avi")) +
         entry(QStringLiteral("MPEG Video"), mpeg) +
         entry(QStringLiteral("Quick Time Movies"), QStringLiteral("*.mov")) +
         entry(QStringLiteral("Other Video Files"), media) + QStringLiteral("All Files (*.*)|*.*||");
}

/// The movies this program has written (or moved with Save As) since it started: replacing one
/// of them needs no question, since it is the person's own earlier result.
std::set<QString>& moviesWrittenHere() {
  static std::set<QString> movies;
  return movies;
}

QString comparablePath(const std::string& path) {
  return QFileInfo(QString::fromStdString(path)).absoluteFilePath();
}

const QString kAboutCommand = QStringLiteral("&About Quillon...");
const QString kLastFolderKey = QStringLiteral("browse/lastFolder");

/// The file named on the command line: the first argument that is not an option. "--" ends the
/// options, so that a file whose name starts with '-' can be named. ('/' starts paths here, not
/// options.)
QString commandLineFile(const QStringList& arguments) {
  // Stays true until "--" is met. With the arguments -x -- -a.avi, -x is skipped, "--" clears the
  // flag and -a.avi is returned. The list must not begin with the program's own name, which would
  // be taken for the file.
  bool options = true;
  for (const QString& argument : arguments) {
    if (options && argument == QLatin1String("--")) {
      options = false;
      continue;
    }
    if (options && argument.startsWith('-')) continue;
    return argument;
  }
  return {};
}

}  // namespace

MainDialog::MainDialog(Prompter& prompter, QStringList arguments, Conversion conversion, QWidget* parent)
    : QDialog(parent),
      prompter_(prompter),
      arguments_(std::move(arguments)),
      conversion_(std::move(conversion)),
      background_(dialogBackground()) {
  runner_ = std::make_unique<ConversionRunner>(*this, prompter_,
                                               [this](int done, int total) { setProgress(done, total); });
  setWindowTitle(QStringLiteral("Quillon"));
  // The window is of fixed size: without the customising hint the window manager would add a
  // maximize button that does nothing.
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
  setAcceptDrops(true);
  setFont(uiFont());
  // The style draws the focus in the highlight colour, whose usual blue is lost on the dark
  // artwork.
  QPalette colours = palette();
  colours.setColor(QPalette::Highlight, accentColour());
  colours.setColor(QPalette::HighlightedText, Qt::black);
  setPalette(colours);
  setFixedSize(layout::kDialogWidthPx, layout::kDialogHeightPx);

  auto place = [this](QWidget* widget, int id, const DluBox& box) {
    widget->setGeometry(dluRect(box));
    widget->setProperty("controlId", id);
    controls_[id] = widget;
    return widget;
  };
  auto makeButton = [&](int id, const QString& text, const DluBox& box) {
    auto* b = new QPushButton(text, this);
    b->setAutoDefault(false);
    place(b, id, box);
    return b;
  };

  // Created in tab order.
  pathEdit_ = new QLineEdit(this);
  // A path typed or pasted here is taken with Enter; a file dropped here goes to the dialog.
  pathEdit_->setAcceptDrops(false);
  pathEdit_->installEventFilter(this);
  place(pathEdit_, kIdPathEdit, layout::kPathEdit);
  QPushButton* browse = makeButton(kIdBrowse, QStringLiteral("&Browse..."), layout::kBrowseButton);
  frameRateEdit_ = new QLineEdit(this);
  place(frameRateEdit_, kIdFrameRateEdit, layout::kFrameRateEdit);
  qualityEdit_ = new QLineEdit(this);
  place(qualityEdit_, kIdQualityEdit, layout::kQualityEdit);
  QPushButton* soundtrack =
      makeButton(kIdSoundtrack, QStringLiteral("&Soundtrack"), layout::kSoundtrackButton);
  QPushButton* generate = makeButton(kIdGenerate, QStringLiteral("&Generate!"), layout::kGenerateButton);
  // Enter anywhere in the dialog means Generate, as the dialog's OK command.
  generate->setDefault(true);
  QPushButton* view = makeButton(kIdView, QStringLiteral("&View"), layout::kViewButton);
  preview_ = new CMYShockwaveFlash(this);
  place(preview_, kIdPreview, layout::kPreview);
  frameRateSpin_ = new UpDownControl(this);
  place(frameRateSpin_, kIdFrameRateSpin, layout::kFrameRateSpin);
  qualitySpin_ = new UpDownControl(this);
  place(qualitySpin_, kIdQualitySpin, layout::kQualitySpin);
  progress_ = new MovieProgressBar(this);
  place(progress_, kIdProgress, layout::kProgress);
  QPushButton* saveAs = makeButton(kIdSaveAs, QStringLiteral("S&ave As..."), layout::kSaveAsButton);
  QPushButton* exit = makeButton(kIdCancel, QStringLiteral("E&xit"), layout::kExitButton);

  setTabChain({pathEdit_, browse, frameRateEdit_, qualityEdit_, soundtrack, generate, view, saveAs, exit});

  for (int id : {kIdSoundtrack, kIdGenerate, kIdView, kIdSaveAs}) enable(id, false);
  // A file dropped on a number box would paste its address as text there.
  for (QWidget* box : {static_cast<QWidget*>(frameRateEdit_), static_cast<QWidget*>(qualityEdit_),
                       static_cast<QWidget*>(frameRateSpin_), static_cast<QWidget*>(qualitySpin_)}) {
    box->setAcceptDrops(false);
    box->installEventFilter(this);
  }

  connect(browse, &QPushButton::clicked, this, &MainDialog::onBrowse);
  connect(generate, &QPushButton::clicked, this, &MainDialog::onGenerate);
  connect(view, &QPushButton::clicked, this, &MainDialog::onPreview);
  connect(soundtrack, &QPushButton::clicked, this, &MainDialog::onSoundTrack);
  connect(saveAs, &QPushButton::clicked, this, &MainDialog::onSaveAs);
  connect(exit, &QPushButton::clicked, this, &MainDialog::reject);

  // Most window managers give a program no system menu of its own, so the About command lives
  // in the dialog's context menu and on F1.
  auto* help = new QShortcut(QKeySequence(Qt::Key_F1), this);
  connect(help, &QShortcut::activated, this, [this] { onSysCommand(kIdAboutFirst); });

  smallerFiles_ = new QAction(QStringLiteral("Smaller files (optimised JPEG tables)"), this);
  smallerFiles_->setCheckable(true);
  smallerFiles_->setChecked(smallerFilesPreferred());
  settings_.optimizeJpeg = smallerFiles_->isChecked();
  videoStream_ =
      new QAction(QStringLiteral("Video stream (for long and HD clips; Flash Player 6 or Ruffle)"), this);
  videoStream_->setCheckable(true);
  videoStream_->setChecked(videoStreamPreferred());
  settings_.videoStream = videoStream_->isChecked();
  connect(videoStream_, &QAction::toggled, this, [this](bool on) {
    settings_.videoStream = on;
    preferVideoStream(on);
  });
  page_ = new QAction(QStringLiteral("Web page that plays it (NAME.html, with Ruffle)"), this);
  page_->setCheckable(true);
  page_->setChecked(pagePreferred());
  settings_.page = page_->isChecked();
  connect(page_, &QAction::toggled, this, [this](bool on) {
    settings_.page = on;
    preferPage(on);
  });
  openFolder_ = new QAction(QStringLiteral("Open Folder"), this);
  connect(openFolder_, &QAction::triggered, this, [this] {
    if (settings_.outputPath.empty()) return;
    const QString folder = QFileInfo(QString::fromStdString(settings_.outputPath)).absolutePath();
    QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
  });
  connect(smallerFiles_, &QAction::toggled, this, [this](bool on) {
    settings_.optimizeJpeg = on;
    preferSmallerFiles(on);
  });
}

MainDialog::~MainDialog() = default;

// A command-line run has already ended inside onInitDialog, so the window is not opened and the
// result left by QDialog::reject is returned.
int MainDialog::runModal() {
  onInitDialog();
  if (endedDuringInit_) return result();
  return exec();
}

bool MainDialog::onInitDialog() {
  if (initialised_) return true;
  initialised_ = true;
  setWindowIcon(applicationIcon());
  commandLineFile_ = commandLineFile(arguments_);
  // The choices of the last run hold in this one, the command-line run included.
  const RememberedNumbers numbers = recallNumbers();
  if (numbers.frameRate) settings_.frameRate = *numbers.frameRate;
  if (numbers.quality) settings_.quality = *numbers.quality;
  if (const std::optional<SoundChoice> sound = recallSoundChoice()) applySoundChoice(*sound);
  autoRun_ = !commandLineFile_.isEmpty();
  frameRateSpin_->setBuddy(frameRateEdit_);
  frameRateSpin_->setRange(ConversionSettings::kMinFrameRate, ConversionSettings::kMaxFrameRate);
  frameRateSpin_->setPosition(settings_.frameRate);
  qualitySpin_->setBuddy(qualityEdit_);
  qualitySpin_->setRange(ConversionSettings::kMinQuality, ConversionSettings::kMaxQuality);
  qualitySpin_->setPosition(settings_.quality);
  frameRateEdit_->setText(QString::number(settings_.frameRate));
  qualityEdit_->setText(QString::number(settings_.quality));
  preview_->raise();
  pathEdit_->setFocus();
  if (autoRun_) runFromCommandLine(commandLineFile_);
  return true;
}

void MainDialog::enable(int id, bool on) {
  if (QWidget* w = control(id)) w->setEnabled(on);
}

// Gives null for an id that was never placed, which enable() tolerates.
QWidget* MainDialog::control(int id) const {
  auto it = controls_.find(id);
  return it == controls_.end() ? nullptr : it->second;
}

// These three also give null when the id belongs to another kind of widget. Callers use the result
// unchecked, so they may pass only ids the constructor placed with that type.
QPushButton* MainDialog::button(int id) const { return qobject_cast<QPushButton*>(control(id)); }
QLineEdit* MainDialog::edit(int id) const { return qobject_cast<QLineEdit*>(control(id)); }
UpDownControl* MainDialog::spinner(int id) const { return qobject_cast<UpDownControl*>(control(id)); }

void MainDialog::onBrowse() {
  FileDialogOptions options;
  options.title = QStringLiteral("Choose Video File...");
  options.filter = browseFilter();
  options.defaultSuffix = QStringLiteral("avi");
  options.initialPath = preferenceStore().value(kLastFolderKey).toString();
  const QStringList paths = prompter_.openFileNames(this, options);
  if (paths.isEmpty()) return;
  chooseInputs(paths);
}

void MainDialog::chooseInput(const QString& path) { chooseInputs({path}); }

void MainDialog::chooseInputs(const QStringList& paths) {
  QApplication::setOverrideCursor(Qt::WaitCursor);
  const QString& path = paths.front();
  inputs_ = paths;
  settings_.inputPath = path.toStdString();
  pathEdit_->setText(path);
  pathEdit_->setToolTip(paths.size() > 1 ? paths.join('\n') : QString());
  enable(kIdGenerate, true);
  enable(kIdSoundtrack, true);
  enable(kIdView, false);
  enable(kIdSaveAs, false);
  // The old movie is no longer the one in hand: it stops playing and the bar forgets it.
  stopPreview();
  progress_->setValue(0);
  showMovie({});
  // The path box shows the first of several; the box under Generate says how many there are.
  progress_->setNote(paths.size() > 1 ? QStringLiteral("%1 files").arg(paths.size()) : QString());
  preferenceStore().setValue(kLastFolderKey, QFileInfo(path).absolutePath());
  QApplication::restoreOverrideCursor();
}

// A relative path is resolved against the working directory, so clip.avi typed with /home/films
// current becomes /home/films/clip.avi. A folder fails isFile just as a missing file does, and on
// failure the earlier input stays in force.
void MainDialog::chooseTypedPath() {
  const QString typed = pathEdit_->text().trimmed();
  if (typed.isEmpty()) return;
  const QFileInfo file(QDir::fromNativeSeparators(typed));
  if (!file.isFile()) {
    prompter_.message(this, QStringLiteral("Cannot find the file %1.").arg(typed), {}, MessageIcon::Warning);
    pathEdit_->setFocus();
    return;
  }
  chooseInput(file.absoluteFilePath());
}

void MainDialog::stopPreview() {
  if (!previewPlaying_) return;
  preview_->stop();
  preview_->setMovie(QString());
  setViewCaption(QStringLiteral("Pre&view"));
  previewPlaying_ = false;
}

void MainDialog::setViewCaption(const QString& caption) {
  QPushButton* view = button(kIdView);
  view->setText(caption);
  // Alt+V is the button's in every state, "Stop" included, so that it never reaches the path
  // box as a typed letter.
  view->setShortcut(QKeySequence(Qt::ALT | Qt::Key_V));
}

// Names the movie in the bar, the tooltips and the title; an empty path clears them all and
// restores the plain title.
void MainDialog::showMovie(const QString& path) {
  QPushButton* view = button(kIdView);
  if (path.isEmpty()) {
    progress_->setMovie({}, {});
    progress_->setToolTip({});
    view->setToolTip({});
    setWindowTitle(QStringLiteral("Quillon"));
    return;
  }
  const QFileInfo movie(path);
  // The C locale keeps the text the same on every system, and the traditional format counts in
  // steps of 1024: 1572864 bytes read as 1.5 MB.
  const QString size = QLocale::c().formattedDataSize(movie.size(), 1, QLocale::DataSizeTraditionalFormat);
  progress_->setMovie(movie.fileName(), size);
  progress_->setToolTip(QDir::toNativeSeparators(path));
  view->setToolTip(QStringLiteral("Plays %1").arg(QDir::toNativeSeparators(path)));
  setWindowTitle(movie.fileName() + QStringLiteral(" \u2014 Quillon"));
}

// On false the person has been told and the box has the focus with its text selected. The field
// may by then hold an out-of-range number, so a caller must not go on to convert with it.
bool MainDialog::transferUnsigned(QLineEdit* box, unsigned& field, unsigned minimum, unsigned maximum) {
  QString text = box->text().trimmed();
  // isDigit also accepts digits of other scripts, hence the limit to codes below 128. Signs and
  // inner spaces fail too: "+5" is refused, while " 5 " passes after trimming.
  bool digits = !text.isEmpty() && std::all_of(text.begin(), text.end(),
                                               [](QChar c) { return c.isDigit() && c.unicode() < 128; });
  // Stays false for text that is not all digits, and also for digits too large for unsigned, where
  // toUInt reports the overflow. Both get the first message.
  bool ok = false;
  unsigned value = digits ? text.toUInt(&ok) : 0;
  QString problem;
  if (!ok) {
    problem = QStringLiteral("Please enter an unsigned integer.");
  } else {
    field = value;  // a number that parsed is kept even when out of range
    if (value < minimum || value > maximum)
      problem = QStringLiteral("Please enter an integer between %1 and %2.").arg(minimum).arg(maximum);
  }
  if (problem.isEmpty()) return true;
  prompter_.message(this, problem, {}, MessageIcon::Warning);
  box->setFocus();
  box->selectAll();
  return false;
}

bool MainDialog::transferFromControls() {
  // The && stops at the first bad box, so one message at most is shown and quality is not read
  // while the frame rate is wrong.
  return transferUnsigned(frameRateEdit_, settings_.frameRate, ConversionSettings::kMinFrameRate,
                          ConversionSettings::kMaxFrameRate) &&
         transferUnsigned(qualityEdit_, settings_.quality, ConversionSettings::kMinQuality,
                          ConversionSettings::kMaxQuality);
}

void MainDialog::onGenerate() {
  if (runner_->isRunning()) return;
  if (!button(kIdGenerate)->isEnabled()) return;
  if (!transferFromControls()) return;
  rememberNumbers(settings_.frameRate, settings_.quality);
  const QStringList inputs =
      inputs_.isEmpty() ? QStringList{QString::fromStdString(settings_.inputPath)} : inputs_;
  bool converted = false, stopped = false;
  // Several files convert one after another with the same settings; a failure is reported by
  // the pipeline and the next file goes on, while a stop ends the whole series.
  for (qsizetype i = 0; i < inputs.size() && !stopped; ++i) {
    settings_.inputPath = inputs[i].toStdString();
    if (!mayReplaceTarget()) continue;
    progress_->setMovie({}, {});
    progress_->setNote({});
    progress_->setValue(0);
    progress_->setStep(inputs.size() > 1 ? QStringLiteral("%1 of %2 \u2014 %3")
                                               .arg(i + 1)
                                               .arg(inputs.size())
                                               .arg(QFileInfo(inputs[i]).fileName())
                                         : QString());
    if (runWithControlsDisabled()) {
      converted = true;
      moviesWrittenHere().insert(comparablePath(settings_.outputPath));
      for (const std::string& part : settings_.outputParts) moviesWrittenHere().insert(comparablePath(part));
    } else {
      stopped = runner_->wasStopped();
    }
  }
  settings_.inputPath = inputs.front().toStdString();
  progress_->setStep({});
  if (converted) {
    enable(kIdView, true);
    enable(kIdSaveAs, true);
  }
  if (stopped) {
    // The earlier movie stays in hand for View and Save As, but the box must not suggest that
    // this run made it.
    showMovie({});
    progress_->setValue(0);
    progress_->setNote(QStringLiteral("Stopped"));
  } else if (!settings_.outputPath.empty() && button(kIdView)->isEnabled()) {
    // The movie in hand: this run's last, or after a failure the earlier one.
    showMovie(QString::fromStdString(settings_.outputPath));
  }
}

bool MainDialog::mayReplaceTarget() {
  const std::string target = settings_.requestedOutputPath.empty() ? outputPathFor(settings_.inputPath)
                                                                   : settings_.requestedOutputPath;
  const QString path = comparablePath(target);
  if (!QFileInfo::exists(path) || moviesWrittenHere().count(path)) return true;
  return prompter_.question(this,
                            QStringLiteral("%1 already exists and was not written by this program since it "
                                           "started. Replace it?")
                                .arg(QDir::toNativeSeparators(path)),
                            {}, MessageIcon::Warning, QStringLiteral("Replace"), QStringLiteral("Cancel"));
}

bool MainDialog::runWithControlsDisabled() {
  // Controls that would be ignored while the run lasts say so; Exit stays, since it asks
  // whether to stop. Each gets back the state it had.
  QPointer<QWidget> focused = focusWidget();
  std::vector<std::pair<QWidget*, bool>> states;
  for (const auto& [id, widget] : controls_) {
    if (id == kIdCancel || id == kIdPreview || id == kIdProgress) continue;
    states.emplace_back(widget, widget->isEnabled());
    widget->setEnabled(false);
  }
  smallerFiles_->setEnabled(false);
  videoStream_->setEnabled(false);
  page_->setEnabled(false);
  const bool converted = runner_->run(conversion_, settings_);
  for (const auto& [widget, on] : states) widget->setEnabled(on);
  smallerFiles_->setEnabled(true);
  videoStream_->setEnabled(true);
  page_->setEnabled(true);
  // Disabling the focused control moved the focus on; it goes back where the person left it.
  if (focused && focused->isEnabled()) focused->setFocus();
  return converted;
}

void MainDialog::setProgress(int done, int total) {
  // The product is formed in long long because done * 100 passes the int limit from about 21.5
  // million on. 50 of 200 gives 25, and a total of zero gives 0 instead of a division by zero.
  int percent = total > 0 ? static_cast<int>(static_cast<long long>(done) * 100 / total) : 0;
  progress_->setRange(0, 100);
  progress_->setValue(std::clamp(percent, 0, 100));
}

// Unlike chooseInput, this leaves the remembered folder alone and has no earlier movie to clear.
void MainDialog::runFromCommandLine(const QString& path) {
  settings_.inputPath = path.toStdString();
  pathEdit_->setText(path);
  enable(kIdGenerate, true);
  enable(kIdSoundtrack, true);
  onGenerate();
  // View starts disabled and nothing but a successful run enables it, so its state tells whether a
  // movie was written. A stopped run counts as failed.
  commandLineFailed_ = !button(kIdView)->isEnabled();
  endedDuringInit_ = true;
  QDialog::reject();
}

void MainDialog::onPreview() {
  preview_->raise();
  if (!previewPlaying_) {
    if (settings_.outputPath.empty()) return;
    preview_->setMovie(QString::fromStdString(settings_.outputPath));
    preview_->play();
    setViewCaption(QStringLiteral("Stop"));
    previewPlaying_ = true;
  } else {
    stopPreview();
  }
}

void MainDialog::onSoundTrack() {
  SoundTrackDialog dialog(prompter_, this);
  // The choice in force, so that OK keeps it; the first opening shows the dialog's defaults.
  if (soundChoice_)
    dialog.setChoice(soundChoice_->encodeAudio, soundChoice_->audioSource, soundChoice_->externalAudioPath);
  dialog.setSoundSync(settings_.soundSync == SoundSync::Stream ? 1 : 0);
  dialog.setClipFolder(QFileInfo(QString::fromStdString(settings_.inputPath)).absolutePath());
  if (dialog.exec() != QDialog::Accepted) return;
  const SoundChoice choice{dialog.encodeAudio(), dialog.audioSource(), dialog.externalAudioPath(),
                           dialog.soundSync()};
  applySoundChoice(choice);
  rememberSoundChoice(choice);
}

void MainDialog::applySoundChoice(const SoundChoice& choice) {
  settings_.encodeAudio = choice.encodeAudio;
  settings_.externalAudioPath = choice.externalAudioPath.toStdString();
  settings_.useExternalAudio = choice.audioSource == 1 ? 1 : 0;
  settings_.soundSync = choice.keepInStep ? SoundSync::Stream : SoundSync::Event;
  soundChoice_ = choice;
}

void MainDialog::onSaveAs() {
  FileDialogOptions options;
  options.title = QStringLiteral("Save As");
  options.defaultSuffix = QStringLiteral("swf");
  options.filter = kSwfFilter;
  options.initialPath = QString::fromStdString(settings_.outputPath);
  if (settings_.outputPath.empty()) return;
  QString target = prompter_.saveFileName(this, options);
  if (target.isEmpty()) return;
  if (const Status moved = moveMovie(settings_.outputPath, target.toStdString()); !moved) {
    const int error = moved.failure().errorNumber;
    prompter_.message(this,
                      QStringLiteral("Cannot move the movie to %1.").arg(QDir::toNativeSeparators(target)),
                      QStringLiteral("Save As"), MessageIcon::Warning,
                      QString::fromLocal8Bit(systemErrorMessage(error).c_str()));
    return;
  }
  settings_.outputPath = target.toStdString();
  moviesWrittenHere().insert(comparablePath(settings_.outputPath));
  showMovie(target);
}

void MainDialog::onSysCommand(int id) {
  // Ids 16 to 31 open the box and others are ignored; F1 and the context menu both send 16.
  if (id < kIdAboutFirst || id > kIdAboutLast) return;
  AboutBox about(this);
  about.exec();
}

void MainDialog::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.drawPixmap(0, 0, background_);
}

void MainDialog::contextMenuEvent(QContextMenuEvent* event) {
  QMenu menu(this);
  openFolder_->setEnabled(!settings_.outputPath.empty() &&
                          QFileInfo::exists(QString::fromStdString(settings_.outputPath)));
  menu.addAction(openFolder_);
  menu.addAction(smallerFiles_);
  menu.addAction(videoStream_);
  menu.addAction(page_);
  menu.addSeparator();
  QAction* about = menu.addAction(kAboutCommand);
  if (menu.exec(event->globalPos()) == about) onSysCommand(kIdAboutFirst);
}

// QDialog's own accept would close the window; here OK starts a conversion and the window stays.
void MainDialog::accept() { onGenerate(); }

// The Exit button, Escape and the close box all arrive here. During a conversion the window stays
// open whatever the answer, because run() is still on the stack and using this object; closing
// takes another request once the run has ended.
void MainDialog::reject() {
  if (runner_->isRunning()) {
    if (prompter_.question(this, QStringLiteral("Stop the conversion?"), {}, MessageIcon::Warning))
      runner_->requestStop();
    return;
  }
  if (previewPlaying_) preview_->stop();
  QDialog::reject();
}

bool MainDialog::isNumberBox(const QWidget* widget) const {
  for (; widget && widget != this; widget = widget->parentWidget())
    if (widget == frameRateEdit_ || widget == qualityEdit_ || widget == frameRateSpin_ ||
        widget == qualitySpin_)
      return true;
  return false;
}

QStringList MainDialog::droppedFiles(const QDropEvent& event) const {
  if (isNumberBox(childAt(event.position().toPoint()))) return {};
  const QMimeData* mime = event.mimeData();
  if (!mime || !mime->hasUrls() || mime->urls().isEmpty()) return {};
  // All or nothing: a folder or a web address among them refuses the drop, so that what is
  // converted is what the person sees they dropped.
  QStringList files;
  for (const QUrl& url : mime->urls()) {
    if (!url.isLocalFile()) return {};
    const QFileInfo file(url.toLocalFile());
    if (!file.isFile()) return {};
    files << file.absoluteFilePath();
  }
  return files;
}

namespace {

/// Takes a drop as a copy or a link, whatever the source proposes: a source that honoured a
/// move would delete the person's file once the dialog had it. False when it offers neither.
bool acceptAsCopyOrLink(QDropEvent& event) {
  Qt::DropAction action = event.proposedAction();
  if (action != Qt::CopyAction && action != Qt::LinkAction) {
    if (event.possibleActions() & Qt::CopyAction)
      action = Qt::CopyAction;
    else if (event.possibleActions() & Qt::LinkAction)
      action = Qt::LinkAction;
    else
      return false;
  }
  event.setDropAction(action);
  event.accept();
  return true;
}

}  // namespace

void MainDialog::dragEnterEvent(QDragEnterEvent* event) {
  if (droppedFiles(*event).isEmpty() || !acceptAsCopyOrLink(*event)) event->ignore();
}

void MainDialog::dragMoveEvent(QDragMoveEvent* event) {
  if (droppedFiles(*event).isEmpty() || !acceptAsCopyOrLink(*event)) event->ignore();
}

void MainDialog::dropEvent(QDropEvent* event) {
  const QStringList paths = droppedFiles(*event);
  if (paths.isEmpty() || !acceptAsCopyOrLink(*event)) return event->ignore();
  chooseInputs(paths);
}

bool MainDialog::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  if (watched == pathEdit_ && type == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    // Enter here takes the typed path; elsewhere it stays the Generate command.
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
      chooseTypedPath();
      return true;
    }
    // An Alt chord is a command, never a letter for the path, even when the button it names
    // is disabled.
    const auto modifiers = static_cast<QKeyEvent*>(event)->modifiers();
    if ((modifiers & Qt::AltModifier) && !(modifiers & Qt::ControlModifier)) return true;
  }
  if (watched != pathEdit_ &&
      (type == QEvent::DragEnter || type == QEvent::DragMove || type == QEvent::Drop)) {
    event->ignore();
    return true;
  }
  return QDialog::eventFilter(watched, event);
}

}  // namespace quillon
