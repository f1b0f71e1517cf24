#include "base/parallel.hpp"

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <mutex>

#include <memory>
#include <system_error>
#include <thread>

#if defined(__linux__)
#include <pthread.h>
#include <sched.h>
#endif
#include <unistd.h>

namespace kvt {

std::size_t worker_threads() {
  // KVT_THREADS=1 forces a serial run (and any other count that many threads).
  if (const char* value = std::getenv("KVT_THREADS"); value != nullptr && *value != '\0') {
    char* end = nullptr;
    const unsigned long count = std::strtoul(value, &end, 10);
    if (end != nullptr && *end == '\0' && count >= 1) return std::min<std::size_t>(count, 64);
  }
  // Asked once: the C library reads it from /sys at every call.
  static const unsigned cores = std::thread::hardware_concurrency();
  return std::clamp<std::size_t>(cores, 1, 8);
}

namespace {

// Cores this process may run on.
std::size_t available_cores() {
#if defined(__linux__)
  cpu_set_t cores;
  if (sched_getaffinity(0, sizeof cores, &cores) == 0) return CPU_COUNT(&cores);
#endif
  return std::thread::hardware_concurrency();
}

void relax_cpu() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#elif defined(__aarch64__)
  asm volatile("yield");
#endif
}

// How long a thread out of work keeps looking for more before it sleeps. The
// gaps between the jobs of one run are shorter than this, and a sleeping
// thread may take milliseconds to run again once woken (its core idles, and
// an idle virtual core waits for its host), which on a short run costs more
// than the looking.
constexpr auto kLookBeforeSleeping = std::chrono::microseconds(1000);

// Helper threads kept for the life of the process, each started on a core of
// its own (see start_helper); between jobs each looks for work a moment,
// then sleeps.
//
// Jobs may be posted from inside other jobs (a document's facts walked in two
// halves while another helper indexes suppressions): a helper takes whichever
// open job it finds, and the thread that posted a job runs whatever share no
// helper took, so nothing ever waits for a helper to come free.
class WorkerPool {
 public:
  // Never destroyed: its helpers sleep in it until the process exits.
  static WorkerPool& instance() {
    WorkerPool* pool = current_.load(std::memory_order_acquire);
    // A forked child has none of its parent's helpers: it starts its own.
    if (pool != nullptr && pool->owner_ == ::getpid()) return *pool;
    const std::lock_guard<std::mutex> lock(making_mutex());
    pool = current_.load(std::memory_order_acquire);
    if (pool == nullptr || pool->owner_ != ::getpid()) {
      pool = new WorkerPool;
      current_.store(pool, std::memory_order_release);
    }
    return *pool;
  }

  void ensure(std::size_t helpers, std::function<void()> prepare = {}) {
    const std::lock_guard<std::mutex> lock(start_mutex_);
    if (prepare) prepare_ = std::move(prepare);
    while (started_ < helpers && !out_of_threads_) {
      // A helper started for a job about to be posted must not take it as seen.
      if (start_helper(posted_.load(std::memory_order_acquire))) {
        ++started_;
      } else {
        out_of_threads_ = true;  // the jobs run on the threads there are
      }
    }
  }

  void run(std::size_t helpers, void (*body)(void*), void* context) {
    ensure(helpers);
    Job job{body, context, helpers};
    {
      const std::lock_guard<std::mutex> lock(jobs_mutex_);
      job.next = jobs_;
      jobs_ = &job;
    }
    posted_.fetch_add(1, std::memory_order_release);
    posted_.notify_all();
    body(context);
    {
      // Helpers that have not joined yet no longer find the job; its indices
      // have all been taken by the threads that did.
      const std::lock_guard<std::mutex> lock(jobs_mutex_);
      Job** link = &jobs_;
      while (*link != &job)
        link = &(*link)->next;
      *link = job.next;
    }
    for (unsigned left = job.running.load(std::memory_order_acquire); left != 0;
         left = job.running.load(std::memory_order_acquire))
      wait_for_change(job.running, left);
    // The last helper out may still be inside its notify: it holds the lock.
    const std::lock_guard<std::mutex> lock(jobs_mutex_);
  }

 private:
  struct Job {
    void (*body)(void*);
    void* context;
    std::size_t open;  // helpers that may still join, under jobs_mutex_
    std::atomic<unsigned> running{0};
    Job* next = nullptr;  // under jobs_mutex_
  };

  // Looking for work keeps a core busy, so it is done only while every thread
  // of a run has a core of its own.
  WorkerPool() : owner_(::getpid()), look_before_sleeping_(worker_threads() <= available_cores()) {}

  // Returns once `value` is no longer `old`.
  template <typename T>
  void wait_for_change(const std::atomic<T>& value, T old) const {
    if (look_before_sleeping_) {
      const auto until = std::chrono::steady_clock::now() + kLookBeforeSleeping;
      do {
        for (int i = 0; i < 64; ++i) {
          if (value.load(std::memory_order_acquire) != old) return;
          relax_cpu();
        }
      } while (std::chrono::steady_clock::now() < until);
    }
    value.wait(old, std::memory_order_acquire);
  }

  // The newest open job, joined; nullptr when there is none.
  Job* join() {
    const std::lock_guard<std::mutex> lock(jobs_mutex_);
    for (Job* job = jobs_; job != nullptr; job = job->next) {
      if (job->open == 0) continue;
      --job->open;
      job->running.fetch_add(1, std::memory_order_relaxed);
      return job;
    }
    return nullptr;
  }

#if defined(__linux__)
  struct Start {
    WorkerPool* pool;
    std::uint64_t seen;
    std::function<void()> prepare;
    cpu_set_t cores;  // where the helper may run once started
  };

  // Linux puts a new thread on the core of the thread that made it, where it
  // waits until that one sleeps or the balancer moves it: often milliseconds,
  // while the other cores idle. A helper therefore starts on another core,
  // then takes back the cores this thread may use. False when no thread
  // could be made.
  bool start_helper(std::uint64_t seen) {
    auto start = std::make_unique<Start>(Start{this, seen, prepare_, {}});
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    if (sched_getaffinity(0, sizeof start->cores, &start->cores) == 0) {
      cpu_set_t elsewhere = start->cores;
      const int here = sched_getcpu();
      if (here >= 0 && here < CPU_SETSIZE) CPU_CLR(here, &elsewhere);
      if (CPU_COUNT(&elsewhere) > 0)
        pthread_attr_setaffinity_np(&attributes, sizeof elsewhere, &elsewhere);
    } else {
      CPU_ZERO(&start->cores);
    }
    pthread_t thread;
    const int failed = pthread_create(
        &thread, &attributes,
        [](void* argument) -> void* {
          const std::unique_ptr<Start> owned(static_cast<Start*>(argument));
          if (CPU_COUNT(&owned->cores) > 0)
            pthread_setaffinity_np(pthread_self(), sizeof owned->cores, &owned->cores);
          if (owned->prepare) owned->prepare();
          owned->pool->serve(owned->seen);
          return nullptr;
        },
        start.get());
    pthread_attr_destroy(&attributes);
    if (failed != 0) return false;
    start.release();
    pthread_detach(thread);
    return true;
  }
#else
  bool start_helper(std::uint64_t seen) {
    try {
      std::thread([this, seen, prepare = prepare_] {
        if (prepare) prepare();
        serve(seen);
      }).detach();
      return true;
    } catch (const std::system_error&) {
      return false;
    }
  }
#endif

  void serve(std::uint64_t seen) {
    for (;;) {
      wait_for_change(posted_, seen);
      seen = posted_.load(std::memory_order_acquire);
      while (Job* job = join()) {
        job->body(job->context);
        // Under the lock, which the poster takes once it has seen zero: the
        // job lives on the poster's stack and must outlast this call.
        const std::lock_guard<std::mutex> lock(jobs_mutex_);
        if (job->running.fetch_sub(1, std::memory_order_acq_rel) == 1) job->running.notify_all();
        seen = posted_.load(std::memory_order_acquire);
      }
    }
  }

  static std::mutex& making_mutex() {
    static std::mutex* const mutex = new std::mutex;
    return *mutex;
  }
  static inline std::atomic<WorkerPool*> current_{nullptr};

  const pid_t owner_;
  const bool look_before_sleeping_;
  std::mutex start_mutex_;
  std::size_t started_ = 0;               // under start_mutex_
  bool out_of_threads_ = false;           // under start_mutex_
  std::function<void()> prepare_;         // what a new helper does first, under start_mutex_
  std::atomic<std::uint64_t> posted_{0};  // jobs posted so far
  std::mutex jobs_mutex_;
  Job* jobs_ = nullptr;  // open jobs, newest first, under jobs_mutex_
};

}  // namespace

void start_workers(std::function<void()> prepare) {
  const std::size_t threads = worker_threads();
  if (threads > 1) WorkerPool::instance().ensure(threads - 1, std::move(prepare));
}

namespace detail {

void run_on_workers(std::size_t helpers, void (*body)(void*), void* context) {
  WorkerPool::instance().run(helpers, body, context);
}

}  // namespace detail

}  // namespace kvt
