#include "heap.h"

#include <cstdint>
#include <cstdlib>

#if defined(__GLIBC__)
#include <malloc.h>
#include <sys/mman.h>
#endif

#if defined(__GLIBC__) && defined(MADV_HUGEPAGE)

namespace {

// The block that moves the heap's top to a huge-page boundary; held for the
// rest of the run, so that it is neither reused nor taken for a leak.
void* padding = nullptr;

}  // namespace

void prefer_huge_pages(std::size_t bytes) {
  constexpr std::uintptr_t huge = std::uintptr_t{2} << 20;
  if (padding != nullptr || bytes == 0 || bytes > (std::size_t{64} << 20)) return;
  const std::uintptr_t span = (bytes + huge - 1) & ~(huge - 1);
  // Blocks up to 32 MB then come from the heap, one after the other from its
  // top, and what is freed stays in it.
  if (mallopt(M_MMAP_THRESHOLD, 32 << 20) == 0 || mallopt(M_TRIM_THRESHOLD, 128 << 20) == 0) return;
  void* const probe = std::malloc(1);
  if (probe == nullptr) return;
  const auto top = reinterpret_cast<std::uintptr_t>(probe);
  // The allocator puts a 16-byte header before each block and keeps blocks
  // 16-byte aligned: after a padding block of this size the next block
  // begins 16 bytes before the boundary, its header in the page before.
  const std::uintptr_t start = (top + 64 + huge - 1) & ~(huge - 1);
  padding = std::malloc(start - top - 64);
  std::free(probe);
  if (padding == nullptr) return;
  // The heap is grown past the span so that the header of its top lies
  // beyond it, and the span is advised before any of it is touched: a huge
  // page is only made for a range that holds no page yet.
  const std::uintptr_t room = span + huge;
  void* const block = std::malloc(room);
  const auto at = reinterpret_cast<std::uintptr_t>(block);
  const bool placed = block != nullptr && at < start && at + room >= start + span;
  // Only a hint: where the kernel has no huge pages the span stays as it is.
  if (placed) (void)madvise(reinterpret_cast<void*>(start), span, MADV_HUGEPAGE);
  std::free(block);
  if (!placed) {
    // The heap is not laid out as expected, or is out of room: the padding
    // would be wasted.
    std::free(padding);
    padding = nullptr;
  }
}

#else

void prefer_huge_pages(std::size_t) {}

#endif
