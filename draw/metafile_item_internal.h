/*
** What the metafile item files share inside draw/: the records, deleting
** and copying content, the kind a new or read item takes on the running
** platform, and the stored form of class 141.
*/
#ifndef NB_DRAW_METAFILE_ITEM_INTERNAL_H
#define NB_DRAW_METAFILE_ITEM_INTERNAL_H

#include "draw/item_support.h"
#include "om_flatten.h"
#include "om_messages.h"
#include "view_items_metafiles.h"

namespace nbmetafile {

/* Status of a kind the message cannot serve (522 of a kind 1 item, clone
   or flatten of an unknown kind). */
constexpr OMStatus kNotThatKind = 6;
/* Windows reports a size of 0 or an error of 0. */
constexpr OMStatus kBadMetafile = paramErr;

inline MetafileItemRecord* MetafileOf(Handle h) { return nbdraw::RecordAs<MetafileItemRecord>(h); }
inline MetafileTextRecord* MetafileTextOf(Handle h) { return nbdraw::RecordAs<MetafileTextRecord>(h); }

/* The kind a new item takes and a read item prefers: Windows metafiles on
   Win32s, enhanced ones elsewhere. */
UInt32 InitialKind();
/* The last Windows error as a status, -50 when Windows gave none. */
OMStatus WindowsErrorStatus();
/* Deletes what the record holds (either kind) and clears both fields. */
void DeleteContent(MetafileItemRecord* r);
/* A new holder with the picture's mapping, extents and a copy of its
   metafile; nil with *status set when it cannot be made. */
Handle CopyHolder(Handle holder, OMStatus* status);

/* 8's record: the data handle given when it is large enough, else a new
   cleared record of `size` bytes (*made set); 0, -108 or nilHandleErr. */
OMStatus UseOrMakeRecord(UnflattenMessage& m, size_t size, bool* made);
/* The extent from `low` to `high` of a metafile's stored frame, held to
   what a 32-bit extent can say (a frame read from a file can span more). */
inline SInt32 FrameExtent(SInt32 low, SInt32 high) {
  const SInt64 extent = SInt64(high) - low;
  return SInt32(extent > INT32_MAX ? INT32_MAX : extent < -INT32_MAX ? -INT32_MAX : extent);
}
/* 533 and 535. */
OMStatus AnswerTrue(ItemByteMessage& m);

OMStatus MetafileFlatten(FlattenMessage& m);
OMStatus MetafileUnflatten(UnflattenMessage& m);

}  // namespace nbmetafile

#endif
