#pragma once

// Shared by MediaFile's decoding; never included above src/platform/.

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/FfmpegHandles.h"
#include "platform/FfmpegInput.h"
#include "platform/GroupsAhead.h"

namespace quillon::media {

/// One packet of the video stream as the opening scan saw it, in decoding order: enough for a
/// decoder of a group to know it reads the very packets the file's own decoder reads.
struct PacketNote {
  int64_t pts = 0;
  int64_t dts = 0;
  int size = 0;
  /// A keyframe after which decoding starts afresh: no later picture refers to one before it.
  bool fresh = false;
  uint64_t digest = 0;  ///< of the bytes, for fresh keyframes only
};

/// Whether `packet`, flagged as a keyframe, starts decoding afresh for its codec: an IDR picture
/// for H.264 and HEVC (their other intra pictures may be looked past), any keyframe for codecs
/// whose keyframes reset every reference.
[[nodiscard]] bool startsAfresh(const AVCodecParameters& par, const AVPacket& packet);
[[nodiscard]] uint64_t packetDigest(const AVPacket& packet);

/// The pictures (numbered in presentation order, which is decoding order across each start)
/// where groups may start: fresh keyframes where no picture decoded before shows after, nor one
/// decoded after shows before, at least `leastPictures` apart. Empty when the stream's times do
/// not allow it (a picture without a time, two pictures at one time).
[[nodiscard]] std::vector<int64_t> groupStarts(const std::vector<PacketNote>& packets, int64_t leastPictures);

/// What a decoder of groups reads; shared, unchanged, by every thread.
struct GroupSource {
  ffmpeg::MediaOrigin origin;
  int streamIndex = -1;
  std::vector<PacketNote> packets;
  std::vector<int64_t> starts;  ///< sorted presentation times: picture n starts at starts[n]
  std::vector<int64_t> groups;  ///< the groups' first pictures
  std::vector<bool> wanted;     ///< by picture; empty when every picture may be asked for
  int codecThreads = 1;         ///< each group decoder's frame threads
};

/// A decoder of whole groups, with its own input and codec. A group
/// fails (so the reader decodes in order instead) where anything differs from what the scan saw
/// or from a clean decode: a packet, an error the decoder reports or conceals, a picture missing,
/// late, or out of order.
[[nodiscard]] std::unique_ptr<ffmpeg::GroupDecoder> makeGroupDecoder(
    std::shared_ptr<const GroupSource> source);

}  // namespace quillon::media
