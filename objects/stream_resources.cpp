/*
** Resources kept in a stream's file, resource file objects made for a
** stream, blocks of handles, data file streams, the safe replacement of a
** document's file, and the choice of a size a font really has.
**
** Setting a file aside never writes over the only copy of a document: the
** new content goes to a fresh file beside the old one, and only a complete
** file takes the old one's place, in one rename. A file that cannot be made
** beside it refuses the save rather than writing in place.
*/
#include <algorithm>
#include <cstring>
#include <ctime>

#include "foundation/memory_wrappers.h"
#include "foundation/message_texts.h"
#include "objects/streams_internal.h"
#include "om_classes.h"
#include "om_flatten.h"
#include "om_streams.h"
#include "platform/files/files.h"
#include "platform/files/whole_file.h"
#include "platform/fonts/fonts.h"
#include "platform/intl/compare.h"
#include "platform/memory/memory.h"
#include "platform/menus/menus.h"
#include "platform/numerics/numtext.h"
#include "platform/resources/resource_manager.h"

namespace {

constexpr OMStatus kNilHandle = nilHandleErr;
constexpr SInt16 kSizeMenuID = 11;
constexpr SInt16 kLargestTriedSize = 72;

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
  const ObjectID home = OMGetObjectDocument(stream);

  FileInfo fresh = first;
  /* What an interrupted save left beside the file goes before this one
     adds its own. */
  PlatformRemoveStaleTemporaries(&first.spec, std::time(nullptr));
  status = PlatformCreateFileBeside(&first.spec, &fresh.spec);
  if (status != kOMDone) return status;
  FInfo finder{};
  if (HGetFInfo(fresh.spec.vRefNum, fresh.spec.parID, fresh.spec.name, &finder) == noErr) {
    finder.fdType = first.fileType;
    finder.fdCreator = first.creator;
    HSetFInfo(fresh.spec.vRefNum, fresh.spec.parID, fresh.spec.name, &finder);
  }
  ObjectID made = OMNewObject(kTStreamClass, home);
  status = made == 0 ? kOMNotHandled : SetInfo(made, fresh);
  if (status == kOMDone) status = OpenStream(made);
  if (status == kOMDone) status = OMSetObjectDocument(stream, OMGetDefaultDocument());
  if (status != kOMDone) {
    if (made != 0) OMDisposeObject(&made);
    HDelete(fresh.spec.vRefNum, fresh.spec.parID, fresh.spec.name);
    return status;
  }
  *newStream = made;
  return kOMDone;
}

OMStatus CreateDataFileStreamBeside(const FSSpec* spec, OSType creator, OSType fileType, ObjectID document,
                                    ObjectID* stream, ObjectID* replaced) {
  if (stream == nullptr || replaced == nullptr || spec == nullptr) return paramErr;
  *stream = 0;
  *replaced = 0;
  /* A new name is written the same way: the file is made beside it and
     takes the name only once complete, so no half-written file ever stands
     under a name the user chose. */
  ObjectID existing = OMNewObject(kTStreamClass, document);
  if (existing == 0) return kOMNotHandled;
  FileInfo info;
  info.spec = *spec;
  info.creator = creator;
  info.fileType = fileType;
  OMStatus status = SetInfo(existing, info);
  if (status == kOMDone) status = SetFileAside(existing, stream);
  if (status != kOMDone) {
    OMDisposeObject(&existing);
    return status;
  }
  *replaced = existing;
  return kOMDone;
}

OMStatus CommitFileSetAside(ObjectID oldStream, ObjectID newStream) {
  FileInfo first, fresh;
  OMStatus status = GetInfo(oldStream, &first);
  if (status == kOMDone) status = GetInfo(newStream, &fresh);
  if (status != kOMDone) return status;
  /* Both closed: the new file's last bytes are in it, and nothing keeps
     writing into the old one once it has lost its name. */
  status = CloseStream(newStream);
  if (status != kOMDone) return status;
  /* A name no file had (Save As to a new name) gets the file a plain create
     would have made there, not the private one of a file being written. */
  if (!FileSpecExists(&first.spec)) PlatformGiveNewFileMode(&fresh.spec);
  status = CloseStream(oldStream);
  if (status == kOMDone) status = PlatformReplaceFile(&fresh.spec, &first.spec);
  if (status != kOMDone) {
    OpenStream(oldStream);
    return status;
  }
  fresh.spec = first.spec;
  SetInfo(newStream, fresh);
  /* The file is saved; a stream that will not open again now opens at its
     next use. */
  OpenStream(newStream);
  return kOMDone;
}

OMStatus RestoreFileSetAside(ObjectID /*oldStream: never moved*/, ObjectID* newStream) {
  if (newStream == nullptr) return paramErr;
  FileInfo fresh;
  OMStatus status = GetInfo(*newStream, &fresh);
  if (status != kOMDone) return status;
  /* Disposing closes the file however many uses a failed write left open;
     only then can it go. */
  OMDisposeObject(newStream);
  return HDelete(fresh.spec.vRefNum, fresh.spec.parID, fresh.spec.name);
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
