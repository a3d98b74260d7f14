/*
** The data types of values: a table of 17 entries built once at start-up
** (value width, number of display formats and the default one, 4-character
** name), the protocol of the type handlers that fill the entries of the types
** needing locale data or their own text syntax, and the missing value of
** every type. Type numbers are the codes used everywhere a value is typed.
*/
#ifndef NB_INCLUDE_DATA_TYPES_H
#define NB_INCLUDE_DATA_TYPES_H

#include "foundation/missing_values.h"
#include "platform/types.h"

typedef UInt32 ObjectID;

enum : UInt32 {
  kNoneType = 0,
  kShortType = 1,
  kLongType = 2,
  kExtendedType = 3,
  kEnumType = 4,
  kTextType = 5,
  kCompileMeType = 6,
  kCurrencyType = 7,
  kDateType = 8,
  kClusterType = 9,
  kRangeType = 10,
  kAnyType = 11,
  kObjectType = 12,
  kSingleType = 13,
  kDoubleType = 14,
  kNullType = 15,
  kLongDateType = 16,
  kDataTypeCount = 17,
};

/* The widest value of any type, the size of a Finger's value area. */
enum : SInt16 { kMaxValueWidth = 26 };

#pragma pack(push, 2)
struct DataTypeInfo {
  UInt8 flavorCount;
  UInt8 defaultFlavor;
  SInt16 width;
  UInt32 name;
};
#pragma pack(pop)

/* Operations of a type handler; it answers 0 for success and 2 for failure. */
enum : SInt32 {
  kTypeHandlerDescribe = 0,
  kTypeHandlerParse = 1,
  kTypeHandlerFormat = 2,
  kTypeHandlerFlavorName = 3,
  kTypeHandlerDispose = 4,
};

enum : SInt32 {
  kTypeHandlerDone = 0,
  kTypeHandlerInferred = 1,
  kTypeHandlerFailed = 2,
};

typedef SInt32 (*DataTypeHandler)(SInt32 op, void* p, StringPtr text);

extern "C" {

void InitDataTypeTable(void);
void DisposeDataTypeTable(void);
SInt16 GetLength(UInt32 type);
SInt16 GetDefaultFlavor(UInt32 type);
UInt32 GetDataTypeName(UInt32 type);
UInt32 DataName2NumbrookType(UInt32 name);

SInt32 ReturnMissingLong(void);
SInt16 ReturnMissingInt(void);
Boolean IsMissingLong(SInt32 x);
Boolean IsMissingInt(SInt16 x);

SInt8 CurrencyRegionCodeToFlavor(SInt16 regionCode);
SInt32 CurrencyTypeHandler(SInt32 op, void* p, StringPtr text);
SInt32 DateTypeHandler(SInt32 op, void* p, StringPtr text);
SInt32 ClusterTypeHandler(SInt32 op, void* p, StringPtr text);
SInt32 RangeTypeHandler(SInt32 op, void* p, StringPtr text);
}

#endif
