#include "image/HeifReader.h"

#include <libheif/heif.h>

#include <algorithm>
#include <cctype>

#include "base/Limits.h"
#include "image/DibRows.h"

namespace quillon {

struct HeifContext {
  heif_context* context = nullptr;
  heif_image_handle* primary = nullptr;
  ~HeifContext() {
    if (primary) heif_image_handle_release(primary);
    if (context) heif_context_free(context);
  }
};

namespace {

struct ImageDeleter {
  void operator()(heif_image* image) const { heif_image_release(image); }
};
struct OptionsDeleter {
  void operator()(heif_decoding_options* options) const { heif_decoding_options_free(options); }
};

}  // namespace

HeifReader::HeifReader() = default;
HeifReader::~HeifReader() = default;

void HeifReader::releaseLibrary() { context_.reset(); }

bool HeifReader::refuse(const char* step, const std::string& message) {
  failureReason_ = std::string("the HEIF reader ") + step + ": " + message;
  // Some of libheif's messages end in a line break.
  while (!failureReason_.empty() && std::isspace(static_cast<unsigned char>(failureReason_.back())))
    failureReason_.pop_back();
  return false;
}

bool HeifReader::parse() {
  context_ = std::make_unique<HeifContext>();
  context_->context = heif_context_alloc();
  if (!context_->context) return false;
  // The library refuses pictures of more pixels than this before it allocates for them.
  heif_context_set_maximum_image_size_limit(context_->context, kMaxPictureSide);
  const heif_error read =
      heif_context_read_from_memory_without_copy(context_->context, bytes_.data(), bytes_.size(), nullptr);
  if (read.code != heif_error_Ok) return refuse("cannot read the file", read.message);
  const heif_error primary = heif_context_get_primary_image_handle(context_->context, &context_->primary);
  if (primary.code != heif_error_Ok) return refuse("finds no picture", primary.message);
  width_ = heif_image_handle_get_width(context_->primary);
  height_ = heif_image_handle_get_height(context_->primary);
  hasAlpha_ = heif_image_handle_has_alpha_channel(context_->primary) != 0;
  avif_ = heif_main_brand(bytes_.data(), static_cast<int>(std::min<size_t>(bytes_.size(), 64))) == heif_avif;
  return true;
}

bool HeifReader::decodePicture(bool wantAlpha) {
  // libheif holds the coded planes (up to 16 bits a sample, three of them) and the
  // interleaved picture (four bytes a pixel) beside the DIB.
  if (!fitsBudget(10)) return false;
  // An overlay or a grid is drawn on a canvas of the size its own box states, which libheif
  // allocates without regard to the size the budget was weighed at: a few bytes can claim
  // 15028 × 53350 behind a picture said to be 13 × 9. A canvas or coded picture with a side
  // past the picture's stored one, beyond the coding blocks' padding (128 at most), is refused
  // before it is allocated.
  const int storedSide = std::max({width_, height_, heif_image_handle_get_ispe_width(context_->primary),
                                   heif_image_handle_get_ispe_height(context_->primary)});
  heif_context_set_maximum_image_size_limit(context_->context, storedSide + 128 + 1);
  std::unique_ptr<heif_decoding_options, OptionsDeleter> options(heif_decoding_options_alloc());
  if (!options) return false;
  options->convert_hdr_to_8bit = 1;
  options->ignore_transformations = 0;  // the turn and the mirror a phone records are applied
  heif_image* decoded = nullptr;
  const heif_error error = heif_decode_image(
      context_->primary, &decoded, heif_colorspace_RGB,
      hasAlpha_ ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB, options.get());
  std::unique_ptr<heif_image, ImageDeleter> image(decoded);
  if (error.code != heif_error_Ok || !image) return refuse("cannot decode the picture", error.message);
  // After a quarter turn the picture's size is the decoded one's, not the header's.
  width_ = heif_image_get_width(image.get(), heif_channel_interleaved);
  height_ = heif_image_get_height(image.get(), heif_channel_interleaved);
  int stride = 0;
  const uint8_t* pixels = heif_image_get_plane_readonly(image.get(), heif_channel_interleaved, &stride);
  if (!pixels || stride <= 0) return false;
  const int bits = wantAlpha && hasAlpha_ ? 32 : 24;
  if (!createDib(bits)) return false;
  const size_t dibStride = getRowStride();
  for (int y = 0; y < height_; ++y)
    writeDibRow(pixels + static_cast<size_t>(y) * static_cast<size_t>(stride),
                hasAlpha_ ? PixelOrder::Rgba : PixelOrder::Rgb, static_cast<size_t>(width_),
                dibBits_ + static_cast<size_t>(height_ - 1 - y) * dibStride, bits, kMovieBackdrop);
  return true;
}

}  // namespace quillon
