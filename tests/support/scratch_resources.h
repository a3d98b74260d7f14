/*
** A temporary resource file a test fills with resources it builds byte by
** byte (in the processor's order, as the Resource Manager hands program
** records over), opened for writing at the top of the chain, and removed
** from disk when closed.
*/
#ifndef NB_TESTS_SUPPORT_SCRATCH_RESOURCES_H
#define NB_TESTS_SUPPORT_SCRATCH_RESOURCES_H

#include <vector>

#include "platform/types.h"

namespace nbtest {

/* Opens a fresh empty resource file whose name begins with `prefix`;
   -1 when it cannot be made. */
SInt16 OpenScratchResFile(const char* prefix);
/* Adds `bytes` as resource (type, id) to the current resource file. */
void AddScratchResource(UInt32 type, SInt16 id, const std::vector<char>& bytes);
/* Closes the file and deletes it. */
void CloseScratchResFile(SInt16 refNum);

}  // namespace nbtest

#endif
