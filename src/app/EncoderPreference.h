#pragma once

namespace quillon {

/// Whether the person asked for smaller files (fitted JPEG tables), as the last run left it:
/// false until they first choose.
[[nodiscard]] bool smallerFilesPreferred();
void preferSmallerFiles(bool on);

}  // namespace quillon
