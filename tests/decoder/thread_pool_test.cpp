// The worker pool: workers start only as queued tasks need them, never more
// than asked for; every task runs once, what it throws comes out of its
// future, and tasks not started when the pool ends are dropped. The default
// thread count follows the processor affinity of the thread that asks.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <latch>
#include <stdexcept>
#include <thread>
#include <vector>

#include "gif/file/thread_pool.h"

#if defined(__linux__)
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace {

std::packaged_task<void()> Task(std::function<void()> work) {
  return std::packaged_task<void()>(std::move(work));
}

TEST(ThreadPoolThreads, StartsNoWorkerUntilATaskIsQueued) {
  mirpa::ThreadPool pool(8);
  EXPECT_EQ(pool.Workers(), 0u);
}

TEST(ThreadPoolThreads, TasksThatWaitForEachOtherGetAWorkerEach) {
  // Each task holds its worker until all of them run at once: the pool has
  // to start one worker a task, up to the count asked for.
  constexpr unsigned Count = 6;
  mirpa::ThreadPool pool(Count);
  std::latch together(Count);
  std::vector<std::future<void>> done;
  for (unsigned i = 0; i < Count; ++i)
    done.push_back(pool.Submit(Task([&] { together.arrive_and_wait(); })));
  for (auto& d : done) d.get();
  EXPECT_EQ(pool.Workers(), Count);
}

TEST(ThreadPoolThreads, ManyTinyTasksRunOnceOnNoMoreWorkersThanAsked) {
  for (const unsigned threads : {1u, 3u, 16u}) {
    SCOPED_TRACE(threads);
    mirpa::ThreadPool pool(threads);
    std::vector<std::atomic<int>> runs(2000);
    std::vector<std::future<void>> done;
    for (auto& r : runs) done.push_back(pool.Submit(Task([&r] { ++r; })));
    for (auto& d : done) d.get();
    for (const auto& r : runs) EXPECT_EQ(r.load(), 1);
    EXPECT_GE(pool.Workers(), 1u);
    EXPECT_LE(pool.Workers(), threads);
  }
}

TEST(ThreadPoolThreads, ANoThreadPoolRunsTasksInPlace) {
  mirpa::ThreadPool pool(0);
  const auto caller = std::this_thread::get_id();
  std::thread::id ranOn;
  pool.Submit(Task([&] { ranOn = std::this_thread::get_id(); })).get();
  EXPECT_EQ(ranOn, caller);
  EXPECT_EQ(pool.Workers(), 0u);
}

TEST(ThreadPoolThreads, AThrowingTaskPassesItsErrorOn) {
  mirpa::ThreadPool pool(2);
  auto failed = pool.Submit(Task([] { throw std::runtime_error("no"); }));
  auto fine = pool.Submit(Task([] {}));
  EXPECT_THROW(failed.get(), std::runtime_error);
  EXPECT_NO_THROW(fine.get());
}

TEST(ThreadPoolThreads, TasksNotStartedAtTheEndAreDropped) {
  std::future<void> blocked, queued;
  std::atomic<bool> ranQueued = false;
  {
    // Before the pool, so that they outlive its workers.
    std::latch started(1);
    std::atomic<bool> release = false;
    mirpa::ThreadPool pool(1);
    blocked = pool.Submit(Task([&] {
      started.count_down();
      while (!release) std::this_thread::yield();
    }));
    started.wait();
    queued = pool.Submit(Task([&] { ranQueued = true; }));
    release = true;
  }  // the running task finishes; the queued one may or may not have started
  EXPECT_NO_THROW(blocked.get());
  if (!ranQueued) {
    EXPECT_THROW(queued.get(), std::future_error);
  }
}

#if defined(__linux__)
#if defined(__SANITIZE_ADDRESS__)
#define FORK_UNSAFE_ALLOCATOR 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define FORK_UNSAFE_ALLOCATOR 1
#endif
#endif
// Not a *Threads* test: ThreadSanitizer does not follow a fork.
TEST(SharedPool, AForkedChildUsesItAndExits) {
#if defined(FORK_UNSAFE_ALLOCATOR)
  // AddressSanitizer's allocator is not made safe across a fork as the C
  // library's is: a parent's worker still freeing its task when the fork
  // comes leaves the allocator's lock held in the child, whose first
  // allocation on another thread then waits for ever.
  GTEST_SKIP() << "the sanitizer's allocator is not fork-safe";
#endif
  // The parent's workers are running; the child has none of them. Its tasks
  // run, and exiting, which ends its pool, does not wait for the parent's
  // workers. (Its exit status is not asked: a leak checker counts the other
  // threads' memory, which the child cannot reach, as leaked.)
  std::vector<std::future<void>> done;
  for (int i = 0; i < 4; ++i) done.push_back(mirpa::SharedPool().Submit(Task([] {})));
  for (auto& d : done) d.get();
  int ran[2];
  ASSERT_EQ(pipe(ran), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    std::atomic<char> count = 0;
    std::vector<std::future<void>> inChild;
    for (int i = 0; i < 4; ++i)
      inChild.push_back(mirpa::SharedPool().Submit(Task([&] { ++count; })));
    for (auto& d : inChild) d.get();
    const char told = count;
    if (write(ran[1], &told, 1) != 1) std::_Exit(1);
    std::exit(0);  // runs the static destructors, the pool's too
  }
  close(ran[1]);
  char told = 0;
  EXPECT_EQ(read(ran[0], &told, 1), 1);
  EXPECT_EQ(told, 4);
  close(ran[0]);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status));
}

TEST(ThreadPoolThreads, TheDefaultCountFollowsTheAffinity) {
  cpu_set_t mine;
  ASSERT_EQ(sched_getaffinity(0, sizeof mine, &mine), 0);
  EXPECT_EQ(mirpa::UsableProcessors(), static_cast<unsigned>(CPU_COUNT(&mine)));
  int first = 0;
  while (!CPU_ISSET(first, &mine)) ++first;
  unsigned onOne = 0;
  std::thread([&] {
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(first, &one);
    if (sched_setaffinity(0, sizeof one, &one) == 0) onOne = mirpa::UsableProcessors();
  }).join();
  EXPECT_EQ(onOne, 1u);
}
#endif

}  // namespace
