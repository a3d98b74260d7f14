/*
** A temporary resource file holding one 'WIND' resource, for the tests of
** windows made from templates.
*/
#ifndef NB_TESTS_SUPPORT_WIND_RESOURCE_H
#define NB_TESTS_SUPPORT_WIND_RESOURCE_H

#include <string>

#include "platform/types.h"

namespace nbtest {

/* Opens a new resource file holding 'WIND' id with these fields (the bytes
   given in the processor's order, as the Resource Manager hands them out);
   `truncateTo` > 0 cuts the record short. Answers the file's reference. */
SInt16 OpenWindowTemplateFile(SInt16 id, Rect bounds, SInt16 procID, bool visible, bool goAway,
                              SInt32 refCon, const std::string& title, size_t truncateTo = 0);
/* Closes the file and removes it. */
void CloseWindowTemplateFile(SInt16 refNum);

}  // namespace nbtest

#endif
