// The size and fidelity of the frame encoder's choices on real pictures: for each clip or still
// named on the command line, the JPEG bytes of every picture a movie at 8 frames per second would
// show, with default and fitted Huffman tables and with 4:2:0 and 4:4:4 colour, and the PSNR of
// the decoded pictures against the source's own. Prints a Markdown table.
//
//   jpeg_options_report [-q QUALITY] FILE...

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "convert/ConversionSteps.h"
#include "convert/FrameEncoder.h"
#include "image/ImageFile.h"
#include "sources/SourceSelection.h"
#include "sources/VideoSource.h"
#include "support/JpegDecode.h"

namespace {

using namespace quillon;

struct Tally {
  double bytes = 0, psnr = 0;
  int pictures = 0;
};

constexpr int kChoices = 4;
const JpegOptions kChoice[kChoices] = {{0, false, ChromaSampling::k420},
                                       {0, true, ChromaSampling::k420},
                                       {0, false, ChromaSampling::k444},
                                       {0, true, ChromaSampling::k444}};

/// The 24-bit bottom-up rows of a picture as the top-down RGB the decoder gives back.
test::RgbImage rgbOf(const uint8_t* bits, int width, int height, size_t stride) {
  test::RgbImage out{width, height, std::vector<uint8_t>(3u * width * height)};
  for (int y = 0; y < height; ++y) {
    const uint8_t* row = bits + stride * static_cast<size_t>(height - 1 - y);
    uint8_t* o = out.rgb.data() + 3u * width * y;
    for (int x = 0; x < width; ++x) {
      o[3 * x] = row[3 * x + 2];
      o[3 * x + 1] = row[3 * x + 1];
      o[3 * x + 2] = row[3 * x];
    }
  }
  return out;
}

/// Encodes one picture with every choice into the tallies.
template <class Encode>
bool measure(const test::RgbImage& source, int quality, Encode encode, Tally* tallies) {
  for (int c = 0; c < kChoices; ++c) {
    JpegOptions options = kChoice[c];
    options.quality = quality;
    std::vector<uint8_t> jpeg;
    if (!encode(options, jpeg)) return false;
    tallies[c].bytes += static_cast<double>(jpeg.size());
    tallies[c].psnr += test::psnr(test::decodeJpeg(jpeg), source);
    ++tallies[c].pictures;
  }
  return true;
}

bool measureFile(const std::string& path, int quality, Tally* tallies) {
  std::string error;
  const SourceKind kind = sourceKindFor(path);
  if (kind == SourceKind::None) {
    ImageFile image(path);
    if (!image.load(false) || !image.getDib()) return false;
    // A 24-bit copy as the reference: the reader delivers 24-bit pictures.
    const PackedDib* dib = image.getDib();
    const BitmapInfoHeader h = dib->header();
    if (h.biBitCount != 24) return false;
    const test::RgbImage source =
        rgbOf(dib->data() + h.biSize, h.biWidth, h.biHeight, PackedDib::rowStride(h.biWidth, 24));
    return measure(
        source, quality,
        [&](const JpegOptions& o, std::vector<uint8_t>& jpeg) { return encodeJpegMemory(dib, o, jpeg).ok(); },
        tallies);
  }
  std::unique_ptr<VideoSource> clip = createVideoSource(kind);
  int w = 0, h = 0;
  float rate = 0;
  if (!clip || clip->open(path.c_str()) != 0 || clip->getFrameSize(w, h) != 0 ||
      clip->getFrameRate(rate) != 0)
    return false;
  const FrameSampling sampling = frameSamplingFor(clip->getFrameCount(), rate, 8);
  for (int i = 0; i < sampling.outFrames; ++i) {
    VideoFrame frame;
    if (clip->getFrame(frame, sampling.sourceFrame(i)) != 0 || !frame.pixels) return false;
    const test::RgbImage source =
        rgbOf(frame.pixels.get(), frame.width, frame.height, static_cast<size_t>(frame.stride));
    if (!measure(
            source, quality,
            [&](const JpegOptions& o, std::vector<uint8_t>& jpeg) {
              return encodeJpegFrame(frame, o, jpeg).ok();
            },
            tallies))
      return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  int quality = 50;
  int first = 1;
  if (argc > 2 && std::string(argv[1]) == "-q") {
    quality = std::atoi(argv[2]);
    first = 3;
  }
  std::printf("Quality %d. Bytes are per picture; PSNR in dB against the source, averaged over pictures.\n\n",
              quality);
  std::printf(
      "| input | pictures | 4:2:0 bytes | fitted tables | saved | PSNR | 4:4:4 bytes | fitted | saved "
      "| PSNR | 4:4:4 / 4:2:0 size |\n");
  std::printf("|---|---|---|---|---|---|---|---|---|---|---|\n");
  for (int a = first; a < argc; ++a) {
    Tally t[kChoices];
    if (!measureFile(argv[a], quality, t)) {
      std::printf("| %s | could not be measured |\n", argv[a]);
      continue;
    }
    const double n = t[0].pictures;
    std::string name = argv[a];
    name = name.substr(name.find_last_of('/') + 1);
    std::printf("| %s | %d | %.0f | %.0f | %.1f %% | %.2f | %.0f | %.0f | %.1f %% | %.2f | %.2f |\n",
                name.c_str(), t[0].pictures, t[0].bytes / n, t[1].bytes / n,
                100 * (1 - t[1].bytes / t[0].bytes), t[0].psnr / n, t[2].bytes / n, t[3].bytes / n,
                100 * (1 - t[3].bytes / t[2].bytes), t[2].psnr / n, t[2].bytes / t[0].bytes);
  }
  return 0;
}
