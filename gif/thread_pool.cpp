// The worker threads: each takes the oldest task waiting, until the pool ends.
#include "gif/thread_pool.h"

#include <system_error>
#include <utility>

namespace mirpa {

ThreadPool::ThreadPool(unsigned threads) {
  workers_.reserve(threads);
  try {
    for (unsigned i = 0; i < threads; ++i) workers_.emplace_back([this] { Work(); });
  } catch (const std::system_error&) {
    // Fewer threads than asked for: the ones started do the work.
  }
}

ThreadPool::~ThreadPool() {
  {
    const std::lock_guard guard(lock_);
    stopping_ = true;
    tasks_.clear();
  }
  wake_.notify_all();
  for (std::thread& worker : workers_) worker.join();
}

std::future<void> ThreadPool::Submit(std::packaged_task<void()> task) {
  std::future<void> done = task.get_future();
  if (workers_.empty()) {
    task();
    return done;
  }
  {
    const std::lock_guard guard(lock_);
    tasks_.push_back(std::move(task));
  }
  wake_.notify_one();
  return done;
}

void ThreadPool::Work() {
  for (;;) {
    std::packaged_task<void()> task;
    {
      std::unique_lock guard(lock_);
      wake_.wait(guard, [this] { return stopping_ || !tasks_.empty(); });
      if (tasks_.empty()) return;
      task = std::move(tasks_.front());
      tasks_.pop_front();
    }
    task();
  }
}

}  // namespace mirpa
