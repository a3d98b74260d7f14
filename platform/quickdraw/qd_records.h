/*
** The QuickDraw records that resources carry and that the Resource Manager,
** QuickDraw and the cursors all hand about: patterns, colours, colour
** tables, picture headers and cursors. One definition for every manager.
** Field order is that of the stored resources; in memory they are native.
*/
#ifndef NB_PLATFORM_QUICKDRAW_QD_RECORDS_H
#define NB_PLATFORM_QUICKDRAW_QD_RECORDS_H

#include "platform/types.h"

/* 'PAT ' and each item of a 'PAT#': 8 bytes of bits. */
struct Pattern {
  uint8_t pat[8];
};
typedef Pattern* PatPtr;
typedef PatPtr* PatHandle;

struct RGBColor {
  uint16_t red;
  uint16_t green;
  uint16_t blue;
};

struct ColorSpec {
  int16_t value;
  RGBColor rgb;
};

/* 'clut': ctSize is the number of entries minus one. */
struct ColorTable {
  int32_t ctSeed;
  int16_t ctFlags;
  int16_t ctSize;
  ColorSpec ctTable[1];
};
typedef ColorTable* CTabPtr;
typedef CTabPtr* CTabHandle;

/* 'PICT': the size word and frame head the stored opcode stream. */
struct Picture {
  int16_t picSize; /* low 16 bits of the byte count */
  Rect picFrame;
};
typedef Picture* PicPtr;
typedef PicPtr* PicHandle;

typedef uint16_t Bits16[16];

/* 'CURS': 68 bytes. */
struct Cursor {
  Bits16 data;
  Bits16 mask;
  Point hotSpot;
};
typedef Cursor* CursPtr;
typedef CursPtr* CursHandle;

static_assert(sizeof(Cursor) == 68, "a cursor is read by offset");
static_assert(sizeof(ColorSpec) == 8, "colour table entries are 8 bytes");

#endif
