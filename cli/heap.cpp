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

#if defined(__linux__) && defined(__GLIBC__)
namespace {

constexpr std::size_t kHugePage = std::size_t{2} << 20;
// What the allocator writes before each block it hands out.
constexpr std::size_t kChunkHeader = 2 * sizeof(std::size_t);

// `base` plus `per_input_byte` for each byte of input, at most `most`.
std::size_t reservation(std::size_t input_bytes, std::size_t base, std::size_t per_input_byte,
                        std::size_t most) {
  return std::min(most, base + std::min(input_bytes, most / per_input_byte) * per_input_byte);
}

// Asks for huge pages over the free top of an arena that starts at `top` and
// reaches at least to `end`, from the first 2 MB boundary past `written_end`.
// The kernel backs a range with a huge page only where none of its 4 KB pages
// is in use yet, and nothing from `written_end` on has been touched; the
// stretch below the boundary is used up by one block that never is, so that
// what is allocated next starts on a huge page instead of costing a fault per
// 4 KB.
void huge_pages_from_top(std::uintptr_t top, std::uintptr_t written_end, std::uintptr_t end) {
  const std::uintptr_t from = (written_end + kHugePage - 1) & ~(kHugePage - 1);
  const std::uintptr_t to = end & ~(kHugePage - 1);
  if (to <= from) return;
  madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
  void* const below = std::malloc(from - top - sizeof(std::size_t));
  asm volatile("" : : "r"(below) : "memory");  // kept to the end of the run
  // Taken from anywhere else than the free top, it would cover nothing.
  if (reinterpret_cast<std::uintptr_t>(below) != top + 2 * sizeof(std::size_t)) std::free(below);
}

// Allocates and frees `bytes`, so that the arena's free top covers them.
// Returns where the block was, as a plain number, or 0.
std::uintptr_t grow_top(std::size_t bytes) {
  void* const probe = std::malloc(bytes);
  // Kept (the growth is the point), and its address taken as a plain number
  // for after it is freed.
  std::uintptr_t probe_at = 0;
  asm volatile("" : "=r"(probe_at) : "0"(probe) : "memory");
  std::free(probe);
  return probe_at;
}

}  // namespace
#endif

void prepare_heap(std::size_t input_bytes) {
#if defined(__linux__) && defined(__GLIBC__)
  // A run holds 8 to 16 bytes per byte of input at its peak; the 8 MB base is
  // what any run needs. Reserved pages that are never touched cost nothing.
  const std::size_t pad = reservation(input_bytes, std::size_t{8} << 20, 20, std::size_t{1} << 30);
  constexpr int kDefaultTopPad = 128 << 10;  // the allocator's own default

  mallopt(M_TRIM_THRESHOLD, INT_MAX);
  mallopt(M_MMAP_THRESHOLD, 32 << 20);  // the largest the allocator accepts
  mallopt(M_TOP_PAD, static_cast<int>(pad));

  // One allocation past the heap's free top makes it grow by the pad at once.
  auto* const before = static_cast<char*>(sbrk(0));
  const std::uintptr_t probe_at = grow_top(kHugePage);
  auto* const after = static_cast<char*>(sbrk(0));
  // Later growth asks for the usual margin again: a system that refused the
  // reservation (strict overcommit) would refuse every allocation asking
  // for that much.
  mallopt(M_TOP_PAD, kDefaultTopPad);
  if (probe_at == 0 || before == reinterpret_cast<char*>(-1) || after <= before) return;

  // The probe wrote only its own header and the free top's header right
  // after it, so the huge pages start at the first boundary past those.
  huge_pages_from_top(probe_at - kChunkHeader, probe_at + kHugePage + 2 * kChunkHeader,
                      reinterpret_cast<std::uintptr_t>(after));
#else
  (void)input_bytes;
#endif
}

void prepare_helper_heap(std::size_t input_bytes) {
#if defined(__linux__) && defined(__GLIBC__)
  // A helper takes about half of the parsing and rule work; its arena is
  // made by its first allocation, which grows it by this much at once: at
  // most 16 MB, below the allocator's mapping threshold (which prepare_heap
  // raised) and well inside one of its per-thread heaps.
  const std::size_t bytes =
      reservation(input_bytes, std::size_t{2} << 20, 6, std::size_t{16} << 20);
  const std::uintptr_t probe_at = grow_top(bytes);
  if (probe_at == 0) return;
  // The probe wrote its header just below itself and the free top's header
  // past its end.
  huge_pages_from_top(probe_at - kChunkHeader, probe_at, probe_at + bytes - 2 * kChunkHeader);
#else
  (void)input_bytes;
#endif
}

}  // namespace kvt::cli
