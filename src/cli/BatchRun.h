#pragma once

#include <functional>
#include <string>

namespace quillon {

/// One input's outcome, with what its conversion said on the way.
struct BatchResult {
  bool converted = false;
  std::string messages;  ///< the lines its user interface printed, in order
};

/// Runs `convert` for the inputs 0..count−1, up to `concurrent` at a time, and hands each result
/// to `report` on the calling thread in input order, as soon as it and every earlier one are done.
/// With one at a time the inputs run one after another on the calling thread.
void runBatch(size_t count, unsigned concurrent, const std::function<BatchResult(size_t)>& convert,
              const std::function<void(size_t, const BatchResult&)>& report);

}  // namespace quillon
