#pragma once

#include <map>
#include <vector>

#include "movie/Movie.h"

namespace quillon {

/// Every placement of a movie in the order the writer numbers them, lowest depth first. The
/// lists are visited in ascending character id and each is merged into the sequence built so far:
/// a record goes before the first record, from where the previous record of its list went, that
/// asked for a strictly greater depth, so on equal requests the records already there stay first.
/// The sequence is then sorted by requested depth, keeping that order among equal requests. The
/// lists are left empty. Takes O(n log n) for n placements: a movie may hold 65,536.
[[nodiscard]] std::vector<Placement> orderByDepth(std::map<CharacterId, std::vector<Placement>>& placements);

}  // namespace quillon
