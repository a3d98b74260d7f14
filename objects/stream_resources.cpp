/*
** Resources kept in a stream's file, resource file objects made for a
** stream, blocks of handles, data file streams, the safe replacement of a
** document's file, and the choice of a size a font really has.
**
** Setting a file aside renames the user's file on disk before anything is
** written under its name. A rename only happens on disk while the file is
** open, so the stream is opened around the rename, and the old name is
** checked to be free afterwards: when it is not, nothing has been set aside
** and the replacement is refused rather than written over the only copy.
*/
#include <algorithm>
#include <cstring>

#include "memory_wrappers.h"
#include "message_texts.h"
#include "objects/streams_internal.h"
#include "om_classes.h"
#include "om_flatten.h"
#include "om_streams.h"
#include "platform/files/files.h"
#include "platform/fonts/fonts.h"
#include "platform/intl/compare.h"
#include "platform/memory/memory.h"
#include "platform/menus/menus.h"
#include "platform/numerics/numtext.h"
#include "platform/resources/resource_manager.h"

namespace {

constexpr OMStatus kNilHandle = -109;
constexpr OMStatus kNoMemory = -108;
constexpr SInt16 kTempNamesID = 201;
constexpr SInt16 kSetAsideItem = 3;
constexpr SInt16 kSizeMenuID = 11;
constexpr SInt16 kLargestTriedSize = 72;
constexpr UInt8 kNameLimit = 31;

struct FileInfo {
  FSSpec spec{};
  OSType creator = 0;
  OSType fileType = 0;
};

OMStatus GetInfo(ObjectID object, FileInfo* info) {
  FileSpecMessage m{};
  m.header.target = object;
  m.header.code = kFileGetInfo;
  m.spec = &info->spec;
  OMStatus status = OMSendMessage(&m.header);
  info->creator = m.creator;
  info->fileType = m.fileType;
  return status;
}

OMStatus SetInfo(ObjectID object, const FileInfo& info) {
  FSSpec spec = info.spec;
  FileSpecMessage m{};
  m.header.target = object;
  m.header.code = kFileSetSpec;
  m.spec = &spec;
  m.creator = info.creator;
  m.fileType = info.fileType;
  return OMSendMessage(&m.header);
}

bool FileExists(const FSSpec& spec) {
  FInfo info{};
  return HGetFInfo(spec.vRefNum, spec.parID, spec.name, &info) == noErr;
}

/* The stream's file renamed from `from` to `to` on disk: done only when the
   old name is then free and the new one taken; else the name is put back. */
OMStatus RenameOnDisk(ObjectID stream, const FileInfo& from, const FileInfo& to) {
  if (FileExists(to.spec)) return dupFNErr;
  OMStatus status = OpenStream(stream);
  if (status != kOMDone) return status;
  status = SetInfo(stream, to);
  if (status == kOMDone && (FileExists(from.spec) || !FileExists(to.spec))) {
    SetInfo(stream, from);
    status = ioErr;
  }
  /* Ends the one use opened here, leaving the stream as open as it was. */
  OMStatus ended = nbstreams::SendClose(stream, false);
  return status != kOMDone ? status : ended;
}

OMStatus NewResourceFile(ObjectID stream, ObjectID* object, SInt32 then) {
  if (object == nullptr) return paramErr;
  *object = 0;
  FileInfo info;
  OMStatus status = GetInfo(stream, &info);
  if (status != kOMDone) return status;
  ObjectID file = OMNewObject(kTResourceFileClass, OMGetDefaultDocument());
  if (file == 0) return kOMNotHandled;
  status = SetInfo(file, info);
  if (status == kOMDone && then == kFileOpen) {
    status = nbstreams::SendOpen(file);
  } else if (status == kOMDone && then == kFileCreate) {
    status = OMSendSimpleMsg(file, kFileCreate);
  }
  if (status != kOMDone) {
    OMDisposeObject(&file);
    return status;
  }
  *object = file;
  return kOMDone;
}

}  // namespace

extern "C" {

OMStatus StreamGetResource(ObjectID stream, ResType type, SInt16 id, Handle* resource) {
  if (resource == nullptr) return paramErr;
  *resource = nullptr;
  if (!OMValidObjectID(stream)) return kOMInvalidObject;
  ResourceByIDMessage m{};
  m.header.target = stream;
  m.header.code = kResourceFileGetByID;
  m.type = type;
  m.id = id;
  OMStatus status = OMSendMessage(&m.header);
  *resource = m.resource;
  return status;
}

OMStatus StreamSetResource(ObjectID stream, ResType type, SInt16 id, Handle resource) {
  if (!OMValidObjectID(stream)) return kOMInvalidObject;
  ResourceAddMessage m{};
  m.header.target = stream;
  m.header.code = kResourceFileAdd;
  m.contents = resource;
  m.type = type;
  m.id = id;
  return OMSendMessage(&m.header);
}

OMStatus AddUniqueResource(ObjectID stream, Handle* resource, ResType type, ConstStr255Param name, SInt16 attributes) {
  if (name == nullptr || resource == nullptr || *resource == nullptr) return kNilHandle;
  ResourceByNameMessage found{};
  found.header.target = stream;
  found.header.code = kResourceFileGetByName;
  found.type = type;
  found.name = name;
  if (OMSendMessage(&found.header) == kOMDone && found.resource != nullptr) {
    nbstreams::RemoveFromHomeFile(found.resource);
  }
  ResourceUniqueIDMessage unique{};
  unique.header.target = stream;
  unique.header.code = kResourceFileUniqueID;
  unique.type = type;
  OMStatus status = OMSendMessage(&unique.header);
  if (status != kOMDone) return status;
  ResourceAddMessage add{};
  add.header.target = stream;
  add.header.code = kResourceFileAdd;
  add.contents = *resource;
  add.type = type;
  add.id = unique.id;
  add.name = name;
  add.attributes = UInt16(attributes);
  status = OMSendMessage(&add.header);
  /* The resource file holds the handle now, or the caller releases it; either way not through this variable. */
  *resource = nullptr;
  return status;
}

OMStatus NewResourceFileForStream(ObjectID stream, ObjectID* object) { return NewResourceFile(stream, object, 0); }

OMStatus OpenResourceFileForStream(ObjectID stream, ObjectID* object) {
  return NewResourceFile(stream, object, kFileOpen);
}

OMStatus CreateResourceFileForStream(ObjectID stream, ObjectID* object) {
  return NewResourceFile(stream, object, kFileCreate);
}

OMStatus CloseResourceFileObject(ObjectID* object) {
  if (object == nullptr || !OMValidObjectID(*object)) return kOMInvalidObject;
  OMStatus status = CloseStream(*object);
  if (status == kOMDone) OMDisposeObject(object);
  return status;
}

Handle CopyHandleBlock(Handle source, Size size, Size offset) {
  if (source == nullptr || *source == nullptr || size < 0 || offset < 0) return nullptr;
  if (offset > GetHandleSize(source) || size > GetHandleSize(source) - offset) return nullptr;
  Handle copy = NiceNewHandle(size);
  if (copy != nullptr && size > 0) std::memcpy(*copy, *source + offset, size_t(size));
  return copy;
}

Size AppendHandleBlock(Handle destination, Handle source, Size* offset) {
  if (offset == nullptr) return 0;
  Size at = *offset;
  if (destination == nullptr || *destination == nullptr || source == nullptr || *source == nullptr) return at;
  Size size = GetHandleSize(source);
  if (size <= 0) return at;
  if (at < 0 || at > GetHandleSize(destination) || size > GetHandleSize(destination) - at) return at;
  std::memcpy(*destination + at, *source, size_t(size));
  Size next = at + size;
  *offset = next + (next & 1);
  return at;
}

OMStatus CreateDataFileStream(const FSSpec* spec, OSType creator, OSType fileType, ObjectID document,
                              ObjectID* stream) {
  if (stream == nullptr || spec == nullptr) return paramErr;
  *stream = 0;
  ObjectID fresh = OMNewObject(kTStreamClass, document);
  if (fresh == 0) return kOMNotHandled;
  FileInfo info;
  info.spec = *spec;
  info.creator = creator;
  info.fileType = fileType;
  OMStatus status = SetInfo(fresh, info);
  if (status == kOMDone) status = OMSendSimpleMsg(fresh, kFileCreate);
  if (status != kOMDone) {
    OMDisposeObject(&fresh);
    return status;
  }
  *stream = fresh;
  return kOMDone;
}

OMStatus SetFileAside(ObjectID stream, ObjectID* newStream) {
  if (newStream == nullptr) return paramErr;
  *newStream = 0;
  FileInfo first;
  OMStatus status = GetInfo(stream, &first);
  if (status != kOMDone) return status;
  ObjectID home = OMGetObjectDocument(stream);

  FileInfo aside = first;
  Str255 name;
  GetIndString(name, kTempNamesID, kSetAsideItem);
  ParamTextInPlace(name, first.spec.name, nullptr, nullptr, nullptr);
  name[0] = std::min(name[0], kNameLimit);
  /* A name that comes out the same would set nothing aside. */
  if (name[0] == 0 || EqualString(name, first.spec.name, false, true)) return dupFNErr;
  std::memcpy(aside.spec.name, name, size_t(name[0]) + 1);

  status = OMSetObjectDocument(stream, OMGetDefaultDocument());
  if (status == kOMDone) status = RenameOnDisk(stream, first, aside);
  if (status != kOMDone) {
    OMSetObjectDocument(stream, home);
    return status;
  }

  ObjectID fresh = 0;
  status = CreateDataFileStream(&first.spec, first.creator, first.fileType, home, &fresh);
  if (status == kOMDone) {
    status = OpenStream(fresh);
    if (status != kOMDone) {
      DeleteStream(fresh);
      OMDisposeObject(&fresh);
    }
  }
  if (status != kOMDone) {
    OMSetObjectDocument(stream, home);
    /* The user's file takes its name back. */
    RenameOnDisk(stream, aside, first);
    return status;
  }
  *newStream = fresh;
  return kOMDone;
}

OMStatus RestoreFileSetAside(ObjectID oldStream, ObjectID* newStream) {
  if (newStream == nullptr) return paramErr;
  FileInfo first;
  OMStatus status = GetInfo(*newStream, &first);
  if (status != kOMDone) return status;
  FileInfo aside;
  status = GetInfo(oldStream, &aside);
  if (status != kOMDone) return status;
  CloseStream(*newStream);
  status = DeleteStream(*newStream);
  OMDisposeObject(newStream);
  if (status != kOMDone) return status;
  return RenameOnDisk(oldStream, aside, first);
}

void ParseFontSizeMenu(SInt16 font, SInt16* size) {
  if (size == nullptr) return;
  MenuHandle menu = GetMenuHandle(kSizeMenuID);
  SInt16 items = menu != nullptr ? CountMItems(menu) : 0;
  SInt16 reached = 0;
  for (SInt16 item = 1; item <= items; ++item) {
    Str255 text;
    GetMenuItemText(menu, item, text);
    SInt32 n = 0;
    StringToNum(text, &n);
    if (n < *size || n <= 0 || n > 0x7FFF) continue;
    if (reached == 0) reached = item;
    if (RealFont(font, SInt16(n))) {
      *size = SInt16(n);
      return;
    }
  }
  for (SInt16 item = SInt16(reached - 1); reached > 0 && item >= 1; --item) {
    Str255 text;
    GetMenuItemText(menu, item, text);
    SInt32 n = 0;
    StringToNum(text, &n);
    if (n > 0 && n <= 0x7FFF && RealFont(font, SInt16(n))) {
      *size = SInt16(n);
      return;
    }
  }
  for (SInt16 s = 1; s <= kLargestTriedSize; ++s) {
    if (RealFont(font, s)) {
      *size = s;
      return;
    }
  }
  *size = GetDefFontSize();
}

}  // extern "C"
