#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QScreen>
#include <QTemporaryDir>
#include <QTimer>

#include "../player/QtTestApplication.h"
#include "FakePrompter.h"
#include "app/ConverterApp.h"
#include "player/SwfParser.h"
#include "support/MovieStructure.h"

namespace quillon {
namespace {

// The start-up with the real pipeline: a file on the command line is converted with the
// default settings, the movie lands beside it, and the program does not wait for the person.
TEST(ConverterAppTest, ConvertsTheFileNamedOnTheCommandLine) {
  test::qtApplication();
  QTemporaryDir dir;
  // Run from a folder of this test's own, so nothing it leaves behind is shared.
  const QString previous = QDir::currentPath();
  QDir::setCurrent(dir.path());
  const QString input = dir.filePath("picture.bmp");
  ASSERT_TRUE(QFile::copy(QUILLON_TEST_DATA_DIR "/../../examples/sample.bmp", input));
  test::FakePrompter prompter;
  ConverterApp app;
  EXPECT_FALSE(app.initInstance(prompter, {input}));
  EXPECT_EQ(app.exitStatus(), 0);
  EXPECT_TRUE(prompter.messages.empty());
  QFile movie(dir.filePath("picture.swf"));
  ASSERT_TRUE(movie.open(QIODevice::ReadOnly));
  QByteArray bytes = movie.readAll();
  const std::span<const uint8_t> data(reinterpret_cast<const uint8_t*>(bytes.constData()),
                                      static_cast<size_t>(bytes.size()));
  (void)test::readMovie(data);
  auto parsed = parseSwf(data);
  ASSERT_NE(parsed, nullptr);
  EXPECT_EQ(parsed->frames.size(), 1u);
  EXPECT_EQ(parsed->frameRect.xMax, 320 * 20);
  QDir::setCurrent(previous);
}

TEST(ConverterAppTest, AFailedCommandLineRunShowsItsMessageAndEnds) {
  test::qtApplication();
  QTemporaryDir dir;
  const QString input = dir.filePath("notes.xyz");
  {
    QFile f(input);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("not a picture");
  }
  test::FakePrompter prompter;
  ConverterApp app;
  EXPECT_FALSE(app.initInstance(prompter, {input}));
  EXPECT_EQ(app.exitStatus(), 1);  // a script running the program learns that it failed
  ASSERT_EQ(prompter.messages.size(), 1u);
  EXPECT_EQ(prompter.messages[0].text, "Failed to convert video.");
  EXPECT_EQ(prompter.messages[0].caption, "Caution");
  EXPECT_EQ(prompter.messages[0].detail, "Not a clip or picture this program reads: it holds text.");
  EXPECT_FALSE(QFile::exists(dir.filePath("notes.swf")));
}

// The command-line run never shows its window, so the message box cannot stand over it: it is
// centred on the screen, not left in the corner where the hidden window sits.
TEST(ConverterAppTest, AMessageOverAHiddenWindowIsCentredOnTheScreen) {
  test::qtApplication();
  QWidget hidden;
  hidden.setGeometry(0, 0, 437, 388);
  auto prompter = makeQtPrompter();
  QRect shownAt;
  QString informative;
  QTimer::singleShot(0, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    ASSERT_NE(box, nullptr);
    shownAt = box->frameGeometry();
    informative = box->informativeText();
    box->accept();
  });
  prompter->message(&hidden, "Failed to convert video.", "Caution", MessageIcon::Warning, "the reason");
  const QPoint centre = QGuiApplication::primaryScreen()->availableGeometry().center();
  EXPECT_LE((shownAt.center() - centre).manhattanLength(), 4) << shownAt.x() << "," << shownAt.y();
  EXPECT_EQ(informative, "the reason");
}

}  // namespace
}  // namespace quillon
