/*
** The text of a typed value as the user sees it, fitted to a pixel width.
**
** Integers are written whole or not at all ('#' when too wide); floating
** values go to the number formatter; texts, level names and the values of
** the handler types are shortened with an ellipsis. A missing value reads as
** the missing-value text, except a missing text, which reads as nothing.
** The missing-value texts (standard and alternate, at most 3 characters)
** come from the data set class's string list; until it has loaded them both
** are empty. Everything works in the caller's 256-byte buffer.
*/
#include <algorithm>
#include <cstring>

#include "finger_values.h"
#include "pascal_strings.h"
#include "layer_hooks.h"
#include "message_texts.h"
#include "platform/resources/resource_manager.h"
#include "layer_hooks.h"
#include "platform/numerics/numtext.h"
#include "platform/quickdraw/quickdraw.h"
#include "text_fitting.h"
#include "value_text.h"

namespace {

constexpr UInt8 kMissingTextLimit = 3;
constexpr SInt16 kLevelNameStrings = 602;
constexpr SInt16 kLevelNameItem = 2;
constexpr SInt32 kWidestWidth = 32767;
/* The prefix that marks a text still to be compiled. */
constexpr char kCompileMePrefix[] = "{Compile Me}";
constexpr char kUnformattable[] = "???";

struct MissingTexts {
  Str255 standard = {0};
  Str255 alternate = {0};
  bool useAlternate = false;
};

MissingTexts gMissing;

void CopyCut(ConstStr255Param source, StringPtr destination, UInt8 limit) {
  const UInt8 n = source == nullptr ? 0 : std::min<UInt8>(source[0], limit);
  destination[0] = n;
  if (n > 0) std::memcpy(destination + 1, source + 1, n);
}

SInt16 Width16(SInt32 width) { return SInt16(std::clamp<SInt32>(width, -32768, kWidestWidth)); }

DataTypeHandler HandlerOf(UInt32 type) {
  switch (type) {
    case kCurrencyType:
      return CurrencyTypeHandler;
    case kDateType:
    case kLongDateType:
      return DateTypeHandler;
    case kClusterType:
      return ClusterTypeHandler;
    case kRangeType:
      return RangeTypeHandler;
    default:
      return nullptr;
  }
}

}  // namespace

extern "C" {

void SetMissingValueTexts(ConstStr255Param standard, ConstStr255Param alternate) {
  CopyCut(standard, gMissing.standard, kMissingTextLimit);
  CopyCut(alternate, gMissing.alternate, kMissingTextLimit);
}

void GetMissingValueText(StringPtr destination, Boolean alternate) {
  CopyCut(alternate ? gMissing.alternate : gMissing.standard, destination, kMissingTextLimit);
}

void SetAlternateMissingText(Boolean alternate) { gMissing.useAlternate = alternate; }

Boolean AlternateMissingTextInUse(void) { return gMissing.useAlternate; }

void GetLevelNameFitted(ObjectID variable, SInt16 level, StringPtr destination, SInt32 width) {
  destination[0] = 0;
  if (variable == 0 || nbhooks::VariableRowCount(variable) < level) {
    GetIndString(destination, kLevelNameStrings, kLevelNameItem);
    Str255 number;
    NumToString(level, number);
    ParamTextInPlace(destination, number, nullptr, nullptr, nullptr);
  } else if (level >= 1) {
    nbhooks::VariableValueAsText(variable, level, destination);
  } else {
    CopyCStringToPascal("?", destination);
  }
  SqueezeString(destination, Width16(width));
}

void MString(StringPtr destination, Finger* f, SInt16 digits, SInt32 width) {
  if (f == nullptr) return;
  destination[0] = 0;
  f->digits = digits;
  if (IsMissing(f)) {
    if (!IsTextType(f->type)) GetMissingValueText(destination, gMissing.useAlternate);
    return;
  }
  switch (f->type) {
    case kShortType:
    case kLongType:
      NumToString(f->type == kShortType ? SInt32(ValueOf<SInt16>(f)) : ValueOf<SInt32>(f), destination);
      if (StringWidth(destination) > width) HashFill(Width16(width), destination);
      return;
    case kExtendedType:
    case kSingleType:
    case kDoubleType:
      FormatReal(f, destination, digits, Width16(width), kFalse);
      return;
    case kEnumType:
      GetLevelNameFitted(f->owner, SInt16(f->value[kLevelByte]), destination, width);
      return;
    case kTextType:
    case kCompileMeType: {
      const auto* s = ValueOf<const unsigned char*>(f);
      if (f->type == kCompileMeType) CopyCStringToPascal(kCompileMePrefix, destination);
      MyConCat(destination, s);
      SqueezeString(destination, Width16(width));
      return;
    }
    case kCurrencyType:
    case kDateType:
    case kLongDateType:
    case kClusterType:
    case kRangeType:
      if (HandlerOf(f->type)(kTypeHandlerFormat, f, destination) != kTypeHandlerDone) {
        CopyCStringToPascal(kUnformattable, destination);
      }
      SqueezeString(destination, Width16(width));
      return;
    case kObjectType:
      nbhooks::ObjectName(ValueOf<UInt32>(f), destination);
      SqueezeString(destination, Width16(width));
      return;
    default:
      return;
  }
}

void AltMString(StringPtr destination, Finger* f, SInt16 digits, SInt32 width, Boolean alternate) {
  if (alternate && f != nullptr &&
      (f->type == kExtendedType || f->type == kSingleType || f->type == kDoubleType)) {
    FormatReal(f, destination, digits, Width16(width), kTrue);
    return;
  }
  MString(destination, f, digits, width);
}

}  // extern "C"
