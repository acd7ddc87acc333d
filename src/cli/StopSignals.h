#pragma once

#include <string>

namespace quillon {

/// SIGINT (Ctrl-C), SIGTERM, SIGHUP (the terminal went away) and SIGQUIT ask the running
/// conversions to stop at their next frame, so that they remove their temporary files and the
/// run ends with status 128 + the signal. Should a second one come before the run has ended, the
/// program ends at once, by that signal, and takes every temporary file with it. The signals are
/// received by a thread of their own rather than a handler, so that the second one can remove
/// files safely whatever the other threads are doing: call this first thing in main(), before
/// any thread starts, as the threads keep them blocked.
///
/// SIGPIPE and SIGXFSZ are ignored, so that a closed standard output or a file-size limit fails
/// the write that met it, which the run reports, instead of killing the program with its
/// temporary files left behind.
void installStopSignals();

/// The signal that asked to stop, or 0.
[[nodiscard]] int stopSignal();

/// Asks the run to stop as a stop signal does, for a reason of the program's own (its standard
/// output was closed); stopRequested() says so, stopSignal() does not.
void requestStop();

/// A signal or requestStop() asked the run to stop.
[[nodiscard]] bool stopRequested();

/// A file or folder of the run's own (standard input kept on disk) that an ending by a second
/// signal removes too, newest first; forgetScratchPath once it is gone.
void keepScratchPath(const std::string& path);
void forgetScratchPath(const std::string& path);

/// Forgets a stop asked for; for a run that starts afresh.
void clearStopSignal();

}  // namespace quillon
