/*
** The program's one set of helper threads, shared by every piece of work
** that is spread over threads (formula evaluation, the sorts and column
** moves, export, import, the analyses' sorts). The helpers are started at
** the first fan-out, as many as the processors this process may run on
** (its CPU affinity), at least kFewestHelpers, and live until the program
** exits, when they are told to stop and joined. A waiting helper sleeps.
**
** Work is offered as a TaskSet: tasks 0..count-1, of which up to `helpers`
** helpers take the next untaken one in turn. The thread that offers a set
** takes tasks too, or waits, or asks other questions meanwhile; it waits
** only for the tasks a helper has begun, never for a helper to come: a set
** whose helpers are all busy elsewhere is done by the offering thread
** alone. So a task may itself offer a set (it is run where helpers are
** free, else on the task's thread) and nothing waits in a circle.
**
** A task runs in the floating-point environment of the thread that offered
** it. A task that throws is caught on the thread it ran on: the set is then
** failed (Finish and Withdraw answer false) and the others still run.
*/
#ifndef NB_INCLUDE_THREAD_POOL_H
#define NB_INCLUDE_THREAD_POOL_H

#include <atomic>
#include <cfenv>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>

namespace nbpool {

/* The helpers a pool holds however few processors there are, so that a
   fan-out asked for explicitly gets threads to run on. */
constexpr unsigned kFewestHelpers = 4;

/* The processors this process may run on, at least 1. */
unsigned Processors();

/* The threads a fan-out of at most `most` threads uses by default: the
   processors, if fewer. */
unsigned ThreadsUpTo(unsigned most);

/* The helpers the pool has started so far (0 before the first fan-out). */
unsigned StartedHelpers();

class TaskSet {
 public:
  /* Offers task(0) .. task(count - 1) to at most `helpers` helpers (none
     when 0: the offering thread then runs them all). `task` must outlive
     the set. */
  TaskSet(unsigned helpers, size_t count, const std::function<void(size_t)>& task);
  /* Withdraw()s the set. */
  ~TaskSet();
  TaskSet(const TaskSet&) = delete;
  TaskSet& operator=(const TaskSet&) = delete;

  /* Runs one task not yet taken on this thread; false when none was left. */
  bool RunOne();
  /* Runs the tasks not yet taken on this thread, then waits for those that
     helpers began. True when no task threw. */
  bool Finish();
  /* No task not yet taken begins from now on; waits for those begun. True
     when no task threw. */
  bool Withdraw();
  /* Waits up to `time` for every task to end; whether they all had. */
  bool WaitFor(std::chrono::milliseconds time);
  /* Helpers running tasks of the set now. */
  unsigned HelpersInside();
  /* Whether helpers may take tasks of the set (there were some to be had). */
  bool Offered() const { return offered_; }
  /* Whether every task has been taken. */
  bool AllTaken() const { return next_.load(std::memory_order_relaxed) >= count_; }

 private:
  friend class Pool;
  /* Takes and runs tasks until none is left. */
  void Work();

  const std::function<void(size_t)>& task_;
  const size_t count_;
  const unsigned wanted_;
  std::fenv_t environment_;
  std::atomic<size_t> next_{0}, ended_{0};
  std::atomic<bool> failed_{false};
  /* Under the pool's lock. */
  unsigned joined_ = 0, inside_ = 0;
  bool withdrawn_ = false;
  bool offered_ = false;
  std::condition_variable changed_;
};

/* Runs task(0) .. task(count - 1) on this thread and up to threads - 1
   helpers; true when none threw. */
bool Run(unsigned threads, size_t count, const std::function<void(size_t)>& task);

/*
** Runs task(0) .. task(count - 1) on up to `threads` helpers while this
** thread asks `stopped` every `interval` (a question that belongs to this
** thread, such as whether the user stopped the work). After a true answer
** no task begins that had not; the tasks begun are waited for. At a
** question where tasks are left and no helper is running one, this thread
** runs one itself. False after a stop or when a task threw.
*/
bool RunAsking(unsigned threads, size_t count, const std::function<void(size_t)>& task,
               const std::function<bool()>& stopped, std::chrono::milliseconds interval);

}  // namespace nbpool

#endif
