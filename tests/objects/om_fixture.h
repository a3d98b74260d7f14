/*
** Fixtures of the object manager's tests: a fresh global registry per test,
** either empty (for test classes of its own) or with the program's classes
** installed, and a journal that test dispatchers write what they saw into.
*/
#ifndef NB_TESTS_OBJECTS_OM_FIXTURE_H
#define NB_TESTS_OBJECTS_OM_FIXTURE_H

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "support/pascal_text.h"
#include "om.h"
#include "om_classes.h"
#include "om_messages.h"
#include "om_tasks.h"
#include "support/recorded_alerts.h"
#include "om_transactions.h"
#include "platform/memory/memory.h"
#include "platform/windows/windows.h"

namespace omtest {

/* What one dispatcher call saw. */
struct Seen {
  ClassID handling;
  ObjectID target;
  SInt32 code;
  Handle data;
  uintptr_t classData;
  uintptr_t arg20;   /* the first argument word, per code */
  Handle arg24;      /* the create/clone data handle argument */
};

inline std::vector<Seen>& Journal() {
  static std::vector<Seen> journal;
  return journal;
}

inline void Note(OMMessage* m) {
  Seen s{m->classID, m->target, m->code, m->data, m->classData, 0, nullptr};
  if (m->code == kOMCreate || m->code == kOMInitializeData) {
    s.arg20 = OMArgs<OMCreateMessage>(m).initArg;
    s.arg24 = OMArgs<OMCreateMessage>(m).data;
  } else if (m->code == kOMClone) {
    s.arg20 = OMArgs<OMCloneMessage>(m).newObject;
    s.arg24 = OMArgs<OMCloneMessage>(m).newData;
  }
  Journal().push_back(s);
}

inline std::vector<SInt32> CodesSeenBy(ClassID c) {
  std::vector<SInt32> codes;
  for (const Seen& s : Journal()) {
    if (s.handling == c) codes.push_back(s.code);
  }
  return codes;
}

/* A class that records everything, answers the class-level messages and
   create itself, and passes the rest up. */
inline OMStatus Recording(OMMessage* m) {
  Note(m);
  switch (m->code) {
    case kOMClassInitialize:
    case kOMClassDispose:
    case kOMClassNotice:
    case kOMCreate:
    case kOMClone:
    case kOMDispose:
    case kOMUnflatten:
      return kOMDone;
    default:
      return OMGetParentClass(m->classID) == 0 ? OMStatus(kOMNotHandled) : OMInheritMessage(m);
  }
}

/* A class that records and passes everything up, class-level codes too. */
inline OMStatus InheritingAll(OMMessage* m) {
  Note(m);
  return OMInheritMessage(m);
}

/* The same, except that it initialises itself, as every class must. */
inline OMStatus Inheriting(OMMessage* m) {
  if (m->code == kOMClassInitialize) {
    Note(m);
    return kOMDone;
  }
  return InheritingAll(m);
}

using nbtest::SetPascal;
using nbtest::Text;

class RegistryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    OMInitGlobals();
    registry_ = OMCreateRegistry();
    ASSERT_NE(registry_, nullptr);
    OMSetDefaultDocument(0);
    nbtest::RecordAlerts(1);
    ClearTaskQueue();
    Journal().clear();
  }
  void TearDown() override {
    ClearTaskQueue();
    /* Windows a test made (object paths resolve against them). */
    while (WindowPeek w = LMGetWindowList()) DisposeWindow(&w->port);
    OMDisposeRegistry(&registry_, false);
    OMSetDefaultDocument(0);
  }

  ClassID AddClass(OMDispatcher d, ClassID parent, const char* name, UInt32 code = 'Test',
                   bool initialise = true) {
    Str255 pname;
    SetPascal(pname, name);
    ClassID c = OMAddClass(registry_, d, parent, code, pname);
    if (c != 0 && initialise) {
      EXPECT_EQ(OMInitializeClass(c), kOMDone);
    }
    return c;
  }

  OMRegistry* registry_ = nullptr;
};

/* The program's classes installed, as at start-up. */
class InstalledTest : public RegistryTest {
 protected:
  void SetUp() override {
    RegistryTest::SetUp();
    ASSERT_EQ(OMInstallClasses(registry_), kOMDone);
  }
};

}  // namespace omtest

#endif
