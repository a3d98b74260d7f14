/*
** Variables the foundation tests define for typed values to read: a table
** of id -> type, rows, attributes and values, installed in place of the
** data layer's variable services for as long as a test uses it. Values are
** stored converted to the variable's type, as a column stores them.
*/
#ifndef NB_TESTS_FOUNDATION_FAKE_VARIABLES_H
#define NB_TESTS_FOUNDATION_FAKE_VARIABLES_H

#include "finger.h"

namespace nbtest {

/* Defines (or redefines) a variable and installs the table. */
void DefineFakeVariable(ObjectID variable, UInt32 dataType, SInt32 rows, UInt8 flavor, UInt16 digits,
                        ObjectID category);
/* Forgets every variable and puts the data layer's services back. */
void ForgetFakeVariables();

}  // namespace nbtest

#endif
