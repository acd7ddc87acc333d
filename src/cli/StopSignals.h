#pragma once

namespace quillon {

/// Ctrl-C (SIGINT) and SIGTERM ask the running conversion to stop at its next frame, so that it
/// can remove its temporary file; a second signal ends the program at once.
void installStopSignals();

/// The signal that asked to stop, or 0.
[[nodiscard]] int stopSignal();

/// Forgets a signal received; for a run that starts afresh.
void clearStopSignal();

}  // namespace quillon
