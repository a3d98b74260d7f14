/*
** The text operations of the currency type handler: reading an amount
** under the currency formats, writing one, and the name under which a
** format is offered.
*/
#ifndef NB_FOUNDATION_CURRENCY_TEXT_H
#define NB_FOUNDATION_CURRENCY_TEXT_H

#include "finger.h"

/* The amount under format `flavor` with `digits` decimals; false when there is no such format. */
bool FormatCurrency(SInt16 flavor, SInt16 digits, double x, StringPtr destination);
SInt32 CurrencyParseText(Finger* f, ConstStr255Param text);
SInt32 CurrencyFormatText(const Finger* f, StringPtr destination);
SInt32 CurrencyFlavorName(const Finger* f, StringPtr destination);

#endif
