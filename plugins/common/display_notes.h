/*
** The note a display object shows in place of what it cannot show: the
** analysis's text for a status, put on as a volatile note, which the next
** refill removes before it looks again.
*/
#ifndef NB_PLUGINS_COMMON_DISPLAY_NOTES_H
#define NB_PLUGINS_COMMON_DISPLAY_NOTES_H

#include "analysis.h"

namespace nbplugin {

/* AddNoteToDisplayObject's flag of a note the next refill removes. */
constexpr UInt8 kVolatileNote = 1;

/* Puts the analysis's text for `status` on the display object as a
   volatile note; nothing for status 0 or a status without a text. */
void AddStatusNote(ObjectID object, ObjectID analysis, AnalysisStatus status);

}  // namespace nbplugin

#endif
