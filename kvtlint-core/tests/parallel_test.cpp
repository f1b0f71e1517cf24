// parallel_for hands out every index once, whatever the thread count, and
// brings an exception back to the caller.
#include "base/parallel.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <stdexcept>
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

}  // namespace
}  // namespace kvt
