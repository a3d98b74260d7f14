/*
** Window objects for the shell's tests: a cell class whose changes can be
** undone, and a window class that makes a real window in
** the window layer, answers "needs saving" and "save" as the test says,
** and counts the messages it sees on the way to the window class.
*/
#ifndef NB_TESTS_SHELL_WINDOW_OBJECTS_H
#define NB_TESTS_SHELL_WINDOW_OBJECTS_H

#include <cstring>
#include <map>

#include "om.h"
#include "om_classes.h"
#include "om_changes.h"
#include "om_flatten.h"
#include "om_messages.h"
#include "platform/little_endian.h"
#include "platform/memory/memory.h"
#include "support/pascal_text.h"
#include "window_class.h"
#include "window_layer.h"

namespace shelltest {

/* A cell holding one number that it writes for undo, so that a change to
   it is recorded by the open transaction and can be undone. */
inline SInt32 CellValue(ObjectID cell) {
  Handle h = OMGetObjectData(cell);
  return h == nullptr ? -1 : nble::GetI32(*h);
}

/* Announces the change first, as every object must. */
inline void SetCell(ObjectID cell, SInt32 value) {
  OMImChanging(cell, kChangeOtherEdit);
  nble::PutI32(*OMGetObjectData(cell), value);
}

inline OMStatus TestCellClass(OMMessage* m) {
  switch (m->code) {
    case kOMClassInitialize:
    case kOMClassDispose:
      return kOMDone;
    case kOMCreate: {
      auto& a = OMArgs<OMCreateMessage>(m);
      a.data = NewHandleClear(4);
      return a.data == nullptr ? OMStatus(memFullErr) : kOMDone;
    }
    case kOMDispose:
      if (m->data != nullptr) DisposeHandle(m->data);
      return kOMDone;
    case kOMFlatten: {
      UInt8 bytes[4];
      nble::PutI32(bytes, CellValue(m->target));
      return DataStreamWrite(OMArgs<FlattenMessage>(m).stream, bytes, 4);
    }
    case kOMUnflatten: {
      auto& a = OMArgs<UnflattenMessage>(m);
      UInt8 bytes[4];
      OMStatus status = DataStreamRead(a.stream, bytes, 4);
      if (status != kOMDone) return status;
      a.data = NewHandle(4);
      if (a.data == nullptr) return memFullErr;
      std::memcpy(*a.data, bytes, 4);
      return kOMDone;
    }
    default:
      return OMInheritMessage(m);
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
        return memFullErr;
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
    case kOMSave:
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
