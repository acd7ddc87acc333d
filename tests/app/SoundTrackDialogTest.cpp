/*
 * Drives the sound track dialog through its own controls and checks what it then reports, with no
 * real file picker or message box opening. Each test builds dialogs on the fixture's fake
 * prompter, which hands out queued file answers and records the picker requests and messages it
 * receives. A test therefore queues an answer before the click that consumes it, and reads the
 * records afterwards. The tests cover tab order, enabling of controls, choosing a sound file, the
 * conditions for OK, the layout of the sync box and the picker's starting path.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QFile>
#include <QTemporaryDir>

#include "../player/QtTestApplication.h"
#include "FakePrompter.h"
#include "TabChain.h"
#include "app/ControlIds.h"
#include "app/SoundTrackDialog.h"

namespace quillon {
namespace {

using test::FakePrompter;

class SoundTrackDialogTest : public testing::Test {
 protected:
  // Qt needs an application object before the first widget is constructed, so this has to run
  // ahead of every test body.
  void SetUp() override { test::qtApplication(); }

  // Gives null when the control is not a T. Most callers dereference the result at once, so T must
  // match the id's real widget class.
  template <typename T>
  T* get(SoundTrackDialog& d, int id) {
    return qobject_cast<T*>(d.control(id));
  }

  // Fresh for each test, but shared by all dialogs within one, so tests that loop over rows clear
  // its records themselves.
  FakePrompter prompter_;
};

// Tab takes the controls in the dialog's order, not in the order they were made in.
TEST_F(SoundTrackDialogTest, TabReachesTheControlsInTheDialogsOrder) {
  SoundTrackDialog dialog(prompter_);
  std::vector<QWidget*> order;
  for (int id : {kIdGenerate, kIdCancel, kIdEncodeAudio, kIdInternalAudio, kIdExternalAudio, kIdAudioPathEdit,
                 kIdChooseAudio, kIdSoundSync})
    order.push_back(dialog.control(id));
  // The first entry is also where the walk starts, so a control put at the head of the list moves
  // the starting point too.
  EXPECT_EQ(test::tabStops(dialog, order.front()), order);
}

TEST_F(SoundTrackDialogTest, EncodeAudioEnablesTheSourceControls) {
  SoundTrackDialog dialog(prompter_);
  const int dependents[] = {kIdInternalAudio, kIdExternalAudio, kIdAudioPathEdit, kIdChooseAudio};
  EXPECT_TRUE(get<QCheckBox>(dialog, kIdEncodeAudio)->isChecked());
  EXPECT_TRUE(get<QRadioButton>(dialog, kIdInternalAudio)->isChecked());
  // The box starts ticked, so three clicks give off, on, off. The last pass shows that the
  // controls can be disabled again after being re-enabled.
  for (bool on : {false, true, false}) {
    SCOPED_TRACE(on ? "ticked again" : "unticked");
    get<QCheckBox>(dialog, kIdEncodeAudio)->click();
    EXPECT_EQ(get<QCheckBox>(dialog, kIdEncodeAudio)->isChecked(), on);
    for (int id : dependents) EXPECT_EQ(dialog.control(id)->isEnabled(), on) << id;
  }
}

TEST_F(SoundTrackDialogTest, ChoosingAFileSelectsTheExternalSourceEvenWhenCancelled) {
  SoundTrackDialog dialog(prompter_);
  // Some text has to be there beforehand, or the empty field after the cancelled picker would
  // prove nothing.
  get<QLineEdit>(dialog, kIdAudioPathEdit)->setText("typed.wav");
  get<QPushButton>(dialog, kIdChooseAudio)->click();  // cancelled
  EXPECT_TRUE(get<QRadioButton>(dialog, kIdExternalAudio)->isChecked());
  EXPECT_FALSE(get<QRadioButton>(dialog, kIdInternalAudio)->isChecked());
  EXPECT_EQ(get<QLineEdit>(dialog, kIdAudioPathEdit)->text(), "");  // the field replaced the typing
  ASSERT_EQ(prompter_.fileDialogs.size(), 1u);
  EXPECT_EQ(prompter_.fileDialogs[0].title, "Choose Sound File...");
  EXPECT_EQ(prompter_.fileDialogs[0].defaultSuffix, "wav");
  const QStringList filters = qtNameFilters(prompter_.fileDialogs[0].filter);
  ASSERT_EQ(filters.size(), 2);
  for (const char* pattern : {"*.wav", "*.mp3", "*.flac", "*.ogg", "*.opus", "*.m4a"})
    EXPECT_TRUE(filters[0].contains(pattern)) << pattern;
  EXPECT_EQ(filters[1], "All Files (*)");

  // The answer must be queued before the click. With the queue empty, as above, the picker counts
  // as cancelled.
  prompter_.fileAnswers.push_back("/music/track.wav");
  get<QPushButton>(dialog, kIdChooseAudio)->click();
  EXPECT_EQ(get<QLineEdit>(dialog, kIdAudioPathEdit)->text(), "/music/track.wav");
  dialog.accept();
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_EQ(dialog.audioSource(), 1);
  EXPECT_EQ(dialog.externalAudioPath(), "/music/track.wav");
  EXPECT_EQ(dialog.encodeAudio(), 1);
}

TEST_F(SoundTrackDialogTest, OkWantsAFileNameOnlyWhenExternalSoundIsEncoded) {
  struct Row {
    const char* name;
    bool untick;
    QString path;
    bool accepted;
  };
  const Row rows[] = {
      {"external, ticked, no name", false, "", false},
      {"external, unticked, no name", true, "", true},
      {"external, ticked, a name", false, "a.wav", true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // The first row leaves one message behind. Without this the second row, which expects none,
    // would fail.
    prompter_.messages.clear();
    SoundTrackDialog dialog(prompter_);
    // Visibility is how the test tells refusal from acceptance, so the dialog has to be on show
    // before OK is clicked.
    dialog.show();
    get<QRadioButton>(dialog, kIdExternalAudio)->setChecked(true);
    get<QLineEdit>(dialog, kIdAudioPathEdit)->setText(row.path);
    if (row.untick) get<QCheckBox>(dialog, kIdEncodeAudio)->click();
    get<QPushButton>(dialog, kIdGenerate)->click();
    EXPECT_EQ(dialog.isVisible(), !row.accepted);
    if (row.accepted) {
      EXPECT_TRUE(prompter_.messages.empty());
    } else {
      ASSERT_EQ(prompter_.messages.size(), 1u);
      EXPECT_EQ(prompter_.messages[0].text, "Please fill filename.");
      EXPECT_EQ(prompter_.messages[0].caption, "Error");
      EXPECT_EQ(prompter_.messages[0].icon, MessageIcon::Warning);
    }
  }
}

TEST_F(SoundTrackDialogTest, SoundSyncBoxSitsAboveTheButtonsAndFollowsEncodeAudio) {
  SoundTrackDialog dialog(prompter_);
  auto* sync = get<QCheckBox>(dialog, kIdSoundSync);
  ASSERT_NE(sync, nullptr);
  EXPECT_EQ(sync->text(), "Keep sound in step with the pictures");
  EXPECT_FALSE(sync->isChecked());
  for (int id : {kIdGenerate, kIdCancel}) {
    const QRect button = dialog.control(id)->geometry();
    // QRect::bottom() is the last row inside the rectangle, so a box ending at 99 passes against a
    // button starting at 100.
    EXPECT_LT(sync->geometry().bottom(), button.top()) << id;
    EXPECT_LE(button.bottom(), dialog.height()) << id;
  }
  EXPECT_GT(sync->y(), dialog.control(kIdAudioPathEdit)->geometry().bottom());
  EXPECT_EQ(dialog.soundSync(), 0);

  get<QCheckBox>(dialog, kIdEncodeAudio)->click();
  EXPECT_FALSE(sync->isEnabled());
  // A disabled button ignores click(), so the sync box must be enabled again before it can be
  // ticked below.
  get<QCheckBox>(dialog, kIdEncodeAudio)->click();
  EXPECT_TRUE(sync->isEnabled());
  sync->click();
  dialog.accept();
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_EQ(dialog.soundSync(), 1);
}

TEST_F(SoundTrackDialogTest, ThePickerOpensBesideTheClipOrAtTheFileNamed) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString named = dir.filePath("song.mp3");
  // Opening for writing creates an empty file, and the temporary closes it at the end of the
  // statement. Only its existence matters here.
  QFile(named).open(QIODevice::WriteOnly);
  struct Row {
    const char* name;
    QString shownPath;
    QString opensAt;
  };
  // A named file is used as the starting path only if it exists. gone.mp3 is never created, so
  // that row falls back to the clip folder just as an empty name does.
  const Row rows[] = {
      {"nothing named", "", "/clips"},
      {"a file that is there", named, named},
      {"a file that has gone", dir.filePath("gone.mp3"), "/clips"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    prompter_.fileDialogs.clear();
    SoundTrackDialog dialog(prompter_);
    dialog.setChoice(1, 1, row.shownPath);
    dialog.setClipFolder("/clips");
    get<QPushButton>(dialog, kIdChooseAudio)->click();
    ASSERT_EQ(prompter_.fileDialogs.size(), 1u);
    EXPECT_EQ(prompter_.fileDialogs[0].initialPath, row.opensAt);
  }
}

}  // namespace
}  // namespace quillon
