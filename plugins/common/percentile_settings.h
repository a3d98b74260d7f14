/*
** The stored form of a percentile list's settings, shared by the BasicStat
** percentiles and the Graph module's comparative percentile plot, which
** keep their settings in the same layout: u8 lines flag, u8 reserved, i16
** count, then count doubles from offset 4.
**
** Stored: u32 tag 0x00010001, the flag, the reserved byte, the count, 16
** zero bytes, then the doubles.
*/
#ifndef NB_PLUGINS_COMMON_PERCENTILE_SETTINGS_H
#define NB_PLUGINS_COMMON_PERCENTILE_SETTINGS_H

#include "data_access.h"
#include "om.h"
#include "variable_usage.h"

namespace nbplugin {

/* Writes the settings after the caller's part of the block; 3 without a
   settings handle, a stream's status when a write fails. */
OMStatus FlattenPercentileSettings(ObjectID stream, Handle settings);

/* Reads a stored block into a new handle of max(12, 4 + 8 count) bytes
   (the reserved byte read back as 0, or as stored when keepSecondByte is
   set: the comparative percentile plot keeps a second flag there). Another
   tag, or a count the stream cannot hold, answers 7; a failed allocation
   -108; a stream error its status; on any failure *settings is nil and
   nothing is held. */
OMStatus UnflattenPercentileSettings(ObjectID stream, Handle* settings, bool keepSecondByte = false);

/* The name of percentile plot k (from 1) of a percentile list over the
   role-1 variables of usage, with subset information when the list is
   split: with several variables, variable k - (cell - 1) n of cell
   (k - 1) / n + 1 followed by ": " and the cell's name; with one variable
   and split cells, the cell's name alone (cell k); with one variable and
   no split cells, its name. The pooled cell (0) is named by STR# 7705
   item 1. */
void PercentilePlotVariableName(SInt16 k, VarUsage usage, SubsetInfoHandle info, StringPtr name);

}  // namespace nbplugin

#endif
