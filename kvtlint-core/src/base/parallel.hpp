// Independent pieces of work spread over the machine's cores: the files of a
// submission parsed side by side, rule rows run side by side. Each call of
// `parallel_for` hands every index to exactly one thread and returns when all
// are done, so what the caller assembles afterwards does not depend on timing.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <exception>
#include <thread>
#include <vector>

namespace kvt {

// Threads a run may use: the cores (at most 8), or KVT_THREADS when set
// (1 forces a serial run).
std::size_t worker_threads();

// Calls `work(k)` for every k in [0, count), on this thread and up to
// worker_threads() - 1 helpers. The first exception a call throws is
// rethrown here once every thread has stopped.
template <typename Work>
void parallel_for(std::size_t count, Work&& work) {
  if (count == 0) return;
  std::atomic<std::size_t> next{0};
  std::exception_ptr error;
  std::atomic<bool> failed{false};
  const auto run = [&] {
    for (std::size_t k = next++; k < count; k = next++) {
      try {
        work(k);
      } catch (...) {
        if (!failed.exchange(true)) error = std::current_exception();
      }
    }
  };
  const std::size_t helpers = std::min(worker_threads(), count) - 1;
  std::vector<std::thread> threads;
  threads.reserve(helpers);
  for (std::size_t t = 0; t < helpers; ++t)
    threads.emplace_back(run);
  run();
  for (std::thread& thread : threads)
    thread.join();
  if (error) std::rethrow_exception(error);
}

}  // namespace kvt
