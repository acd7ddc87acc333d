#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QContextMenuEvent>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QTest>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QWheelEvent>
#include <atomic>
#include <chrono>
#include <fstream>
#include <map>
#include <stdexcept>

#include "../player/QtTestApplication.h"
#include "../player/SwfTestWriter.h"
#include "FakePrompter.h"
#include "TabChain.h"
#include "app/AboutBox.h"
#include "app/CMYShockwaveFlash.h"
#include "app/ControlIds.h"
#include "app/MainDialog.h"
#include "app/MovieProgressBar.h"
#include "app/SoundTrackDialog.h"
#include "app/UpDownControl.h"
#include "player/SwfPlayerWidget.h"

namespace quillon {
namespace {

using test::FakePrompter;

/// Takes the addresses the program asks the desktop to open.
class UrlCatcher : public QObject {
  Q_OBJECT

 public:
  QList<QUrl> urls;

 public slots:
  // QDesktopServices calls this by the name given to setUrlHandler(), through Qt's meta-object
  // system. It therefore has to stay a slot called open that takes one QUrl, and the class needs
  // Q_OBJECT and the .moc include at the end.
  void open(const QUrl& url) { urls << url; }
};

/// A stand-in for the pipeline: writes a small two-frame movie beside the input (or fails),
/// reports progress, and remembers what it was given and on which thread it ran.
struct FakeConversion {
  bool succeed = true;
  int calls = 0;
  ConversionSettings seen;
  bool ranOffInterfaceThread = false;
  std::string failureMessage;
  size_t padding = 0;  // bytes after the movie, to make it as large as a test needs

  // The returned function keeps a pointer to this object and reads succeed, failureMessage and
  // padding when it runs. A test can thus change them between two Generate clicks on the same
  // dialog, but the object has to outlive the dialogs that were given the function.
  Conversion function() {
    return [this](ConversionSettings& settings, UserInterface& ui) {
      ++calls;
      // Copied before outputPath is changed further down, so it shows the settings just as the
      // dialog handed them over.
      seen = settings;
      ranOffInterfaceThread = QThread::currentThread() != qApp->thread();
      // The one report of progress, so the bar is left at a third after a run that fails.
      ui.setProgress(1, 3);
      if (!failureMessage.empty()) ui.showMessage(failureMessage, "Caution", MessageIcon::Warning);
      // A failing run leaves before the file is written and before outputPath is set, so whatever
      // an earlier run made stays as it was.
      if (!succeed) return false;
      test::SwfTestWriter w(40, 30, 12);
      w.background(10, 20, 30);
      w.showFrame();
      w.showFrame();
      auto bytes = w.bytes();
      bytes.resize(bytes.size() + padding);
      // The ending is added to the whole name: clip.avi gives clip.avi.swf, not clip.swf. The
      // tests build the file names, titles and tooltips they expect from this.
      std::string out = settings.inputPath + ".swf";
      std::ofstream(out, std::ios::binary)
          .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
      // This is how the dialog learns where the movie went; View, Save As and Open Folder work
      // from it.
      settings.outputPath = out;
      return true;
    };
  }
};

class MainDialogTest : public testing::Test {
 public:  // the table rows act through a reference to the fixture
  void SetUp() override {
    // Comes first because Qt allows no widget to be made before the application object exists.
    test::qtApplication();
    ASSERT_TRUE(dir_.isValid());
    // What the dialog remembers goes to this test's own store.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir_.filePath("settings"));
    input_ = dir_.filePath("clip.avi");
    QFile f(input_);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  }

  // Runs onInitDialog() directly, without the modal loop, so the test keeps control and can press
  // buttons itself. Calling it again within one test acts like a restart of the program, since the
  // new dialog reads the same store.
  std::unique_ptr<MainDialog> makeDialog(QStringList arguments = {}) {
    auto dialog = std::make_unique<MainDialog>(prompter_, std::move(arguments), conversion_.function());
    dialog->onInitDialog();
    return dialog;
  }

  // The answer has to be queued before the click, because the click asks the prompter before it
  // returns. Answers are taken from the front, so one left over from an earlier step would be used
  // instead; an empty one cancels.
  void browse(MainDialog& dialog, const QString& answer) {
    prompter_.fileAnswers.push_back(answer);
    dialog.button(kIdBrowse)->click();
  }

  static std::array<bool, 4> buttonStates(MainDialog& d) {
    return {d.button(kIdGenerate)->isEnabled(), d.button(kIdSoundtrack)->isEnabled(),
            d.button(kIdView)->isEnabled(), d.button(kIdSaveAs)->isEnabled()};
  }

  QTemporaryDir dir_;
  QString input_;
  FakePrompter prompter_;
  FakeConversion conversion_;
};

// All rows act on one dialog, so their order is part of the test. A failure leaves View and Save
// As off when there is no movie yet, but on when an earlier run made one, and choosing a new file
// switches both off again.
TEST_F(MainDialogTest, ButtonsFollowTheEnableStateTable) {
  using States = std::array<bool, 4>;  // Generate, Soundtrack, View, Save As
  struct Row {
    const char* event;
    std::function<void(MainDialogTest&, MainDialog&)> act;
    States expected;
  };
  const auto browseCancelled = [](MainDialogTest& t, MainDialog& d) { t.browse(d, {}); };
  const auto browseConfirmed = [](MainDialogTest& t, MainDialog& d) { t.browse(d, t.input_); };
  const auto generateFailing = [](MainDialogTest& t, MainDialog& d) {
    // Failure is set for this one click and taken back, so that the next row that generates
    // succeeds. This works because click() returns only when the conversion has ended.
    t.conversion_.succeed = false;
    d.button(kIdGenerate)->click();
    t.conversion_.succeed = true;
  };
  const Row rows[] = {
      {"dialog opened", [](auto&, auto&) {}, {false, false, false, false}},
      {"Browse cancelled", browseCancelled, {false, false, false, false}},
      {"Browse confirmed", browseConfirmed, {true, true, false, false}},
      {"generate failed", generateFailing, {true, true, false, false}},
      {"generate succeeded",
       [](auto&, auto& d) { d.button(kIdGenerate)->click(); },
       {true, true, true, true}},
      {"generate failed after a success", generateFailing, {true, true, true, true}},
      {"Browse cancelled after a success", browseCancelled, {true, true, true, true}},
      {"a new file chosen", browseConfirmed, {true, true, false, false}},
  };
  auto dialog = makeDialog();
  for (const Row& row : rows) {
    SCOPED_TRACE(row.event);
    row.act(*this, *dialog);
    EXPECT_EQ(buttonStates(*dialog), row.expected);
    EXPECT_TRUE(dialog->button(kIdBrowse)->isEnabled());
    EXPECT_TRUE(dialog->button(kIdCancel)->isEnabled());
  }
  EXPECT_EQ(dialog->settings().inputPath, input_.toStdString());
  EXPECT_EQ(dialog->edit(kIdPathEdit)->text(), input_);
}

// Tab takes the controls in the dialog's order, not in the order they were made in.
TEST_F(MainDialogTest, TabReachesTheControlsInTheDialogsOrder) {
  auto d = makeDialog();
  // The walk starts at the path box. The arrows beside the number boxes are not in the list, so
  // Tab has to pass them by.
  const std::vector<QWidget*> order = {
      d->edit(kIdPathEdit),    d->button(kIdBrowse),     d->edit(kIdFrameRateEdit),
      d->edit(kIdQualityEdit), d->button(kIdSoundtrack), d->button(kIdGenerate),
      d->button(kIdView),      d->button(kIdSaveAs),     d->button(kIdCancel)};
  EXPECT_EQ(test::tabStops(*d, order.front()), order);
}

TEST_F(MainDialogTest, BrowseAsksForAnExistingMediaFile) {
  auto dialog = makeDialog();
  browse(*dialog, {});
  ASSERT_EQ(prompter_.fileDialogs.size(), 1u);
  // A reference into the prompter's vector: it holds as long as no other file dialog is opened
  // below, since adding an entry can move the stored ones.
  const FileDialogOptions& asked = prompter_.fileDialogs[0];
  EXPECT_EQ(asked.title, "Choose Video File...");
  EXPECT_EQ(asked.defaultSuffix, "avi");
  QStringList filters = qtNameFilters(asked.filter);
  // The lists are compared word for word, endings and order included. A video ending such as *.mp4
  // stands both in the first entry and in the one for other videos, so a new ending of that kind
  // changes two of the expected strings.
  ASSERT_EQ(filters.size(), 8);
  EXPECT_EQ(
      filters.front(),
      "All Media Files (*.avi *.mpg *.mpeg *.m1v *.m2v *.mov *.mp4 *.m4v *.mkv *.webm *.flv *.wmv *.asf *.ts "
      "*.m2ts *.mts *.3gp *.ogv *.vob *.dv *.mxf *.h264 *.264 *.hevc *.h265 *.ivf *.y4m *.bmp *.jpg *.jpeg "
      "*.jpe *.gif *.png *.webp *.tif *.tiff *.heic *.heif *.avif)");
  EXPECT_EQ(filters[6],
            "Other Video Files (*.mp4 *.m4v *.mkv *.webm *.flv *.wmv *.asf *.ts *.m2ts *.mts *.3gp *.ogv "
            "*.vob *.dv *.mxf *.h264 *.264 *.hevc *.h265 *.ivf *.y4m)");
  EXPECT_EQ(filters.back(), "All Files (*)");
  EXPECT_TRUE(dialog->settings().inputPath.empty());
}

TEST_F(MainDialogTest, GenerateChecksBothBoxesBeforeConverting) {
  struct Row {
    const char* name;
    QString frameRate, quality;
    QString message;  // empty: converts
    // The box that must get the focus so that the value can be corrected. Rows that convert give
    // 0, which is not looked at.
    int focusId;
  };
  const Row rows[] = {
      {"frame rate above its range", "30", "50", "Please enter an integer between 2 and 25.",
       kIdFrameRateEdit},
      {"frame rate below its range", "1", "50", "Please enter an integer between 2 and 25.",
       kIdFrameRateEdit},
      {"quality below its range", "8", "24", "Please enter an integer between 25 and 100.", kIdQualityEdit},
      {"quality above its range", "8", "101", "Please enter an integer between 25 and 100.", kIdQualityEdit},
      {"not a number", "eight", "50", "Please enter an unsigned integer.", kIdFrameRateEdit},
      {"negative", "8", "-50", "Please enter an unsigned integer.", kIdQualityEdit},
      {"empty", "", "50", "Please enter an unsigned integer.", kIdFrameRateEdit},
      {"too large for any integer", "99999999999", "50", "Please enter an unsigned integer.",
       kIdFrameRateEdit},
      {"both ends of the ranges", " 25 ", "25", {}, 0},
      {"the other ends", "2", "100", {}, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    prompter_.messages.clear();
    conversion_.calls = 0;
    // A new dialog for every row: a refused row must leave View disabled, and a movie made by
    // another row on the same dialog would have enabled it.
    auto dialog = makeDialog();
    browse(*dialog, input_);
    dialog->edit(kIdFrameRateEdit)->setText(row.frameRate);
    dialog->edit(kIdQualityEdit)->setText(row.quality);
    dialog->button(kIdGenerate)->click();
    if (row.message.isEmpty()) {
      EXPECT_TRUE(prompter_.messages.empty());
      ASSERT_EQ(conversion_.calls, 1);
      // One row types 25 with a space on either side and must still arrive as 25, hence the
      // trimming here.
      EXPECT_EQ(conversion_.seen.frameRate, row.frameRate.trimmed().toUInt());
      EXPECT_EQ(conversion_.seen.quality, row.quality.toUInt());
    } else {
      ASSERT_EQ(prompter_.messages.size(), 1u);
      EXPECT_EQ(prompter_.messages[0].text, row.message);
      EXPECT_EQ(prompter_.messages[0].icon, MessageIcon::Warning);
      EXPECT_EQ(conversion_.calls, 0);
      // The dialog is not shown in this test. QWidget::focusWidget() still works, as it gives the
      // child that last asked for the focus, whether or not the window is active.
      EXPECT_EQ(dialog->focusWidget(), dialog->control(row.focusId));
      EXPECT_FALSE(dialog->button(kIdView)->isEnabled());
    }
  }
}

TEST_F(MainDialogTest, SpinnersWrapAndStayInRange) {
  auto dialog = makeDialog();
  struct Row {
    const char* name;
    int spinId;
    QString start;
    int direction;
    QString expected;
  };
  // The rows share one dialog, and the last depends on the one before it. Stepping quality down
  // from 50 leaves 49 as the last good value; the text 500 is out of range, so the step up
  // continues from 49 and gives 50.
  const Row rows[] = {
      {"frame rate up from the top wraps", kIdFrameRateSpin, "25", +1, "2"},
      {"frame rate down from the bottom wraps", kIdFrameRateSpin, "2", -1, "25"},
      {"frame rate up from a typed value", kIdFrameRateSpin, "12", +1, "13"},
      {"quality up from the top wraps", kIdQualitySpin, "100", +1, "25"},
      {"quality down", kIdQualitySpin, "50", -1, "49"},
      // A value the arrows cannot take continues from the last good one.
      {"out-of-range text", kIdQualitySpin, "500", +1, "50"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    UpDownControl* spin = dialog->spinner(row.spinId);
    // Relies on the control ids: the id of a number box is one less than the id of its arrows.
    // Renumbering either breaks this lookup.
    QLineEdit* box = dialog->edit(row.spinId - 1);
    box->setText(row.start);
    (row.direction > 0 ? spin->upButton() : spin->downButton())->click();
    EXPECT_EQ(box->text(), row.expected);
  }
}

TEST_F(MainDialogTest, ConversionRunsOffTheInterfaceThreadWithItsMessagesAndProgress) {
  auto dialog = makeDialog();
  browse(*dialog, input_);
  conversion_.succeed = false;
  conversion_.failureMessage = "Failed to convert video.";
  dialog->button(kIdGenerate)->click();
  EXPECT_TRUE(conversion_.ranOffInterfaceThread);
  ASSERT_EQ(prompter_.messages.size(), 1u);
  EXPECT_EQ(prompter_.messages[0].text, "Failed to convert video.");
  EXPECT_EQ(prompter_.messages[0].caption, "Caution");
  auto* progress = qobject_cast<QProgressBar*>(dialog->control(kIdProgress));
  EXPECT_EQ(progress->value(), 33);  // 1 of 3, truncated
  // The override cursor belongs to the whole application, so a wait cursor left behind by a failed
  // run would also stay for the tests that follow.
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST_F(MainDialogTest, TheWindowIgnoresInputWhileConverting) {
  // Declared ahead of the conversion, which captures it by reference and needs it while running;
  // the dialog itself can be made only once the conversion exists.
  std::unique_ptr<MainDialog> dialog;
  Qt::CursorShape cursorDuring = Qt::ArrowCursor;
  // While it runs, the conversion has the interface thread click Exit, press Escape and close
  // the window: none of it may reach the dialog.
  Conversion poke = [&](ConversionSettings&, UserInterface&) {
    // Widgets may be touched only on the interface thread. The blocking call makes the conversion
    // wait there, so all three attempts are over before it returns. It would deadlock if the
    // conversion ran on the interface thread itself.
    QMetaObject::invokeMethod(
        qApp,
        [&] {
          // The shape is copied while the run lasts, because the cursor is gone by the time the
          // test looks. With no override cursor set the pointer is null, and the arrow noted
          // instead fails the check below.
          cursorDuring =
              QApplication::overrideCursor() ? QApplication::overrideCursor()->shape() : Qt::ArrowCursor;
          QPushButton* exit = dialog->button(kIdCancel);
          QPointF centre = QRectF(exit->rect()).center();
          for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
            // A press and a release are sent as events, since click() would call the button
            // directly and so get past whatever holds back input during a conversion.
            QMouseEvent click(type, centre, exit->mapToGlobal(centre), Qt::LeftButton, Qt::LeftButton,
                              Qt::NoModifier);
            QApplication::sendEvent(exit, &click);
          }
          QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
          QApplication::sendEvent(dialog.get(), &escape);
          dialog->close();
        },
        Qt::BlockingQueuedConnection);
    return false;
  };
  dialog = std::make_unique<MainDialog>(prompter_, QStringList{}, poke);
  dialog->onInitDialog();
  dialog->show();
  browse(*dialog, input_);
  dialog->button(kIdGenerate)->click();
  EXPECT_EQ(cursorDuring, Qt::WaitCursor);
  EXPECT_TRUE(dialog->isVisible());
  // Each of the three asked whether to stop, and the answer No carried on.
  ASSERT_EQ(prompter_.questions.size(), 3u);
  // No answers were scripted, so the prompter gives false to every question, which here means
  // carrying on.
  for (const auto& question : prompter_.questions) EXPECT_EQ(question.text, "Stop the conversion?");
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  dialog->button(kIdCancel)->click();  // afterwards the window listens again
  EXPECT_FALSE(dialog->isVisible());
}

TEST_F(MainDialogTest, OnlyExitStaysEnabledWhileConvertingAndEachControlGetsItsStateBack) {
  std::unique_ptr<MainDialog> dialog;
  std::map<int, bool> during;
  // Starts as true so that the check fails if the conversion never looks. Despite its name it
  // covers all three encoder choices: it stays true if even one of them is enabled during the run.
  bool smallerDuring = true;
  const int ids[] = {kIdPathEdit, kIdBrowse, kIdFrameRateEdit, kIdQualityEdit, kIdSoundtrack, kIdGenerate,
                     kIdView,     kIdSaveAs, kIdFrameRateSpin, kIdQualitySpin, kIdCancel};
  Conversion look = [&](ConversionSettings& settings, UserInterface& ui) {
    QMetaObject::invokeMethod(
        qApp,
        [&] {
          // Fills the map on the interface thread while the conversion waits, and the test reads
          // it after the run, so it needs no lock.
          for (int id : ids) during[id] = dialog->control(id)->isEnabled();
          smallerDuring = dialog->smallerFilesAction()->isEnabled() ||
                          dialog->videoStreamAction()->isEnabled() || dialog->pageAction()->isEnabled();
        },
        Qt::BlockingQueuedConnection);
    return conversion_.function()(settings, ui);
  };
  dialog = std::make_unique<MainDialog>(prompter_, QStringList{}, look);
  dialog->onInitDialog();
  dialog->show();
  browse(*dialog, input_);
  // Qt moves the focus away from a widget that is disabled, and Generate is disabled during the
  // run. The last line checks that the focus has come back to it.
  dialog->button(kIdGenerate)->setFocus();
  std::map<int, bool> before;
  for (int id : ids) before[id] = dialog->control(id)->isEnabled();
  dialog->button(kIdGenerate)->click();
  for (int id : ids) {
    SCOPED_TRACE(id);
    EXPECT_EQ(during[id], id == kIdCancel);
  }
  EXPECT_FALSE(smallerDuring);
  EXPECT_TRUE(dialog->smallerFilesAction()->isEnabled());
  EXPECT_TRUE(dialog->videoStreamAction()->isEnabled());
  EXPECT_TRUE(dialog->pageAction()->isEnabled());
  // Afterwards: the states from before, apart from what the written movie enables.
  before[kIdView] = before[kIdSaveAs] = true;
  for (int id : ids) EXPECT_EQ(dialog->control(id)->isEnabled(), before[id]) << id;
  EXPECT_EQ(dialog->focusWidget(), dialog->button(kIdGenerate));
}

TEST_F(MainDialogTest, ViewStopPreviewPlaysAndReleasesTheMovie) {
  auto dialog = makeDialog();
  QPushButton* view = dialog->button(kIdView);
  SwfPlayerWidget* player = dialog->preview()->player();
  // Called directly because View is still disabled, and click() does nothing on a disabled button.
  // The handler itself has to cope with there being no movie.
  dialog->onPreview();  // before any conversion: nothing to play
  EXPECT_EQ(view->text(), "&View");
  EXPECT_FALSE(player->hasMovie());

  browse(*dialog, input_);
  dialog->button(kIdGenerate)->click();
  const QString movie = QString::fromStdString(dialog->settings().outputPath);
  struct Step {
    const char* caption;
    bool playing;
  };
  // The caption names what the next click will do, so it reads Stop while the movie plays. After
  // stopping it becomes Preview and does not go back to the View it showed at first.
  for (const Step& step : {Step{"Stop", true}, Step{"Preview", false}, Step{"Stop", true}}) {
    SCOPED_TRACE(step.caption);
    view->click();
    EXPECT_EQ(QString(view->text()).remove('&'), step.caption);
    EXPECT_EQ(dialog->previewPlaying(), step.playing);
    // Stopping does more than pause: the player has no movie any more and the preview's path is
    // empty, and the next click loads the movie again and starts at frame 0.
    EXPECT_EQ(player->hasMovie(), step.playing);
    EXPECT_EQ(player->isPlaying(), step.playing);
    EXPECT_EQ(dialog->preview()->movie(), step.playing ? movie : QString());
    if (step.playing) {
      EXPECT_EQ(player->currentFrame(), 0);  // from the start every time
    }
  }
}

TEST_F(MainDialogTest, SaveAsReplacesTheFileAndThePreviewFollowsIt) {
  auto dialog = makeDialog();
  browse(*dialog, input_);
  dialog->button(kIdGenerate)->click();
  const QString written = QString::fromStdString(dialog->settings().outputPath);
  // A copy to compare with later, because Save As moves the movie away from its first place
  // instead of copying it.
  QFile::copy(written, dir_.filePath("expected.swf"));
  const QString target = dir_.filePath("kept.swf");
  {
    QFile old(target);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    // The target already exists with other content, so the comparison further down also shows that
    // the old file was replaced in full.
    old.write("an older file");
  }

  prompter_.fileAnswers.push_back({});  // cancelled: nothing moves
  dialog->button(kIdSaveAs)->click();
  EXPECT_EQ(dialog->settings().outputPath, written.toStdString());
  EXPECT_TRUE(QFile::exists(written));
  EXPECT_EQ(prompter_.fileDialogs.back().defaultSuffix, "swf");
  EXPECT_EQ(prompter_.fileDialogs.back().initialPath, written);
  EXPECT_EQ(qtNameFilters(prompter_.fileDialogs.back().filter),
            (QStringList{"SWF Movies (*.swf)", "All Files (*)"}));

  dialog->button(kIdView)->click();  // playing while it is moved
  prompter_.fileAnswers.push_back(target);
  dialog->button(kIdSaveAs)->click();
  EXPECT_EQ(dialog->settings().outputPath, target.toStdString());
  EXPECT_FALSE(QFile::exists(written));
  QFile moved(target), expected(dir_.filePath("expected.swf"));
  ASSERT_TRUE(moved.open(QIODevice::ReadOnly) && expected.open(QIODevice::ReadOnly));
  EXPECT_EQ(moved.readAll(), expected.readAll());

  // That the first of these clicks stops the movie means the move left it playing. The second has
  // to load it from the new path, as nothing is left at the old one.
  dialog->button(kIdView)->click();  // Stop
  dialog->button(kIdView)->click();  // Preview, from the new place
  EXPECT_EQ(dialog->preview()->movie(), target);
  EXPECT_TRUE(dialog->preview()->player()->hasMovie());

  EXPECT_EQ(dialog->windowTitle(), "kept.swf \u2014 Quillon");

  // A move that fails keeps the movie where it was, and says why.
  ASSERT_TRUE(prompter_.messages.empty());
  // The folder does not exist, so the move must fail. The message names the target, the detail is
  // the system's own text for a missing file or folder, and the path and title must still be those
  // of the earlier, successful move.
  prompter_.fileAnswers.push_back(dir_.filePath("no-such-folder/x.swf"));
  dialog->button(kIdSaveAs)->click();
  EXPECT_EQ(dialog->settings().outputPath, target.toStdString());
  EXPECT_TRUE(QFile::exists(target));
  ASSERT_EQ(prompter_.messages.size(), 1u);
  EXPECT_EQ(prompter_.messages[0].text,
            "Cannot move the movie to " + dir_.filePath("no-such-folder/x.swf") + ".");
  EXPECT_EQ(prompter_.messages[0].detail, "No such file or directory");
  EXPECT_EQ(dialog->windowTitle(), "kept.swf \u2014 Quillon");
}

TEST_F(MainDialogTest, CommandLineRunConvertsWithTheDefaultsAndEndsTheDialog) {
  struct Row {
    const char* name;
    QStringList arguments;
    bool succeed;
    bool converts;
  };
  const Row rows[] = {
      {"a file", {input_}, true, true},
      {"an option before the file", {"--verbose", input_}, true, true},
      {"a name after --", {"--", "-odd.avi"}, false, true},
      {"a failing file still ends the dialog", {input_}, false, true},
      {"no file", {}, true, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    conversion_.calls = 0;
    conversion_.succeed = row.succeed;
    conversion_.failureMessage = row.succeed ? "" : "Failed to convert video.";
    prompter_.messages.clear();
    // onInitDialog() is not called here, unlike in makeDialog(): with a file named, the conversion
    // runs inside runModal(), which then returns without waiting for anyone.
    MainDialog dialog(prompter_, row.arguments, conversion_.function());
    // The timer has to be queued before runModal(), which blocks until the dialog is closed.
    // Without the click on Exit this row would never end.
    if (!row.converts) {
      // The interactive case: the dialog stays up until closed.
      QTimer::singleShot(0, &dialog, [&] {
        EXPECT_TRUE(dialog.isVisible());
        dialog.button(kIdCancel)->click();
      });
    }
    EXPECT_EQ(dialog.runModal(), QDialog::Rejected);
    // Both kinds of run end with Rejected, so this flag is what tells a command-line run from a
    // dialog the person closed.
    EXPECT_EQ(dialog.endedDuringInit(), row.converts);
    EXPECT_EQ(conversion_.calls, row.converts ? 1 : 0);
    if (!row.converts) continue;
    EXPECT_EQ(QString::fromStdString(conversion_.seen.inputPath), row.arguments.back());
    EXPECT_EQ(conversion_.seen.frameRate, 8u);
    EXPECT_EQ(conversion_.seen.quality, 50u);
    EXPECT_EQ(conversion_.seen.encodeAudio, 0);
    EXPECT_EQ(conversion_.seen.useExternalAudio, 0);
    EXPECT_EQ(prompter_.messages.size(), row.succeed ? 0u : 1u);
    EXPECT_TRUE(dialog.button(kIdGenerate)->isEnabled());
    EXPECT_TRUE(dialog.button(kIdSoundtrack)->isEnabled());
  }
}

TEST_F(MainDialogTest, SoundTrackChoicesReachTheSettingsOnlyOnOk) {
  auto dialog = makeDialog();
  browse(*dialog, input_);
  // Planted directly in the settings and unlike what the sound dialog opens with. Cancel must
  // leave the 1 in place, while OK must turn it into 0 and empty the path.
  dialog->settings().useExternalAudio = 1;
  dialog->settings().externalAudioPath = "/somewhere/old.wav";
  // Queues the reply first and then presses the button, since the click does not return until the
  // sound dialog has been closed. The queued step finds that dialog as the active modal widget and
  // ends it by calling its accept or reject slot by name.
  auto answer = [&](bool ok, bool keepInStep = false) {
    QTimer::singleShot(0, dialog.get(), [ok, keepInStep] {
      QWidget* modal = QApplication::activeModalWidget();
      ASSERT_NE(modal, nullptr);
      ASSERT_EQ(modal->windowTitle(), "Sound Track");
      if (keepInStep)
        for (auto* box : modal->findChildren<QCheckBox*>())
          if (box->text() == "Keep sound in step with the pictures") box->click();
      QMetaObject::invokeMethod(modal, ok ? "accept" : "reject");
    });
    dialog->button(kIdSoundtrack)->click();
  };
  answer(false);
  EXPECT_EQ(dialog->settings().useExternalAudio, 1);
  EXPECT_EQ(dialog->settings().encodeAudio, 0);
  // OK on the fresh defaults: sound on, the clip's own track, no file.
  answer(true);
  EXPECT_EQ(dialog->settings().encodeAudio, 1);
  EXPECT_EQ(dialog->settings().useExternalAudio, 0);
  EXPECT_EQ(dialog->settings().externalAudioPath, "");
  EXPECT_EQ(dialog->settings().soundSync, SoundSync::Event);
  // The box shows the choice in force: ticked once it stays ticked, until it is unticked.
  for (auto [tick, sync] :
       {std::pair{true, SoundSync::Stream}, {false, SoundSync::Stream}, {true, SoundSync::Event}}) {
    // The first value of each pair says whether to click the box, not how it should end up.
    // Clicked, left alone and clicked again, it goes to ticked, ticked and unticked, which gives
    // Stream, Stream and Event.
    answer(true, tick);
    EXPECT_EQ(dialog->settings().soundSync, sync);
  }
}

TEST_F(MainDialogTest, SuccessNamesTheMovieAndANewFileForgetsIt) {
  auto dialog = makeDialog();
  auto* bar = qobject_cast<QProgressBar*>(dialog->control(kIdProgress));
  QPushButton* view = dialog->button(kIdView);
  browse(*dialog, input_);
  EXPECT_FALSE(bar->isTextVisible());
  EXPECT_EQ(dialog->windowTitle(), "Quillon");

  // The size shown counts 1,048,576 bytes to the megabyte: 4,100,000 divided by that is 3.91,
  // shown as 3.9 MB. Counted in millions it would read 4.1.
  conversion_.padding = 4'100'000;
  dialog->button(kIdGenerate)->click();
  EXPECT_TRUE(bar->isTextVisible());
  EXPECT_EQ(bar->text(), "clip.avi.swf \u2014 3.9 MB");
  EXPECT_EQ(dialog->windowTitle(), "clip.avi.swf \u2014 Quillon");
  EXPECT_EQ(view->toolTip(), "Plays " + input_ + ".swf");

  // A small movie is counted in bytes.
  conversion_.padding = 0;
  dialog->button(kIdGenerate)->click();
  // Only the start and the end are compared, so the test does not depend on the exact number of
  // bytes the test writer produces.
  EXPECT_TRUE(bar->text().startsWith("clip.avi.swf \u2014 ") && bar->text().endsWith(" bytes"))
      << bar->text().toStdString();

  // A failed run leaves the earlier movie named.
  conversion_.succeed = false;
  dialog->button(kIdGenerate)->click();
  EXPECT_TRUE(bar->text().startsWith("clip.avi.swf"));
  conversion_.succeed = true;

  view->click();
  ASSERT_TRUE(dialog->preview()->player()->isPlaying());
  const QString other = dir_.filePath("other.avi");
  // Opening for writing creates an empty file, and the temporary QFile closes it at the end of the
  // statement.
  QFile(other).open(QIODevice::WriteOnly);
  // The new file is chosen while the old movie plays. The dialog must stop and release that movie
  // and also clear the bar, the title and the tooltip, or they would name a movie that does not
  // belong to the file now chosen.
  browse(*dialog, other);
  EXPECT_FALSE(dialog->previewPlaying());
  EXPECT_FALSE(dialog->preview()->player()->hasMovie());
  EXPECT_EQ(QString(view->text()).remove('&'), "Preview");
  EXPECT_EQ(bar->value(), 0);
  EXPECT_FALSE(bar->isTextVisible());
  EXPECT_EQ(dialog->windowTitle(), "Quillon");
  EXPECT_TRUE(view->toolTip().isEmpty());
}

TEST_F(MainDialogTest, BrowseOpensInTheFolderOfTheLastChoiceEvenAfterARestart) {
  QDir(dir_.path()).mkdir("clips");
  const QString deeper = dir_.filePath("clips/deep.avi");
  QFile(deeper).open(QIODevice::WriteOnly);
  {
    auto dialog = makeDialog();
    // Cancelling is a way to look at the folder the file dialog would open in without changing the
    // choice. The first time there is no earlier choice, so no folder is proposed.
    browse(*dialog, {});
    EXPECT_TRUE(prompter_.fileDialogs.back().initialPath.isEmpty());
    browse(*dialog, deeper);
    browse(*dialog, {});
    EXPECT_EQ(prompter_.fileDialogs.back().initialPath, dir_.filePath("clips"));
  }
  // The first dialog has been destroyed by now, so this one can know the folder from the store
  // alone.
  auto restarted = makeDialog();
  browse(*restarted, {});
  EXPECT_EQ(prompter_.fileDialogs.back().initialPath, dir_.filePath("clips"));
}

TEST_F(MainDialogTest, DroppedFilesAreChosenAsBrowseWouldExceptOnTheNumberBoxes) {
  const QString other = dir_.filePath("other.avi");
  QFile(other).open(QIODevice::WriteOnly);
  struct Row {
    const char* name;
    int targetId;  // 0: the dialog itself, at a place without a control
    QList<QUrl> urls;
    bool chosen;
  };
  // Only local files that exist are taken. One folder among the dropped items refuses the whole
  // drop, while of two files the first becomes the input. The number boxes and their arrows refuse
  // even a good file.
  const Row rows[] = {
      {"a file on the dialog", 0, {QUrl::fromLocalFile(other)}, true},
      {"a file on the preview", kIdPreview, {QUrl::fromLocalFile(other)}, true},
      {"a file on the path box", kIdPathEdit, {QUrl::fromLocalFile(other)}, true},
      {"a file on the Generate button", kIdGenerate, {QUrl::fromLocalFile(other)}, true},
      {"a file on the frame-rate box", kIdFrameRateEdit, {QUrl::fromLocalFile(other)}, false},
      {"a file on the quality arrows", kIdQualitySpin, {QUrl::fromLocalFile(other)}, false},
      {"two files, the first shown", 0, {QUrl::fromLocalFile(other), QUrl::fromLocalFile(input_)}, true},
      {"a file and a folder", 0, {QUrl::fromLocalFile(other), QUrl::fromLocalFile(dir_.path())}, false},
      {"a file that is not there", 0, {QUrl::fromLocalFile(dir_.filePath("gone.avi"))}, false},
      {"a folder", 0, {QUrl::fromLocalFile(dir_.path())}, false},
      {"a web address", 0, {QUrl("https://example.org/clip.avi")}, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    auto dialog = makeDialog();
    dialog->show();
    QMimeData data;
    data.setUrls(row.urls);
    // A line edit accepts dropped text by itself, so without special handling the address would be
    // inserted into a number box. The checks for 8 and 50 at the end of the loop would show that.
    data.setText(row.urls.front().toString());  // as file managers also offer the address as text
    // The drop is offered both where the window system would deliver it (the dialog, at the
    // place) and to the control under it.
    QWidget* control = row.targetId ? dialog->control(row.targetId) : nullptr;
    // With no control named, the place is 5 pixels in from the left and bottom edges, where the
    // dialog itself is hit.
    QPoint place = control ? control->geometry().center() : QPoint(5, dialog->height() - 5);
    for (QWidget* receiver : {static_cast<QWidget*>(dialog.get()), control}) {
      if (!receiver) continue;
      // Positions in a drag event are relative to the widget that receives it, so the place in the
      // dialog is converted for the control.
      QPoint at = receiver == dialog.get() ? place : receiver->mapFrom(dialog.get(), place);
      QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
      QApplication::sendEvent(receiver, &enter);
      EXPECT_EQ(enter.isAccepted(), row.chosen);
      QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
      QApplication::sendEvent(receiver, &drop);
    }
    EXPECT_EQ(dialog->settings().inputPath, row.chosen ? other.toStdString() : "");
    EXPECT_EQ(dialog->button(kIdGenerate)->isEnabled(), row.chosen);
    EXPECT_EQ(dialog->button(kIdSoundtrack)->isEnabled(), row.chosen);
    EXPECT_EQ(dialog->edit(kIdFrameRateEdit)->text(), "8");
    EXPECT_EQ(dialog->edit(kIdQualityEdit)->text(), "50");
  }
}

// A source that is told its file was moved may delete the original. A proposed move is therefore
// answered with a copy or a link where the source allows one, and refused where it does not.
TEST_F(MainDialogTest, ADropIsTakenAsACopyOrALinkNeverAMove) {
  struct Row {
    const char* name;
    Qt::DropAction proposed;
    Qt::DropActions possible;
    bool taken;
    Qt::DropAction action;  // what the source is told was done
  };
  const Row rows[] = {
      {"copy proposed", Qt::CopyAction, Qt::CopyAction | Qt::MoveAction, true, Qt::CopyAction},
      {"link proposed", Qt::LinkAction, Qt::LinkAction | Qt::MoveAction, true, Qt::LinkAction},
      {"move proposed, copy possible", Qt::MoveAction, Qt::MoveAction | Qt::CopyAction, true, Qt::CopyAction},
      {"move proposed, link possible", Qt::MoveAction, Qt::MoveAction | Qt::LinkAction, true, Qt::LinkAction},
      {"only a move", Qt::MoveAction, Qt::MoveAction, false, Qt::IgnoreAction},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    auto dialog = makeDialog();
    dialog->show();
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(input_)});
    const QPoint at(5, dialog->height() - 5);
    QDragEnterEvent enter(at, row.possible, &data, Qt::LeftButton, Qt::NoModifier);
    // The event's constructor picks an action from the possible ones by itself, so the row's
    // proposal has to be set afterwards; the same goes for the drop below.
    enter.setDropAction(row.proposed);
    QApplication::sendEvent(dialog.get(), &enter);
    EXPECT_EQ(enter.isAccepted(), row.taken);
    // For a refused drop the action is not compared, so the IgnoreAction in the last row only
    // fills the field.
    if (row.taken) {
      EXPECT_EQ(enter.dropAction(), row.action);
    }
    QDropEvent drop(at, row.possible, &data, Qt::LeftButton, Qt::NoModifier);
    drop.setDropAction(row.proposed);
    QApplication::sendEvent(dialog.get(), &drop);
    EXPECT_EQ(drop.isAccepted(), row.taken);
    if (row.taken) {
      EXPECT_EQ(drop.dropAction(), row.action);
    }
    EXPECT_EQ(dialog->settings().inputPath, row.taken ? input_.toStdString() : "");
  }
}

TEST_F(MainDialogTest, AltVReachesViewInEveryStateAndNeverThePathBox) {
  auto dialog = makeDialog();
  dialog->show();
  dialog->activateWindow();
  // Qt delivers shortcuts to the active window only, so the key presses would have no effect
  // before this.
  ASSERT_TRUE(QTest::qWaitForWindowActive(dialog.get()));
  QLineEdit* path = dialog->edit(kIdPathEdit);
  path->setFocus();
  QTest::keyClick(path, Qt::Key_V, Qt::AltModifier);  // View still disabled
  EXPECT_EQ(path->text(), "");
  browse(*dialog, input_);
  dialog->button(kIdGenerate)->click();
  path->setFocus();
  // The three presses start, stop and restart the movie. While it plays the caption is Stop, which
  // has no V in it, so the shortcut cannot depend on a letter marked in the caption. The focus
  // stays in the path box, whose text must not gain a v.
  for (bool playing : {true, false, true}) {
    SCOPED_TRACE(QString(dialog->button(kIdView)->text()).toStdString());
    QTest::keyClick(path, Qt::Key_V, Qt::AltModifier);
    // A shortcut presses the button as if by hand, which lets it go a moment later.
    EXPECT_TRUE(QTest::qWaitFor([&] { return dialog->previewPlaying() == playing; }, 2000));
    EXPECT_EQ(path->text(), input_);
  }
}

TEST_F(MainDialogTest, ATypedPathIsChosenWithEnterOnceItIsFound) {
  auto dialog = makeDialog();
  QLineEdit* path = dialog->edit(kIdPathEdit);
  // Setting the text chooses nothing by itself; the Return key does. Qt passes a key press that a
  // line edit leaves unused on to the dialog, where Return can press the default button, and the
  // count of conversions at the end rules that out.
  auto enter = [&](const QString& text) {
    path->setText(text);
    path->setFocus();
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(path, &press);
  };
  // A path that is not found gives a message and leaves the dialog without an input, so Generate
  // stays off.
  enter(dir_.filePath("missing.avi"));
  ASSERT_EQ(prompter_.messages.size(), 1u);
  EXPECT_EQ(prompter_.messages[0].text, "Cannot find the file " + dir_.filePath("missing.avi") + ".");
  EXPECT_FALSE(dialog->button(kIdGenerate)->isEnabled());
  EXPECT_TRUE(dialog->settings().inputPath.empty());

  enter("  " + input_ + " ");  // pasted with the spaces around it
  // Still the one message from the missing file: the padded path was trimmed and accepted without
  // another.
  EXPECT_EQ(prompter_.messages.size(), 1u);
  EXPECT_EQ(dialog->settings().inputPath, input_.toStdString());
  EXPECT_TRUE(dialog->button(kIdGenerate)->isEnabled());
  EXPECT_EQ(conversion_.calls, 0);  // Enter in the path box chooses; it does not Generate
}

TEST_F(MainDialogTest, NumberBoxesTakeTheWheelAndPageKeysAndStillWrap) {
  auto dialog = makeDialog();
  QLineEdit* box = dialog->edit(kIdFrameRateEdit);
  // A wheel notch is 120 units in Qt, and finer wheels send smaller parts of it. The box has to
  // add these up, so that two events of 60 make one step.
  auto wheel = [&](int delta) {
    QWheelEvent event(QPointF(2, 2), box->mapToGlobal(QPointF(2, 2)), QPoint(), QPoint(0, delta),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(box, &event);
  };
  auto key = [&](Qt::Key k) {
    QKeyEvent press(QEvent::KeyPress, k, Qt::NoModifier);
    QApplication::sendEvent(box, &press);
  };
  struct Row {
    const char* name;
    QString start;
    std::function<void()> act;
    QString expected;
  };
  // A page is ten steps: 8 becomes 18. If the page would pass the end, it stops there first, so 20
  // gives 25 and not 30, and wrapping to the other end happens only from the end itself, 25 to 2
  // or 2 to 25.
  const Row rows[] = {
      {"one notch up", "8", [&] { wheel(120); }, "9"},
      {"one notch down from the bottom wraps", "2", [&] { wheel(-120); }, "25"},
      {"two half notches make one step", "8",
       [&] {
         wheel(60);
         wheel(60);
       },
       "9"},
      {"page up", "8", [&] { key(Qt::Key_PageUp); }, "18"},
      {"page up near the top stops at it", "20", [&] { key(Qt::Key_PageUp); }, "25"},
      {"page up from the top wraps", "25", [&] { key(Qt::Key_PageUp); }, "2"},
      {"page down near the bottom stops at it", "5", [&] { key(Qt::Key_PageDown); }, "2"},
      {"page down from the bottom wraps", "2", [&] { key(Qt::Key_PageDown); }, "25"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    box->setText(row.start);
    row.act();
    EXPECT_EQ(box->text(), row.expected);
  }
}

TEST_F(MainDialogTest, TheSoundTrackDialogReopensOnTheChoiceInForce) {
  auto dialog = makeDialog();
  browse(*dialog, input_);
  struct Shown {
    bool ticked, external;
    QString path;
    bool sourceEnabled;
  };
  // Opens the dialog, notes what it shows, lets `change` act on it, then presses OK.
  auto open = [&](const std::function<void(QWidget*)>& change) {
    // The timer's function fills this through a reference. That is sound because the click below
    // returns only after the sound dialog has been closed, by which time the function has run.
    Shown shown{};
    QTimer::singleShot(0, dialog.get(), [&] {
      QWidget* modal = QApplication::activeModalWidget();
      ASSERT_NE(modal, nullptr);
      auto* sound = static_cast<SoundTrackDialog*>(modal);
      shown = {qobject_cast<QCheckBox*>(sound->control(kIdEncodeAudio))->isChecked(),
               qobject_cast<QRadioButton*>(sound->control(kIdExternalAudio))->isChecked(),
               qobject_cast<QLineEdit*>(sound->control(kIdAudioPathEdit))->text(),
               sound->control(kIdExternalAudio)->isEnabled()};
      // Runs after the state was noted, so the returned values are what the dialog opened with and
      // not what the change made of them.
      change(sound);
      sound->accept();
    });
    dialog->button(kIdSoundtrack)->click();
    return shown;
  };
  Shown first = open([&](QWidget* sound) {
    auto* d = static_cast<SoundTrackDialog*>(sound);
    prompter_.fileAnswers.push_back("/music/track.wav");
    // No radio button is clicked here. Choosing a file is enough to select the external track, as
    // the next opening shows.
    qobject_cast<QPushButton*>(d->control(kIdChooseAudio))->click();
  });
  EXPECT_TRUE(first.ticked && !first.external && first.path.isEmpty());  // the defaults at first
  Shown second = open([](QWidget*) {});
  EXPECT_TRUE(second.ticked && second.external);
  EXPECT_EQ(second.path, "/music/track.wav");
  EXPECT_EQ(dialog->settings().useExternalAudio, 1);  // OK on what it showed keeps the choice
  EXPECT_EQ(dialog->settings().externalAudioPath, "/music/track.wav");

  open([](QWidget* sound) {
    qobject_cast<QCheckBox*>(static_cast<SoundTrackDialog*>(sound)->control(kIdEncodeAudio))->click();
  });
  Shown unticked = open([](QWidget*) {});
  EXPECT_FALSE(unticked.ticked);
  // With the sound switched off, the choice of its source is disabled as well.
  EXPECT_FALSE(unticked.sourceEnabled);
  EXPECT_EQ(dialog->settings().encodeAudio, 0);
}

TEST_F(MainDialogTest, AnUnwritableFolderOffersAnotherPlace) {
  const QString elsewhere = dir_.filePath("elsewhere.swf");
  std::string answered;
  // Asks for another place from the conversion's thread, as a real run would on a write error, and
  // keeps the reply for the test. It returns false without writing anything, so the path it names
  // need not exist.
  Conversion conversion = [&](ConversionSettings&, UserInterface& ui) {
    answered = ui.otherOutputPath("Cannot write /read-only/clip.swf", "/read-only/clip.swf");
    return false;
  };
  MainDialog dialog(prompter_, {}, conversion);
  dialog.onInitDialog();
  browse(dialog, input_);
  struct Row {
    const char* name;
    bool choose;
    QString saveAnswer;
    std::string expected;
  };
  const Row rows[] = {
      {"another place chosen", true, elsewhere, elsewhere.toStdString()},
      {"the save dialog cancelled", true, {}, ""},
      {"declined", false, {}, ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    prompter_.questions.clear();
    prompter_.fileDialogs.clear();
    prompter_.questionAnswers = {row.choose};
    // The declined row gets a file answer too, which nobody takes because no save dialog opens.
    // Assigning the whole queue here keeps such a leftover from reaching the next row.
    prompter_.fileAnswers = {row.saveAnswer};
    dialog.button(kIdGenerate)->click();
    ASSERT_EQ(prompter_.questions.size(), 1u);
    EXPECT_EQ(prompter_.questions[0].text, "Cannot write /read-only/clip.swf");
    EXPECT_EQ(answered, row.expected);
    ASSERT_EQ(prompter_.fileDialogs.size(), row.choose ? 1u : 0u);
    if (!row.choose) continue;
    EXPECT_EQ(qtNameFilters(prompter_.fileDialogs[0].filter),
              (QStringList{"SWF Movies (*.swf)", "All Files (*)"}));
    EXPECT_EQ(prompter_.fileDialogs[0].defaultSuffix, "swf");
    // Only the file name is checked, which leaves the dialog free in the folder it proposes.
    EXPECT_TRUE(prompter_.fileDialogs[0].initialPath.endsWith("/clip.swf"));
  }
}

// An exception out of the conversion ends it like any failure: the box gives its account, and the
// dialog lives on.
TEST_F(MainDialogTest, AConversionEndedByAnExceptionTellsWhy) {
  struct Row {
    const char* name;
    std::function<bool(UserInterface&)> run;
    QString detail;
  };
  // The lambdas state their return type because they only throw: without it they would return void
  // and would not fit a function that returns bool. The thrown 42 is not a std::exception, so
  // there is no text to quote and the detail does without the part in brackets.
  const Row rows[] = {
      {"a standard exception", [](UserInterface&) -> bool { throw std::runtime_error("the disk went away"); },
       "An unexpected error ended the conversion (the disk went away)."},
      {"anything else", [](UserInterface&) -> bool { throw 42; },
       "An unexpected error ended the conversion."},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    prompter_ = {};
    Conversion conversion = [&](ConversionSettings&, UserInterface& ui) { return row.run(ui); };
    MainDialog dialog(prompter_, {}, conversion);
    dialog.onInitDialog();
    browse(dialog, input_);
    // An exception that left the conversion's thread would end the whole program, so reaching the
    // next line already shows that it was caught.
    dialog.button(kIdGenerate)->click();
    ASSERT_EQ(prompter_.messages.size(), 1u);
    EXPECT_EQ(prompter_.messages[0].text, "Failed to convert video.");
    EXPECT_EQ(prompter_.messages[0].caption, "Caution");
    EXPECT_EQ(prompter_.messages[0].detail, row.detail);
  }
}

TEST_F(MainDialogTest, EachWayToStopAsksAndYesEndsTheRunLeavingNoFile) {
  std::unique_ptr<MainDialog> dialog;
  // Lets one conversion serve both runs of a row: a quick one that leaves a finished movie behind,
  // then a long one to be stopped. It is changed only while no conversion runs.
  bool slow = false;
  const std::string partial = input_.toStdString() + ".swf.part";
  // A long run: a frame at a time into a temporary file, until it is asked to stop.
  Conversion conversion = [&](ConversionSettings& settings, UserInterface& ui) {
    if (!slow) return conversion_.function()(settings, ui);
    std::ofstream(partial) << "half a movie";
    // A time limit, so that a request to stop that gets lost fails the test instead of hanging it.
    // The message shown in that case then breaks the check that there were none.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!ui.stopRequested() && std::chrono::steady_clock::now() < giveUp) QThread::msleep(2);
    std::remove(partial.c_str());
    if (!ui.stopRequested()) ui.showMessage("was never asked to stop", "", MessageIcon::Error);
    return false;
  };
  struct Row {
    const char* name;
    std::function<void()> ask;
  };
  // The functions hold the dialog pointer by reference, so each acts on the dialog made for its
  // own row, although the table is built before any of them exists.
  const Row rows[] = {
      {"Exit",
       [&] {
         QPushButton* exit = dialog->button(kIdCancel);
         QPointF centre = QRectF(exit->rect()).center();
         for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
           QMouseEvent click(type, centre, exit->mapToGlobal(centre), Qt::LeftButton, Qt::LeftButton,
                             Qt::NoModifier);
           QApplication::sendEvent(exit, &click);
         }
       }},
      {"Escape",
       [&] {
         QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
         // The key goes to the widget with the focus, as a real one would, or to the dialog when
         // no widget has it.
         QApplication::sendEvent(dialog->focusWidget() ? dialog->focusWidget() : dialog.get(), &escape);
       }},
      {"the close box", [&] { dialog->close(); }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    prompter_ = {};
    dialog = std::make_unique<MainDialog>(prompter_, QStringList{}, conversion);
    dialog->onInitDialog();
    dialog->show();
    browse(*dialog, input_);
    slow = false;
    dialog->button(kIdGenerate)->click();
    const QString earlier = QString::fromStdString(dialog->settings().outputPath);
    QFile before(earlier);
    ASSERT_TRUE(before.open(QIODevice::ReadOnly));
    // The bytes of the movie from the quick run are kept, to show that the stopped run neither
    // replaced nor changed it.
    const QByteArray earlierBytes = before.readAll();

    slow = true;
    prompter_.questionAnswers = {true};
    // The delay lets the click below start the conversion first. The timer then fires on the
    // interface thread, which goes on handling events during the run.
    QTimer::singleShot(20, dialog.get(), row.ask);
    dialog->button(kIdGenerate)->click();
    ASSERT_EQ(prompter_.questions.size(), 1u);
    EXPECT_EQ(prompter_.questions[0].text, "Stop the conversion?");
    EXPECT_TRUE(prompter_.messages.empty());
    EXPECT_FALSE(QFile::exists(QString::fromStdString(partial)));
    QFile after(earlier);
    ASSERT_TRUE(after.open(QIODevice::ReadOnly));
    EXPECT_EQ(after.readAll(), earlierBytes);
    EXPECT_EQ(dialog->settings().outputPath, earlier.toStdString());
    EXPECT_TRUE(dialog->button(kIdView)->isEnabled());
    EXPECT_TRUE(dialog->isVisible());  // stopping the run is all that Yes does
    EXPECT_FALSE(dialog->isConverting());
    // The box says so, and no longer names the earlier movie as if this run had made it.
    auto* bar = qobject_cast<MovieProgressBar*>(dialog->control(kIdProgress));
    EXPECT_EQ(bar->note(), "Stopped");
    EXPECT_TRUE(bar->movieName().isEmpty());
    EXPECT_EQ(dialog->windowTitle(), "Quillon");
  }
}

TEST_F(MainDialogTest, AboutRangeOfSystemCommandsOpensTheAboutBox) {
  auto dialog = makeDialog();
  // Tests both edges of the range: 16 and 31 open the box, while 15 and 32, just outside it, do
  // nothing.
  for (auto [id, opens] : {std::pair{15, false}, {16, true}, {31, true}, {32, false}}) {
    SCOPED_TRACE(id);
    QString opened;
    QTimer closer;
    closer.setSingleShot(true);
    QObject::connect(&closer, &QTimer::timeout, [&] {
      if (auto* modal = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
        opened = modal->windowTitle();
        modal->reject();
      }
    });
    closer.start(0);
    dialog->onSysCommand(id);
    // For an id that opens nothing, onSysCommand() returns before the timer has fired. Left
    // running, it could go off in a later row and act on the wrong box.
    closer.stop();
    EXPECT_EQ(opened, opens ? "About Quillon" : "");
  }
}

TEST(AboutBoxTest, ShowsEveryLineWhole) {
  test::qtApplication();
  AboutBox about;
  const QList<QLabel*> lines = about.findChildren<QLabel*>();
  ASSERT_FALSE(lines.isEmpty());
  // Looks at each way a line could be cut off: a label narrower than its text or lower than its
  // font, one that reaches outside the box, and one that lies under a button.
  for (QLabel* line : lines) {
    SCOPED_TRACE(line->text().toStdString());
    EXPECT_GE(line->width(), line->sizeHint().width());
    EXPECT_GE(line->height(), line->fontMetrics().height());
    EXPECT_TRUE(about.rect().contains(line->geometry()));
    for (QPushButton* button : about.findChildren<QPushButton*>())
      EXPECT_FALSE(line->geometry().intersects(button->geometry()));
  }
}

// The encoder choices of the context menu: each off until first chosen, handed to the
// conversion, and remembered, unchecking included.
TEST_F(MainDialogTest, EncoderChoicesReachTheConversionAndOutliveTheDialog) {
  // A row names a menu choice and the setting it switches by pointers to members, so one body can
  // test all of them without knowing which it has.
  struct Row {
    const char* text;
    QAction* (MainDialog::*action)() const;
    bool ConversionSettings::*setting;
  };
  const Row rows[] = {
      {"Smaller files (optimised JPEG tables)", &MainDialog::smallerFilesAction,
       &ConversionSettings::optimizeJpeg},
      {"Video stream (for long and HD clips; Flash Player 6 or Ruffle)", &MainDialog::videoStreamAction,
       &ConversionSettings::videoStream},
      {"Web page that plays it (NAME.html, with Ruffle)", &MainDialog::pageAction, &ConversionSettings::page},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    {
      auto dialog = makeDialog();
      QAction* choice = ((*dialog).*row.action)();
      ASSERT_TRUE(choice->isCheckable());
      EXPECT_EQ(choice->text(), row.text);
      EXPECT_FALSE(choice->isChecked()) << "off until first chosen";
      // The items are on the dialog's context menu, above the About command.
      QStringList shown;
      // Opening the context menu blocks until it is closed. The timer, started before the event is
      // sent, reads the entries from inside the menu's loop, leaving out separators, and then
      // closes it.
      QTimer closer;
      closer.setSingleShot(true);
      QObject::connect(&closer, &QTimer::timeout, [&] {
        if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
          for (QAction* a : menu->actions())
            if (!a->isSeparator()) shown << a->text();
          menu->close();
        }
      });
      closer.start(0);
      QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5), dialog->mapToGlobal(QPoint(5, 5)));
      QApplication::sendEvent(dialog.get(), &event);
      EXPECT_EQ(shown, (QStringList{"Open Folder", "Smaller files (optimised JPEG tables)",
                                    "Video stream (for long and HD clips; Flash Player 6 or Ruffle)",
                                    "Web page that plays it (NAME.html, with Ruffle)", "&About Quillon..."}));
      EXPECT_FALSE(dialog->settings().*row.setting);
      choice->trigger();
      EXPECT_TRUE(dialog->settings().*row.setting);
      browse(*dialog, input_);
      // The count of calls runs on through all rows, so one more than before is expected and not a
      // fixed number.
      const int before = conversion_.calls;
      dialog->button(kIdGenerate)->click();
      ASSERT_EQ(conversion_.calls, before + 1);
      EXPECT_TRUE(conversion_.seen.*row.setting);
    }
    // The next run starts where this one ended, and unchecking is remembered as well.
    {
      auto dialog = makeDialog();
      EXPECT_TRUE(((*dialog).*row.action)()->isChecked());
      EXPECT_TRUE(dialog->settings().*row.setting);
      ((*dialog).*row.action)()->trigger();
    }
    // The third dialog shows that switching a choice off was stored too. It also means the next
    // row starts with this choice off again.
    auto dialog = makeDialog();
    EXPECT_FALSE(((*dialog).*row.action)()->isChecked());
    EXPECT_FALSE(dialog->settings().*row.setting);
  }
}

TEST_F(MainDialogTest, NumbersAndTheSoundChoiceOutliveTheDialog) {
  {
    auto dialog = makeDialog();
    browse(*dialog, input_);
    dialog->edit(kIdFrameRateEdit)->setText("12");
    dialog->edit(kIdQualityEdit)->setText("85");
    // This run is accepted, so 12 and 85 are the numbers to find later. The second Generate below
    // is refused because of the 30, and must not overwrite the stored 12.
    dialog->button(kIdGenerate)->click();
    QTimer::singleShot(0, dialog.get(), [&] {
      auto* sound = static_cast<SoundTrackDialog*>(QApplication::activeModalWidget());
      ASSERT_NE(sound, nullptr);
      qobject_cast<QRadioButton*>(sound->control(kIdExternalAudio))->click();
      qobject_cast<QLineEdit*>(sound->control(kIdAudioPathEdit))->setText("/music/track.wav");
      qobject_cast<QCheckBox*>(sound->control(kIdSoundSync))->click();
      sound->accept();
    });
    dialog->button(kIdSoundtrack)->click();
    // A value refused by its range is not remembered.
    dialog->edit(kIdFrameRateEdit)->setText("30");
    dialog->button(kIdGenerate)->click();
  }
  auto dialog = makeDialog();
  EXPECT_EQ(dialog->edit(kIdFrameRateEdit)->text(), "12");
  EXPECT_EQ(dialog->edit(kIdQualityEdit)->text(), "85");
  // The arrows keep a position of their own beside the text, and the stored number has to reach
  // both.
  EXPECT_EQ(dialog->spinner(kIdFrameRateSpin)->position(), 12);
  EXPECT_EQ(dialog->settings().encodeAudio, 1);
  EXPECT_EQ(dialog->settings().useExternalAudio, 1);
  EXPECT_EQ(dialog->settings().externalAudioPath, "/music/track.wav");
  EXPECT_EQ(dialog->settings().soundSync, SoundSync::Stream);
  // The sound button stays disabled until a file has been chosen, so its dialog could not be
  // opened without this.
  browse(*dialog, input_);
  // The Sound Track dialog opens on the remembered choice.
  bool external = false, inStep = false;
  QTimer::singleShot(0, dialog.get(), [&] {
    auto* sound = static_cast<SoundTrackDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(sound, nullptr);
    external = qobject_cast<QRadioButton*>(sound->control(kIdExternalAudio))->isChecked();
    inStep = qobject_cast<QCheckBox*>(sound->control(kIdSoundSync))->isChecked();
    sound->reject();
  });
  dialog->button(kIdSoundtrack)->click();
  EXPECT_TRUE(external);
  EXPECT_TRUE(inStep);
}

TEST_F(MainDialogTest, ANumberOutOfRangeInTheStoreGivesWayToTheDefault) {
  // The first two rows lie one above and one below each range, 2 to 25 for the rate and 25 to 100
  // for the quality. The third holds text that is not a number. In the last, 25 is the highest
  // rate and the lowest quality, so both are kept.
  const struct {
    const char* frameRate;
    const char* quality;
    const char* shownRate;
    const char* shownQuality;
  } rows[] = {
      {"26", "101", "8", "50"}, {"1", "24", "8", "50"}, {"x", "", "8", "50"}, {"25", "25", "25", "25"}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.frameRate);
    {
      // The same organisation and application names as the dialog's own store, and SetUp() has
      // pointed its location into the test's folder. The object is destroyed before the dialog is
      // made, so the values are written by then.
      QSettings store(QStringLiteral("Quillon"), QStringLiteral("Quillon"));
      store.setValue("dialog/frameRate", row.frameRate);
      store.setValue("dialog/quality", row.quality);
    }
    auto dialog = makeDialog();
    EXPECT_EQ(dialog->edit(kIdFrameRateEdit)->text(), row.shownRate);
    EXPECT_EQ(dialog->edit(kIdQualityEdit)->text(), row.shownQuality);
  }
}

TEST_F(MainDialogTest, OpenFolderShowsTheFolderOfTheMovieInHand) {
  UrlCatcher catcher;
  // The handler holds for the whole process and points at a local object, so it is removed again
  // at the end of the test.
  QDesktopServices::setUrlHandler("file", &catcher, "open");
  auto dialog = makeDialog();
  auto menuState = [&] {
    bool enabled = false;
    QTimer::singleShot(0, [&] {
      if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
        // Open Folder is the first entry of the menu. Its state is read while the menu is open.
        enabled = menu->actions().front()->isEnabled();
        menu->close();
      }
    });
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5), dialog->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(dialog.get(), &event);
    return enabled;
  };
  EXPECT_FALSE(menuState()) << "no movie yet";
  QDir(dir_.path()).mkdir("clips");
  const QString deeper = dir_.filePath("clips/deep.avi");
  QFile(deeper).open(QIODevice::WriteOnly);
  browse(*dialog, deeper);
  dialog->button(kIdGenerate)->click();
  EXPECT_TRUE(menuState());
  dialog->openFolderAction()->trigger();
  EXPECT_EQ(catcher.urls, (QList<QUrl>{QUrl::fromLocalFile(dir_.filePath("clips"))}));
  // Removed behind the dialog's back: the entry must look for the file each time the menu opens,
  // and not just remember that a movie was made.
  QFile::remove(QString::fromStdString(dialog->settings().outputPath));
  EXPECT_FALSE(menuState()) << "the movie has gone";
  QDesktopServices::unsetUrlHandler("file");
}

TEST_F(MainDialogTest, GenerateAsksBeforeReplacingAFileItDidNotWrite) {
  // Without an extension the movie's name is the input's with ".swf", which is also where the
  // stand-in conversion writes.
  struct Row {
    const char* name;
    bool existsBefore;
    bool writtenHere;  // by an earlier Generate of this run
    bool answer;
    bool asked, converted;
  };
  const Row rows[] = {
      {"no file there", false, false, false, false, true},
      {"someone else's file, replaced", true, false, true, true, true},
      {"someone else's file, kept", true, false, false, true, false},
      {"this run's own movie", false, true, false, false, true},
  };
  int n = 0;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    prompter_ = {};
    conversion_.calls = 0;
    // A new name for each row, take1, take2 and so on, so that a movie written in one row is not
    // found as an existing file in the next.
    const QString clip = dir_.filePath(QStringLiteral("take%1").arg(++n));
    QFile(clip).open(QIODevice::WriteOnly);
    const QString movie = clip + ".swf";
    if (row.existsBefore) {
      QFile other(movie);
      ASSERT_TRUE(other.open(QIODevice::WriteOnly));
      other.write("notes");
    }
    auto dialog = makeDialog();
    browse(*dialog, clip);
    if (row.writtenHere) {
      // The first run finds no file and so asks nothing. It makes the movie this dialog may then
      // replace without a question; the count is reset so that only the second run is measured.
      dialog->button(kIdGenerate)->click();
      ASSERT_TRUE(QFile::exists(movie));
      conversion_.calls = 0;
    }
    // Scripted even where no question is expected. An unused answer does no harm, since the
    // prompter is emptied at the start of the next row.
    prompter_.questionAnswers = {row.answer};
    dialog->button(kIdGenerate)->click();
    EXPECT_EQ(prompter_.questions.size(), row.asked ? 1u : 0u);
    if (row.asked) {
      EXPECT_TRUE(prompter_.questions[0].text.contains(QDir::toNativeSeparators(movie)));
    }
    EXPECT_EQ(conversion_.calls, row.converted ? 1 : 0);
    if (!row.converted) {
      QFile kept(movie);
      ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
      EXPECT_EQ(kept.readAll(), "notes");
    }
  }
}

TEST_F(MainDialogTest, SeveralFilesConvertOneAfterAnotherWithTheDialogsSettings) {
  QStringList clips;
  for (const char* name : {"a.avi", "b.avi", "c.avi"}) {
    clips << dir_.filePath(name);
    QFile(clips.back()).open(QIODevice::WriteOnly);
  }
  struct Row {
    const char* name;
    int failing;    // 1-based index of the input whose conversion fails, 0 for none
    int stoppedAt;  // 1-based index of the input during which Exit is answered Yes, 0 for none
    QStringList converted;
    QString shown;  // what the box under Generate names afterwards
  };
  // A failure skips just that input, and the third is still converted. A stop ends the list, so
  // the third is not started, and the bar reads Stopped instead of naming a movie.
  const Row rows[] = {
      {"all three", 0, 0, {"a.avi", "b.avi", "c.avi"}, "c.avi.swf"},
      {"the second fails", 2, 0, {"a.avi", "c.avi"}, "c.avi.swf"},
      {"stopped in the second", 0, 2, {"a.avi"}, "Stopped"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    prompter_ = {};
    for (const QString& clip : clips) QFile::remove(clip + ".swf");
    std::unique_ptr<MainDialog> dialog;
    QStringList steps, converted;
    std::vector<unsigned> rates;
    Conversion conversion = [&](ConversionSettings& settings, UserInterface& ui) {
      // Every started input adds one entry to steps, failed ones included, so its size plus one is
      // the 1-based number of this run. The converted list would not do, as it leaves failures
      // out.
      const int index = static_cast<int>(steps.size()) + 1;
      QMetaObject::invokeMethod(
          qApp,
          [&] {
            steps << qobject_cast<MovieProgressBar*>(dialog->control(kIdProgress))->step();
            if (index == row.stoppedAt) {
              // Closing the window during a run asks whether to stop, and the answer is Yes. The
              // conversion waits for this call, so stopRequested() already holds when it is
              // checked below.
              prompter_.questionAnswers = {true};
              dialog->close();
            }
          },
          Qt::BlockingQueuedConnection);
      rates.push_back(settings.frameRate);
      if (index == row.failing || ui.stopRequested()) return false;
      converted << QFileInfo(QString::fromStdString(settings.inputPath)).fileName();
      return conversion_.function()(settings, ui);
    };
    dialog = std::make_unique<MainDialog>(prompter_, QStringList{}, conversion);
    dialog->onInitDialog();
    dialog->show();
    // The prompter takes several files as one answer and splits it at the newlines.
    browse(*dialog, clips.join('\n'));
    EXPECT_EQ(dialog->edit(kIdPathEdit)->text(), clips.front());
    auto* bar = qobject_cast<MovieProgressBar*>(dialog->control(kIdProgress));
    EXPECT_EQ(bar->note(), "3 files");
    dialog->edit(kIdFrameRateEdit)->setText("15");
    dialog->button(kIdGenerate)->click();
    // The input that was stopped had already started, so it counts: stopped in the second, there
    // are two steps and two rates but one finished movie.
    const int ran = row.stoppedAt ? row.stoppedAt : 3;
    QStringList expectedSteps;
    for (int i = 1; i <= ran; ++i)
      expectedSteps << QStringLiteral("%1 of 3 \u2014 %2").arg(i).arg(QFileInfo(clips[i - 1]).fileName());
    EXPECT_EQ(steps, expectedSteps);
    EXPECT_EQ(rates, std::vector<unsigned>(static_cast<size_t>(ran), 15u));
    EXPECT_EQ(converted, row.converted);
    EXPECT_TRUE(bar->step().isEmpty());
    EXPECT_EQ(row.stoppedAt ? bar->note() : bar->movieName(), row.shown);
    // Holds for the stopped list too, because the first input had been converted before the stop.
    EXPECT_TRUE(dialog->button(kIdView)->isEnabled());
    // The first file stays the one in the path box, and Generate again takes all three again.
    EXPECT_EQ(dialog->settings().inputPath, clips.front().toStdString());
  }
}

}  // namespace
}  // namespace quillon

#include "MainDialogTest.moc"
