// parallel_for hands out every index once, whatever the thread count, and
// brings an exception back to the caller; so does run_beside.
#include "base/parallel.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <stdexcept>
#include <thread>
#include <vector>

namespace kvt {
namespace {

TEST(ParallelFor, EveryIndexOnceAndErrorsComeBack) {
  for (const char* threads : {"1", "3", "8"}) {
    ::setenv("KVT_THREADS", threads, 1);
    std::vector<std::atomic<int>> seen(1000);
    parallel_for(seen.size(), [&](std::size_t k) { ++seen[k]; });
    for (const auto& count : seen)
      ASSERT_EQ(count.load(), 1) << threads;
    std::atomic<int> done{0};
    EXPECT_THROW(parallel_for(100,
                              [&](std::size_t k) {
                                if (k == 42) throw std::runtime_error("forty-two");
                                ++done;
                              }),
                 std::runtime_error);
    EXPECT_EQ(done.load(), 99) << threads;  // the others still ran
    parallel_for(0, [](std::size_t) { FAIL(); });
  }
  ::unsetenv("KVT_THREADS");
}

// Jobs posted from inside jobs, and from several threads at once, still hand
// out every index exactly once; run_beside runs `here` on the calling thread.
TEST(ParallelFor, NestedAndConcurrentJobs) {
  ::setenv("KVT_THREADS", "3", 1);
  std::vector<std::atomic<int>> seen(64 * 64);
  const auto nested = [&](std::size_t base) {
    parallel_for(64, [&](std::size_t outer) {
      parallel_for(64,
                   [&](std::size_t inner) { ++seen[(base + outer * 64 + inner) % seen.size()]; });
    });
  };
  std::thread other([&] { nested(1); });
  nested(0);
  other.join();
  for (const auto& count : seen)
    ASSERT_EQ(count.load(), 2);

  for (int round = 0; round < 50; ++round) {
    const std::thread::id caller = std::this_thread::get_id();
    std::thread::id here_ran_on;
    std::atomic<int> aside_runs{0};
    run_beside([&] { here_ran_on = std::this_thread::get_id(); }, [&] { ++aside_runs; });
    ASSERT_EQ(here_ran_on, caller);
    ASSERT_EQ(aside_runs.load(), 1);
  }
  EXPECT_THROW(run_beside([] {}, [] { throw std::runtime_error("aside"); }), std::runtime_error);
  int after_throw = 0;
  EXPECT_THROW(run_beside([] { throw std::runtime_error("here"); }, [&] { ++after_throw; }),
               std::runtime_error);
  EXPECT_EQ(after_throw, 1);  // the other half still ran
  ::unsetenv("KVT_THREADS");
}

}  // namespace
}  // namespace kvt
