#include "base/parallel.hpp"

#include <cstdlib>

namespace kvt {

std::size_t worker_threads() {
  // KVT_THREADS=1 forces a serial run (and any other count that many threads).
  if (const char* value = std::getenv("KVT_THREADS"); value != nullptr && *value != '\0') {
    char* end = nullptr;
    const unsigned long count = std::strtoul(value, &end, 10);
    if (end != nullptr && *end == '\0' && count >= 1) return std::min<std::size_t>(count, 64);
  }
  const unsigned cores = std::thread::hardware_concurrency();
  return std::clamp<std::size_t>(cores, 1, 8);
}

}  // namespace kvt
