#pragma once

namespace quillon {

/// Whether the person asked for smaller files (fitted JPEG tables), as the last run left it:
/// false until they first choose.
[[nodiscard]] bool smallerFilesPreferred();
void preferSmallerFiles(bool on);
/// Whether the person asked for the pictures as one video stream, as the last run left it:
/// false until they first choose.
[[nodiscard]] bool videoStreamPreferred();
void preferVideoStream(bool on);

}  // namespace quillon
