/*
** Opening documents: which window class opens a file of a given type, from
** the kinds of file each window class says it reads (class message 432).
** A class answers with a handle of TranslatorTypeList records; the record
** is also the form the type-list cache keeps, so its layout is fixed at
** 144 bytes.
*/
#ifndef NB_INCLUDE_OPEN_DOCUMENTS_H
#define NB_INCLUDE_OPEN_DOCUMENTS_H

#include "om.h"
#include "om_documents.h"
#include "platform/files/files.h"
#include "platform/files/paths.h"
#include "platform/types.h"

extern "C" {

/* The class that opens files of this type (0: none), with the container
   flag and the translator class; spec may be nil. */
ClassID FindClassForFileType(const FSSpec* spec, OSType fileType, UInt8* container, ClassID* translator);
/* The Open dialog over the types one class (or, with 0, every window
   class) reads; sfGood 0 when nothing was chosen. */
void ChooseFileToOpen(ClassID filter, ConstStr255Param prompt, StandardFileReply* reply);
}

#endif
