#pragma once

#include <memory>

#include "base/VideoFrame.h"
#include "convert/ConversionSteps.h"
#include "sources/VideoSource.h"

namespace quillon {

/// The source picture one output frame shows.
struct OutputPicture {
  int source = -1;                        ///< which source picture
  bool repeat = false;                    ///< the previous output frame's picture again: nothing was fetched
  VideoFrame frame;                       ///< its pixels, unless a repeat or pending
  std::unique_ptr<PendingFrame> pending;  ///< the conversion into `frame` still to be done
  int status = 0;                         ///< the source's answer when the picture could not be had
};

/// Chooses and fetches output frame `i`'s picture; `shown` is the source picture of output frame
/// i − 1 (−1 before the first). A picture shown again (the same source picture, or one the source
/// finds to be the same pixels) is not fetched again, since its JPEG bytes serve once more. False when the
/// picture cannot be had. This is the one place that decides which picture an output frame shows.
[[nodiscard]] bool fetchOutputFrame(VideoSource& source, const FrameSampling& sampling, int i, int shown,
                                    OutputPicture& out);

}  // namespace quillon
