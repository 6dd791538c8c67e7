// A set of worker threads taking tasks in the order given. It knows nothing
// of files or screens: the whole-file reader hands it rasters. Workers are
// started only as the work queued needs them, so that a few small tasks cost
// no more than the threads they keep busy.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

namespace mirpa {

// The threads this process may run at once: the processors its affinity
// mask allows where the system tells it, else the hardware's; at least 1.
unsigned UsableProcessors();

class ThreadPool;

// The pool every whole-file read in the process shares, of
// UsableProcessors() workers: made at its first use, its workers started as
// tasks need them and joined when the process exits (a forked child makes
// its own). A task given it must
// not wait for another task of it, so that callers that run on its workers,
// or more callers than it has workers, never wait for each other.
ThreadPool& SharedPool();

class ThreadPool {
 public:
  // Starts no worker yet; at most `threads` are started, as many as the
  // system lets it start, each when a task waits that no idle worker takes.
  explicit ThreadPool(unsigned threads);
  // Tasks not yet started are dropped (their futures are told so); running
  // ones are finished first.
  ~ThreadPool();
  ThreadPool(const ThreadPool&) = delete;
  ThreadPool& operator=(const ThreadPool&) = delete;

  // The task runs on a worker, or right here when no worker could be
  // started; what it throws comes out of the future's get(). Tasks given
  // `first` are taken before every task queued without it, in their order.
  std::future<void> Submit(std::packaged_task<void()> task, bool first = false);
  // The workers started so far.
  std::size_t Workers();

 private:
  void Work();
  bool WorkerWanted() const;
  std::packaged_task<void()> TakeTask();
  void StartWorker(std::unique_lock<std::mutex>& guard);

  std::mutex lock_;
  std::condition_variable wake_;
  std::condition_variable started_;
  std::deque<std::packaged_task<void()>> tasks_;
  std::size_t firstTasks_ = 0;  // the tasks at the front that were given `first`
  bool stopping_ = false;
  std::size_t limit_;
  std::size_t idle_ = 0;       // workers waiting for a task
  std::size_t starting_ = 0;   // workers created that have not yet looked for a task
  std::size_t launching_ = 0;  // threads being created, not yet in workers_
  std::vector<std::thread> workers_;
};

}  // namespace mirpa
