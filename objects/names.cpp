/*
** Object and class names: the name messages 11 and 12 with the registry's
** fallback text, name uniqueness within a class, and class display names.
**
** A name is whatever the object answers to message 11; the registry keeps
** no names of objects. An object that cannot name itself is still shown
** as its class name and its index in the document, so lists stay readable.
*/
#include <cstdio>
#include <algorithm>
#include <cstring>

#include "objects/registry_internal.h"
#include "om_messages.h"
#include "platform/intl/compare.h"
#include "platform/resources/resource_manager.h"
#include "platform/memory/memory.h"
#include "platform/text/pascal.h"

namespace {

constexpr SInt16 kUniqueNameList = 613;
constexpr SInt16 kUniqueNameItem = 1;

/* Replaces the first "^0"/"^1" ... placeholder of the template in place. */
void ReplacePlaceholderInPlace(StringPtr text, char digit, ConstStr255Param value) {
  for (int i = 1; i + 1 <= text[0]; ++i) {
    if (text[i] != '^' || text[i + 1] != static_cast<unsigned char>(digit)) continue;
    Str255 out;
    int head = i - 1;
    int tail = text[0] - (i + 1);
    int n = head + value[0] + tail;
    if (n > 255) n = 255;
    std::memcpy(out + 1, text + 1, size_t(head));
    int v = std::min<int>(value[0], 255 - head);
    std::memcpy(out + 1 + head, value + 1, size_t(v));
    int t = std::min<int>(tail, 255 - head - v);
    std::memcpy(out + 1 + head + v, text + i + 2, size_t(t));
    out[0] = static_cast<unsigned char>(n);
    std::memcpy(text, out, size_t(n) + 1);
    return;
  }
}

bool ClassHasObjectNamed(ClassID classID, ConstStr255Param name) {
  UInt32 count = 0;
  Handle list = nullptr;
  OMCreateObjectList(classID, &count, &list);
  bool found = false;
  for (UInt32 i = 0; i < count && !found; ++i) {
    Str255 other;
    OMGetNameString(reinterpret_cast<ObjectID*>(*list)[i], other);
    found = EqualString(other, name, false, true);
  }
  if (list != nullptr) DisposeHandle(list);
  return found;
}

}  // namespace

namespace nbom {
void ReplacePlaceholder(StringPtr text, char digit, ConstStr255Param value) {
  ReplacePlaceholderInPlace(text, digit, value);
}
}  // namespace nbom

extern "C" {

void OMGetNameString(ObjectID object, StringPtr dest) {
  dest[0] = 0;
  OMGetNameMessage m{};
  m.header.target = object;
  m.header.code = kOMGetName;
  m.text = dest + 1;
  if (OMSendMessage(&m.header) == kOMDone) {
    dest[0] = static_cast<unsigned char>(m.length & 0xFF);
    return;
  }
  if (!OMValidObjectID(object)) {
    CopyCStringToPascal("Invalid Object!", dest);
    return;
  }
  Str255 className;
  OMGetNameOfClass(OMGetObjectClass(object), true, className);
  char text[300];
  std::snprintf(text, sizeof text, "%.*s, index %ld", int(className[0]),
                reinterpret_cast<const char*>(className + 1), long(OMGetObjectIndex(object)));
  CopyCStringToPascal(text, dest);
}

OMStatus OMGetNameLength(ObjectID object, StringPtr dest) {
  dest[0] = 0;
  OMGetNameMessage m{};
  m.header.target = object;
  m.header.code = kOMGetName;
  m.text = dest + 1;
  OMStatus status = OMSendMessage(&m.header);
  dest[0] = status == kOMDone ? static_cast<unsigned char>(m.length & 0xFF) : 0;
  return status;
}

OMStatus OMSetNameString(ObjectID object, ConstStr255Param name) {
  OMSetNameMessage m{};
  m.header.target = object;
  m.header.code = kOMSetName;
  m.length = name[0];
  m.text = name + 1;
  return OMSendMessage(&m.header);
}

Boolean IsNameTakenInClass(ObjectID object, ConstStr255Param name) {
  ClassID classID = OMGetObjectClass(object);
  ObjectID document = OMGetObjectDocument(object);
  OMRegistry* r = nbom::Registry();
  if (r == nullptr || classID == 0) return false;
  for (ObjectID o = 1; o <= r->objectCapacity; ++o) {
    if (!OMObjectIsReallyHere(o) || OMGetObjectDocument(o) != document ||
        !OMIsMemberOf(o, classID)) {
      continue;
    }
    Str255 other;
    OMGetNameString(o, other);
    if (EqualString(other, name, false, true)) return o != object;
  }
  return false;
}

void MakeUniqueObjectName(ClassID classID, StringPtr dest) {
  Str255 display;
  GetClassDisplayName(classID, display);
  /* Among count objects at least one of the first count + 1 numbers is free
     when the template numbers its names; a template without ^1 would
     otherwise never end the search. */
  UInt32 count = 0;
  Handle list = nullptr;
  OMCreateObjectList(classID, &count, &list);
  if (list != nullptr) DisposeHandle(list);
  for (UInt32 n = 1; n <= count + 1; ++n) {
    GetIndString(dest, kUniqueNameList, kUniqueNameItem);
    nbom::ReplacePlaceholder(dest, '0', display);
    Str255 number;
    char digits[16];
    std::snprintf(digits, sizeof digits, "%lu", static_cast<unsigned long>(n));
    CopyCStringToPascal(digits, number);
    nbom::ReplacePlaceholder(dest, '1', number);
    if (!ClassHasObjectNamed(classID, dest)) return;
  }
}

void MakeUniqueNameForObject(ObjectID object, StringPtr dest) {
  MakeUniqueObjectName(OMGetObjectClass(object), dest);
}

void GetClassDisplayName(ClassID classID, StringPtr dest) {
  dest[0] = 0;
  OMClassDisplayNameMessage m{};
  m.header.code = kOMClassDisplayName;
  m.classID = classID;
  m.name = dest;
  if (OMSendMessageToClass(&m.header, classID) != kOMDone) CopyCStringToPascal("????", dest);
}

}  // extern "C"
