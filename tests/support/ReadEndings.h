#pragma once

#include <span>
#include <string_view>
#include <vector>

#include "image/PictureKind.h"
#include "sources/SourceSelection.h"

namespace quillon::test {

/// Every file ending some source or picture reader takes, as lists offered to people must name them.
inline std::vector<std::string_view> everyEndingRead() {
  std::vector<std::string_view> endings{"avi", "mpg", "mov"};
  for (const auto& list :
       {std::span<const std::string_view>(kMpegEndings), std::span<const std::string_view>(kMediaEndings),
        std::span<const std::string_view>(kPictureEndings)})
    for (std::string_view ending : list) endings.push_back(ending);
  return endings;
}

}  // namespace quillon::test
