/*
** What the file and stream classes share inside the object layer: the
** senders of the stream protocol they use on each other, and the exclusive
** creation of a stream's temporary file.
*/
#ifndef NB_OBJECTS_STREAMS_INTERNAL_H
#define NB_OBJECTS_STREAMS_INTERNAL_H

#include "om_classes.h"
#include "om_streams.h"
#include "platform/memory/memory.h"
#include "platform/resources/resource_manager.h"

namespace nbstreams {

constexpr OSType kProgramCreator = FOUR_CHAR("Rand");
constexpr OSType kUnknownType = FOUR_CHAR("????");

/* The record of a message's target, nil when it has none. */
template <typename T>
inline T* RecordOf(OMMessage* m) {
  return m->data != nullptr && *m->data != nullptr ? reinterpret_cast<T*>(*m->data) : nullptr;
}

inline OMStatus SendLong(ObjectID o, SInt32 code, SInt32* value) {
  StreamLongMessage m{};
  m.header.target = o;
  m.header.code = code;
  m.value = *value;
  OMStatus s = OMSendMessage(&m.header);
  *value = m.value;
  return s;
}

inline OMStatus SendSimple(ObjectID o, SInt32 code) { return OMSendSimpleMsg(o, code); }

inline OMStatus SendSetLong(ObjectID o, SInt32 code, SInt32 value) { return SendLong(o, code, &value); }

inline OMStatus SendClose(ObjectID o, bool fully) {
  FileCloseMessage m{};
  m.header.target = o;
  m.header.code = kFileClose;
  m.fully = fully ? 1 : 0;
  return OMSendMessage(&m.header);
}

inline OMStatus SendOpen(ObjectID o, SInt16* refNum = nullptr) {
  FileRefNumMessage m{};
  m.header.target = o;
  m.header.code = kFileOpen;
  OMStatus s = OMSendMessage(&m.header);
  if (refNum != nullptr) *refNum = m.refNum;
  return s;
}

inline OMStatus SendIO(ObjectID o, SInt32 code, SInt32 count, void* buffer, SInt32* actual) {
  FileIOMessage m{};
  m.header.target = o;
  m.header.code = code;
  m.count = count;
  m.buffer = buffer;
  OMStatus s = OMSendMessage(&m.header);
  if (actual != nullptr) *actual = m.actual;
  return s;
}

inline OMStatus SendSpec(ObjectID o, FSSpec* spec, OSType creator, OSType type) {
  FileSpecMessage m{};
  m.header.target = o;
  m.header.code = kFileSetSpec;
  m.spec = spec;
  m.creator = creator;
  m.fileType = type;
  return OMSendMessage(&m.header);
}

/* Creates a TFile's file only when no file of its name exists (dupFNErr
   otherwise); an existing file is never deleted first. The stream's
   temporary files are made this way, so a name someone else placed in the
   temporary folder is never taken over. */
OMStatus CreateFileExclusively(ObjectID file);

/* A resource taken out of the file that holds it, and released. */
inline void RemoveFromHomeFile(Handle resource) {
  SInt16 saved = CurResFile();
  UseResFile(HomeResFile(resource));
  RemoveResource(resource);
  UseResFile(saved);
  DisposeHandle(resource);
}

}  // namespace nbstreams

#endif
