/*
** The shell's part in the out-of-memory shutdown: finding whether a data
** set or view window needs saving, and closing the windows so that each
** asks its own save question before the program ends.
**
** The windows that need no saving go first, freeing what they hold for the
** saves that follow; then the views, then the data sets, since a view's
** save may still read its data set. A window whose document is in the
** middle of the open transaction is closed only when the user says so:
** its save would write a change half made.
*/
#include <cstring>

#include "om.h"
#include "om_classes.h"
#include "om_documents.h"
#include "om_transactions.h"
#include "platform/dialogs/dialogs.h"
#include "shell/shell_internal.h"
#include "window_class.h"
#include "window_layer.h"

namespace nbshell {
namespace {

constexpr SInt16 kInTransactionAlert = 621;
constexpr SInt16 kCloseItem = 1;

/* A data set or a view, of the program's classes or of a plug-in's built
   on them; the data sets an analysis keeps for itself are saved with it. */
bool IsDocumentWindowObject(ObjectID object, ClassID classID) {
  return OMObjectIsReallyHere(object) && OMIsMemberOf(object, classID) &&
         !(classID == kTDataSetClass && OMIsMemberOf(object, kTAGDataSetClass));
}

bool IsDocumentWindowObject(ObjectID object) {
  return IsDocumentWindowObject(object, kTDataSetClass) || IsDocumentWindowObject(object, kTViewSetClass);
}

/* A window that is busy (a calculation running for it) is not asked: its
   answer could not be trusted and its save could not run now. */
bool NeedsSavingNow(ObjectID object) {
  WinBusyMessage busy{};
  busy.header.target = object;
  busy.header.code = kWinBusy;
  if (OMSendMessage(&busy.header) == kOMDone && busy.busy != 0) return false;
  WinByteMessage needs{};
  needs.header.target = object;
  needs.header.code = kWinNeedsSaving;
  return OMSendMessage(&needs.header) == kOMDone && needs.answer != 0;
}

UInt32 ObjectCapacity() {
  OMRegistry* registry = OMReturnClassRegistry(kTDataSetClass);
  return registry == nullptr ? 0 : registry->objectCapacity;
}

/* True when the window is to stay open: its document is in the middle of
   the open transaction and the user did not choose to close it. */
bool KeepOpenInTransaction(ObjectID object) {
  const ObjectID document = OMGetObjectDocument(object);
  ObjectID transaction = 0;
  if (document == 0 || GetDocumentsTransaction(document, &transaction) != kOMDone || transaction == 0 ||
      transaction != OMReturnTopTransaction()) {
    return false;
  }
  Str255 name = {0};
  OMGetNameString(object, name);
  static const unsigned char kEmpty[] = {0};
  ParamText(name, kEmpty, kEmpty, kEmpty);
  return WLCautionAlert(kInTransactionAlert, nullptr) != kCloseItem;
}

void CloseWindowsOfClass(ClassID classID) {
  for (ObjectID object = 1; object <= ObjectCapacity(); ++object) {
    if (!IsDocumentWindowObject(object, classID) || KeepOpenInTransaction(object)) continue;
    CloseObjectWindow(object);
  }
}

}  // namespace

Boolean MemoryShutdownWindowNeedsSaving(void) {
  for (ObjectID object = 1; object <= ObjectCapacity(); ++object)
    if (IsDocumentWindowObject(object) && NeedsSavingNow(object)) return kTrue;
  return kFalse;
}

void MemoryShutdownCloseWindows(void) {
  for (ObjectID object = 1; object <= ObjectCapacity(); ++object)
    if (IsDocumentWindowObject(object) && !NeedsSavingNow(object)) CloseObjectWindow(object);
  CloseWindowsOfClass(kTViewSetClass);
  CloseWindowsOfClass(kTDataSetClass);
}

}  // namespace nbshell
