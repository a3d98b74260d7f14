/*
** Stand-in for the variable services that typed values use, until the data
** set layer lands: row counts, attributes, and the get-value (923) and
** set-value (903) messages. The stand-in keeps a small table of variables
** that tests define; an unknown variable answers as a failed message would.
*/
#ifndef NB_PENDING_VARIABLES_H
#define NB_PENDING_VARIABLES_H

#include "finger.h"

extern "C" {

SInt32 GetVariableRowCount(ObjectID variable);
OSErr SetVariableRowCount(ObjectID variable, SInt32 count);
void GetVariableAttributeFields(ObjectID variable, UInt32* dataType, UInt8* flavor, UInt32* appearance,
                                UInt16* displayFormat, ObjectID* category);
/* Message 923: the value at the indices, converted to the Finger's type. */
OSErr SendVariableGetValue(ObjectID variable, Finger* f, SInt16 indexCount, const UInt32* indices);
/* Message 903: four indices inline, the row first. */
OSErr SendVariableSetValue(ObjectID variable, const Finger* f, SInt16 indexCount, const UInt32 indices[4]);
}

/* Test controls of the stand-in. */
void PendingDefineVariable(ObjectID variable, UInt32 dataType, SInt32 rows, UInt8 flavor, UInt16 digits,
                           ObjectID category);
void PendingForgetVariables();

#endif
