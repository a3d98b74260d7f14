/*
** Inside the analysis layer: the set class's kind list (its class data),
** which the set's class messages 1 and 2 make, save and dispose.
*/
#ifndef NB_ANALYSIS_ANALYSIS_SET_KINDS_H
#define NB_ANALYSIS_ANALYSIS_SET_KINDS_H

#include <utility>
#include <vector>

#include "analysis_sets.h"

namespace nbanalysis {

OMStatus KindListInitialize();
/* Writes 'PsIn' 0 when the list was gathered from the classes or when
   output catalogues were just written beside it. */
OMStatus KindListSave(bool cataloguesWritten);
void KindListDispose();

/* The 'PsIn' 0 bytes turned into groups: false when the size is not whole
   records. Shared with the fuzz target. */
bool ParseKindIndex(const UInt8* bytes, Size size, std::vector<std::pair<SInt16, std::vector<UInt8>>>* groups);

}  // namespace nbanalysis

#endif
