/*
** The browser tile and hierarchical list services the function sets use to
** fill the formula windows' function tile. The sets live in the formula
** layer, below this one, so they reach these only through the hook record
** installed here when the library loads.
*/
#include <algorithm>
#include <cstring>
#include <vector>

#include "browsers.h"
#include "formula_windows.h"
#include "function_browser_services.h"
#include "list_control.h"
#include "platform/memory/memory.h"
#include "ui/browser_internal.h"

namespace {

HierarchicalList AsList(Handle h) { return reinterpret_cast<HierarchicalList>(h); }

Handle NewList() { return reinterpret_cast<Handle>(NewHierarchicalList()); }

SInt16 NewHeading(Handle list, UInt32 reference) { return NewHierarchicalHeading(AsList(list), 0, reference); }

SInt16 NewEntry(Handle list, SInt16 headingSlot, UInt32 reference) {
  return NewHierarchicalEntry(AsList(list), headingSlot, reference);
}

void DisposeList(Handle list) {
  HierarchicalList h = AsList(list);
  if (h != nullptr) TossHierarchicalList(&h);
}

OSErr SetHierarchy(UInt32 tile, Handle list) { return OSErr(SetCurrentHierarchy(tile, AsList(list))); }

OSErr ConfigureButton(UInt32 tile, ConstStr255Param title, Boolean hidden) {
  Handle table = NewHandleClear(sizeof(BrowserTileButton));
  if (table == nullptr) return memFullErr;
  auto* button = reinterpret_cast<BrowserTileButton*>(*table);
  const UInt8 length = title == nullptr ? 0 : std::min<UInt8>(title[0], sizeof button->title - 1);
  button->title[0] = length;
  if (length > 0) std::memcpy(button->title + 1, title + 1, length);
  button->command = 1;
  const OSErr status = OSErr(BrowserTileConfigureButtons(tile, 1, table, 0, 0));
  /* A window that hid the tile's buttons keeps them hidden. */
  if (status != noErr || !hidden) return status;
  return OSErr(HideBrowserTileButtons(tile));
}

OSErr ConfigurePopUp(UInt32 tile, ConstStr255Param title, SInt16 itemCount, const StringPtr* items, SInt16 current) {
  if (itemCount <= 0 || items == nullptr) return OSErr(BrowserTileConfigurePopUps(tile, 0, nullptr));
  std::vector<std::vector<UInt8>> names;
  for (SInt16 i = 0; i < itemCount; ++i) {
    const StringPtr s = items[i];
    names.emplace_back(s == nullptr ? std::vector<UInt8>{} : std::vector<UInt8>(s + 1, s + 1 + s[0]));
  }
  const unsigned char none[1] = {0};
  MenuHandle menu = nbbrowse::NewPopUpMenu(title == nullptr ? none : title, names);
  if (menu == nullptr) return memFullErr;
  Handle table = NewHandleClear(sizeof(BrowserTilePopUp));
  if (table == nullptr) {
    DisposeMenu(menu);
    return memFullErr;
  }
  *reinterpret_cast<BrowserTilePopUp*>(*table) =
      BrowserTilePopUp{menu, nullptr, UInt16(current >= 1 && current <= itemCount ? current : 1)};
  return OSErr(BrowserTileConfigurePopUps(tile, 1, table));
}

OSErr InsertObject(UInt32 window, UInt32 object, Boolean isFunction) {
  return OSErr(ExpressionWindowInsertObject(window, object, isFunction ? 1 : 0));
}

[[maybe_unused]] const bool gHooksInstalled = [] {
  FunctionBrowserHooks hooks{};
  hooks.newList = NewList;
  hooks.newHeading = NewHeading;
  hooks.newEntry = NewEntry;
  hooks.disposeList = DisposeList;
  hooks.setHierarchy = SetHierarchy;
  hooks.selectedReference = nbbrowse::FirstSelectedReference;
  hooks.configureButton = ConfigureButton;
  hooks.configurePopUp = ConfigurePopUp;
  hooks.insertObject = InsertObject;
  InstallFunctionBrowserHooks(&hooks);
  return true;
}();

}  // namespace

namespace nbbrowse {

UInt32 FirstSelectedReference(ObjectID tile) {
  UInt16 count = 0;
  Handle lines = nullptr;
  HierarchicalList h = nullptr;
  UInt32 reference = 0;
  if (ReturnCurrentListSelection(tile, &count, &lines) == kOMDone && lines != nullptr && count > 0 &&
      GetHandleSize(lines) >= Size(sizeof(UInt32)) && ReturnCurrentHierarchy(tile, &h) == kOMDone && h != nullptr) {
    HierarchicalEntry e{};
    GetHierarchicalEntrysInfo(h, SInt16(reinterpret_cast<UInt32*>(*lines)[0]), &e);
    reference = e.refcon;
  }
  if (lines != nullptr) DisposeHandle(lines);
  return reference;
}

}  // namespace nbbrowse
