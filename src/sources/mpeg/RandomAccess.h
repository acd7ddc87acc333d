#pragma once

#include "sources/mpeg/MpegDecoder.h"
#include "sources/mpeg/PictureIndex.h"

namespace quillon::mpeg {

/// Brings display picture `target` into a frame store by the shortest decoding chain from what
/// the stores hold, and answers that store; null when the picture is not where its index entry
/// says (a file changed behind the cache). `decoded` counts the pictures decoded. Throws
/// MpegError on a damaged stream.
[[nodiscard]] const FrameStore* decodeDisplayPicture(MpegDecoder& decoder, const PictureIndex& index,
                                                     int target, int& decoded);

}  // namespace quillon::mpeg
