/*
** Window objects for the shell's tests: a transaction class whose changes
** the test switches on, and a window class that makes a real window in
** the window layer, answers "needs saving" and "save" as the test says,
** and counts the messages it sees on the way to the window class.
*/
#ifndef NB_TESTS_SHELL_WINDOW_OBJECTS_H
#define NB_TESTS_SHELL_WINDOW_OBJECTS_H

#include <cstring>
#include <map>

#include "om.h"
#include "om_classes.h"
#include "om_messages.h"
#include "platform/memory/memory.h"
#include "support/pascal_text.h"
#include "window_class.h"
#include "window_layer.h"

namespace shelltest {

/* What a test transaction holds. */
struct TestTransaction {
  Str255 name;
  UInt8 direction = 1; /* 1: an ordinary change, 0: made by undoing one */
  UInt8 changed = 0;
  UInt8 undoable = 1;
  int replays = 0;
};

inline TestTransaction* TransactionData(ObjectID t) {
  Handle h = OMGetObjectData(t);
  return h == nullptr ? nullptr : reinterpret_cast<TestTransaction*>(*h);
}

struct ByteOut {
  OMMessage header;
  UInt8 value;
};

inline OMStatus TestTransactionClass(OMMessage* m) {
  TestTransaction* t = m->data == nullptr ? nullptr : reinterpret_cast<TestTransaction*>(*m->data);
  switch (m->code) {
    case kOMClassInitialize:
    case kOMClassDispose:
      return kOMDone;
    case kOMCreate: {
      Handle h = NewHandleClear(sizeof(TestTransaction));
      if (h == nullptr) return -108;
      new (*h) TestTransaction();
      OMArgs<OMCreateMessage>(m).data = h;
      return kOMDone;
    }
    case kOMDispose:
      DisposeHandle(m->data);
      return kOMDone;
    case kOMSetName: {
      auto& a = OMArgs<OMSetNameMessage>(m);
      t->name[0] = static_cast<unsigned char>(a.length);
      std::memcpy(t->name + 1, a.text, a.length);
      return kOMDone;
    }
    case kOMGetName: {
      auto& a = OMArgs<OMGetNameMessage>(m);
      a.length = t->name[0];
      std::memcpy(a.text, t->name + 1, t->name[0]);
      return kOMDone;
    }
    case 2001:
    case 2002:
    case 2004:
      return kOMDone;
    case 2005:
      ++t->replays;
      return kOMDone;
    case 2006:
      t->direction = OMArgs<ByteOut>(m).value;
      t->changed = 1;
      return kOMDone;
    case 2007:
      OMArgs<ByteOut>(m).value = t->direction;
      return kOMDone;
    case 2008:
      OMArgs<ByteOut>(m).value = (t->changed == 0 || t->undoable == 0) ? 1 : 0;
      return kOMDone;
    case 2009:
      t->undoable = 0;
      return kOMDone;
    default:
      return kOMNotHandled;
  }
}

/* What the test window class saw and how it answers. */
struct TestWindowScript {
  bool needsSaving = false;
  OMStatus saveStatus = kOMDone;
  int saves = 0;
  int documentChanges = 0;
  int disposed = 0;
};

inline TestWindowScript& WindowScript() {
  static TestWindowScript script;
  return script;
}

inline OMStatus TestWindowClass(OMMessage* m) {
  switch (m->code) {
    case kOMClassInitialize:
    case kOMClassDispose:
      return kOMDone;
    case kOMCreate: {
      static SInt16 offset = 0;
      offset = static_cast<SInt16>((offset + 20) % 200);
      Rect bounds = {static_cast<SInt16>(80 + offset), static_cast<SInt16>(60 + offset),
                     static_cast<SInt16>(200 + offset), static_cast<SInt16>(300 + offset)};
      WindowPtr w = nullptr;
      if (WLNewWindow(&w, nullptr, &bounds, nbtest::PStr("Data"), kTrue, documentProc, kWLInFront, kTrue,
                      static_cast<SInt32>(m->target)) != noErr) {
        return -108;
      }
      OMArgs<OMCreateMessage>(m).data = reinterpret_cast<Handle>(w);
      return kOMDone;
    }
    case kOMDispose:
      ++WindowScript().disposed;
      WLDisposeWindow(reinterpret_cast<WindowPtr>(m->data));
      return kOMDone;
    case kWinNeedsSaving:
      OMArgs<WinByteMessage>(m).answer = WindowScript().needsSaving ? 1 : 0;
      return kOMDone;
    case kWinSave:
      ++WindowScript().saves;
      return WindowScript().saveStatus;
    case kWinDocumentChanged:
      ++WindowScript().documentChanges;
      return kOMDone;
    default:
      return OMInheritMessage(m);
  }
}

}  // namespace shelltest

#endif
