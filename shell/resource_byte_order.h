/*
** Byte order of the program's own resource types. Resource files store
** every number big-endian; the porting layer converts the standard Toolbox
** types itself and hands each resource of a type in ProgramResourceTypes to
** ConvertResourceByteOrder, with the type's index in that list, as it reads
** it from a file or before it writes it. Dialog descriptions ('DCmd') also
** have their rectangles scaled from 96 pixels per inch to the screen.
*/
#ifndef NB_SHELL_RESOURCE_BYTE_ORDER_H
#define NB_SHELL_RESOURCE_BYTE_ORDER_H

#include <cstddef>
#include <cstdint>

#include "platform/types.h"

extern "C" {

/* Zero-terminated; the callback receives indexes into it. */
extern const ResType ProgramResourceTypes[];

/* reading is 1 for data just read (convert to the processor's order) and 0
   for data about to be written. Always answers 1. */
Boolean ConvertResourceByteOrder(Boolean reading, UInt16 typeIndex, SInt32 size, void* data);
}

/* The 'DCmd' walk with explicit scale factors (screen pixels per inch / 96).
   Converts the items that fit whole; the first that would run past `size`
   ends the walk, leaving it and the rest as they were. */
void ConvertDialogDescription(uint8_t* data, size_t size, double horizontalFactor, double verticalFactor);

#endif
