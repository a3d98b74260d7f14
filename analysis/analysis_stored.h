/*
** Inside the analysis layer: the stored blocks of an analysis and of a
** result, which the two class dispatchers answer messages 7, 8 and 22 with,
** and the small stream helpers the block readers share.
**
** Every reader checks a count against the bytes the stream still holds
** before it allocates for it (eofErr, what the read itself would answer),
** and refuses a block whose counts and indexes disagree with one another
** with kAnalysisBadVersion, the status of a block not in the stored form.
*/
#ifndef NB_ANALYSIS_ANALYSIS_STORED_H
#define NB_ANALYSIS_ANALYSIS_STORED_H

#include <cstdint>
#include <vector>

#include "analysis.h"

namespace nbstored {

/* The bytes left between the stream's position and its end; -1 when the
   stream cannot say. */
SInt64 BytesLeft(ObjectID stream);
/* eofErr unless the stream still holds `bytes`. */
OMStatus NeedBytes(ObjectID stream, UInt64 bytes);
OMStatus WriteBytes(ObjectID stream, const std::vector<uint8_t>& bytes);
/* A block of n bytes, zero-padded buffer for the reserved tail. */
OMStatus ReadBlock(ObjectID stream, std::vector<uint8_t>* bytes, UInt32 n);

/* An object as the stream stores it (0 for none), and the live object a
   stored identifier at `at` (a little-endian u32) maps to on the read. */
UInt32 StoredId(ObjectID stream, ObjectID writer, ObjectID object);
ObjectID MappedId(ObjectID stream, const uint8_t* at);

/* Whether stored results can be trusted: they were stored, and the file
   keeps its numbers as this program does (no byte-order or float-format
   flag on the read). */
Boolean StoredResultsTrusted(const UnflattenMessage& m, UInt8 resultsStored);

/* Frees what an analysis read made (request counts, usage, subset
   information, the handle); the result objects it names are the reading
   document's, not its own. */
void DisposeReadRep(Handle* rep);

/* A result's cell description block (a u32 size, 0 for none). */
OMStatus FlattenCellDesc(ObjectID writer, ObjectID stream, CellDesc cell, UInt8 mode);
OMStatus UnflattenCellDesc(ObjectID reader, ObjectID stream, CellDesc* cell);

}  // namespace nbstored

/* The base blocks of TAnalysis (7, 8, 22). */
OMStatus FlattenAnalysisBlock(FlattenMessage& m);
OMStatus UnflattenAnalysisBlock(UnflattenMessage& m);
OMStatus ResolveAnalysisBlock(ResolveIdentifiersMessage& m);

/* The base blocks of TAnalysisResult (7, 8, 22). */
OMStatus FlattenResultBlock(FlattenMessage& m);
OMStatus UnflattenResultBlock(UnflattenMessage& m);
OMStatus ResolveResultBlock(ResolveIdentifiersMessage& m);

#endif
