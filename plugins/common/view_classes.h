/*
** The classes an analysis display names when it asks for a view display
** or for a default number format. A table is asked for by its innard's
** class and takes its default format from the table's own class; both
** are meant, so each has its name.
*/
#ifndef NB_PLUGINS_COMMON_VIEW_CLASSES_H
#define NB_PLUGINS_COMMON_VIEW_CLASSES_H

#include "om_classes.h"

namespace nbplugin {

/* The view class a table display is asked for: a table holding a
   spreadsheet innard (a graph is asked for by its plot class). */
constexpr ClassID kTableViewClass = kTSpreadSheetClass;
/* The classes whose default number format a table's or a graph's result
   variables take when the display object has none of its own. */
constexpr ClassID kTableFormatClass = kTTableClass;
constexpr ClassID kGraphFormatClass = kTGraphClass;

}  // namespace nbplugin

#endif
