/*
** C text into a length-prefixed string. The length byte holds at most 255,
** so longer text is cut at 255 characters rather than overrunning the
** Str255 every caller passes; a nil source gives the empty string.
*/
#ifndef NB_PLATFORM_TEXT_PASCAL_H
#define NB_PLATFORM_TEXT_PASCAL_H

#include "platform/types.h"

extern "C" {

/* The destination may be the source's own buffer. */
void CopyCStringToPascal(const char* source, StringPtr destination);

}

#endif
