/*
** Records that the Resource Manager hands out inside resource handles:
** cursors, patterns, pictures and colour tables, in the processor's order
** after loading. Their field order is that of the stored resources.
*/
#ifndef NB_PLATFORM_RESOURCES_RESOURCE_RECORDS_H
#define NB_PLATFORM_RESOURCES_RESOURCE_RECORDS_H

#include "platform/types.h"

typedef UInt16 Bits16[16];

/* 'CURS': 68 bytes. */
struct Cursor {
  Bits16 data;
  Bits16 mask;
  Point hotSpot;
};
typedef Cursor* CursPtr;
typedef CursPtr* CursHandle;

/* 'PAT ' and each item of a 'PAT#': 8 bytes of bits. */
struct Pattern {
  UInt8 pat[8];
};
typedef Pattern* PatPtr;
typedef PatPtr* PatHandle;

/* 'PICT': the size word and frame head the stored opcode stream. */
struct Picture {
  SInt16 picSize;
  Rect picFrame;
};
typedef Picture* PicPtr;
typedef PicPtr* PicHandle;

struct RGBColor {
  UInt16 red;
  UInt16 green;
  UInt16 blue;
};

struct ColorSpec {
  SInt16 value;
  RGBColor rgb;
};

/* 'clut': ctSize is the number of entries - 1. */
struct ColorTable {
  SInt32 ctSeed;
  SInt16 ctFlags;
  SInt16 ctSize;
  ColorSpec ctTable[1];
};
typedef ColorTable* CTabPtr;
typedef CTabPtr* CTabHandle;

static_assert(sizeof(Cursor) == 68, "a cursor is read by offset");
static_assert(sizeof(ColorSpec) == 8, "colour table entries are 8 bytes");

#endif
