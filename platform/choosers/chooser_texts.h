/*
** Texts of the system dialogs (the font and colour choosers). Their string
** lists belong to the framework's resource library, which is a module of
** its own and not part of the resource chain; a list the open resource
** files hold (a test's own file) is taken first.
*/
#ifndef NB_PLATFORM_CHOOSERS_CHOOSER_TEXTS_H
#define NB_PLATFORM_CHOOSERS_CHOOSER_TEXTS_H

#include "platform/types.h"

namespace nbchoosers {

/* Item `index` of 'STR#' `listID`; empty when neither the resource chain
   nor the framework's resource library holds it. */
void ChooserText(SInt16 listID, SInt16 index, Str255 out);

}  // namespace nbchoosers

#endif
