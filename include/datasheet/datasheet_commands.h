/*
** The commands around a data set's sheet: derived columns and criteria
** (the Data menu's formula, series, random and recode columns, new
** criteria and the criteria list), the top bar's compact buttons and
** criteria pop-up, sorting rows, the menus (window codes 416 and 417),
** page setup and printing (407, 408), and name lookup (message 13).
*/
#ifndef NB_INCLUDE_DATASHEET_COMMANDS_H
#define NB_INCLUDE_DATASHEET_COMMANDS_H

#include <memory>
#include <new>
#include <utility>
#include <vector>

#include "data_column.h"
#include "index.h"
#include "om.h"
#include "om_messages.h"
#include "platform/types.h"

struct DataSetWindow;

/* Resources of the commands. */
enum : SInt16 {
  kCriteriaMenu = 21,         /* menu-table entry of the criteria pop-up */
  kCriteriaControlId = 173,   /* the pop-up control's reference constant */
  kTopBarTexts = 1004,        /* 2 make compact, 3 split compacts */
  kCriteriaTexts = 1006,      /* 4 delete caution, 5 and 6 number criteria names */
  kCriteriaCautions = 1007,   /* 7 out of memory */
  kPopUpTexts = 1014,         /* 4 the pop-up's label, 5 its title without criteria */
  kCriteriaListDialog = 1020,
  kNumberCriteriaDialog = 1021,
  kRecodeSourceDialog = 1022,
  kSortDialog = 1024,
  kSortKeyIcons = 145,        /* 'SICN': 1 ascending, 2 descending */
};

/* Items of the criteria pop-up before the data set's criteria. */
enum : SInt16 {
  kNoCriteriaItem = 1,
  kNewCriteriaItem = 2,
  kNumberCriteriaItem = 3,
  kFixedCriteriaItems = 3,
};

/* ---- derived columns and criteria ---- */

/* A new column computed by an expression of the class (33, 36, 37, 39; 39
   may become 38 in the recode dialog), appended to the data set with its
   expression's window open; 0 when nothing was made. */
ObjectID NewDerivedColumn(ObjectID dataSet, ClassID expressionClass);
/* The same once a recode's source is known (0 for the other classes). */
ObjectID NewDerivedColumnFrom(ObjectID dataSet, ClassID expressionClass, ObjectID source);
/* The source of a recode chosen in 'DCmd' 1022: the variable, and the
   class (39 continuous, 38 missing-value); 0 when nothing was chosen. */
ObjectID ChooseRecodeSource(ObjectID dataSet, ClassID* expressionClass);
/* Whether a variable may be the source of a continuous recode (39), and
   of any recode: a nominal column has only the missing-value recode;
   columns that are not analysed are no sources. */
Boolean RecodeSourceAllowed(ObjectID variable, ClassID expressionClass);
OMStatus NewCriteriaForDataSet(ObjectID dataSet, ClassID criteriaClass);
OMStatus CriteriaListCommand(ObjectID dataSet);
Boolean ConfirmCriteriaDeletion(ObjectID criteria);

/* What the criteria list does with its selected lines after it closed:
   `lines` are the selected line numbers (1-3 the fixed items, 3 + k the
   criteria k of the sorted list) in ascending order. The criteria of the
   lines are taken before any is acted on. */
OMStatus ActOnCriteriaLines(ObjectID dataSet, SInt16 button, const SInt16* lines, SInt32 count);
/* The dialog's button states for a selection of lines: bit 0 apply, bit 1
   edit, bit 2 delete. */
UInt8 CriteriaListButtons(ObjectID dataSet, const SInt16* lines, SInt32 count);

/* ---- the top bar ---- */

void DrawTopBar(DataSetWindow* w);
void PlaceCriteriaPopUp(DataSetWindow* w);
void BuildCriteriaPopUp(DataSetWindow* w);
void RefreshCriteriaPopUp(DataSetWindow* w, Boolean rebuild);
SInt16 CurrentCriteriaItem(ObjectID dataSet);
/* The data set's criteria list sorted by name in place, as the pop-up and
   the criteria list number them (item or line 3 + k is criteria k). */
std::vector<ObjectID> SortCriteriaByName(ObjectID dataSet);
/* A click in the top bar; false when the point is not in it. */
Boolean TopBarClick(DataSetWindow* w, Point pt, Boolean command);
/* What choosing pop-up item `item` does (with Command held or not). */
OMStatus ChooseCriteriaItem(ObjectID dataSet, SInt16 item, Boolean command);
OMStatus ApplyCriteria(ObjectID dataSet, ObjectID criteria);
OMStatus SelectRowsOfCriteria(ObjectID dataSet, ObjectID criteria);
OMStatus ClearCriteria(ObjectID dataSet);
OMStatus NewNumberCriteria(ObjectID dataSet);
/* Steps 2-5 of a number criteria, after its dialog gave the number. */
OMStatus MakeNumberCriteria(ObjectID dataSet, double number);

/* ---- sorting rows ---- */

#pragma pack(push, 2)
struct SortKey {
  ObjectID variable;
  UInt8 ascending; /* 1 ascending, 0 descending */
};
#pragma pack(pop)

/* A key column's values read in place (a data column's span reader); a
   nil reader reads through the variable. */
struct SortKeyAccess {
  ColumnSpanReader span = nullptr;
  Handle context = nullptr;
  /* A text key's rank per row (row r at r - 1), equal ranks for texts that
     compare equal, kSortMissingRank for a missing text; nil reads texts. */
  const UInt32* ranks = nullptr;
};
constexpr UInt32 kSortMissingRank = 0xFFFFFFFF;

/* An allocator that leaves a vector's new elements unset (a resize does not
   clear them), so that a row-sized array is first written by the threads
   that fill it: the first touch of its fresh pages is most of the cost. */
template <typename T>
struct SortUnsetAllocator : std::allocator<T> {
  template <typename U>
  struct rebind {
    using other = SortUnsetAllocator<U>;
  };
  SortUnsetAllocator() = default;
  template <typename U>
  SortUnsetAllocator(const SortUnsetAllocator<U>&) noexcept {}
  template <typename U>
  void construct(U* p) noexcept {
    ::new (static_cast<void*>(p)) U;
  }
  template <typename U, typename... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }
};
/* A text key's ranks, row r at r - 1. */
using SortRanks = std::vector<UInt32, SortUnsetAllocator<UInt32>>;

struct SortRowsContext {
  Handle permutation; /* row-count u32: entry p holds the row going to p */
  SInt32 keyCount;
  Handle keys;        /* SortKey */
  UInt8 stop;
  /* Direct readers of the keys' values, one per key, while the sort runs;
     nil reads every value through the variable. */
  const SortKeyAccess* access;
};

Boolean SortRowsLess(SortRecord* record, SInt32 i, SInt32 j);
/* The direct reader of a key; call with the variable prepared for access. */
SortKeyAccess SortKeyDirectAccess(ObjectID variable);
/* The ranks of a text key's `rows` values in the order CompareFingers gives
   them; empty for a key that is not a text with a direct reader, or when
   the memory is lacking, so that the sort reads the texts instead. */
SortRanks SortTextKeyRanks(const SortKeyAccess& access, SInt32 rows);
void SortRowsSwap(SortRecord* record, SInt32 i, SInt32 j);
/* Sorts the rows by the keys in one undoable window transaction named
   `undoName`; a user stop (401) changes nothing. */
OMStatus SortDataSetRows(ObjectID dataSet, const SortKey* keys, SInt32 keyCount, ConstStr255Param undoName);
/* Data menu item 5: the keys from 'DCmd' 1024, then the sort. */
OMStatus SortRowsCommand(ObjectID dataSet);

/* ---- menus ---- */

void DataSetAdjustMenus(ObjectID dataSet);
void DataSetEditMenuState(ObjectID dataSet);
OMStatus DataSetDoCommand(ObjectID dataSet, SInt16 menu, SInt16 item);
OMStatus DataSetDoEditCommand(ObjectID dataSet, SInt16 item);
OMStatus DataSetDoDataMenu(ObjectID dataSet, SInt16 item);

/* ---- page setup and printing ---- */

/* The margin around a printed page's content, in pixels. */
constexpr SInt16 kPrintMargin = 3;

Boolean DataSetPageSetup(DataSetWindow* w);
Boolean DataSetPrint(DataSetWindow* w);
/* Every copy: answers false when a band failed (its error shown once). */
Boolean PrintDataSetCopies(DataSetWindow* w);
/* One band (pane 1 the attribute rows, 2 the data rows); 1 when done, 0
   after a printing error or a cancel. */
SInt16 PrintPaneBand(DataSetWindow* w, SInt16 pane, SInt16* pageCounter);

/* ---- name lookup ---- */

/* Message 13 without a keyword table, after the data set looked the name
   up among its columns (the message holds that answer): the level texts
   of the columns' categories. */
OMStatus DataSetResolveLevels(ObjectID dataSet, OMObjectPathMessage& m);

#endif
