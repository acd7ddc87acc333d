// Run once for each of the scale factors the desktop uses (QT_SCALE_FACTOR, set by CMake): the
// text of the box under Generate must keep clear of the box's border at every one of them.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QStyleFactory>

#include "../player/QtTestApplication.h"
#include "app/MainDialogLayout.h"
#include "app/MovieProgressBar.h"
#include "app/UiFont.h"

namespace quillon {
namespace {

/// The smallest rectangle holding every pixel where `a` and `b` differ, in device pixels.
QRect differingPixels(const QImage& a, const QImage& b) {
  QRect box;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x)
      if (a.pixel(x, y) != b.pixel(x, y)) box |= QRect(x, y, 1, 1);
  return box;
}

TEST(ProgressBoxFitTest, TextKeepsClearOfTheBorder) {
  test::qtApplication();
  QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
  struct Row {
    const char* name;
    std::function<void(MovieProgressBar&)> show;
  };
  const Row rows[] = {
      {"a short movie", [](MovieProgressBar& b) { b.setMovie("a.swf", "4.2 kB"); }},
      {"a long name on two lines",
       [](MovieProgressBar& b) { b.setMovie("holiday-in-the-mountains.swf", "97.3 MB"); }},
      {"stopped", [](MovieProgressBar& b) { b.setNote("Stopped"); }},
      {"several files", [](MovieProgressBar& b) { b.setNote("12 files"); }},
      {"a step of a series",
       [](MovieProgressBar& b) { b.setStep("12 of 15 \u2014 holiday-in-the-mountains.avi"); }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    MovieProgressBar bar;
    bar.setFont(uiFont());
    bar.setGeometry(dluRect(layout::kProgress));
    row.show(bar);
    // The same box with its text drawn in no colour: what differs is the text alone.
    const QImage shown = bar.grab().toImage();
    QPalette unseen = bar.palette();
    unseen.setColor(QPalette::Text, Qt::transparent);
    bar.setPalette(unseen);
    const QImage empty = bar.grab().toImage();
    const double scale = shown.devicePixelRatio();
    const QRect text = differingPixels(empty, shown);
    ASSERT_FALSE(text.isEmpty());
    // Inside the border with a pixel to spare on every side, at the scale's own pixels.
    const int clear = static_cast<int>(std::ceil(2 * scale));
    const QRect inside = QRect(QPoint(0, 0), shown.size()).adjusted(clear, clear, -clear, -clear);
    EXPECT_TRUE(inside.contains(text))
        << "scale " << scale << ": text at " << text.x() << "," << text.y() << " " << text.width() << "x"
        << text.height() << " in " << shown.width() << "x" << shown.height();
  }
}

}  // namespace
}  // namespace quillon
