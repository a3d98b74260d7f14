/*
** Memory wrappers of the exported interface: every allocation of the program
** goes through these. They refuse negative sizes with memSizeErr before the
** Memory Manager sees them, bracket each Memory Manager call with the
** allocation flag (so the low-memory procedure stays silent while an ordinary
** allocation is merely failing), and give an owner one call that disposes a
** block and clears its reference. They never show a message: a failed
** allocation answers nil or memFullErr and the caller decides.
*/
#ifndef NB_INCLUDE_MEMORY_WRAPPERS_H
#define NB_INCLUDE_MEMORY_WRAPPERS_H

#include "platform/memory/memory.h"
#include "platform/types.h"

enum : OSErr {
  memSizeErr = -116,
};

/* SwapAdjacentBlocks answers this when the two blocks do not touch. */
enum : OSErr {
  kBlocksNotAdjacent = 3,
};

extern "C" {

Handle NiceNewHandle(Size size);
Handle NiceNewHandleClear(Size size);
Ptr NiceNewPtr(Size size);
Ptr NiceNewPtrClear(Size size);
OSErr NiceSetHandleSize(Handle h, Size size);
OSErr NiceNewOrSetHandleSize(Handle* variable, Size size);
OSErr NiceHandToHand(Handle h, Handle* variable);
OSErr NiceHandAndHand(Handle source, Handle destination);
OSErr NicePtrToHand(const void* p, Handle* variable, Size size);
OSErr NicePtrAndHand(const void* p, Handle h, Size size);
Boolean MinMemCheck(Size size);
void BeginNiceAllocation(void);
void EndNiceAllocation(void);

Handle* DisposeAndClear(Handle* variable);
Ptr* DisposeAndClearPtr(Ptr* variable);
Boolean ReplaceHandle(Handle* variable, Handle h, Boolean copy);

Boolean IsLocked(Handle h);
Boolean IsEmptyHandle(Handle h);
Boolean ValidHandle(Handle h);
Boolean IsValidPointer(const void* p);
void* QuickStripAddress(void* p);
Boolean EqualMem(const void* a, const void* b, SInt32 n);
void ZeroOutPointerContents(void* p, SInt32 n);
void SwapLongs(UInt32* a, UInt32* b);
void SwapEqualBlocks(void* a, void* b, SInt32 n);
OSErr SwapAdjacentBlocks(void* first, SInt32 firstLength, void* second, SInt32 secondLength);

Boolean ReclaimMemory(UInt32 bytesNeeded, UInt32 flags);
SInt16 SaveCallbackContext(void);
void RestoreCallbackContext(SInt16 context);
Boolean NKTrapAvailable(UInt16 trap);
/* The 'CODE' resource of that number in the program's own resource file,
   not loaded; nil when there is none. */
Handle GetCodeResource(SInt16 number);
/* The reference number of the program's own resource file. */
SInt16 GetLibraryFileID(void);}

#endif
