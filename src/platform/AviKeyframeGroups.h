#pragma once

// The AVI reader's keyframe groups; never included above src/platform/.

#include <cstdint>
#include <memory>

#include "platform/AviInOrderDecoder.h"
#include "platform/GroupsAhead.h"

namespace quillon {

/// Whether, read in order up to chunk `end`, the stream's chunks are the ones its index names for
/// their numbers (decoding after a seek numbers them by the index). Reads the packets once.
[[nodiscard]] bool indexMatchesChunks(const AviInOrderDecoder& reader, int64_t end);

/// Keyframe groups of an AVI video stream decoded ahead on threads of their own (GroupsAhead),
/// each by a decoder of its own that starts at the group's keyframe. Only where each group
/// decodes on its own to the very pictures decoding in order gives. Once found unfit, or given
/// up, they never start again, and the reader's decoder goes on in order.
class AviKeyframeGroups {
 public:
  /// `threads`: decoders the groups may use.
  explicit AviKeyframeGroups(int threads) : threads_(threads) {}

  /// Frame index's picture from the groups decoded ahead; or null, with `decoded` as the
  /// reader's decode() gives it (the picture stays the reader's).
  [[nodiscard]] ffmpeg::FramePtr picture(AviInOrderDecoder& reader, int64_t index,
                                         Result<const AVFrame*>& decoded);

  /// Rules the groups out for good, before they have started: the reader decodes in order.
  void ruleOut() { tried_ = true; }
  [[nodiscard]] bool ruledOut() const { return tried_; }

 private:
  /// Sets the groups going from the keyframe of index on, where the reader has not decoded yet.
  void start(AviInOrderDecoder& reader, int64_t index);

  const int threads_;
  bool tried_ = false;  ///< whether groups were set up or found unfit; they never start again
  std::unique_ptr<ffmpeg::GroupsAhead> groups_;
};

}  // namespace quillon
