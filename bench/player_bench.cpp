// What the preview costs beside the JPEG decoding it cannot avoid: one frame of a converted
// 320 × 240 still, decoded and painted at twice its size, against decoding its picture alone.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QBuffer>
#include <QFile>
#include <QImageReader>

#include "player/SwfParser.h"
#include "player/SwfRenderer.h"

namespace {

// QApplication keeps a reference to argc and uses argv for its whole life, so all three are static
// like the application itself, which the first call builds.
QApplication& app() {
  static int argc = 1;
  static char name[] = "player_bench";
  static char* argv[] = {name, nullptr};
  static QApplication a(argc, argv);
  return a;
}

std::shared_ptr<const quillon::SwfMovie> movie() {
  static std::shared_ptr<const quillon::SwfMovie> m = [] {
    QFile f(QStringLiteral(QUILLON_TEST_DATA_DIR "/player/sample.swf"));
    f.open(QIODevice::ReadOnly);
    QByteArray b = f.readAll();
    return std::shared_ptr<const quillon::SwfMovie>(
        quillon::parseSwf({reinterpret_cast<const uint8_t*>(b.constData()), static_cast<size_t>(b.size())}));
  }();
  return m;
}

void BM_DecodeJpegOnly(benchmark::State& state) {
  app();
  const quillon::SwfBitmap* bitmap = nullptr;
  // No break, so the last bitmap in the dictionary's order wins; the sample must hold at least
  // one. The pointer outlives the loop because movie() keeps its own static reference.
  for (const auto& [id, c] : movie()->dictionary)
    if (const auto* b = std::get_if<quillon::SwfBitmap>(&c)) bitmap = b;
  QByteArray bytes(reinterpret_cast<const char*>(bitmap->jpeg.data()),
                   static_cast<qsizetype>(bitmap->jpeg.size()));
  for (auto _ : state) {
    // A new buffer per pass starts reading at byte 0 again.
    QBuffer buffer(&bytes);
    QImageReader reader(&buffer, "jpeg");
    benchmark::DoNotOptimize(reader.read());
  }
}
BENCHMARK(BM_DecodeJpegOnly);

void BM_RenderFrame(benchmark::State& state) {
  app();
  auto m = movie();
  // SWF rectangles are in twips, 20 to a pixel: an xMax of 6400 gives 320 pixels, doubled to 640.
  QSize size((m->frameRect.xMax / 20) * 2, (m->frameRect.yMax / 20) * 2);
  for (auto _ : state) benchmark::DoNotOptimize(quillon::SwfRenderer::renderFrame(m, 0, size));
}
BENCHMARK(BM_RenderFrame);

}  // namespace

BENCHMARK_MAIN();
