#include "heap.hpp"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>

#if defined(__linux__) && defined(__GLIBC__)
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace kvt::cli {

void prepare_heap(std::size_t input_bytes) {
#if defined(__linux__) && defined(__GLIBC__)
  constexpr std::size_t kHugePage = std::size_t{2} << 20;
  // A run holds 8 to 16 bytes per byte of input at its peak; the rest of the
  // reservation is what any run needs. Reserved pages that are never touched
  // cost nothing.
  constexpr std::size_t kPerInputByte = 20;
  constexpr std::size_t kBase = std::size_t{8} << 20;
  constexpr std::size_t kMostPad = std::size_t{1} << 30;
  constexpr int kDefaultTopPad = 128 << 10;  // the allocator's own default
  const std::size_t pad =
      std::min(kMostPad, kBase + std::min(input_bytes, kMostPad / kPerInputByte) * kPerInputByte);

  mallopt(M_TRIM_THRESHOLD, INT_MAX);
  mallopt(M_MMAP_THRESHOLD, 32 << 20);  // the largest the allocator accepts
  mallopt(M_TOP_PAD, static_cast<int>(pad));

  // One allocation past the heap's free top makes it grow by the pad at once.
  auto* const before = static_cast<char*>(sbrk(0));
  void* const probe = std::malloc(kHugePage);
  // Kept (the growth is the point), and its address taken as a plain number
  // for after it is freed.
  std::uintptr_t probe_at = 0;
  asm volatile("" : "=r"(probe_at) : "0"(probe) : "memory");
  std::free(probe);
  auto* const after = static_cast<char*>(sbrk(0));
  // Later growth asks for the usual margin again: a system that refused the
  // reservation (strict overcommit) would refuse every allocation asking
  // for that much.
  mallopt(M_TOP_PAD, kDefaultTopPad);
  if (probe_at == 0 || before == reinterpret_cast<char*>(-1) || after <= before) return;

  // The kernel backs a range with a huge page only where none of its 4 KB
  // pages is in use yet. The probe wrote only its own header and the free
  // top's header right after it, so the huge pages start at the first
  // boundary past those; the stretch below is used up by one block that is
  // never touched, and the texts read next start on a huge page instead of
  // costing a fault per 4 KB.
  constexpr std::size_t kChunkHeader = 2 * sizeof(std::size_t);
  const std::uintptr_t top = probe_at - kChunkHeader;  // where the freed probe began
  const std::uintptr_t written_end = probe_at + kHugePage + 2 * kChunkHeader;
  const auto from = (written_end + kHugePage - 1) & ~(kHugePage - 1);
  const auto to = reinterpret_cast<std::uintptr_t>(after) & ~(kHugePage - 1);
  if (to <= from) return;
  madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
  void* const below = std::malloc(from - top - sizeof(std::size_t));
  asm volatile("" : : "r"(below) : "memory");  // kept to the end of the run
  // Taken from anywhere else than the free top, it would cover nothing.
  if (reinterpret_cast<std::uintptr_t>(below) != probe_at) std::free(below);
#else
  (void)input_bytes;
#endif
}

}  // namespace kvt::cli
