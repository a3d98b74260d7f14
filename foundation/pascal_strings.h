/*
** Length-prefixed strings (a length byte, then up to 255 characters), the
** conversions between them, texts in handles and 4-character codes, and the
** small debug formatters that validation messages use. Positions are 1-based
** character positions; a buffer size counts the length byte.
*/
#ifndef NB_INCLUDE_PASCAL_STRINGS_H
#define NB_INCLUDE_PASCAL_STRINGS_H

#include "platform/text/pascal.h" /* CopyCStringToPascal */
#include "platform/types.h"

extern "C" {

void PStrCopy(ConstStr255Param source, StringPtr destination, SInt32 bufferSize);
void pstrdelete(StringPtr s, SInt32 position, SInt32 count);
void pstrinsert(ConstStr255Param source, StringPtr destination, SInt32 position);
SInt32 pstrcmp(ConstStr255Param a, ConstStr255Param b);
SInt16 MyConCat(StringPtr destination, ConstStr255Param source);
void ReverseConcat(StringPtr destination, ConstStr255Param source);
SInt16 MyCharConCat(StringPtr s, unsigned char c);
Boolean EqualStringChar(ConstStr255Param s, unsigned char c);
void TextToStr(SInt32 n, Handle text, StringPtr destination);
void TrimmedTextToStr(Handle text, SInt16 length, StringPtr destination);
/* Takes the spaces off both ends of a Pascal string, in place. */
void TrimBlanks(StringPtr text);
Ptr NewPtrFromPString(ConstStr255Param s);
void OSTypeToPString(OSType code, StringPtr destination);
OSType PStringToOSType(ConstStr255Param s);
void LongToHexPString(SInt32 value, StringPtr destination);
unsigned char GetListSeparator(void);

void LongToCString(char* buffer, SInt32 value);
void RectToDebugText(char* buffer, const Rect* r);
void PointToDebugText(char* buffer, Point pt);
void DoubleToFixed3Text(char* buffer, double x, SInt16 maximumLength);
}

#endif
