#include "base/LargeBlock.h"

#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <new>

namespace quillon {
namespace {
constexpr size_t kMapThreshold = size_t{1} << 20;
constexpr size_t kHugePage = size_t{2} << 20;

/// One mapped file range that a SIGBUS may hit. Slots are claimed and read without locks, since
/// the signal handler reads them.
struct FaultGuard {
  std::atomic<uintptr_t> begin{0};
  std::atomic<uintptr_t> end{0};
  std::atomic<bool> lost{false};
};

/// More files than this are never mapped at once: a conversion maps one picture.
constexpr int kGuards = 64;
FaultGuard gGuards[kGuards];
struct sigaction gPreviousBusAction {};
size_t gPageSize = 4096;

/// A page of a guarded range that vanished from its file is replaced by a page of zeros, so
/// that the faulting read runs again and succeeds; the guard remembers. A SIGBUS anywhere else
/// goes on to whoever handled it before (the default kills the process, as it would have).
void onBusError(int signal, siginfo_t* info, void* context) {
  const auto address = reinterpret_cast<uintptr_t>(info->si_addr);
  for (FaultGuard& guard : gGuards) {
    const uintptr_t begin = guard.begin.load(std::memory_order_acquire);
    if (begin == 0 || address < begin || address >= guard.end.load(std::memory_order_acquire)) continue;
    const uintptr_t page = address & ~(gPageSize - 1);
    // mmap is a plain system call on Linux, safe to make from a signal handler.
    void* zeros = ::mmap(reinterpret_cast<void*>(page), gPageSize, PROT_READ | PROT_WRITE,
                         MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0);
    if (zeros == MAP_FAILED) break;
    guard.lost.store(true, std::memory_order_release);
    return;
  }
  if (gPreviousBusAction.sa_flags & SA_SIGINFO) {
    if (gPreviousBusAction.sa_sigaction) return gPreviousBusAction.sa_sigaction(signal, info, context);
  } else if (gPreviousBusAction.sa_handler != SIG_DFL && gPreviousBusAction.sa_handler != SIG_IGN) {
    return gPreviousBusAction.sa_handler(signal);
  }
  // Returning re-runs the faulting read, which now meets the default action.
  ::signal(SIGBUS, SIG_DFL);
}

bool installBusHandler() {
  static const bool installed = [] {
    const long page = ::sysconf(_SC_PAGESIZE);
    if (page > 0) gPageSize = static_cast<size_t>(page);
    struct sigaction action {};
    action.sa_sigaction = onBusError;
    action.sa_flags = SA_SIGINFO;
    sigemptyset(&action.sa_mask);
    return ::sigaction(SIGBUS, &action, &gPreviousBusAction) == 0;
  }();
  return installed;
}

int claimGuard(uintptr_t begin, uintptr_t end) {
  for (int i = 0; i < kGuards; ++i) {
    uintptr_t expected = 0;
    // A slot is taken by setting its end first; its begin makes it visible to the handler.
    if (gGuards[i].end.compare_exchange_strong(expected, end, std::memory_order_acq_rel)) {
      gGuards[i].lost.store(false, std::memory_order_relaxed);
      gGuards[i].begin.store(begin, std::memory_order_release);
      return i;
    }
  }
  return -1;
}

void releaseGuard(int index) {
  if (index < 0) return;
  gGuards[index].begin.store(0, std::memory_order_release);
  gGuards[index].end.store(0, std::memory_order_release);
}

}  // namespace

void LargeBlockDeleter::operator()(uint8_t* block) const {
  if (!block) return;
  if (!mapping) {
    delete[] block;
    return;
  }
  ::munmap(mapping, mappedLength);
  releaseGuard(guard);
}

bool fileChangedUnder(const LargeBlock& block) {
  const int guard = block.get_deleter().guard;
  return block && guard >= 0 && gGuards[guard].lost.load(std::memory_order_acquire);
}

LargeBlock allocateLargeBlock(size_t size) {
  if (size < kMapThreshold)
    return LargeBlock(new (std::nothrow) uint8_t[size == 0 ? 1 : size], LargeBlockDeleter{});
  if (size > SIZE_MAX - kHugePage) return LargeBlock(nullptr, LargeBlockDeleter{});
  const size_t length = size + kHugePage;
  void* mapped = ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapped == MAP_FAILED) return LargeBlock(nullptr, LargeBlockDeleter{});
  // The block starts at the first huge-page boundary of its mapping.
  auto aligned = (reinterpret_cast<uintptr_t>(mapped) + kHugePage - 1) & ~(kHugePage - 1);
  auto* block = reinterpret_cast<uint8_t*>(aligned);
  ::madvise(block, size, MADV_HUGEPAGE);
  return LargeBlock(block, LargeBlockDeleter{mapped, length});
}

Result<LargeBlock> mapFileBytes(int fd, size_t offset, size_t length, bool populate) {
  const long page = ::sysconf(_SC_PAGESIZE);
  if (length < kMapThreshold || page <= 0 || !installBusHandler()) return fail("");
  const size_t start = offset / static_cast<size_t>(page) * static_cast<size_t>(page);
  const size_t mappedLength = offset - start + length;
  // Populated read-only, so that the page-cache pages are mapped as they are; made writable
  // afterwards, so that only a page actually written is copied.
  void* mapped = ::mmap(nullptr, mappedLength, PROT_READ, MAP_PRIVATE | (populate ? MAP_POPULATE : 0), fd,
                        static_cast<off_t>(start));
  if (mapped == MAP_FAILED) return fail("", errno);
  if (::mprotect(mapped, mappedLength, PROT_READ | PROT_WRITE) != 0) {
    const int error = errno;
    ::munmap(mapped, mappedLength);
    return fail("", error);
  }
  const auto begin = reinterpret_cast<uintptr_t>(mapped);
  const int guard = claimGuard(begin, begin + mappedLength);
  if (guard < 0) {
    ::munmap(mapped, mappedLength);
    return fail("");
  }
  return LargeBlock(static_cast<uint8_t*>(mapped) + (offset - start),
                    LargeBlockDeleter{mapped, mappedLength, guard});
}

}  // namespace quillon
