#include "cli/StopSignals.h"

#include <csignal>

namespace quillon {
namespace {

volatile std::sig_atomic_t received = 0;

extern "C" void onStopSignal(int signal) { received = signal; }

}  // namespace

void installStopSignals() {
  struct sigaction action {};
  action.sa_handler = onStopSignal;
  sigemptyset(&action.sa_mask);
  // The first signal asks; should the run not come to an end, the next one is not caught.
  action.sa_flags = SA_RESETHAND;
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
}

int stopSignal() { return received; }

void clearStopSignal() { received = 0; }

}  // namespace quillon
