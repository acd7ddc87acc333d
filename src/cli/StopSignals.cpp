#include "cli/StopSignals.h"

#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <csignal>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "base/AtomicFile.h"

namespace quillon {
namespace {

std::atomic<int> received{0};
std::atomic<bool> asked{false};

struct ScratchPaths {
  std::mutex mutex;
  std::vector<std::string> paths;
};

ScratchPaths& scratchPaths() {
  // Never destroyed: the signal thread may remove them while exit runs.
  static ScratchPaths* paths = new ScratchPaths;
  return *paths;
}

sigset_t stopSet() {
  sigset_t set;
  sigemptyset(&set);
  for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaddset(&set, signal);
  return set;
}

/// Ends the process by `signal` now, with no temporary file left.
[[noreturn]] void endNow(int signal) {
  removeTemporaryFilesForGood();
  {
    ScratchPaths& scratch = scratchPaths();
    scratch.mutex.lock();  // kept, as the temporary files' lock is
    for (auto path = scratch.paths.rbegin(); path != scratch.paths.rend(); ++path) ::remove(path->c_str());
  }
  // The person asked the program to end, not for a core file of it (SIGQUIT's default).
  const struct rlimit noCore {};
  ::setrlimit(RLIMIT_CORE, &noCore);
  std::signal(signal, SIG_DFL);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signal);
  ::pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
  ::raise(signal);
  ::_exit(128 + signal);
}

void watchSignals() {
  const sigset_t set = stopSet();
  for (;;) {
    int signal = 0;
    if (::sigwait(&set, &signal) != 0) continue;
    int none = 0;
    if (!received.compare_exchange_strong(none, signal)) endNow(signal);
  }
}

/// Without a thread to receive them, the first signal is caught by a handler and the second
/// ends the program as the system does.
extern "C" void onStopSignal(int signal) {
  int none = 0;
  received.compare_exchange_strong(none, signal);
}

void catchWithHandler() {
  struct sigaction action {};
  action.sa_handler = onStopSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESETHAND;
  for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaction(signal, &action, nullptr);
  const sigset_t set = stopSet();
  ::pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
}

}  // namespace

void installStopSignals() {
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);
  static std::once_flag started;
  std::call_once(started, [] {
    const sigset_t set = stopSet();
    ::pthread_sigmask(SIG_BLOCK, &set, nullptr);
    try {
      std::thread(watchSignals).detach();
    } catch (const std::system_error&) {
      catchWithHandler();
    }
  });
}

int stopSignal() { return received.load(); }

void requestStop() { asked = true; }

bool stopRequested() { return received.load() != 0 || asked.load(); }

void keepScratchPath(const std::string& path) {
  ScratchPaths& scratch = scratchPaths();
  std::lock_guard lock(scratch.mutex);
  scratch.paths.push_back(path);
}

void forgetScratchPath(const std::string& path) {
  ScratchPaths& scratch = scratchPaths();
  std::lock_guard lock(scratch.mutex);
  std::erase(scratch.paths, path);
}

void clearStopSignal() {
  received = 0;
  asked = false;
}

}  // namespace quillon
