/*
** Message 1014: the display types the output ids of a request name. Each
** analysis maps an id its own way (a table, an id base and step); the
** answer's shape is the same for all.
*/
#ifndef NB_PLUGINS_COMMON_OUTPUT_REQUESTS_H
#define NB_PLUGINS_COMMON_OUTPUT_REQUESTS_H

#include <functional>

#include "analysis.h"

namespace nbplugin {

/* The display type an output id names, 0 when it names none. */
typedef std::function<SInt16(UInt32 outputID)> OutputTypeOf;

/* Answers the display types of the request's ids, in their order, the ids
   naming none left out; an empty request, or no memory for the list,
   answers no types. Always 0. */
OMStatus AnswerOutputTypes(OutputsOfRequestMessage& m, const OutputTypeOf& typeOf);

}  // namespace nbplugin

#endif
