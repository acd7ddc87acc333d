#include "base/LargeBlock.h"

#include <sys/mman.h>

#include <new>

namespace quillon {
namespace {
constexpr size_t kMapThreshold = size_t{1} << 20;
constexpr size_t kHugePage = size_t{2} << 20;
}  // namespace

void LargeBlockDeleter::operator()(uint8_t* block) const {
  if (!block) return;
  if (mappedLength == 0) {
    delete[] block;
    return;
  }
  // The block starts at the first huge-page boundary of its mapping; the mapping's own start is
  // kept just before it.
  uint8_t* base = *reinterpret_cast<uint8_t**>(block - sizeof(uint8_t*));
  ::munmap(base, mappedLength);
}

LargeBlock allocateLargeBlock(size_t size) {
  if (size < kMapThreshold)
    return LargeBlock(new (std::nothrow) uint8_t[size == 0 ? 1 : size], LargeBlockDeleter{});
  if (size > SIZE_MAX - 2 * kHugePage) return LargeBlock(nullptr, LargeBlockDeleter{});
  const size_t length = size + 2 * kHugePage;
  void* mapped = ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapped == MAP_FAILED) return LargeBlock(nullptr, LargeBlockDeleter{});
  auto* base = static_cast<uint8_t*>(mapped);
  // Leave room for the back pointer, then align up to a huge page.
  auto aligned = (reinterpret_cast<uintptr_t>(base) + sizeof(uint8_t*) + kHugePage - 1) & ~(kHugePage - 1);
  auto* block = reinterpret_cast<uint8_t*>(aligned);
  *reinterpret_cast<uint8_t**>(block - sizeof(uint8_t*)) = base;
  ::madvise(block, size, MADV_HUGEPAGE);
  return LargeBlock(block, LargeBlockDeleter{length});
}

}  // namespace quillon
