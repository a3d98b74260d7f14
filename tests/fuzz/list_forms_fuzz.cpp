/*
** Fuzz target for the readers of the stored 'List' and 'Hier' blocks: the
** first byte chooses the reader (even: 'List', odd: 'Hier'), the rest is
** the block. Neither may read outside the bytes; what a reader accepts must
** keep the invariants the list code relies on, and is then used: every
** line's state asked, the outline indexed, sorted and cut.
*/
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "list_control.h"
#include "platform/memory/memory.h"
#include "dialogs/list_internal.h"

namespace {

void CheckList(ListRecord* list) {
  const SInt32* lines = list->selLines == nullptr ? nullptr : reinterpret_cast<SInt32*>(*list->selLines);
  for (SInt32 i = 0; i < list->selCount; ++i) {
    if (lines == nullptr || lines[i] < 1 || lines[i] > list->lineCount || (i > 0 && lines[i] <= lines[i - 1])) {
      std::abort();
    }
  }
  for (SInt16 n = 1; n <= list->lineCount && n > 0; ++n) IsLineSelectable(list, n);
  if (list->selLines != nullptr) DisposeHandle(list->selLines);
  if (list->selectableBits != nullptr) DisposeHandle(list->selectableBits);
}

Boolean ByRefcon(SortRecord* record, SInt32 i, SInt32 j) {
  auto* c = static_cast<HierSortContext*>(record->context);
  const auto* sib = reinterpret_cast<UInt16*>(*c->siblings);
  const auto* e = reinterpret_cast<HierarchicalEntry*>(*(*c->list)->entries);
  return e[sib[i - 1] - 1].refcon < e[sib[j - 1] - 1].refcon;
}

void CheckHier(HierarchicalList h) {
  OpenAllHeadings(h);
  BuildHierarchicalLineIndex(h);
  for (SInt16 n = 1; n <= (*h)->lineCountVisible; ++n) {
    if (GetLinesElement(h, n) < 1) std::abort();
  }
  for (SInt16 s = 1; s <= (*h)->headingSlots; ++s) MapHeadingToEntry(h, s);
  SortHierarchicalList(h, ByRefcon, nullptr);
  if ((*h)->entryCount > 0) RemoveHierarchicalEntry(h, 1);
  for (SInt16 s = 1; s <= (*h)->headingSlots; ++s) {
    if (MapHeadingToEntry(h, s) > (*h)->entryCount) std::abort();
  }
  NewHierarchicalEntry(h, 0, 1);
  TossHierarchicalList(&h);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  /* A copy of exactly the block's length, so a read past it is caught. */
  std::vector<uint8_t> block(data + 1, data + size);
  nblist::MemoryBytes bytes{block.data(), UInt32(block.size()), 0};
  if ((data[0] & 1) == 0) {
    ListRecord list{};
    if (nblist::ReadListRecordFrom(nblist::FromMemory(&bytes), nullptr, &list) == noErr) CheckList(&list);
  } else {
    HierarchicalList h = nullptr;
    if (nblist::ReadHierarchicalListFrom(nblist::FromMemory(&bytes), 0, &h) == noErr) CheckHier(h);
  }
  return 0;
}
