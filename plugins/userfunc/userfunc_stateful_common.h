/*
** Helpers shared by the functions that keep private state between begin
** and end (text functions, random numbers) and by the date and text
** families: a skeleton that hands the state to the row computation, the
** conversions of arguments to whole numbers and texts, and the routine that
** turns a text buffer into a text result.
**
** The skeleton answers 394 and 395 from the function's definition like
** every other handler; 396 to 399 run the function's own steps, each told
** the arguments and the state the program keeps for the call.
*/
#ifndef NB_PLUGINS_USERFUNC_STATEFUL_COMMON_H
#define NB_PLUGINS_USERFUNC_STATEFUL_COMMON_H

#include "plugins/userfunc/userfunc.h"

namespace userfunc {

struct StatefulRules {
  SInt16 fewest;
  SInt16 most;
  /* 396, after the count check: answers the status. */
  SInt32 (*check)(const Finger* args, SInt16 count, Finger* result);
  /* 397: makes the state; answers the status and sets *handlerAnswer when
     the handler itself must fail. nil: nothing to make. */
  SInt32 (*begin)(const Finger* args, SInt16 count, uintptr_t* state, SInt16* handlerAnswer);
  /* 398: one row. */
  SInt32 (*row)(const Finger* args, SInt16 count, uintptr_t state, Finger* result);
  /* 399: frees the state and clears it. nil: nothing to free. */
  void (*end)(uintptr_t* state);
};

SInt16 RunStatefulHandler(UserFunctionMessage* message, UInt16 ordinal, const StatefulRules& rules);

/* The argument as a 'shor' (rounded); false when it is missing or out of range. */
bool ShortOf(const Finger* f, SInt16* value);

/* A text of at most 255 bytes, length first. */
struct TextBuffer {
  UInt8 bytes[256];
  UInt8 Length() const { return bytes[0]; }
  const UInt8* Text() const { return bytes + 1; }
};

/* The argument converted to text into *out; false when it is missing or
   cannot be converted (out is then empty). */
bool TextOf(const Finger* f, TextBuffer* out);

/* The buffer as the result: an empty buffer is the missing text; otherwise
   the result owns a copy. False when the copy cannot be allocated. */
bool StoreTextResult(const TextBuffer& buffer, Finger* result);

}  // namespace userfunc

#endif
