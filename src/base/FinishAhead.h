#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "base/VideoFrame.h"

namespace quillon {

/// A picture decoded before its turn and handed straight to whoever compresses the conversion's
/// pictures: it waits as its compressed stream (a tenth of its decoded size, or less) instead
/// of as decoded pixels. Opaque below the layer that compresses; it comes back to that layer
/// when the picture's turn comes.
class AheadTicket {
 public:
  AheadTicket() = default;
  virtual ~AheadTicket() = default;
  AheadTicket(const AheadTicket&) = delete;
  AheadTicket& operator=(const AheadTicket&) = delete;
  /// What the picture holds now: its decoded size until compressed, its stream's after. Any thread.
  [[nodiscard]] virtual uint64_t heldBytes() const = 0;
};

/// Hands a picture, still to be converted into rows (`pending`, which makes its own), to the
/// conversion's compressing threads, counting it at `bytes` until compressed. Callable from any
/// thread; it waits while the threads have enough waiting. Null once the conversion no longer
/// takes pictures: the caller then stops decoding ahead.
using FinishAhead =
    std::function<std::shared_ptr<AheadTicket>(std::unique_ptr<PendingFrame> pending, uint64_t bytes)>;

/// A pending picture that was handed to FinishAhead: it finishes nowhere else.
class TicketFrame final : public PendingFrame {
 public:
  explicit TicketFrame(std::shared_ptr<AheadTicket> ticket) : ticket_(std::move(ticket)) {}
  using PendingFrame::finish;
  /// Never called by the layer that holds its ticket; anyone else is told the picture is not
  /// available (the sources' kNotAvailable, from a layer above this one, which checks the two agree).
  int finish(VideoFrame&, FinishTools&) override { return kNotAvailable; }
  [[nodiscard]] const std::shared_ptr<AheadTicket>& ticket() const { return ticket_; }
  static constexpr int kNotAvailable = -500;

 private:
  std::shared_ptr<AheadTicket> ticket_;
};

}  // namespace quillon
