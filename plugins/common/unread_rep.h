/*
** Dropping an analysis whose stored settings could not be read: the
** object is not made, and what the parent classes read goes with it.
*/
#ifndef NB_PLUGINS_COMMON_UNREAD_REP_H
#define NB_PLUGINS_COMMON_UNREAD_REP_H

#include "analysis.h"
#include "plugins/common/fail_context.h"

namespace nbplugin {

/* The rep of m (one the framework accepted) is tossed and disposed, and
   m.data cleared. Its result entries are stored ids not yet resolved,
   which may name objects read or live already, so they are forgotten,
   not disposed. */
void DropUnreadRep(UnflattenMessage& m);

/* A result's data that the parent read but that does not become an
   object: its cell description, private block and results record go (the
   record's inner handles first, through freeParts when there is one),
   then the handle itself. */
void DisposeUnreadResult(Handle data, ResultsFreeProc freeParts);

}  // namespace nbplugin

#endif
