// Independent pieces of work spread over the machine's cores: the files of a
// submission parsed side by side, rule rows run side by side. Each call of
// `parallel_for` hands every index to exactly one thread and returns when all
// are done, so what the caller assembles afterwards does not depend on timing.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <exception>
#include <functional>
#include <thread>
#include <vector>

namespace kvt {

// Threads a run may use: the cores (at most 8), or KVT_THREADS when set
// (1 forces a serial run).
std::size_t worker_threads();

// Starts the helper threads now instead of at the first parallel_for, so that
// they are up and on their own cores by then; each calls `prepare` (when
// given) first. A command calls this before reading its inputs.
void start_workers(std::function<void()> prepare = {});

namespace detail {
// Runs `body(context)` on this thread and on up to `helpers` helper threads at
// once, and returns when every one of those calls has returned. Helpers that
// are busy elsewhere may not join: `body` must share its work out among
// whichever calls run.
void run_on_workers(std::size_t helpers, void (*body)(void*), void* context);
}  // namespace detail

// Calls `work(k)` for every k in [0, count), on this thread and up to
// worker_threads() - 1 helpers. The first exception a call throws is
// rethrown here once every thread has stopped.
template <typename Work>
void parallel_for(std::size_t count, Work&& work) {
  if (count == 0) return;
  std::atomic<std::size_t> next{0};
  std::exception_ptr error;
  std::atomic<bool> failed{false};
  auto run = [&] {
    for (std::size_t k = next++; k < count; k = next++) {
      try {
        work(k);
      } catch (...) {
        if (!failed.exchange(true)) error = std::current_exception();
      }
    }
  };
  const std::size_t helpers = std::min(worker_threads(), count) - 1;
  if (helpers == 0) {
    run();
  } else {
    detail::run_on_workers(
        helpers, [](void* context) { (*static_cast<decltype(run)*>(context))(); }, &run);
  }
  if (error) std::rethrow_exception(error);
}

// parallel_for over items whose cost grows with a known size, largest first:
// the items started last are the smallest, so the threads finish together
// instead of one taking a large item just as the others run out.
template <typename SizeOf, typename Work>
void parallel_for_largest_first(std::size_t count, SizeOf&& size_of, Work&& work) {
  std::vector<std::size_t> order(count);
  for (std::size_t k = 0; k < count; ++k)
    order[k] = k;
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return size_of(a) > size_of(b); });
  parallel_for(count, [&](std::size_t k) { work(order[k]); });
}

// Runs `here` on this thread and `aside` beside it on a helper, or on this
// thread after `here` when no helper takes it first. `here` always runs on
// this thread, so what it allocates stays with this thread's allocator. The
// first exception either throws is rethrown here once both have stopped.
template <typename Here, typename Aside>
void run_beside(Here&& here, Aside&& aside) {
  std::exception_ptr error;
  std::atomic<bool> failed{false};
  const auto guarded = [&](auto& call) {
    try {
      call();
    } catch (...) {
      if (!failed.exchange(true)) error = std::current_exception();
    }
  };
  if (worker_threads() < 2) {
    guarded(here);
    guarded(aside);
  } else {
    const std::thread::id poster = std::this_thread::get_id();
    std::atomic<bool> aside_taken{false};
    auto run = [&] {
      if (std::this_thread::get_id() == poster) guarded(here);
      if (!aside_taken.exchange(true)) guarded(aside);
    };
    detail::run_on_workers(
        1, [](void* context) { (*static_cast<decltype(run)*>(context))(); }, &run);
  }
  if (error) std::rethrow_exception(error);
}

}  // namespace kvt
