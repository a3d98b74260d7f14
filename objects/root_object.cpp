/*
** TObject, the root of the object classes: the default answer to whatever
** a class passes up. It keeps no instance or class data; it accepts the
** class-level messages, resolves object paths against the window list,
** names classes, hands the document requests to the generic open and save,
** and refuses everything else with "not handled".
*/
#include <cstring>

#include "objects/objects_classes.h"
#include "om_classes.h"
#include "om_messages.h"
#include "objects/document_files.h"
#include "platform/intl/compare.h"
#include "window_hooks.h"
#include "platform/windows/windows.h"
#include "om_protocols.h"

namespace {

constexpr char kFrontWindow[] = "*frontWindow";
constexpr char kFrontFloater[] = "*frontFloater";
constexpr char kFrontNonFloater[] = "*frontNonFloater";
constexpr char kFrontKind[] = "*frontKind=";
constexpr size_t kClassCodeLength = 4;

WindowPeek FirstWindow() { return LMGetWindowList(); }
// The window's refCon holds the id of the object it shows. No window and a window without an
// object both give 0, so callers need only one test.
ObjectID ObjectOf(WindowPeek w) { return w == nullptr ? 0 : ObjectID(w->refCon); }

// The lengths are compared first, so a component that merely begins with a keyword is not taken
// for it. IUMagIDString answers 0 for equal text.
bool Is(const unsigned char* component, size_t length, const char* keyword) {
  size_t n = std::strlen(keyword);
  return length == n && IUMagIDString(component, keyword, SInt16(length), SInt16(n)) == 0;
}

WindowPeek FrontVisibleWindowWithObject() {
  for (WindowPeek w = FirstWindow(); w != nullptr; w = w->nextWindow) {
    if (w->visible && ObjectOf(w) != 0) return w;
  }
  return nullptr;
}

// An unknown class code ends the search before any window is looked at. Otherwise the first
// visible window in list order whose object belongs to the class is the answer.
WindowPeek FrontVisibleWindowOfClass(UInt32 code) {
  ClassID classID = OMLookupClassName(code);
  if (classID == 0) return nullptr;
  for (WindowPeek w = FirstWindow(); w != nullptr; w = w->nextWindow) {
    if (w->visible && OMIsMemberOf(ObjectOf(w), classID)) {
      return w;
    }
  }
  return nullptr;
}

// Visibility is not tested here, so a hidden window can be found by its title. When titles repeat,
// the first in list order wins. The title is a Pascal string, with its length in title[0] and its
// text from title + 1.
WindowPeek WindowTitled(const unsigned char* component, size_t length) {
  for (WindowPeek w = FirstWindow(); w != nullptr; w = w->nextWindow) {
    Str255 title;
    GetWTitle(reinterpret_cast<WindowPtr>(w), title);
    if (IUMagIDString(title + 1, component, title[0], SInt16(length)) == 0) return w;
  }
  return nullptr;
}

// Keywords are tried before titles, so a window whose title equals one of them cannot be reached
// by that title.
WindowPeek WindowNamedBy(const unsigned char* component, size_t length) {
  if (Is(component, length, kFrontWindow)) return FrontVisibleWindowWithObject();
  if (Is(component, length, kFrontFloater)) {
    return reinterpret_cast<WindowPeek>(nbhooks::FirstVisibleFloatingWindow());
  }
  if (Is(component, length, kFrontNonFloater)) {
    return reinterpret_cast<WindowPeek>(nbhooks::FrontNonFloatingWindow());
  }
  size_t keyword = sizeof kFrontKind - 1;
  // The keyword has 11 characters and the class code 4, so only a component of exactly 15 bytes is
  // read as a class request. With any other length it is looked up as a window title.
  if (length == keyword + kClassCodeLength &&
      IUMagIDString(component, kFrontKind, SInt16(keyword), SInt16(keyword)) == 0) {
    UInt32 code = 0;
    std::memcpy(&code, component + keyword, kClassCodeLength);
    return FrontVisibleWindowOfClass(code);
  }
  return WindowTitled(component, length);
}

// Resolves one component of the path. The path and its remaining length are moved past that
// component, so whoever receives the message next sees only the rest.
OMStatus ResolveObjectPath(OMObjectPathMessage& m) {
  m.found = 0;
  m.referenceKind = 0;
  m.reserved = 0;
  // A message that does not ask for resolving only gets its result fields cleared.
  if (m.resolve == 0) return kOMDone;
  /* Path characters are single bytes in the program's character set, so
     the separator is found by a plain scan. */
  SInt16 remaining = m.remaining < 0 ? 0 : m.remaining;
  const unsigned char* component = m.path;
  const void* separator = remaining > 0 ? std::memchr(m.path, kOMPathSeparator, size_t(remaining)) : nullptr;
  size_t length;
  if (separator != nullptr) {
    // With 8 bytes remaining and the separator at offset 3, the component is 3 bytes long, the
    // path advances by 4 and 4 bytes remain.
    length = size_t(static_cast<const unsigned char*>(separator) - m.path);
    m.path += length + 1;
    m.remaining = SInt16(remaining - SInt16(length) - 1);
  } else {
    length = size_t(remaining);
    m.remaining = 0;
  }
  WindowPeek window = WindowNamedBy(component, length);
  // A name that matches no window is not an error: the status is done and found stays 0. A window
  // that matches but has no object is one.
  if (window == nullptr) return kOMDone;
  ObjectID object = ObjectOf(window);
  if (object == 0) return kOMInvalidObject;
  // Nothing is left after the last component, nor after a trailing separator, so the window's own
  // object is the answer.
  if (m.remaining < 1) {
    m.found = object;
    m.referenceKind = kOMReferenceKindObject;
    m.reserved = 0;
    // The frame is optional. A hidden window reports an empty rectangle instead of the bounds of
    // its structure region.
    if (m.frame != nullptr) {
      *m.frame = window->visible ? (**window->strucRgn).rgnBBox : Rect{};
    }
    return kOMDone;
  }
  // The same record goes on to the window's object, which resolves the shortened path and fills in
  // the result.
  return OMForwardMessage(&m.header, object);
}

OMStatus Validate(OMValidateMessage& m) {
  m.valid = 1;
  return kOMDone;
}

// By default an object is its own container: the target's id is handed back as the reference.
OMStatus ContainerReference(OMContainerReferenceMessage& m) {
  m.isReference = 1;
  m.container = m.header.target;
  m.extra = 0;
  return kOMDone;
}

OMStatus ClassDisplayName(OMClassDisplayNameMessage& m) {
  OMGetNameOfClass(m.classID, true, m.name);
  return kOMDone;
}

// Save passes the data stream already belonging to the target, while Save As passes 0 in its
// place.
OMStatus Save(OMMessage* m) { return GenericSaveDocument(m, GetObjectsDataStream(m->target)); }

}  // namespace

extern "C" {

// Several messages are answered with done although nothing happens, so that a class passing them
// up does not see a refusal. Only codes missing from the switch get "not handled".
OMStatus TObject(OMMessage* message) {
  switch (message->code) {
    case kOMClassInitialize:
    case kOMClassDispose:
      return kOMDone;
    case kOMValidate: return Validate(OMArgs<OMValidateMessage>(message));
    case kOMClassAcknowledge:
    case kOMObjectAcknowledge:
    case kOMResolveStoredIds:
      return kOMDone;
    case kOMResolvePath: return ResolveObjectPath(OMArgs<OMObjectPathMessage>(message));
    case kOMContainerReference: return ContainerReference(OMArgs<OMContainerReferenceMessage>(message));
    case kOMClassDisplayName: return ClassDisplayName(OMArgs<OMClassDisplayNameMessage>(message));
    case kOMOpenDocument: return GenericOpenDocument(message);
    case kOMSave: return Save(message);
    case kOMSaveAs: return GenericSaveDocument(message, 0);
    case kOMScriptMatch: return kOMDone;
    default: return kOMNotHandled;
  }
}

Boolean ScriptQueryNo(UInt32) { return false; }
SInt16 ScriptQueryKindYes(UInt32, SInt16, void*) { return 1; }
SInt16 ScriptQueryYes(void) { return 1; }
SInt16 ScriptQueryNotHandled(OMMessage*, UInt32) { return kOMNotHandled; }

}  // extern "C"
