/*
** The Toolbox-style scalar and record types that every part of the program
** and the platform layer share. In memory these are native C++ types; where a
** record is stored on disk its bytes are written field by field elsewhere, so
** nothing here promises a disk layout.
*/
#ifndef NB_PLATFORM_TYPES_H
#define NB_PLATFORM_TYPES_H

#include <cstddef>
#include <cstdint>

typedef uint8_t UInt8;
typedef int8_t SInt8;
typedef uint16_t UInt16;
typedef int16_t SInt16;
typedef uint32_t UInt32;
typedef int32_t SInt32;
typedef uint64_t UInt64;
typedef int64_t SInt64;

typedef unsigned char Boolean;
typedef int16_t OSErr;
typedef int32_t OSStatus;
typedef uint32_t OSType;
typedef uint32_t ResType;
typedef uint32_t FourCharCode;
typedef int32_t Size;
typedef int32_t Fixed;
typedef int32_t Fract;
typedef int16_t ScriptCode;
typedef int16_t LangCode;

typedef char* Ptr;
typedef Ptr* Handle;
typedef long (*ProcPtr)();

typedef unsigned char Str255[256];
typedef unsigned char Str63[64];
typedef unsigned char Str32[33];
typedef unsigned char Str31[32];
typedef unsigned char Str27[28];
typedef unsigned char Str15[16];
typedef unsigned char* StringPtr;
typedef StringPtr* StringHandle;
typedef const unsigned char* ConstStr255Param;
typedef const unsigned char* ConstStr63Param;
typedef const unsigned char* ConstStr31Param;

struct Point {
  int16_t v;
  int16_t h;
};

struct Rect {
  int16_t top;
  int16_t left;
  int16_t bottom;
  int16_t right;
};

typedef Rect* RectPtr;

enum : Boolean { kFalse = 0, kTrue = 1 };

/* The Toolbox's general statuses, by their own names: the program, its
** plug-ins and stored files know them by number, so the numbers are fixed.
** Statuses only one manager answers stay in that manager's header. */
enum : OSErr {
  noErr = 0,
  /* files and volumes */
  dirFulErr = -33,
  dskFulErr = -34,
  nsvErr = -35,
  ioErr = -36,
  bdNamErr = -37,
  fnOpnErr = -38,
  eofErr = -39,
  posErr = -40,
  mFulErr = -41,
  tmfoErr = -42,
  fnfErr = -43,
  wPrErr = -44,
  fLckdErr = -45,
  vLckdErr = -46,
  fBsyErr = -47,
  dupFNErr = -48,
  opWrErr = -49,
  paramErr = -50,
  rfNumErr = -51,
  permErr = -54,
  extFSErr = -58,
  wrPermErr = -61,
  dirNFErr = -120,
  fidExists = -1301,
  notAFileErr = -1302, /* found, but a folder, a pipe or a device where a file was wanted */
  /* memory */
  memFullErr = -108,
  nilHandleErr = -109,
  memWZErr = -111,
  memPurErr = -112,
  memLockedErr = -117,
};

/* A four-character code as the Toolbox spells it: 'STR#' is 0x53545223. */
constexpr uint32_t FOUR_CHAR(const char (&code)[5]) {
  return (uint32_t(uint8_t(code[0])) << 24) | (uint32_t(uint8_t(code[1])) << 16) |
         (uint32_t(uint8_t(code[2])) << 8) | uint32_t(uint8_t(code[3]));
}

#endif
