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
#include "platform/files/files.h"
#include "platform/files/paths.h"
#include "platform/types.h"

constexpr SInt16 kMaxTranslatorPairs = 10;

#pragma pack(push, 2)
struct TranslatorTypePair {
  OSType creator;
  OSType fileType;
  SInt16 creatorSignificant;
};
struct TranslatorTypeList {
  unsigned char menuName[32]; /* length-prefixed, at most 31 characters */
  ClassID targetClass;        /* the class that opens (or owns) these files */
  ClassID translatorClass;    /* the class that reads or writes them */
  UInt8 container;            /* 1: the program's document containers */
  UInt8 reserved;
  SInt16 pairCount;
  TranslatorTypePair pairs[kMaxTranslatorPairs];
};
#pragma pack(pop)
static_assert(sizeof(TranslatorTypeList) == 144, "the record as classes build it and the cache keeps it");

/* 432 (class message): the records of the kinds of file a class reads. */
enum : SInt32 { kWinClassFileTypes = 432 };
struct FileTypesMessage {
  OMMessage header;
  SInt32 count;   /* in/out */
  Handle records; /* out: the class allocates it */
};

extern "C" {

/* The class that opens files of this type (0: none), with the container
   flag and the translator class; spec may be nil. */
ClassID FindClassForFileType(const FSSpec* spec, OSType fileType, UInt8* container, ClassID* translator);
/* The Open dialog over the types one class (or, with 0, every window
   class) reads; sfGood 0 when nothing was chosen. */
void ChooseFileToOpen(ClassID filter, ConstStr255Param prompt, StandardFileReply* reply);
}

#endif
