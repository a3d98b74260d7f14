/*
** The data type table.
**
** Built once at start-up and disposed once at shutdown; nothing changes it in
** between, so flavor counts, default flavors and widths are constants for the
** run. An entry whose handler fails to describe its type keeps the neutral
** values ('null', width 0): values of that type then have no width and no
** formats, and the program goes on.
*/
#include "data_types.h"

#include <algorithm>
#include <cstdint>

#include "layer_hooks.h"
#include "platform/dialogs/dialogs.h"
#include "platform/resources/resource_manager.h"

namespace {

/* Shown once when the international resources are missing. */
constexpr SInt16 kIntlMissingAlert = 600;
constexpr SInt16 kIntlMissingStrings = 600;
constexpr SInt16 kIntlMissingItem = 9;

DataTypeInfo gTable[kDataTypeCount];
SInt16 gLargestWidth = 0;

void SetEntry(UInt32 type, UInt8 flavors, UInt8 defaultFlavor, SInt16 width, UInt32 name) {
  gTable[type] = DataTypeInfo{flavors, defaultFlavor, width, name};
}

void Describe(UInt32 type, DataTypeHandler handler) {
  Str255 scratch;
  scratch[0] = 0;
  DataTypeInfo entry = gTable[type];
  if (handler(kTypeHandlerDescribe, &entry, scratch) == kTypeHandlerDone) gTable[type] = entry;
}

}  // namespace

extern "C" {

void InitDataTypeTable(void) {
  if (!nbhooks::IntlResourcesUsable()) {
    Str255 message;
    GetIndString(message, kIntlMissingStrings, kIntlMissingItem);
    Str255 empty = {0};
    ParamText(message, empty, empty, empty);
    nbhooks::CautionAlert(kIntlMissingAlert);
  }
  for (UInt32 type = 0; type < kDataTypeCount; ++type) SetEntry(type, 0, 0, 0, 'null');
  SetEntry(kNoneType, 0, 0, 0, 'none');
  SetEntry(kShortType, 0, 0, 2, 'shor');
  SetEntry(kLongType, 0, 0, 4, 'long');
  SetEntry(kExtendedType, 6, 0, 8, 'exte');
  SetEntry(kEnumType, 0, 0, 1, 'enum');
  SetEntry(kTextType, 0, 0, 4, 'TEXT');
  SetEntry(kCompileMeType, 0, 0, 4, 'sstr');
  Describe(kCurrencyType, CurrencyTypeHandler);
  Describe(kDateType, DateTypeHandler);
  Describe(kClusterType, ClusterTypeHandler);
  Describe(kRangeType, RangeTypeHandler);
  SetEntry(kAnyType, 0, 0, 0, 'any ');
  SetEntry(kObjectType, 0, 0, 4, 'obj ');
  SetEntry(kSingleType, 6, 0, 4, 'sing');
  SetEntry(kDoubleType, 6, 0, 8, 'doub');
  gTable[kLongDateType] = gTable[kDateType];
  gTable[kLongDateType].width = 8;
  gTable[kLongDateType].name = 'ldt ';
  gLargestWidth = 0;
  for (const DataTypeInfo& entry : gTable) gLargestWidth = std::max(gLargestWidth, entry.width);
}

void DisposeDataTypeTable(void) {
  CurrencyTypeHandler(kTypeHandlerDispose, nullptr, nullptr);
  DateTypeHandler(kTypeHandlerDispose, nullptr, nullptr);
  ClusterTypeHandler(kTypeHandlerDispose, nullptr, nullptr);
  RangeTypeHandler(kTypeHandlerDispose, nullptr, nullptr);
}

SInt16 GetLength(UInt32 type) { return type < kDataTypeCount ? gTable[type].width : 0; }

SInt16 GetDefaultFlavor(UInt32 type) {
  return type < kDataTypeCount ? SInt16(SInt8(gTable[type].defaultFlavor)) : 0;
}

UInt32 GetDataTypeName(UInt32 type) { return type < kDataTypeCount ? gTable[type].name : 0; }

UInt32 DataName2NumbrookType(UInt32 name) {
  for (UInt32 type = 0; type < kDataTypeCount; ++type) {
    if (gTable[type].name == name) return type;
  }
  return 0;
}


}  // extern "C"
