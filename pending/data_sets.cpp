/*
** Stand-in for the code page conversion of transfer files, which never
** converts.
*/
#include "pending/data_sets.h"

extern "C" SInt16 ChooseCodePageConversion(SInt16, SInt16) { return 0; }

extern "C" void ConvertCodePageText(SInt16, UInt8*, SInt32) {}
