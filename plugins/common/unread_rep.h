/*
** Dropping an analysis whose stored settings could not be read: the
** object is not made, and what the parent classes read goes with it.
*/
#ifndef NB_PLUGINS_COMMON_UNREAD_REP_H
#define NB_PLUGINS_COMMON_UNREAD_REP_H

#include "analysis.h"

namespace nbplugin {

/* The rep of m (one the framework accepted) is tossed and disposed, and
   m.data cleared. Its result entries are stored ids not yet resolved,
   which may name objects read or live already, so they are forgotten,
   not disposed. */
void DropUnreadRep(UnflattenMessage& m);

}  // namespace nbplugin

#endif
