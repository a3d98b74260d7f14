/*
** A result's string variable (a table's row or column headers, a plot's
** labels) filled from texts: a new string store with the texts, handed to
** the variable with their indices. The variable is cleared for no texts,
** and when memory is short, so a table never shows half a header.
*/
#ifndef NB_PLUGINS_COMMON_STRING_VARIABLES_H
#define NB_PLUGINS_COMMON_STRING_VARIABLES_H

#include <string>
#include <vector>

#include "om.h"

namespace nbplugin {

/* How a text is stored: cut at 255 characters as a length-prefixed
   string, or whole. */
enum class StoredText : UInt8 { kCutAt255, kWhole };

/* One string a text; with shareRepeats a text equal to the one before it
   shares its string. */
void FillStringVariable(ObjectID variable, const std::vector<std::string>& texts,
                        StoredText form = StoredText::kCutAt255, bool shareRepeats = false);

}  // namespace nbplugin

#endif
