/*
** Bit utilities. A negative bit number reaches back before the given byte
** (floor division), as the Toolbox's arithmetic shift did.
*/
#include "platform/system/bits.h"

namespace {

constexpr UInt8 kHighBit = 0x80;

UInt8* ByteOf(const void* base, SInt32 bitNum) {
  return const_cast<UInt8*>(static_cast<const UInt8*>(base)) + (bitNum >> 3);
}

UInt8 MaskOf(SInt32 bitNum) { return UInt8(kHighBit >> (bitNum & 7)); }

}  // namespace

extern "C" {

Boolean BitTst(const void* bytePtr, SInt32 bitNum) {
  return (*ByteOf(bytePtr, bitNum) & MaskOf(bitNum)) != 0 ? kTrue : kFalse;
}

void BitSet(void* bytePtr, SInt32 bitNum) { *ByteOf(bytePtr, bitNum) |= MaskOf(bitNum); }

void BitClr(void* bytePtr, SInt32 bitNum) {
  *ByteOf(bytePtr, bitNum) &= UInt8(~MaskOf(bitNum));
}
}
