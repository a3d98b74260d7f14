/*
** Filling a result's string variable (row and column headers, labels,
** legends) with texts, and the small conversions between the length-
** prefixed texts the resource lists hold and the strings the tables are
** built from.
**
** A string variable takes a handle of 4-byte references into a string
** store and the store itself; once it accepts them they are its own. When
** memory runs out at any step (the reference handle, the store, a text in
** it, or the variable refusing them), what was made is freed and the
** variable is cleared, so a table never shows half a header.
*/
#ifndef NB_PLUGINS_COMMON_STRING_VARIABLES_H
#define NB_PLUGINS_COMMON_STRING_VARIABLES_H

#include <functional>
#include <string>
#include <vector>

#include "om.h"
#include "string_store.h"

namespace nbplugin {

/* A length-prefixed text as a string. */
std::string PascalText(ConstStr255Param text);
/* Item `item` of 'STR#' `list` as a string (empty when there is none). */
std::string ListItemText(SInt16 list, SInt16 item);
/* A string as a length-prefixed text, cut at 255 characters. */
void CopyToPascal(const std::string& text, StringPtr out);

/* Makes text `index` (0-based) in the store: its reference, 0 when the
   store could not take it. */
typedef std::function<UInt32(StringStore store, SInt32 index)> StringMaker;

/* Hands `count` texts made by `make` to the variable; no texts (count < 1)
   clear it. The reference handle is taken as a "nice" allocation (no
   low-memory alert) unless niceAllocation is false. */
void FillStringVariable(ObjectID variable, SInt32 count, const StringMaker& make, bool niceAllocation = true);
/* The same for strings, each cut at 255 characters. */
void FillStringVariable(ObjectID variable, const std::vector<std::string>& texts);
/* The same for texts of any length, stored as they are; the reference
   handle is a plain allocation. */
void FillStringVariableWide(ObjectID variable, const std::vector<std::basic_string<unsigned char>>& texts);

}  // namespace nbplugin

#endif
