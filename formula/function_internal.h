/*
** What the function objects, the function sets and the library binding
** share inside the formula layer: the class data of TUserFunction (the
** program-wide function table and the pattern parse context every
** spelling is parsed into) and the record of a function set.
**
** An entry's index is the object's data field, so entries never move
** while their object lives: disposing an object other than the last only
** clears its entry.
*/
#ifndef NB_FORMULA_FUNCTION_INTERNAL_H
#define NB_FORMULA_FUNCTION_INTERNAL_H

#include "formula_engine.h"
#include "om_protocols.h"
#include "user_functions.h"

enum : UInt32 {
  kUserFunctionLibrarySignature = 'ULib',
  kFunctionSetSignature = 'USet',
  kStoredEntrySize = 32,
  kStoredNodeSize = 32,
  kStoredLibraryPathSize = 260,
};

/* A function's attributes as answered to 395, and where its spelling and
   handler are. */
struct UserFunctionEntry {
  UInt16 precedence;
  UInt32 groups;
  UInt16 extra;
  UInt32 flags;
  UInt32 patternRoot;
  UInt32 spelling;
  ObjectID object;
  UserFunctionHandler entryPoint;
  UInt16 library;
  UInt16 ordinal;
};

struct UserFunctionLibrary {
  UInt32 signature;
  UInt32 entryCount;
  Handle entries;                 /* UserFunctionEntry[entryCount] */
  FormulaParseContext patterns;
  ObjectID classSet;
  UInt16 compilations;
  UInt32 nextCachedEntry;         /* 0-based, while objects come back from the cache */
};

/* Separators are length-prefixed, at most five characters. */
enum : UInt8 { kSeparatorMax = 5 };
typedef unsigned char SeparatorText[kSeparatorMax + 1];

struct FunctionSetRecord {
  UInt32 signature;
  SeparatorText listSeparator;
  SeparatorText placeholder;
  SeparatorText continuation;
  UInt32 lastFound;
  UInt32 count;
  Handle byPrecedence;            /* ObjectID[count] */
  Handle byName;                  /* ObjectID[count] */
  UInt32 wordCount;
  Handle words;                   /* FunctionNameItem[wordCount] */
  UInt32 lookupCount;
  Handle lookups;                 /* FunctionNameItem[lookupCount] */
  Handle marks;                   /* count / 8 + 1 bytes */
  UInt32 walkPosition;            /* 1-based */
  Handle lastLookupList;          /* words or lookups, not owned */
  UInt8 buttonsShown;
  UInt8 popUpShown;
};

namespace nbformula {

/* The class data of TUserFunction; nil before the class is initialised. */
UserFunctionLibrary* FunctionLibrary();
/* The entry of a function object, nil when the object is not one. */
UserFunctionEntry* EntryOfFunction(ObjectID function);
/* The pool's length-prefixed string at an offset, nil when it does not lie
   whole inside the pool. */
const unsigned char* PoolString(const FormulaParseContext& context, UInt32 offset);
/* The node numbered n (from 1), nil outside the context. */
const FormulaParseNode* PatternNode(const FormulaParseContext& context, UInt32 n);

/* Whether a pattern node stands for an argument: a placeholder node, or a
   token whose text is the placeholder, as pattern mode leaves it. */
bool IsPlaceholderNode(const FormulaParseContext& context, const FormulaParseNode& node);

/* The record of a function set's data; nil when the data is not one. */
FunctionSetRecord* SetRecordOf(Handle data);

/* A set as the source of a browser tile (the tile's notices, om_protocols.h):
   2550 and 2553 answered 0, 2551 draw a line, 2555 insert the chosen
   function into the window's formula, 2556 flat or by headings, 2557
   configure the tile, 2564 a line's text (the tile's type-to-select
   compares it with what is typed). */
OMStatus FunctionSetBrowserMessage(OMMessage* message);

/* 355: the word and lookup lists of a list of functions. */
OMStatus BuildNameLists(BuildNameListsMessage& m);

/* The 'ULib' cache (class-level 7 and 8 of TUserFunction). */
OMStatus WriteFunctionCache(ObjectID file);
OMStatus ReadFunctionCache(ObjectID file);
/* Takes the next entry of the table just read for an object coming back. */
OMStatus AdoptCachedEntry(ObjectID object, UInt32* index);

/* The 'USet' cache of a function set. */
OMStatus WriteFunctionSetCache(ObjectID set, ObjectID file, ConstStr255Param name);
OMStatus ReadFunctionSetCache(ObjectID set, ObjectID file, ConstStr255Param name);

/* The file identifier the program's resource file reports (1171); false
   when there is none. */
bool ProgramResourceFileID(UInt32* id);

/* The function-library list's paths, relative to the plug-in folder, for
   the cache writer: count and 260-byte names. */
void FunctionLibraryNames(UInt32* count, Handle* names);

/* The continuation mark the registered spellings carry: STR# 3102 item 1
   when it is a two-character replacement, else the library's own mark.
   Never empty, so patterns parsed before the program's resources are
   reachable still know their continuation mark. */
void ContinuationText(unsigned char text[256]);

/* Tests: read STR# 3102 item 1 again at the next registration. */
void ForgetContinuationReplacement();

}  // namespace nbformula

#endif
