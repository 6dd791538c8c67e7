// The worker threads: each takes the oldest task waiting, until the pool
// ends. A worker is started when a task is queued that no idle or starting
// worker will take. The thread that queues the tasks starts one only when
// none is on its way; each new worker, once running, starts up to two more
// while tasks still wait for one, so that many workers are soon running and
// the queueing thread has started few of them.
#include "gif/file/thread_pool.h"

#include <algorithm>
#include <memory>
#include <system_error>
#include <utility>

#if defined(__linux__)
#include <sched.h>
#endif
#if defined(__unix__)
#include <pthread.h>
#endif

namespace mirpa {

unsigned UsableProcessors() {
#if defined(__linux__)
  cpu_set_t mask;
  CPU_ZERO(&mask);
  if (sched_getaffinity(0, sizeof mask, &mask) == 0) {
    const int count = CPU_COUNT(&mask);
    if (count > 0) return static_cast<unsigned>(count);
  }
#endif
  return std::max(1u, std::thread::hardware_concurrency());
}

namespace {

// The shared pool, made at its first use and ended at exit. A child forked
// from the process has none of its workers, whose ends it would wait for
// forever; it leaves the parent's pool as it is and makes its own.
struct SharedPoolHolder {
  std::unique_ptr<ThreadPool> Pool = std::make_unique<ThreadPool>(UsableProcessors());
  SharedPoolHolder() {
#if defined(__unix__)
    pthread_atfork(nullptr, nullptr, [] { ForgetInChild(); });
#endif
  }
  static SharedPoolHolder& Instance() {
    static SharedPoolHolder holder;
    return holder;
  }
  // The parent's pool is kept, never ended: its lock and workers were the
  // parent's.
  static void ForgetInChild() {
    static std::vector<ThreadPool*> parents;
    parents.push_back(Instance().Pool.release());
    Instance().Pool = std::make_unique<ThreadPool>(UsableProcessors());
  }
};

}  // namespace

ThreadPool& SharedPool() {
  return *SharedPoolHolder::Instance().Pool;
}

ThreadPool::ThreadPool(unsigned threads) : limit_(threads) {
  workers_.reserve(threads);
}

ThreadPool::~ThreadPool() {
  {
    std::unique_lock guard(lock_);
    started_.wait(guard, [this] { return launching_ == 0; });
    stopping_ = true;
    tasks_.clear();
    firstTasks_ = 0;
  }
  wake_.notify_all();
  for (std::thread& worker : workers_) worker.join();
}

std::size_t ThreadPool::Workers() {
  const std::lock_guard guard(lock_);
  return workers_.size();
}

// With the lock held: a queued task waits that no idle or starting worker
// will take, and another worker may be started.
bool ThreadPool::WorkerWanted() const {
  return !stopping_ && tasks_.size() > idle_ + starting_ && workers_.size() + launching_ < limit_;
}

// Creates one worker, with the lock released while the system does so.
void ThreadPool::StartWorker(std::unique_lock<std::mutex>& guard) {
  ++launching_;
  ++starting_;
  guard.unlock();
  std::thread worker;
  try {
    worker = std::thread([this] { Work(); });
  } catch (const std::system_error&) {
    // Fewer threads than asked for: the ones started do the work.
  }
  guard.lock();
  if (worker.joinable()) {
    workers_.push_back(std::move(worker));
  } else {
    --starting_;
    limit_ = workers_.size() + launching_ - 1;
  }
  --launching_;
  if (launching_ == 0) started_.notify_all();
}

// With the lock held: the task to run next.
std::packaged_task<void()> ThreadPool::TakeTask() {
  std::packaged_task<void()> task = std::move(tasks_.front());
  tasks_.pop_front();
  if (firstTasks_ > 0) --firstTasks_;
  return task;
}

std::future<void> ThreadPool::Submit(std::packaged_task<void()> task, bool first) {
  std::future<void> done = task.get_future();
  std::unique_lock guard(lock_);
  const auto at =
      first ? tasks_.begin() + static_cast<std::ptrdiff_t>(firstTasks_++) : tasks_.end();
  tasks_.insert(at, std::move(task));
  if (starting_ == 0 && WorkerWanted()) StartWorker(guard);
  if (workers_.empty() && launching_ == 0 && limit_ == 0) {
    // No worker could be started: the tasks queued run here, in order.
    while (!tasks_.empty()) {
      std::packaged_task<void()> here = TakeTask();
      guard.unlock();
      here();
      guard.lock();
    }
    return done;
  }
  guard.unlock();
  wake_.notify_one();
  return done;
}

void ThreadPool::Work() {
  std::unique_lock guard(lock_);
  --starting_;
  for (int more = 0; more < 2 && WorkerWanted(); ++more) StartWorker(guard);
  for (;;) {
    ++idle_;
    wake_.wait(guard, [this] { return stopping_ || !tasks_.empty(); });
    --idle_;
    if (tasks_.empty()) return;
    std::packaged_task<void()> task = TakeTask();
    guard.unlock();
    task();
    guard.lock();
  }
}

}  // namespace mirpa
