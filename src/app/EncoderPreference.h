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
/// Whether the person asked for a page that plays each movie, as the last run left it: false
/// until they first choose.
[[nodiscard]] bool pagePreferred();
void preferPage(bool on);

}  // namespace quillon
