/*
** The program's helper threads (see thread_pool.h).
**
** Everything a helper and an offering thread share about a set is kept
** under the pool's one lock, except the task counters, which are atomic: a
** helper joins a set under the lock and leaves it under the lock, and the
** offering thread takes the set back under the lock and then waits, under
** it, until no helper is inside. What a task wrote is therefore seen by the
** offering thread once Finish or Withdraw returns, and a helper never
** touches a set after it left it (the set may be gone the moment the lock
** is let go).
**
** A child made by fork() has none of the helpers: it starts with a pool of
** its own, and the parent's is left alone in its memory (its threads are
** not there to join).
*/
#include "thread_pool.h"

#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace nbpool {

class Pool {
 public:
  Pool() = default;
  Pool(const Pool&) = delete;
  Pool& operator=(const Pool&) = delete;

  /* Stops and joins the helpers. */
  void Stop() {
    {
      const std::lock_guard<std::mutex> hold(lock_);
      stopping_ = true;
    }
    work_.notify_all();
    for (std::thread& t : threads_) t.join();
    threads_.clear();
  }

  /* Puts the set where helpers find it, starting them at the first;
     false when there are none (after the program's end began, or when no
     thread could be started). */
  bool Offer(TaskSet* set) {
    {
      const std::lock_guard<std::mutex> hold(lock_);
      if (threads_.empty() && !stopping_) StartHelpers();
      if (threads_.empty() || stopping_) return false;
      offered_.push_back(set);
    }
    if (set->wanted_ == 1) {
      work_.notify_one();
    } else {
      work_.notify_all();
    }
    return true;
  }

  /* No helper joins the set from now on; waits until none is inside. */
  void TakeBack(TaskSet* set) {
    std::unique_lock<std::mutex> hold(lock_);
    set->withdrawn_ = true;
    Drop(set);
    set->changed_.wait(hold, [set] { return set->inside_ == 0; });
  }

  bool WaitForEnd(TaskSet* set, std::chrono::milliseconds time) {
    std::unique_lock<std::mutex> hold(lock_);
    return set->changed_.wait_for(
        hold, time, [set] { return set->ended_.load(std::memory_order_acquire) >= set->count_; });
  }

  unsigned Inside(TaskSet* set) {
    const std::lock_guard<std::mutex> hold(lock_);
    return set->inside_;
  }

  /* A task of the set ended; the last one wakes a thread waiting for
     them. */
  void Ended(TaskSet* set) {
    if (set->ended_.fetch_add(1, std::memory_order_acq_rel) + 1 == set->count_) {
      const std::lock_guard<std::mutex> hold(lock_);
      set->changed_.notify_all();
    }
  }

  unsigned Started() {
    const std::lock_guard<std::mutex> hold(lock_);
    return unsigned(threads_.size());
  }

  /* Around fork(): the lock is held across it, so that the child's copy is
     in a known state. */
  void LockForFork() { lock_.lock(); }
  void UnlockAfterFork() { lock_.unlock(); }

 private:
  void StartHelpers() {
    const unsigned count = std::max(Processors(), kFewestHelpers);
    try {
      threads_.reserve(count);
      for (unsigned t = 0; t < count; ++t) threads_.emplace_back([this] { Help(); });
    } catch (const std::exception&) {
      /* Fewer helpers than asked, or none: offering threads run the rest. */
    }
  }

  void Drop(TaskSet* set) {
    const auto at = std::find(offered_.begin(), offered_.end(), set);
    if (at != offered_.end()) offered_.erase(at);
  }

  void Help() {
    std::unique_lock<std::mutex> hold(lock_);
    for (;;) {
      work_.wait(hold, [this] { return stopping_ || !offered_.empty(); });
      if (stopping_) return;
      /* The oldest set first: a set offered from inside a task waits
         behind the one its task belongs to. */
      TaskSet* set = offered_.front();
      ++set->joined_;
      ++set->inside_;
      if (set->joined_ >= set->wanted_) Drop(set);
      hold.unlock();
      std::fenv_t own;
      std::fegetenv(&own);
      std::fesetenv(&set->environment_);
      set->Work();
      std::fesetenv(&own);
      hold.lock();
      /* Every task is taken: no other helper need look at the set. */
      Drop(set);
      if (--set->inside_ == 0 && set->withdrawn_) set->changed_.notify_all();
    }
  }

  std::mutex lock_;
  std::condition_variable work_;
  std::vector<TaskSet*> offered_;
  std::vector<std::thread> threads_;
  bool stopping_ = false;
};

namespace {

/* The pool, made at the first fan-out; its helpers are joined when the
   program exits. A forked child replaces it (see the file's comment). */
Pool* gPool = nullptr;

struct PoolOwner {
  PoolOwner() {
    gPool = new Pool;
    pthread_atfork([] { gPool->LockForFork(); }, [] { gPool->UnlockAfterFork(); },
                   [] {
                     /* The parent's pool stays in this memory, unreachable:
                        its threads are not in the child. */
                     gPool = new Pool;
                   });
  }
  ~PoolOwner() { gPool->Stop(); }
};

Pool& ThePool() {
  static PoolOwner owner;
  return *gPool;
}

}  // namespace

unsigned Processors() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) return unsigned(std::max(CPU_COUNT(&set), 1));
  return std::max(std::thread::hardware_concurrency(), 1u);
}

unsigned ThreadsUpTo(unsigned most) { return std::clamp(Processors(), 1u, std::max(most, 1u)); }

unsigned StartedHelpers() { return ThePool().Started(); }

TaskSet::TaskSet(unsigned helpers, size_t count, const std::function<void(size_t)>& task)
    : task_(task), count_(count), wanted_(unsigned(std::min<size_t>(helpers, count))) {
  std::fegetenv(&environment_);
  offered_ = wanted_ > 0 && ThePool().Offer(this);
}

TaskSet::~TaskSet() { (void)Withdraw(); }

void TaskSet::Work() {
  for (size_t k = next_.fetch_add(1, std::memory_order_relaxed); k < count_;
       k = next_.fetch_add(1, std::memory_order_relaxed)) {
    try {
      task_(k);
    } catch (...) {
      failed_.store(true, std::memory_order_relaxed);
    }
    ThePool().Ended(this);
  }
}

bool TaskSet::RunOne() {
  const size_t k = next_.fetch_add(1, std::memory_order_relaxed);
  if (k >= count_) return false;
  try {
    task_(k);
  } catch (...) {
    failed_.store(true, std::memory_order_relaxed);
  }
  ThePool().Ended(this);
  return true;
}

bool TaskSet::Finish() {
  Work();
  return Withdraw();
}

bool TaskSet::Withdraw() {
  /* Every later claim lies past the end. */
  next_.fetch_add(count_, std::memory_order_relaxed);
  if (offered_) ThePool().TakeBack(this);
  return !failed_.load(std::memory_order_relaxed);
}

bool TaskSet::WaitFor(std::chrono::milliseconds time) { return ThePool().WaitForEnd(this, time); }

unsigned TaskSet::HelpersInside() { return offered_ ? ThePool().Inside(this) : 0; }

bool Run(unsigned threads, size_t count, const std::function<void(size_t)>& task) {
  const unsigned helpers = threads > 1 && count > 1 ? unsigned(std::min<size_t>(threads, count)) - 1 : 0;
  TaskSet set(helpers, count, task);
  return set.Finish();
}

bool RunAsking(unsigned threads, size_t count, const std::function<void(size_t)>& task,
               const std::function<bool()>& stopped, std::chrono::milliseconds interval) {
  TaskSet set(std::max(threads, 1u), count, task);
  for (;;) {
    if (set.WaitFor(set.Offered() ? interval : std::chrono::milliseconds(0))) break;
    if (stopped()) {
      (void)set.Withdraw();
      return false;
    }
    /* Where no helper came (none to be had, or all busy elsewhere: a
       helper leaves a set only when its tasks are all taken), the tasks
       are run here, with the question between them. */
    while (!set.AllTaken() && (!set.Offered() || set.HelpersInside() == 0) && set.RunOne()) {
      if (stopped()) {
        (void)set.Withdraw();
        return false;
      }
    }
  }
  return set.Withdraw();
}

}  // namespace nbpool
