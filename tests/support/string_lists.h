/*
** String lists for tests: items put here are served by the Resource
** Manager's GetIndString from a temporary resource file kept on top of the
** resource chain (and current), as the program's own lists are.
*/
#ifndef NB_TESTS_SUPPORT_STRING_LISTS_H
#define NB_TESTS_SUPPORT_STRING_LISTS_H

#include <string>

namespace nbtest {

/* Item `index` (1-based) of 'STR#' `listID` becomes `text` (Mac Roman);
   items below it that were never set are empty. */
void SetIndString(short listID, short index, const std::string& text);

/* Closes the temporary resource file: every list set here is gone. */
void ForgetIndStrings();

}  // namespace nbtest

#endif
