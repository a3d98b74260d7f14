/*
** The variables of a results table: a body made by the request's kind and
** up to two 'TEXT' headers, entered into list 1 of the calling display and
** named in the caller's usage with the table roles 5000-5002. A header
** that the display already has under the same type and number is shared
** by the tables that name it, never made twice.
**
** The display's items are reached through its own messages (1930, 1932,
** 1935), so this file needs nothing of the display's record but the
** display's id. Either every variable made here ends up in list 1 (or the
** pending array) or none stays behind.
*/
#include <cstring>
#include <vector>

#include "analysis_display.h"
#include "platform/memory/memory.h"
#include "platform/text/pascal.h"
#include "result_variables.h"

namespace {

ObjectID DisplayOf(Handle data) {
  if (data == nullptr || *data == nullptr || GetHandleSize(data) < Size(sizeof(AnalysisDisplayData))) return 0;
  return reinterpret_cast<const AnalysisDisplayData*>(*data)->display;
}

ObjectID Body(const TableVarsRequest& q, ObjectID s) {
  switch (q.bodyKind) {
    case kTableBodyTwoD:
      return Create2DAGVariable(q.dataType, q.rows, q.columns, s, q.name, q.rowMajor, q.dataVariable);
    case kTableBodyMatrix: return CreateMatrixVariable(q.dataType, 0, q.rows, q.columns, s, q.name, q.rowMajor);
    case kTableBodyMulti:
      return CreateMultiVariable(q.count, q.types, q.orientation, q.rows, q.columns, s, q.name, q.rowMajor);
    case kTableBodyRecord: return CreateRecordVariable(q.count, q.types, q.columns == 1, s, q.name, q.rowMajor);
    default: return 0;
  }
}

/* The list-1 object of a type and number: first among the items already
   written to the pending array, then in the display. */
ObjectID Existing(ObjectID display, const std::vector<ADItem>& written, SInt16 type, SInt16 number) {
  for (const ADItem& item : written) {
    if (item.type == type && item.number == number) return item.object;
  }
  return ReturnADItemID(display, UInt16(type), UInt16(number), kADResultVariables);
}

void SetCount(VarUsage u, SInt16 n) { std::memcpy(*u, &n, 2); }

bool EnsureRoom(VarUsage u, SInt16 entries) {
  const Size need = 2 + Size(entries) * kUsageEntrySize;
  if (GetHandleSize(u) >= need) return true;
  SetHandleSize(u, need);
  return MemError() == noErr;
}

void PutEntry(VarUsage u, SInt16 index, ObjectID variable, SInt16 role) {
  VarUsageEntry e{};
  SetCount(u, index);
  /* Only the variable and role are ours; the rest is what the caller held. */
  if (!GetUsageEntry(u, index, &e)) e = VarUsageEntry{};
  e.variable = variable;
  e.role = role;
  SetUsageEntry(u, index, &e);
}

}  // namespace

extern "C" SInt16 SetUpTableVars(const TableVarsRequest* request, ObjectID source, VarUsage usage, Handle pending,
                                 Handle displayData) {
  if (request == nullptr || usage == nullptr || *usage == nullptr || GetHandleSize(usage) < 2) return kOMNotHandled;
  SetCount(usage, 0);
  const TableVarsRequest q = *request;
  const ObjectID display = DisplayOf(displayData);
  ObjectID body = Body(q, source);
  if (body == 0) return kOMNotHandled;

  std::vector<ADItem> written;   /* the items of variables made here */
  std::vector<ObjectID> made{body};
  written.push_back(ADItem{body, q.bodyType, q.bodyNumber, 0});
  struct Part {
    ObjectID variable;
    SInt16 role;
  };
  std::vector<Part> parts{{body, kVarSpecTableBody}};
  bool ok = true;
  if (pending == nullptr) {
    ok = InsertADItem(display, kADResultVariables, &written.back()) == kOMDone;
    written.clear();
  }
  const struct {
    SInt16 type, number, role;
    const char* name;
  } headers[2] = {{q.rowHeaderType, q.rowHeaderNumber, kVarSpecRowHeader, "Row Header"},
                  {q.columnHeaderType, q.columnHeaderNumber, kVarSpecColumnHeader, "Column Header"}};
  std::vector<ADItem> pendingItems = written;
  for (const auto& h : headers) {
    if (!ok || h.type <= 0 || h.number <= 0) continue;
    ObjectID header = Existing(display, pendingItems, h.type, h.number);
    if (header == 0) {
      Str255 name;
      CopyCStringToPascal(h.name, name);
      header = CreateResultVariable(kTextType, source, name, 0);
      ok = header != 0;
      if (!ok) break;
      made.push_back(header);
      const ADItem item{header, h.type, h.number, 0};
      if (pending == nullptr) {
        ok = InsertADItem(display, kADResultVariables, &item) == kOMDone;
      } else {
        pendingItems.push_back(item);
      }
    }
    parts.push_back(Part{header, h.role});
  }
  if (ok && pending != nullptr) {
    const Size need = Size(pendingItems.size()) * Size(sizeof(ADItem));
    if (GetHandleSize(pending) < need) SetHandleSize(pending, need);
    ok = GetHandleSize(pending) >= need;
    if (ok) {
      std::memcpy(*pending, pendingItems.data(), size_t(need));
      ok = InsertADItemList(display, kADResultVariables, SInt32(pendingItems.size()), pending) == kOMDone;
    }
  }
  if (ok) ok = EnsureRoom(usage, SInt16(parts.size()));
  if (!ok) {
    for (ObjectID v : made) {
      RemoveOneADItemFromList(display, v, kADResultVariables);
      ObjectID gone = v;
      if (OMObjectIsReallyHere(gone)) OMDisposeObject(&gone);
    }
    SetCount(usage, 0);
    return kOMNotHandled;
  }
  for (size_t i = 0; i < parts.size(); ++i) PutEntry(usage, SInt16(i + 1), parts[i].variable, parts[i].role);
  return kOMDone;
}
