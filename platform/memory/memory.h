/*
** Memory Manager: relocatable handles reached through a master pointer, and
** fixed pointer blocks. Handles never actually move while locked; unlocked
** ones may move when they grow. Sizes are exact: GetHandleSize answers what
** was last asked for, because callers derive record counts from it.
**
** Every allocation counts against one heap total so that a test can set an
** allocation limit and watch the program's out-of-memory paths run exactly
** as they would on a full heap: the grow-zone procedure is called with the
** shortfall, and the allocation is retried while it answers non-zero.
**
** A handle or pointer the layer did not answer, or one already disposed, is
** refused with nilHandleErr (MemError) and never read through.
**
** Nothing is ever purged: HPurge and HNoPurge only flip the state bit, so a
** handle's block stays until its owner disposes or empties it.
*/
#ifndef NB_PLATFORM_MEMORY_H
#define NB_PLATFORM_MEMORY_H

#include "platform/types.h"

/* Bits of the state byte answered by HGetState. */
enum : SInt8 {
  kHandleLockedBit = 7,
  kHandlePurgeableBit = 6,
  kHandleResourceBit = 5,
  /* QuickDraw's mark of a picture in the porting layer's Windows-picture
     form (HSetCBit); the Memory Manager itself never reads it. */
  kHandleDibPictureBit = 4,
};

typedef long (*GrowZoneProcPtr)(Size bytesNeeded);
/* Hears of each handle with the resource bit set just before it is disposed. */
typedef void (*HandleDisposeProcPtr)(Handle h);

extern "C" {

Handle NewHandle(Size byteCount);
Handle NewHandleClear(Size byteCount);
Handle NewEmptyHandle(void);
void DisposeHandle(Handle h);
Size GetHandleSize(Handle h);
void SetHandleSize(Handle h, Size newSize);
void EmptyHandle(Handle h);
void ReallocateHandle(Handle h, Size byteCount);

Ptr NewPtr(Size byteCount);
Ptr NewPtrClear(Size byteCount);
void DisposePtr(Ptr p);
Size GetPtrSize(Ptr p);
void SetPtrSize(Ptr p, Size newSize);

void HLock(Handle h);
void HUnlock(Handle h);
void HPurge(Handle h);
void HNoPurge(Handle h);
SInt8 HGetState(Handle h);
void HSetState(Handle h, SInt8 flags);
void HSetRBit(Handle h);
void HClrRBit(Handle h);

OSErr HandToHand(Handle* theHndl);
OSErr HandAndHand(Handle hand1, Handle hand2);
OSErr PtrToHand(const void* srcPtr, Handle* dstHndl, long size);
OSErr PtrAndHand(const void* ptr1, Handle hand2, long size);
void BlockMove(const void* srcPtr, void* destPtr, Size byteCount);
void BlockMoveData(const void* srcPtr, void* destPtr, Size byteCount);

OSErr MemError(void);
/* The program's ValidHandle writes the error word directly. */
void LMSetMemErr(OSErr value);

void SetGrowZone(GrowZoneProcPtr growZone);
Handle GZSaveHnd(void);
long FreeMem(void);

/* A live handle's block and size, checked once for a run of reads or
   writes (platform/memory/handle_span.h): false, with nilHandleErr and no
   bytes, for a nil, stale or foreign handle; an emptied handle answers
   true with no bytes. Good until the handle is resized, emptied or
   disposed. Not a Toolbox call. */
Boolean PlatformHandleBlock(Handle h, Ptr* bytes, Size* size);

/* Test and start-up controls of the layer itself, not Toolbox calls. */
void PlatformSetAllocationLimit(size_t bytes); /* SIZE_MAX = none */
size_t PlatformGetAllocationLimit(void);
size_t PlatformBytesInUse(void);
/* One listener (the Resource Manager), so that a resource handle the program
   disposes itself is dropped from the resource's record before its master
   record can be reused. */
void PlatformSetHandleDisposeProc(HandleDisposeProcPtr proc);
/* Asks the kernel for huge pages over the 2 MB-aligned interior of a block
   about to be filled: the first touch of every fresh 4 KB page costs a
   fault, more than a pass of arithmetic over it. Only advice: a kernel
   that refuses it changes nothing; a block without a whole huge page
   inside is left alone. */
void PlatformAdviseHugePages(void* block, size_t bytes);
/* Touches a byte of each huge page of a fresh block on this thread, before
   threads fill it: a huge page is cleared at its first touch, and threads
   that touched fresh huge pages at once waited on one another (four took
   three to five times as long as one on the machines measured). */
void PlatformTouchHugePages(void* block, size_t bytes);
/* A block of `bytes` left as it comes (not cleared), outside the handles'
   accounting, for a table that its task fills before it reads it; a large
   one starts on a huge page and takes whole ones, as a large handle does.
   Null without memory. Given back with PlatformFreeLarge, with its size. */
void* PlatformAllocateLarge(size_t bytes);
void PlatformFreeLarge(void* block, size_t bytes);
/* Gives the whole pages of a handle's block past its size back to the
   system (whole huge pages of a large block): a large block shrunk for
   good keeps its place (and its room to grow, which then reads as zeros)
   without holding most of the memory. */
void PlatformReleaseSlack(Handle h);
}

#endif
