/*
** The data set's own file layouts besides the document container: the flat
** layout of file types 'FSTA' and 'STAF', the older layout of file type
** 0xB7446174 (window state, formulas, criteria and compacts beside the
** columns), and the transfer file ('NKDX', ".ssd") that carries a data set
** between machines of either byte order and between the Macintosh and
** Windows character sets. Every reader checks each count, offset and index
** it takes from the file before using it and refuses a damaged file with a
** status, leaving the data set as it was.
*/
#ifndef NB_INCLUDE_DATA_SET_FILES_H
#define NB_INCLUDE_DATA_SET_FILES_H

#include "om.h"
#include "om_documents.h"
#include "om_protocols.h"

/* File types the data set reads and writes itself. */
enum : UInt32 {
  kNativeDataSetType = 'FSTA',
  kNativeDataSetType2 = 'STAF',
  kOlderDataSetType = 0xB7446174,
  kTransferFileType = 'NKDX',
};

/* Code pages of transfer files. */
enum : SInt16 {
  kCodePageJapanese = 932,
  kCodePageWindowsLatin = 1252,
  kCodePageMacRoman = 10000,
  kCodePageMacJapanese = 10001,
};

/* Directions of ConvertCodePageText. */
enum : SInt16 {
  kNoConversion = 0,
  kMacToWindows = 1,
  kWindowsToMac = 2,
};

/* Statuses of the writers and readers beyond the stream's own. */
constexpr OMStatus kDataSetFileNotOlder = 1;      /* older layout: first word not 0 */
constexpr OMStatus kDataSetFileTooNew = 2;        /* older layout: version above 1 */
constexpr OMStatus kDataSetFileTypeUnwritable = 3; /* transfer file: a column type it cannot hold */
constexpr OMStatus kDataSetFileCancelled = 5;     /* the user declined, or the layout would lose data */
constexpr OMStatus kDataSetFileStopped = 8;       /* the user stopped a transfer file */
constexpr OMStatus kDataSetFileDamaged = paramErr;     /* a count, offset or index outside the file */

/* The data set's file messages: kOMOpenWithTranslator (401) reads a file
   just opened (its OMOpenDocumentMessage names the file), kWinWriteByType
   (405) writes one. */

/* 405: write the data set to a file of the type given. */
struct DataSetWriteFileMessage {
  OMMessage header;
  OSType creator;
  OSType fileType;
  ObjectID stream;
};

/* The shell's stoppable progress window, for the long reads and writes of
   the data set files, which lie below the shell: shown with a title and a
   maximum, moved to a value, removed. Its Stop button asks the busy poll to
   stop, so the reader or writer sees it through StopComputation.
   Uninstalled, nothing is shown and only the stop key stops. */
struct DataFileProgressHooks {
  void* (*show)(ConstStr255Param title, SInt32 maximum);
  void (*value)(void* indicator, SInt32 value);
  void (*remove)(void* indicator);
};

/* What the data set files need of the formulas, which lie above them: an
   expression's text (a new handle the caller owns), giving it a text, its
   source column, and compiling and evaluating it after a read. The formula
   layer installs them as the library loads; uninstalled, they answer 3. */
struct DataFileFormulaHooks {
  OMStatus (*getText)(ObjectID expression, Handle* text);
  OMStatus (*setText)(ObjectID expression, UInt32 length, const void* text);
  ObjectID (*getSource)(ObjectID expression);
  OMStatus (*setSource)(ObjectID expression, ObjectID variable);
  OMStatus (*recalc)(ObjectID dataSet, ObjectID variable, ObjectID expression, UInt8 evaluate, UInt8 now);
};

extern "C" {

void InstallDataFileFormulaHooks(const DataFileFormulaHooks* hooks);

/* The record is copied; nullptr removes what was installed. The previous
   record is copied to `previous` when it is not nil. */
void InstallDataFileProgressHooks(const DataFileProgressHooks* hooks, DataFileProgressHooks* previous);

/* Writers: from the stream's current position (the start of the file). */
OMStatus WriteNativeDataSet(ObjectID dataSet, ObjectID stream);
OMStatus WriteOlderDataSet(ObjectID dataSet, ObjectID stream);
OMStatus WriteTransferFile(ObjectID dataSet, ObjectID stream);

/* Readers: the data set's document's data stream, from its start, into an
   empty data set; on failure everything they made is gone again. */
OMStatus ReadNativeDataSet(ObjectID dataSet);
OMStatus ReadOlderDataSet(ObjectID dataSet);
OMStatus ReadTransferFile(ObjectID dataSet);

/* At least 4 characters ending in ".ssd" (any case). */
Boolean IsTransferFileName(ConstStr255Param name);

/* The conversion from one code page to another: only Windows 1252 and
   Macintosh Roman are converted, each way. */
SInt16 ChooseCodePageConversion(SInt16 fromCodePage, SInt16 toCodePage);
/* Converts bytes 128-255 in place up to the first zero byte. */
void ConvertCodePageText(SInt16 direction, UInt8* bytes, SInt32 length);

/* The data set class's 401 and 405 for the types above: *handled false for
   any other type. */
OMStatus DataSetReadOwnFile(ObjectID dataSet, OSType fileType, ConstStr255Param fileName, Boolean* handled);
OMStatus DataSetWriteOwnFile(ObjectID dataSet, OSType fileType, ObjectID stream, Boolean* handled);
}

#endif
