#pragma once

#include "sources/mpeg/MpegDecoder.h"
#include "sources/mpeg/PictureIndex.h"

namespace quillon::mpeg {

/// Brings display picture `target` into a frame store by the shortest decoding chain from what
/// the stores hold, and answers that store; null when the picture is not where its index entry
/// says (a file changed behind the cache). `decoded` counts the pictures decoded. When given,
/// `sameAs` (one entry per display picture, −1 where not known yet) learns for each picture
/// decoded the earliest picture it repeats pixel for pixel (itself when none), through the
/// pictures that copy their forward reference. When given, `wholePictures` is cleared if a
/// picture decoded left part of its store as it was (MpegDecoder::wroteWholePicture). Throws
/// MpegError on a damaged stream.
[[nodiscard]] const FrameStore* decodeDisplayPicture(MpegDecoder& decoder, const PictureIndex& index,
                                                     int target, int& decoded,
                                                     std::vector<int>* sameAs = nullptr,
                                                     bool* wholePictures = nullptr);

}  // namespace quillon::mpeg
