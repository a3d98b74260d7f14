/*
** The stored form of typed values and the TFinger class. A stored Finger is
** a 16-byte header (u32 version tag 0x00010001, i16 digits, u32 stored id of
** the owner, i16 flavor, u32 type) and then the value in its type's stored
** form; floating values go behind an ExtFormat tag, and the 10- and 12-byte
** forms of older files are converted to doubles when read.
*/
#ifndef NB_INCLUDE_STORED_FINGER_H
#define NB_INCLUDE_STORED_FINGER_H

#include "foundation/finger.h"
#include "om.h"

enum : SInt32 {
  kFingerSetValue = 340,
  kFingerGetValue = 341,
  kFingerSetValueRaw = 342,
};
enum : UInt32 { kStoredFingerVersion = 0x00010001 };

/* 340 to 342: the Finger given or filled. */
struct FingerValueMessage {
  OMMessage header;
  Finger* finger;
};

extern "C" {

SInt16 GetExtSize(SInt32 format);
Boolean ExtTypesFromDifferentPlatforms(SInt32 a, SInt32 b);
void ConvertExtendedTypes(SInt32 from, const void* source, SInt32 to, void* destination);

OMStatus FlattenFinger(ObjectID writer, ObjectID stream, const Finger* f);
OMStatus UnflattenFinger(ObjectID reader, ObjectID stream, Finger* f);
OMStatus ResolveFingerObjectIDs(Finger* f);

Boolean IsFingerObject(ObjectID object);
OMStatus GetFingerObjectValue(ObjectID object, Finger* f);
OMStatus SetFingerObjectValue(ObjectID object, const Finger* f);
OMStatus SetFingerObjectValueRaw(ObjectID object, const Finger* f);
}

#endif
