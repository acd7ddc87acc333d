#include "base/LargeBlock.h"

#include <sys/mman.h>
#include <unistd.h>

#include <new>

namespace quillon {
namespace {
constexpr size_t kMapThreshold = size_t{1} << 20;
constexpr size_t kHugePage = size_t{2} << 20;
}  // namespace

void LargeBlockDeleter::operator()(uint8_t* block) const {
  if (!block) return;
  if (!mapping) {
    delete[] block;
    return;
  }
  ::munmap(mapping, mappedLength);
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

LargeBlock mapFileBytes(int fd, size_t offset, size_t length) {
  const long page = ::sysconf(_SC_PAGESIZE);
  if (length < kMapThreshold || page <= 0) return LargeBlock(nullptr, LargeBlockDeleter{});
  const size_t start = offset / static_cast<size_t>(page) * static_cast<size_t>(page);
  const size_t mappedLength = offset - start + length;
  // Populated read-only, so that the page-cache pages are mapped as they are; made writable
  // afterwards, so that only a page actually written is copied.
  void* mapped =
      ::mmap(nullptr, mappedLength, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, static_cast<off_t>(start));
  if (mapped == MAP_FAILED) return LargeBlock(nullptr, LargeBlockDeleter{});
  if (::mprotect(mapped, mappedLength, PROT_READ | PROT_WRITE) != 0) {
    ::munmap(mapped, mappedLength);
    return LargeBlock(nullptr, LargeBlockDeleter{});
  }
  return LargeBlock(static_cast<uint8_t*>(mapped) + (offset - start),
                    LargeBlockDeleter{mapped, mappedLength});
}

}  // namespace quillon
