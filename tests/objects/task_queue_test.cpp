// The idle task queue.
#include "om_fixture.h"
#include "platform/process/process.h"
#include "support/foreground.h"

namespace omtest {
namespace {

// Each entry holds the target object, then the message code paired with the task's parameter, in
// the order the messages arrived.
std::vector<std::pair<ObjectID, std::pair<SInt32, UInt32>>> gTaskLog;
bool gRequeue = false;
UInt32 gNotify = 0;

// Both task messages are logged, and the parameter is read through the removal message's layout
// for either code, so the run message must carry it at the same place. Everything else goes on to
// Recording.
OMStatus Tasked(OMMessage* m) {
  if (m->code == kOMRunTask || m->code == kOMTaskRemoved) {
    UInt32 parameter = OMArgs<OMTaskRemovedMessage>(m).parameter;
    gTaskLog.push_back({m->target, {m->code, parameter}});
    if (m->code == kOMRunTask) {
      OMArgs<OMRunTaskMessage>(m).notify = gNotify;
      // The task is queued again while its own run message is still being handled, so the queue
      // must cope with an append during a run.
      if (gRequeue) AppendTaskToQueue(m->target, parameter);
    }
    return kOMDone;
  }
  return Recording(m);
}

class TaskTest : public RegistryTest {
 protected:
  void SetUp() override {
    RegistryTest::SetUp();
    // The log and the two switches are globals that outlive a test, so they are reset before each
    // one.
    gTaskLog.clear();
    gRequeue = false;
    gNotify = 0;
    nbtest::SetInBackground(false);
    RemoveTaskNotification();
    c_ = AddClass(Tasked, 0, "Tasked");
    a_ = OMNewObject(c_, 0);
    b_ = OMNewObject(c_, 0);
  }
  void TearDown() override {
    RemoveTaskNotification();
    nbtest::SetInBackground(false);
    RegistryTest::TearDown();
  }
  ClassID c_ = 0;
  ObjectID a_ = 0, b_ = 0;
};

TEST_F(TaskTest, TasksRunInQueueOrderOnePerCall) {
  AppendTaskToQueue(a_, 1);
  AppendTaskToQueue(b_, 2);
  AppendTypedTaskToQueue(a_, 3, kTaskAtPropagationEnd);
  EXPECT_EQ(GetObjectsTaskQueueEntry(a_), 3u);
  // A match needs both object and parameter: 1 is queued, but for a_, so asking for b_ with 1
  // fails.
  EXPECT_TRUE(IsTaskOnQueue(b_, 2));
  EXPECT_FALSE(IsTaskOnQueue(b_, 1));
  EXPECT_EQ(GetTaskEntryType(3), kTaskAtPropagationEnd);
  // Entries count from 1, so 4 lies past the three queued. The 9s show that both outputs are
  // overwritten with 0.
  ObjectID o = 9;
  UInt32 p = 9;
  GetTaskEntry(4, &o, &p);
  EXPECT_EQ(o, 0u);
  EXPECT_EQ(p, 0u);

  ExecuteNextTask();
  ASSERT_EQ(gTaskLog.size(), 1u);
  EXPECT_EQ(gTaskLog[0].first, a_);
  EXPECT_EQ(GetTaskCount(), 2u);
  ExecuteThisTask(5);  // beyond the queue: nothing
  EXPECT_EQ(GetTaskCount(), 2u);
  ExecuteNextTask();
  ExecuteNextTask();
  EXPECT_EQ(gTaskLog[1].second.second, 2u);
  EXPECT_EQ(gTaskLog[2].second.second, 3u);
  EXPECT_FALSE(IsThereATaskOnQueue());
}

TEST_F(TaskTest, ATaskThatQueuesItselfRunsAgainAtTheNextCall) {
  gRequeue = true;
  AppendTaskToQueue(a_, 7);
  ExecuteNextTask();
  EXPECT_EQ(gTaskLog.size(), 1u);
  EXPECT_TRUE(IsTaskOnQueue(a_, 7));
  ExecuteNextTask();
  EXPECT_EQ(gTaskLog.size(), 2u);
}

TEST_F(TaskTest, RemovingAnObjectsTasksTellsItLastFirstAndKeepsTheOthers) {
  AppendTaskToQueue(a_, 1);
  AppendTaskToQueue(b_, 2);
  AppendTaskToQueue(a_, 3);
  AppendTaskToQueue(b_, 4);
  // Going from the back, a_ hears of 3 and then 1; b_'s tasks 2 and 4 close up to become entries 1
  // and 2.
  RemoveAllOfObjectsTasks(a_);
  ASSERT_EQ(gTaskLog.size(), 2u);
  EXPECT_EQ(gTaskLog[0].second, (std::pair<SInt32, UInt32>{kOMTaskRemoved, 3}));
  EXPECT_EQ(gTaskLog[1].second, (std::pair<SInt32, UInt32>{kOMTaskRemoved, 1}));
  ASSERT_EQ(GetTaskCount(), 2u);
  ObjectID o = 0;
  UInt32 p = 0;
  GetTaskEntry(1, &o, &p);
  EXPECT_EQ(p, 2u);
  GetTaskEntry(2, &o, &p);
  EXPECT_EQ(p, 4u);
}

TEST_F(TaskTest, TheLastTaskNotifiesOnlyInTheBackgroundWhenAsked) {
  struct Case {
    bool background;
    UInt32 notify;
    int notifications;
  };
  const Case cases[] = {{false, 1, 0}, {true, 0, 0}, {true, 1, 1}};
  for (const Case& c : cases) {
    // Clears what an earlier case installed, so each count starts from zero.
    RemoveTaskNotification();
    nbtest::SetInBackground(c.background);
    gNotify = c.notify;
    AppendTaskToQueue(a_, 1);
    ExecuteNextTask();
    EXPECT_EQ(PlatformInstalledNotifications(), c.notifications);
  }
}

TEST_F(TaskTest, ATaskOfAGoneObjectIsDropped) {
  AppendTaskToQueue(a_, 1);
  ObjectID gone = a_;
  OMDisposeObject(&gone);
  ExecuteNextTask();
  // Neither a run nor a removal message was sent, yet the entry has left the queue.
  EXPECT_TRUE(gTaskLog.empty());
  EXPECT_FALSE(IsThereATaskOnQueue());
}

}  // namespace
}  // namespace omtest
