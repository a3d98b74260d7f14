/*
** The named plot parameters as plots, axes and tables read them. An
** analysis display writes each value at its layout's exact length; the
** readers treat a first value of 1, 2 or 8 bytes stored at another length
** as absent (a 4-byte "xAxisLowerBound" fixes no bound), and read other
** values into a buffer of their layout's size, where a shorter value fills
** the beginning and a longer one is found with length 0. The refresh table
** sorts a changed key into what a row plot must redo.
*/
#include "plot_drawing.h"

#include <algorithm>
#include <cstring>

#include "om_changes.h"

namespace {

// A length byte and up to 255 characters, the largest Pascal string.
constexpr UInt32 kTextBytes = 256;
// Two SInt16 values, the item type and then the item number.
constexpr UInt32 kVarSpecPairBytes = 4;
constexpr UInt32 kRowStringBytes = 258;

// What a changed key makes a plot redo, as a set of refresh flags per plot family; 0 means that
// family ignores the key.
struct KeyRefresh {
  const char* key;
  UInt32 univariate;
  UInt32 bivariate;
};

constexpr UInt32 kLineValue = kRefreshRedraw | kRefreshLabels | kRefreshAxesIfLinesWiden;

// Keys may matter to one family alone: "axesAreEqual" has flags only in the bivariate column,
// "ShowTicksAndValues" only in the univariate one. A key missing from the table causes no refresh.
constexpr KeyRefresh kRefreshTable[] = {
    {"Title", kRefreshLabels, kRefreshLabels},
    {"xAxisLabel", kRefreshLabels, kRefreshLabels},
    {"yAxisLabel", kRefreshLabels, kRefreshLabels},
    {"horizontalLineLabel", kRefreshLabels, kRefreshLabels},
    {"hLinePreLabel", kRefreshLabels, kRefreshLabels},
    {"hLinePreLabelPos", kRefreshLabels, kRefreshLabels},
    {"verticalLineLabel", kRefreshLabels, kRefreshLabels},
    {"vLinePreLabel", kRefreshLabels, kRefreshLabels},
    {"vLinePreLabelPos", kRefreshLabels, kRefreshLabels},
    {"LegendUsage", kRefreshLegend, kRefreshLegend},
    {"xAxisLocked", kRefreshAxes, kRefreshAxes},
    {"xAxisLowerBound", kRefreshAxes, kRefreshAxes},
    {"xAxisUpperBound", kRefreshAxes, kRefreshAxes},
    {"yAxisLocked", kRefreshAxes, kRefreshAxes},
    {"yAxisLowerBound", kRefreshAxes, kRefreshAxes},
    {"yAxisUpperBound", kRefreshAxes, kRefreshAxes},
    {"axesAreEqual", 0, kRefreshAxes},
    {"constantIndErrorTerm", 0, kRefreshAxes},
    {"constantIndErrorProportion", 0, kRefreshAxes},
    {"constantDepErrorTerm", 0, kRefreshAxes},
    {"constantDepErrorProportion", 0, kRefreshAxes},
    {"ShowTicksAndValues", kRefreshAxes, 0},
    {"constantErrorTerm", kRefreshAxes, 0},
    {"constantErrorProportion", kRefreshAxes, 0},
    {"horizontalLineValue", kLineValue, kLineValue},
    {"verticalLineValue", kLineValue, kLineValue},
    {"hLineVU", kLineValue, kLineValue},
    {"vLineVU", kLineValue, kLineValue},
    {"horizontalLineSaturation", kRefreshRedraw, kRefreshRedraw},
    {"verticalLineSaturation", kRefreshRedraw, kRefreshRedraw},
    {"xEqualYLineSaturation", 0, kRefreshRedraw},
};

// Compares length and bytes exactly, so case matters and a key that only begins with the name does
// not match. A null key matches nothing.
bool KeyIs(ConstStr255Param key, const char* name) {
  const size_t n = std::strlen(name);
  return key != nullptr && key[0] == n && std::memcmp(key + 1, name, n) == 0;
}

/* A C key as a Pascal key (keys are at most 31 characters). */
struct PKey {
  unsigned char bytes[32];
  explicit PKey(const char* name) {
    const size_t n = std::min<size_t>(std::strlen(name), 31);
    bytes[0] = static_cast<unsigned char>(n);
    std::memcpy(bytes + 1, name, n);
  }
  // The pointer leads into this object and is good only while it lives. A temporary PKey inside a
  // call lasts until that call has returned.
  operator ConstStr255Param() const { return bytes; }
};

OSErr AddValue(ObjectID store, ConstStr255Param key, SInt32 id, UInt32 length, const void* value) {
  return ParameterAddValue(store, key, id, length, value) == kOMDone ? noErr : paramErr;
}

}  // namespace

UInt32 PlotParameterRefreshKinds(ConstStr255Param key, PlotFamily family) {
  for (const KeyRefresh& entry : kRefreshTable)
    if (KeyIs(key, entry.key)) return family == kUnivariatePlots ? entry.univariate : entry.bivariate;
  return 0;
}

// The first call passes no buffer and only learns the length; the value is fetched once that
// equals `size`. A value of another length therefore never reaches the buffer.
bool PlotParamFirstExact(ObjectID store, ConstStr255Param key, UInt32 size, void* buffer) {
  UInt32 length = 0;
  if (ParameterFindIthValue(store, key, 1, &length, nullptr) != kOMDone || length != size) return false;
  length = size;
  return ParameterFindIthValue(store, key, 1, &length, buffer) == kOMDone && length == size;
}

// A positive id selects the value stored under that id, while 0 or less takes the key's first
// value. The buffer is zeroed beforehand, so a shorter value is followed by zeros and `length`
// tells how much was stored.
bool PlotParamRead(ObjectID store, ConstStr255Param key, SInt32 id, UInt32 size, void* buffer, UInt32* length) {
  std::memset(buffer, 0, size);
  UInt32 got = size;
  const OMStatus status = id > 0 ? ParameterFindValueForThisID(store, key, id, &got, buffer)
                                 : ParameterFindIthValue(store, key, 1, &got, buffer);
  if (length != nullptr) *length = status == kOMDone ? got : 0;
  return status == kOMDone;
}

// On false, *value is left alone, so a caller can put its default there first. Any nonzero byte
// reads as true.
bool PlotParamBoolean(ObjectID store, ConstStr255Param key, bool* value) {
  UInt8 byte = 0;
  if (!PlotParamFirstExact(store, key, sizeof byte, &byte)) return false;
  *value = byte != 0;
  return true;
}

bool PlotParamShort(ObjectID store, ConstStr255Param key, SInt16* value) {
  return PlotParamFirstExact(store, key, sizeof *value, value);
}

bool PlotParamDouble(ObjectID store, ConstStr255Param key, double* value) {
  return PlotParamFirstExact(store, key, sizeof *value, value);
}

bool PlotParamText(ObjectID store, ConstStr255Param key, SInt32 id, Str255 text) {
  UInt8 buffer[kTextBytes];
  UInt32 length = 0;
  text[0] = 0;
  // The length counts the length byte too. Refusing 0 covers a text too long for the buffer and
  // keeps the subtraction below from wrapping round.
  if (!PlotParamRead(store, key, id, kTextBytes, buffer, &length) || length == 0) return false;
  /* The length byte may claim more characters than were stored. */
  const UInt32 characters = std::min<UInt32>(buffer[0], length - 1);
  // If the length byte says 20 but only 11 bytes were stored, 10 characters are taken.
  text[0] = static_cast<unsigned char>(characters);
  std::memcpy(text + 1, buffer + 1, characters);
  return true;
}

OSErr PlotParamAddBoolean(ObjectID store, ConstStr255Param key, SInt32 id, bool value) {
  // Stored as one byte, the exact length PlotParamBoolean demands when reading it back.
  const UInt8 byte = value ? 1 : 0;
  return AddValue(store, key, id, sizeof byte, &byte);
}

OSErr PlotParamAddShort(ObjectID store, ConstStr255Param key, SInt32 id, SInt16 value) {
  return AddValue(store, key, id, sizeof value, &value);
}

OSErr PlotParamAddDouble(ObjectID store, ConstStr255Param key, SInt32 id, double value) {
  return AddValue(store, key, id, sizeof value, &value);
}

OSErr PlotParamAddText(ObjectID store, ConstStr255Param key, SInt32 id, ConstStr255Param text) {
  // Only the length byte and the characters in use are written: "Dose" takes 5 bytes, not 256.
  return AddValue(store, key, id, UInt32(text[0]) + 1, text);
}

// Walks ids 1, 2, 3 and so on until one has neither a value nor a variable, so a gap hides the
// lines behind it. The returned count covers all lines found and may exceed `capacity`; calling
// with null `lines` just counts them.
SInt32 PlotParamRefLines(ObjectID store, RefLineDirection direction, RefLineSpec* lines, SInt32 capacity) {
  const PKey valueKey(direction == kHorizontalLines ? "horizontalLineValue" : "verticalLineValue");
  const PKey pairKey(direction == kHorizontalLines ? "hLineVU" : "vLineVU");
  SInt32 count = 0;
  for (SInt32 id = 1;; ++id) {
    RefLineSpec line{id, false, 0.0, 0, 0};
    UInt32 length = 0;
    double value = 0.0;
    SInt16 pair[2] = {0, 0};
    // A fixed value of exactly 8 bytes wins over a variable under the same id. If it is absent or
    // of another length, the pair is tried.
    if (PlotParamRead(store, valueKey, id, sizeof value, &value, &length) && length == sizeof value) {
      line.value = value;
    } else if (PlotParamRead(store, pairKey, id, kVarSpecPairBytes, pair, &length) && length == kVarSpecPairBytes) {
      line.atVariable = true;
      line.itemType = pair[0];
      line.itemNumber = pair[1];
    } else {
      return count;
    }
    // Lines beyond the capacity are counted but not written.
    if (lines != nullptr && count < capacity) lines[count] = line;
    ++count;
  }
}

SInt32 PlotParamRowStringCount(ObjectID store) {
  const PKey key("RowString");
  SInt32 count = 0;
  UInt8 buffer[kRowStringBytes];
  for (SInt32 id = 1;; ++id) {
    UInt32 length = 0;
    // Counting stops at the first id whose string is absent or not exactly kRowStringBytes long,
    // so ids must run from 1 without gaps.
    if (!PlotParamRead(store, key, id, kRowStringBytes, buffer, &length) || length != kRowStringBytes) return count;
    ++count;
  }
}
