/*
** The print driver's job dialog: where the pages go (a PDF file, or one of
** the printers the CUPS server knows), how many copies, and which pages.
** The choice of pages and copies lands in the print record's job fields,
** as the callers read them; the destination is the dialog's own answer.
*/
#ifndef NB_PLATFORM_PRINTING_JOB_DIALOG_H
#define NB_PLATFORM_PRINTING_JOB_DIALOG_H

#include <string>
#include <vector>

#include "platform/printing/printers.h"
#include "platform/printing/printing.h"

namespace nbprint {

/* The last page of a job of all pages. */
constexpr SInt16 kLastPage = 9999;

/* Shows the dialog over the record with the destinations `printers`
   (after "PDF file"), the one named `chosen` selected (a PDF file when
   empty or not listed). True when it was confirmed: the record then holds
   the copies and the pages, `chosen` the printer (empty for a PDF file). */
bool RunJobDialog(TPrint* record, const std::vector<Printer>& printers, std::string* chosen);

}  // namespace nbprint

#endif
