/*
** A display object's status note; see display_notes.h.
*/
#include "plugins/common/display_notes.h"

#include "analysis_display.h"

namespace nbplugin {

void AddStatusNote(ObjectID object, ObjectID analysis, AnalysisStatus status) {
  if (status == 0) return;
  Str255 text;
  text[0] = 0;
  GetAnalysisErrorString(analysis, status, text);
  if (text[0] > 0) AddNoteToDisplayObject(object, text, kVolatileNote);
}

}  // namespace nbplugin
