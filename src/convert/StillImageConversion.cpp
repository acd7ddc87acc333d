#include <memory>
#include <string>
#include <vector>

#include "base/Limits.h"
#include "base/MemoryBudget.h"
#include "convert/ConversionMemory.h"
#include "convert/Banner.h"
#include "convert/ConversionSteps.h"
#include "convert/FailureReasons.h"
#include "convert/FrameEncoder.h"
#include "convert/Generate.h"
#include "convert/PictureResize.h"
#include "image/ImageFile.h"
#include "movie/BitmapCharacter.h"
#include "movie/Movie.h"

namespace quillon {

Status convertStillImage(ConversionSettings& settings, UserInterface& ui) {
  const std::string inputPath = settings.inputPath;
  const JpegOptions jpegOptions = jpegOptionsFor(settings);
  ui.setProgress(0, 1);
  // One picture has no stretch to take; the rest of a run of clips and pictures still converts.
  if (!settings.stretch.whole())
    ui.warn("--start and --duration take a stretch of a clip; the still picture is converted whole");

  // Admitted to the run's memory as a clip is (see convertVideo), once its size is known.
  MemoryBudget& budget = runMemoryBudget();
  std::unique_lock admission = budget.admission();
  MemoryReservation memory(budget);
  ImageFile image(inputPath);
  const auto sizeFor = [&](int width, int height) {
    return settings.sizing.none() ? PictureSize{width, height} : sizedPicture(settings.sizing, width, height);
  };
  image.checkSizeWith([&](int width, int height) -> std::string {
    const PictureSize size = sizeFor(width, height);
    const ResizeMemory resizing = resizeMemoryFor(width, height, size);
    const uint64_t need = stillPictureMemory(width, height) + resizing.perThread + resizing.perPicture;
    if (need > budget.total() || !memory.grow(need))
      return pictureMemoryReason(width, height, need, budget.total(), "picture");
    admission.unlock();
    return {};
  });
  const bool loaded = image.load(false) && image.getDib();
  if (admission.owns_lock()) admission.unlock();
  if (!loaded) return fail(pictureFailureReason(image));
  if (!image.note().empty()) ui.warn(image.note());

  // The JPEG bytes are referenced, not copied, by the bitmap tag: they live here until the movie
  // has been written.
  std::vector<uint8_t> jpeg;
  const PictureSize size = sizeFor(image.getWidth(), image.getHeight());
  std::unique_ptr<PackedDib> scaled;
  if (size != PictureSize{image.getWidth(), image.getHeight()}) {
    if (size.width > kMaxPictureSide || size.height > kMaxPictureSide)
      return fail(pictureSizeReason(size.width, size.height));
    Result<std::unique_ptr<PackedDib>> resized = PictureResizer().resize(*image.getDib(), size);
    if (!resized) return std::move(resized).failure();
    scaled = std::move(resized).value();
  }
  if (Status encoded = encodeJpegMemory(scaled ? scaled.get() : image.getDib(), jpegOptions, jpeg); !encoded)
    return encoded;
  // A picture file's bytes may be compressed straight from its mapping: only now is it known
  // that they all stayed the file's.
  if (image.getDib()->fileChangedUnder())
    return fail("it was cut short by another program while it was read");
  const int w = size.width;
  const int h = size.height;
  scaled.reset();
  image.release();

  Result<std::string> resolved = resolveOutputPath(settings, ui);
  if (!resolved) return std::move(resolved).failure();
  const std::string outputPath = std::move(resolved).value();

  Movie movie(*settings.characterIds);
  movie.width = Twips::fromPixels(Pixels(w));
  movie.height = Twips::fromPixels(Pixels(h));
  BitmapCharacter picture(movie.characterIds(), Twips(0), Twips(0), movie.width, movie.height, Pixels(w),
                          Pixels(h), jpeg);
  MovieFrame& first = movie.frame(0);
  first.add(picture);
  addBanner(first, static_cast<float>(w) * kBannerScalePerPixel);
  first.setBackground(kBackgroundColour);
  if (Status written = writeMovie(movie, outputPath); !written) return written;

  settings.outputPath = outputPath;
  ui.setProgress(1, 1);
  return {};
}

}  // namespace quillon
