/*
** Stand-ins for what the survival regression calls but is not built yet:
** the post-fit routines (baseline survival, product-limit comparison,
** probability-plot values, per-case outputs, effect tests), which leave
** the record as the fit made it; the model dialog, which confirms the
** settings unchanged; and the display, which shows three plain tables a
** user can add from the analysis browser, refilled from the result's
** record after every calculation:
**
**  - type 1, the case summary: a row per stratum (and all rows) with the
**    usable rows, failures, censored rows, percent censored, rows missing
**    and rows dropped;
**  - type 2, the global tests of the last step: likelihood ratio, score
**    and Wald, with chi-square, degrees of freedom and p-value;
**  - types 4 and 5, the estimates of the last step: a row per term-table
**    row with estimate, standard error, chi-square, degrees of freedom and
**    p-value.
**
** Result variables are list-1 items numbered 1, typed 10·t + 1 (body),
** 10·t + 2 (row header) and 10·t + 3 (column header) for display type t.
*/
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "data_access.h"
#include "data_column.h"
#include "foundation/missing_values.h"
#include "memory_wrappers.h"
#include "om_changes.h"
#include "platform/memory/memory.h"
#include "platform/resources/resource_manager.h"
#include "plugins/survival/survreg_result.h"
#include "result_variables.h"
#include "string_store.h"
#include "variable_usage.h"
#include "variables.h"

namespace survival {

/* ---- Post-fit routines and the model dialog ---- */


Boolean RunRegressionModelDialog(Handle, Handle, VarUsage, Boolean) { return true; }

/* ---- The display ---- */

namespace {

using namespace nbplugin;

enum : SInt16 { kWordAll = 1, kWordJoin = 2, kWordScale = 3, kWordIntercept = 4, kWordLR = 5, kWordScore = 6,
                kWordWald = 7 };
const unsigned char kTitleKey[] = "\005Title";

struct Layout {
  SInt16 columns;
  UInt32 types[6];
  SInt16 firstColumnItem;
};
const Layout kSummary = {6, {kLongType, kLongType, kLongType, kExtendedType, kLongType, kLongType}, 1};
const Layout kTests = {3, {kExtendedType, kExtendedType, kExtendedType}, 7};
const Layout kEstimates = {5, {kExtendedType, kExtendedType, kExtendedType, kExtendedType, kExtendedType}, 10};

bool Shown(SInt16 type) { return type == 1 || type == 2 || type == 4 || type == 5; }
const Layout& LayoutOf(SInt16 type) { return type == 1 ? kSummary : type == 2 ? kTests : kEstimates; }
SInt16 TypeOfItem(SInt16 itemType) { return SInt16(itemType / 10); }
SInt16 PartOfItem(SInt16 itemType) { return SInt16(itemType % 10); }

Handle RecordOf(const ADUpdateContext* u) {
  if (u->rep == nullptr || u->resultStatus != 0) return nullptr;
  Handle record = RepOf(u->rep)->lentResults;
  if (record == nullptr || *record == nullptr || GetHandleSize(record) < Size(sizeof(SurvRegResultRecord)))
    return nullptr;
  return record;
}

/* The last step with a term table, or nil. */
const SurvRegModel* LastStep(Handle record) {
  const SurvRegResultRecord r = *RMRecordOf(record);
  if (r.steps == nullptr || r.lastStep < 0 || GetHandleSize(r.steps) < Size(r.lastStep + 1) * Size(sizeof(SurvRegModel)))
    return nullptr;
  return &RMStepsOf(record)[r.lastStep];
}

/* A table's columns, filled one value at a time and handed over whole. */
class Columns {
 public:
  Columns(const Layout& layout, SInt32 rows) : layout_(layout), rows_(rows) {
    list_ = NiceNewHandleClear(Size(layout.columns) * Size(sizeof(Handle)));
    for (SInt16 k = 0; ok() && k < layout.columns; ++k) {
      Handle h = NiceNewHandleClear(std::max<Size>(Size(rows) * Width(k), 1));
      if (h == nullptr) Fail();
      else reinterpret_cast<Handle*>(*list_)[k] = h;
    }
  }
  ~Columns() { Fail(); }
  bool ok() const { return list_ != nullptr; }
  void Set(SInt32 row, SInt16 column, double v) {
    Handle h = reinterpret_cast<Handle*>(*list_)[column];
    if (layout_.types[column] == kLongType) {
      const SInt32 i = std::isfinite(v) ? SInt32(v) : 0;
      std::memcpy(*h + Size(row) * 4, &i, 4);
    } else {
      std::memcpy(*h + Size(row) * 8, &v, 8);
    }
  }
  void Into(ObjectID variable) {
    if (!ok()) return;
    const SInt32 upper[4] = {rows_, layout_.columns, 0, 0};
    const SInt32 lower[4] = {1, 1, 1, 1};
    VariableShapeAddressMessage shape{};
    shape.header.target = variable;
    shape.header.code = kVarSetShapeByAddress;
    shape.dimensionCount = 2;
    shape.upper = upper;
    shape.lower = lower;
    if (OMSendMessage(&shape.header) != kOMDone) {
      ClearAGVariable(variable);
      return;
    }
    UpdateObjectVar(variable, list_, layout_.columns, 0, 0);
    DisposeHandle(list_);
    list_ = nullptr;
  }

 private:
  Size Width(SInt16 k) const { return layout_.types[k] == kLongType ? 4 : 8; }
  void Fail() {
    if (list_ == nullptr) return;
    for (SInt16 k = 0; k < layout_.columns; ++k) {
      Handle h = reinterpret_cast<Handle*>(*list_)[k];
      if (h != nullptr) DisposeHandle(h);
    }
    DisposeHandle(list_);
    list_ = nullptr;
  }
  const Layout& layout_;
  SInt32 rows_;
  Handle list_ = nullptr;
};

void FillTexts(ObjectID header, const std::vector<std::string>& texts) {
  if (texts.empty()) {
    ClearAGVariable(header);
    return;
  }
  Handle indices = NiceNewHandleClear(Size(texts.size()) * 4);
  StringStore store = indices != nullptr ? SSCreate() : nullptr;
  bool ok = store != nullptr;
  for (size_t i = 0; ok && i < texts.size(); ++i) {
    Str255 s;
    s[0] = UInt8(std::min<size_t>(texts[i].size(), 255));
    std::memcpy(s + 1, texts[i].data(), s[0]);
    const UInt32 k = SSNewPString(store, s);
    ok = k != 0;
    if (ok) reinterpret_cast<UInt32*>(*indices)[i] = k;
  }
  if (ok) ok = ReplaceStringVariableData(header, indices, store, 0) == kOMDone;
  if (!ok) {
    if (store != nullptr) SSDispose(&store);
    if (indices != nullptr) DisposeHandle(indices);
    ClearAGVariable(header);
  }
}

std::string Text(ConstStr255Param s) { return std::string(reinterpret_cast<const char*>(s + 1), s[0]); }
std::string Item(SInt16 list, SInt16 item) {
  Str255 s;
  GetIndString(s, list, item);
  return Text(s);
}

std::string VariableName(ObjectID v) {
  Str255 s;
  s[0] = 0;
  if (v != 0) OMGetNameString(v, s);
  return Text(s);
}

std::string LevelName(ObjectID v, SInt16 level) {
  Str255 s;
  s[0] = 0;
  if (v != 0) ReturnLevelName(v, 1, level, s);
  return Text(s);
}

/* The terms' variables, forced ones first, each in usage order. */
std::vector<ObjectID> TermVariables(VarUsage usage) {
  std::vector<ObjectID> v;
  for (SInt16 role : {SInt16(9), SInt16(3)}) {
    const SInt16 n = usage == nullptr ? 0 : CountUsage(usage, role);
    for (SInt16 k = 1; k <= n; ++k) v.push_back(FindNthUsageID(role, k, usage));
  }
  return v;
}

void FillBody(ObjectID variable, SInt16 type, Handle record) {
  if (record == nullptr) {
    ClearAGVariable(variable);
    return;
  }
  const SurvRegResultRecord r = *RMRecordOf(record);
  if (type == 1) {
    const SInt32 n = RMStratumRecords(r.G);
    Columns c(kSummary, n);
    if (!c.ok()) return;
    for (SInt32 i = 0; i < n; ++i) {
      /* The strata first, all rows last. */
      const SurvGroupCounts k = RMStrataOf(record)[n == 1 ? 0 : (i + 1) % n];
      const double values[] = {double(k.usable), double(k.failures), double(k.censored), k.percentCensored,
                               double(k.missing), double(k.invalid)};
      for (SInt16 col = 0; col < 6; ++col) c.Set(i, col, values[col]);
    }
    c.Into(variable);
    return;
  }
  const SurvRegModel* step = LastStep(record);
  if (step == nullptr) {
    ClearAGVariable(variable);
    return;
  }
  const SurvRegModel s = *step;
  if (type == 2) {
    Columns c(kTests, 3);
    if (!c.ok()) return;
    const ChiSquareTest tests[3] = {s.lr, s.score, s.wald};
    for (SInt32 i = 0; i < 3; ++i) c.Set(i, 0, tests[i].chiSquare), c.Set(i, 1, tests[i].df), c.Set(i, 2, tests[i].p);
    c.Into(variable);
    return;
  }
  if (s.termTable == nullptr || s.rows < 1) {
    ClearAGVariable(variable);
    return;
  }
  Columns c(kEstimates, s.rows);
  if (!c.ok()) return;
  const double missing = ReturnMissingExtended();
  for (SInt32 i = 0; i < s.rows; ++i) {
    const SurvRegTermRecord t = reinterpret_cast<const SurvRegTermRecord*>(*s.termTable)[i];
    const bool test = t.kind != 0 && !(t.kind == 1 && r.L0 == 2 && i == 0);
    c.Set(i, 0, t.estimate), c.Set(i, 1, t.se);
    c.Set(i, 2, test ? t.chiSquare : missing), c.Set(i, 3, test ? double(t.df) : missing);
    c.Set(i, 4, test ? t.p : missing);
  }
  c.Into(variable);
}

void FillRows(ObjectID header, SInt16 type, Handle record, Handle rep) {
  if (record == nullptr) {
    ClearAGVariable(header);
    return;
  }
  const SurvRegResultRecord r = *RMRecordOf(record);
  const VarUsage usage = RepOf(rep)->usage;
  std::vector<std::string> texts;
  if (type == 1) {
    const ObjectID stratum = usage == nullptr ? 0 : FindNthUsageID(kRoleStratum, 1, usage);
    if (r.G > 1)
      for (SInt16 g = 1; g <= r.G; ++g) texts.push_back(LevelName(stratum, g));
    texts.push_back(Item(kRMRowWords, kWordAll));
  } else if (type == 2) {
    for (SInt16 k : {kWordLR, kWordScore, kWordWald}) texts.push_back(Item(kRMRowWords, k));
  } else if (const SurvRegModel* step = LastStep(record); step != nullptr && step->termTable != nullptr) {
    const SurvRegModel s = *step;
    const SurvRegTermRecord* rows = reinterpret_cast<const SurvRegTermRecord*>(*s.termTable);
    if (r.L0 == 2) texts.push_back(Item(kRMRowWords, kWordScale));
    if (r.L0 >= 1) texts.push_back(Item(kRMRowWords, kWordIntercept));
    const std::vector<ObjectID> vars = TermVariables(usage);
    SInt32 i = r.L0;
    for (size_t t = 0; t < vars.size() && i < s.rows; ++t) {
      const std::string name = VariableName(vars[t]);
      texts.push_back(name);
      const SurvRegTermRecord head = rows[i++];
      if (head.kind == 3 && head.status != 0) {
        for (SInt16 level = 1; i < s.rows && rows[i].kind == 4; ++level, ++i)
          texts.push_back(name + Item(kRMRowWords, kWordJoin) + LevelName(vars[t], level));
      }
    }
  }
  FillTexts(header, texts);
}

void BuildTitle(ObjectID displayObject, SInt16 type, Handle rep) {
  Str255 title;
  GetIndString(title, kRMTableTitles, type == 5 ? 4 : type);
  std::string text = Text(title);
  const VarUsage usage = RepOf(rep)->usage;
  if (usage != nullptr && CountUsage(usage, kRoleTime) > 0) {
    Str255 name;
    AltGetVarNameForNthUsage(kRoleTime, 1, usage, name);
    text += Item(kRMTableTitles, 5) + Text(name);
  }
  title[0] = UInt8(std::min<size_t>(text.size(), 255));
  std::memcpy(title + 1, text.data(), title[0]);
  ParameterAddValue(displayObject, kTitleKey, 1, UInt32(title[0]) + 1, title);
}

void WriteNotes(ObjectID displayObject, const ADUpdateContext* u) {
  AnalysisStatus code = AnalysisStatus(u->resultStatus);
  Handle record = RecordOf(u);
  if (code == 0 && record == nullptr) code = kAnalysisNoResults;
  if (code == 0 && RMRecordOf(record)->notConverged) code = kRMIterationLimit;
  if (code == 0 && RMRecordOf(record)->stepwiseStatus != 0 && RMRecordOf(record)->stepwiseStatus != kAnalysisNoResults)
    code = RMRecordOf(record)->stepwiseStatus;
  if (code == 0 && RMRecordOf(record)->header.censorUndecided) code = kCensorSomeUndecided;
  if (code == 0) return;
  Str255 text;
  text[0] = 0;
  GetAnalysisErrorString(reinterpret_cast<const AnalysisDisplayData*>(*u->displayData)->analysis, code, text);
  if (text[0] > 0) AddNoteToDisplayObject(displayObject, text, 1);
}

}  // namespace

Boolean RMSetUpVariables(BuildContext& c, SInt16 type) {
  if (!Shown(type)) return false;
  const Layout& l = LayoutOf(type);
  TableVarsRequest q{};
  q.bodyType = SInt16(type * 10 + 1);
  q.bodyNumber = 1;
  q.rows = 1;
  q.columns = l.columns;
  q.rowMajor = 1;
  GetIndString(q.name, kRMTableTitles, type == 5 ? 4 : type);
  q.rowHeaderType = SInt16(type * 10 + 2);
  q.rowHeaderNumber = 1;
  q.columnHeaderType = SInt16(type * 10 + 3);
  q.columnHeaderNumber = 1;
  q.bodyKind = kTableBodyMulti;
  q.count = l.columns;
  Handle types = NiceNewHandleClear(Size(l.columns) * 2);
  if (types == nullptr) return false;
  for (SInt16 k = 0; k < l.columns; ++k) reinterpret_cast<SInt16*>(*types)[k] = SInt16(l.types[k]);
  q.types = types;
  q.orientation = 0;
  const SInt16 status = SetUpTableVars(&q, c.request.analysisDisplay, c.usage, nullptr, c.displayData);
  DisposeHandle(types);
  return status == kOMDone;
}

OMStatus RMFillVariable(const ADItem* item, const ADUpdateContext* u) {
  const SInt16 type = TypeOfItem(item->type);
  if (u->rep == nullptr || !Shown(type)) return kOMDone;
  Handle record = RecordOf(u);
  switch (PartOfItem(item->type)) {
    case 1: FillBody(item->object, type, record); break;
    case 2: FillRows(item->object, type, record, u->rep); break;
    case 3: {
      const Layout& l = LayoutOf(type);
      FillHeaderWithIndStrings(item->object, kRMTableColumns, l.firstColumnItem, SInt16(l.firstColumnItem + l.columns - 1),
                               nullptr, kHeaderNoExtra);
      break;
    }
    default: break;
  }
  return kOMDone;
}

OMStatus RMFillTable(const ADItem* item, const ADUpdateContext* u) {
  if (u->rep == nullptr || !Shown(item->type)) return kOMDone;
  const ObjectID displayObject = GetDisplayObjectInnardBelongsto(item->object);
  if (displayObject == 0) return kOMDone;
  BuildTitle(displayObject, item->type, u->rep);
  ADBuildTitleCatenation(RepOf(u->rep)->usage, displayObject);
  if (u->changeKind == 1 || u->changeKind == 4 || u->changeKind == 7) {
    RemoveVolatilesFromDisplayObject(displayObject);
    WriteNotes(displayObject, u);
  }
  return kOMDone;
}

SInt16 RMMappedVariable(SInt16 type, SInt16 code) {
  if (!Shown(type)) return -1;
  switch (code) {
    case kVarSpecTableBody: return SInt16(type * 10 + 1);
    case kVarSpecRowHeader: return SInt16(type * 10 + 2);
    case kVarSpecColumnHeader: return SInt16(type * 10 + 3);
    default: return 0;
  }
}

OMStatus TRMSurvDisplay(OMMessage* m) { return DispatchDisplay(RMDescription(), m); }

}  // namespace survival
