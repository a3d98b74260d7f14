/*
** Search of a sorted table by a comparison callback that says whether an
** entry matches the sought key (an exact key or a prefix), answering whether
** no entry, exactly one entry or several entries match. Entries are numbered
** 1 to n; matching entries of a sorted table lie next to each other.
*/
#ifndef NB_INCLUDE_PREFIX_SEARCH_H
#define NB_INCLUDE_PREFIX_SEARCH_H

#include "platform/types.h"

struct PrefixSearchRecord;

/* -1: the key sorts before the entry; 0: the entry matches; 1: the key sorts after it. */
typedef SInt16 (*PrefixCompareProc)(SInt32 entry, PrefixSearchRecord* record);

enum : SInt32 {
  kPrefixNoMatch = 0,
  kPrefixAmbiguous = 1,
  kPrefixUnique = 2,
};

struct PrefixSearchRecord {
  SInt32 count;
  PrefixCompareProc compare;
  void* key;       /* the caller's data: what the callback needs */
  void* table;
  UInt8 keepExtra; /* 0: the extra field is cleared when nothing matches */
  SInt32 result;   /* the entry answered, -1 when none */
  UInt32 extra;    /* the callback's value stored at the match answered */
  SInt32 state;    /* kPrefixNoMatch, kPrefixAmbiguous or kPrefixUnique */
};

extern "C" void FindByPrefix(PrefixSearchRecord* record);

#endif
