// A fixed set of worker threads taking tasks in the order given. It knows
// nothing of files or screens: the whole-file reader hands it rasters.
#pragma once

#include <condition_variable>
#include <deque>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

namespace mirpa {

class ThreadPool {
 public:
  // Starts up to `threads` workers: as many as the system lets it start.
  explicit ThreadPool(unsigned threads);
  // Tasks not yet started are dropped (their futures are told so); running
  // ones are finished first.
  ~ThreadPool();
  ThreadPool(const ThreadPool&) = delete;
  ThreadPool& operator=(const ThreadPool&) = delete;

  // The task runs on a worker, or right here when no worker could be
  // started; what it throws comes out of the future's get().
  std::future<void> Submit(std::packaged_task<void()> task);
  std::size_t Workers() const { return workers_.size(); }

 private:
  void Work();

  std::mutex lock_;
  std::condition_variable wake_;
  std::deque<std::packaged_task<void()>> tasks_;
  bool stopping_ = false;
  std::vector<std::thread> workers_;
};

}  // namespace mirpa
