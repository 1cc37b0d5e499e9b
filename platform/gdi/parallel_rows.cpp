// The drawing worker pool.
#include "platform/gdi/parallel_rows.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace {

// Splits a range of rows into chunks that the calling thread and a set of kept worker threads take
// from a shared counter. A call posts a Job under mutex_, raises the generation count and wakes
// the workers; then the caller works too, waits until the finished count reaches the chunk count
// and rethrows the first chunk failure. When another job is running, or no worker can be started,
// the caller runs the whole range itself.
struct Job {
  const std::function<void(int, int)>* fn = nullptr;  // valid until every chunk is done
  int n = 0;
  int chunk = 1;
  int chunks = 0;
  int helpers = 0;               // workers wanted besides the caller
  std::atomic<int> next{0};      // next chunk to take
  std::atomic<int> joined{0};    // workers that took part
  std::atomic<int> finished{0};  // chunks done
  std::mutex errorMutex;
  std::exception_ptr error;  // the first failure of a chunk, rethrown to the caller
};

// Takes chunks until none is left; returns after the last one it ran.
void Work(Job& job) {
  for (int c = job.next.fetch_add(1); c < job.chunks; c = job.next.fetch_add(1)) {
    const int first = c * job.chunk;
    try {
      (*job.fn)(first, std::min(job.n, first + job.chunk));
    } catch (...) {
      std::lock_guard lock(job.errorMutex);
      if (!job.error) job.error = std::current_exception();
    }
    // Counted after a failed chunk too, or the wait in Run would never end.
    job.finished.fetch_add(1);
  }
}

class Pool {
 public:
  static Pool& Get() {
    static Pool pool;
    return pool;
  }

  void Run(int n, int threads, const std::function<void(int, int)>& fn) {
    std::unique_lock running(runMutex_, std::try_to_lock);
    if (!running.owns_lock() || !EnsureWorkers(threads - 1)) {
      fn(0, n);
      return;
    }
    auto job = std::make_shared<Job>();
    job->fn = &fn;
    job->n = n;
    job->chunks = std::min(n, threads * 4);
    job->chunk = (n + job->chunks - 1) / job->chunks;
    // Rounding the chunk size up can leave fewer chunks than planned: 10 rows on 2 threads ask for
    // 8 chunks of 2 rows, but 5 cover them. Without the recount, later chunks would start past the
    // end.
    job->chunks = (n + job->chunk - 1) / job->chunk;
    job->helpers = threads - 1;
    {
      std::lock_guard lock(mutex_);
      job_ = job;
      ++generation_;
    }
    wake_.notify_all();
    Work(*job);
    std::unique_lock lock(mutex_);
    // Workers raise finished without mutex_ but take it before notifying, so the wake-up can't
    // slip between this check and the sleep.
    done_.wait(lock, [&] { return job->finished.load() == job->chunks; });
    // A worker that wakes late finds job_ null, or holds its own reference and finds no chunk
    // left, so fn is not touched after Run returns.
    job_.reset();
    lock.unlock();
    if (job->error) std::rethrow_exception(job->error);
  }

  ~Pool() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    wake_.notify_all();
    workers_.clear();  // joins
  }

 private:
  bool EnsureWorkers(int count) {
    while (static_cast<int>(workers_.size()) < count) {
      try {
        workers_.emplace_back([this] { Loop(); });
      } catch (const std::system_error&) {
        // With some workers running, the job goes ahead with fewer than asked for.
        return !workers_.empty();
      }
    }
    return true;
  }

  void Loop() {
    unsigned long seen = 0;
    for (;;) {
      std::shared_ptr<Job> job;
      {
        std::unique_lock lock(mutex_);
        wake_.wait(lock, [&] { return stopping_ || generation_ != seen; });
        if (stopping_) return;
        seen = generation_;
        job = job_;
      }
      // Workers kept from a call with more threads are turned away once `helpers` of them have
      // joined.
      if (!job || job->joined.fetch_add(1) >= job->helpers) continue;
      Work(*job);
      std::lock_guard lock(mutex_);
      done_.notify_all();
    }
  }

  std::mutex runMutex_;  // one job at a time
  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable done_;
  std::shared_ptr<Job> job_;
  unsigned long generation_ = 0;
  bool stopping_ = false;
  std::vector<std::jthread> workers_;  // last member: joined first
};

}  // namespace

void ParallelRows(int n, int threads, const std::function<void(int first, int last)>& fn) {
  if (n <= 0) return;
  if (threads <= 1 || n < 2) {
    fn(0, n);
    return;
  }
  Pool::Get().Run(n, threads, fn);
}
