// The program's helper threads: every task runs once, a task may fan out
// again, throws stay inside, a withdrawn set never starts what no helper
// took, asking threads stop the work, and a child made by fork() has a pool
// of its own.
#include "thread_pool.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cfenv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

TEST(ThreadPoolTest, EveryTaskRunsOnceOnSeveralThreadsAndItsWritesAreSeenAfter) {
  for (const unsigned threads : {1u, 2u, 4u, 9u}) {
    std::vector<int> ran(1000, 0);
    std::mutex lock;
    std::set<std::thread::id> seen;
    ASSERT_TRUE(nbpool::Run(threads, ran.size(), [&](size_t k) {
      ++ran[k];  // each k once: no two threads write the same element
      const std::lock_guard<std::mutex> hold(lock);
      seen.insert(std::this_thread::get_id());
    }));
    for (size_t k = 0; k < ran.size(); ++k) ASSERT_EQ(ran[k], 1) << threads << " threads, task " << k;
    EXPECT_LE(seen.size(), threads);
    if (threads == 1) {
      EXPECT_EQ(seen, std::set<std::thread::id>{std::this_thread::get_id()});
    }
  }
  EXPECT_GE(nbpool::StartedHelpers(), nbpool::kFewestHelpers);
  EXPECT_TRUE(nbpool::Run(4, 0, [](size_t) { FAIL(); }));
}

TEST(ThreadPoolTest, TasksThatFanOutAgainFinishEvenWhenEveryHelperIsBusy) {
  // Outer tasks hold more threads than the pool has, each fanning out again
  // twice over: whatever no helper takes runs on the task's own thread.
  const size_t outer = nbpool::StartedHelpers() + 3;
  std::atomic<size_t> leaves{0};
  ASSERT_TRUE(nbpool::Run(unsigned(outer), outer, [&](size_t) {
    (void)nbpool::Run(4, 8, [&](size_t) { (void)nbpool::Run(3, 5, [&](size_t) { ++leaves; }); });
  }));
  EXPECT_EQ(leaves.load(), outer * 8 * 5);
}

TEST(ThreadPoolTest, AThrowFailsTheSetWithoutEscapingAndTheOtherTasksStillRun) {
  std::atomic<int> ran{0};
  EXPECT_FALSE(nbpool::Run(4, 64, [&](size_t k) {
    ++ran;
    if (k % 7 == 0) throw std::runtime_error("task");
  }));
  EXPECT_EQ(ran.load(), 64);
  EXPECT_TRUE(nbpool::Run(4, 8, [](size_t) {}));  // the pool works on
}

TEST(ThreadPoolTest, AWithdrawnSetWaitsForBegunTasksAndStartsNoOther) {
  std::atomic<bool> release{false};
  std::atomic<int> begun{0}, ended{0};
  const std::function<void(size_t)> task = [&](size_t) {
    ++begun;
    while (!release.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ++ended;
  };
  std::thread releaser;
  {
    nbpool::TaskSet set(2, 100, task);
    while (begun.load() < 2) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    releaser = std::thread([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      release.store(true);
    });
    EXPECT_TRUE(set.Withdraw());
    // The two begun ended before Withdraw returned; the rest never start.
    EXPECT_EQ(ended.load(), 2);
    EXPECT_FALSE(set.RunOne());
  }
  releaser.join();
  EXPECT_EQ(begun.load(), 2);
}

TEST(ThreadPoolTest, AnAskingRunStopsAtTheAnswerAndRunsEverythingWhenLeftAlone) {
  std::atomic<int> ran{0};
  const std::function<void(size_t)> slow = [&](size_t) {
    ++ran;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  };
  int asked = 0;
  EXPECT_FALSE(nbpool::RunAsking(2, 10000, slow, [&] { return ++asked == 2; }, std::chrono::milliseconds(5)));
  EXPECT_EQ(asked, 2);
  EXPECT_LT(ran.load(), 10000);
  ran = 0;
  EXPECT_TRUE(nbpool::RunAsking(3, 50, slow, [] { return false; }, std::chrono::milliseconds(5)));
  EXPECT_EQ(ran.load(), 50);
  // Nested inside tasks that hold every helper, the asking thread runs the
  // work itself.
  const size_t outer = nbpool::StartedHelpers() + 1;
  std::atomic<int> inner{0};
  ASSERT_TRUE(nbpool::Run(unsigned(outer), outer, [&](size_t) {
    EXPECT_TRUE(nbpool::RunAsking(2, 6, [&](size_t) { ++inner; }, [] { return false; },
                                  std::chrono::milliseconds(1)));
  }));
  EXPECT_EQ(inner.load(), int(outer) * 6);
}

TEST(ThreadPoolTest, TasksRunInTheRoundingOfTheOfferingThread) {
  ASSERT_EQ(std::fesetround(FE_UPWARD), 0);
  std::vector<double> thirds(64);
  std::vector<int> modes(64);
  const bool ran = nbpool::Run(4, thirds.size(), [&](size_t k) {
    volatile double one = 1.0, three = 3.0;
    thirds[k] = one / three;
    modes[k] = std::fegetround();
  });
  std::fesetround(FE_TONEAREST);
  ASSERT_TRUE(ran);
  for (size_t k = 0; k < thirds.size(); ++k) {
    EXPECT_EQ(modes[k], FE_UPWARD) << k;
    EXPECT_GT(thirds[k], 1.0 / 3.0) << k;  // the nearest third lies below
  }
  // A helper's own rounding is back once the task ends.
  std::vector<int> after(64);
  ASSERT_TRUE(nbpool::Run(4, after.size(), [&](size_t k) { after[k] = std::fegetround(); }));
  for (int mode : after) EXPECT_EQ(mode, FE_TONEAREST);
}

TEST(ThreadPoolTest, AForkedChildHasAPoolOfItsOwnAndExitsCleanly) {
#if defined(__SANITIZE_ADDRESS__)
  // The sanitizer's allocator of this compiler takes no lock across fork:
  // a parent helper still inside free() at that moment leaves the child's
  // allocator locked for ever, whatever the pool does.
  GTEST_SKIP() << "fork of a threaded process under the address sanitizer";
#endif
  ASSERT_TRUE(nbpool::Run(4, 16, [](size_t) {}));  // the parent's helpers run
  std::fflush(nullptr);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    std::atomic<int> ran{0};
    const bool ok = nbpool::Run(4, 100, [&](size_t) { ++ran; });
    // exit() joins the child's own helpers, never the parent's.
    std::exit(ok && ran.load() == 100 ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(ThreadPoolTest, AFanOutUsesNoMoreThreadsThanTheProcessorsByDefault) {
  EXPECT_GE(nbpool::Processors(), 1u);
  EXPECT_EQ(nbpool::ThreadsUpTo(1), 1u);
  EXPECT_EQ(nbpool::ThreadsUpTo(1000), nbpool::Processors());
  EXPECT_LE(nbpool::ThreadsUpTo(4), 4u);
}

}  // namespace
