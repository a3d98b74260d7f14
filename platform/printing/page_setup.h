/*
** The page setup dialog of the print driver: the paper (US Letter, US
** Legal, A4, A5) and the orientation (portrait, landscape). A print record
** carries them as its paper rect, with the page inside it at the driver's
** quarter-inch margins; nothing else of the record changes, so a record
** set up here is stored and read back as any other.
*/
#ifndef NB_PLATFORM_PRINTING_PAGE_SETUP_H
#define NB_PLATFORM_PRINTING_PAGE_SETUP_H

#include "platform/printing/printing.h"

namespace nbprint {

enum PaperKind : SInt16 { kUSLetter = 1, kUSLegal, kA4, kA5, kPaperKinds = kA5 };

/* Sets the record's paper, page and style sizes for the paper and
   orientation. */
void SetPaper(TPrint* record, SInt16 paper, bool landscape);
/* The paper of the record (US Letter when its paper is none of the known
   ones) and whether it lies in landscape. */
void PaperOf(const TPrint& record, SInt16* paper, bool* landscape);
/* Shows the dialog over the record; true when it was confirmed (the
   record then holds the choice). */
bool RunPageSetupDialog(TPrint* record);

}  // namespace nbprint

#endif
