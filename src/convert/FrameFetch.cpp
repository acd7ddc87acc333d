/*
 * Maps the output index to a source index first, so an unchanged picture returns before any fetch.
 */
#include "convert/FrameFetch.h"

#include "sources/SourceStatus.h"

namespace quillon {

bool fetchOutputFrame(VideoSource& source, const FrameSampling& sampling, int i, int shown,
                      OutputPicture& out) {
  out = OutputPicture();
  out.source = sampling.sourceFrame(i);
  if (out.source == shown || (shown >= 0 && source.showsSamePicture(shown, out.source))) {
    out.repeat = true;
    return true;
  }
  out.status = source.fetchFrame(out.frame, out.pending, out.source);
  // An kOk answer still fails with neither pixels nor a pending conversion to make them.
  return out.status == source_status::kOk && (out.pending || out.frame.pixels);
}

}  // namespace quillon
