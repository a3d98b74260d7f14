/*
** United States English locale fields for tests that inject their own
** international records; the program itself reads them from its resources.
*/
#ifndef NB_TESTS_SUPPORT_US_LOCALE_H
#define NB_TESTS_SUPPORT_US_LOCALE_H

#include "platform/intl/intl_resources.h"

namespace nbtest {

Itl0Fields UsItl0Fields();
Itl1Fields UsItl1Fields();

/* Installs the United States records as the program's 'itl0' and 'itl1',
   as start-up does from the resource file, and builds the 'itl4' record so
   later measurements of memory in use do not count it. */
void InstallUsLocale();

}  // namespace nbtest

#endif
