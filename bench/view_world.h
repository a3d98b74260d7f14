// A view window on a headless screen holding 200 rectangles (or as many as
// asked) on its first page (ten to a row, 60 by 40 pixels apart), with the program's resource
// file open: shared by the view window benchmarks.
#ifndef NB_BENCH_VIEW_WORLD_H
#define NB_BENCH_VIEW_WORLD_H

#include <string>

#include "om_classes.h"
#include "app_paths.h"
#include "platform/display/headless.h"
#include "platform/menus/menus.h"
#include "platform/quickdraw/quickdraw.h"
#include "platform/resources/resource_manager.h"
#include "platform/windows/windows.h"
#include "shell/resource_byte_order.h"
#include "view_set.h"

namespace nbbench {

constexpr int kViewItems = 200;

struct ViewWorld {
  /* `items` rectangles (the benchmarks that draw something else ask for
     none). */
  explicit ViewWorld(int items = kViewItems) {
    nbdisplay::UseHeadless(1024, 768);
    InitGraf(&qd.thePort);
    InitWindows();
    InitMenus();
    OMInitGlobals();
    registry = OMCreateRegistry();
    OMInstallClasses(registry);
    ASI_SetResourceByteOrder(ProgramResourceTypes, ConvertResourceByteOrder);
    std::string plugins;
    if (PluginFolderPath(&plugins)) {
      const std::string program = plugins.substr(0, plugins.rfind('/')) + "/Numbrook.RSR";
      resources = PlatformOpenResFilePath(program.c_str(), 1);
    }
    document = OMNewObject(kTDocumentClass, 0);
    viewObject = OMNewObject(kTViewSetClass, document);
    view = GetViewPtrFromId(viewObject);
    if (view == nullptr) return;
    ViewSetPageCount(view, 1, 4);
    for (int i = 0; i < items; ++i) {
      const ObjectID item = OMNewObject(kTRectangleClass, document);
      PutOnPage(item);
      const SInt16 h = SInt16(20 + (i % 10) * 60);
      const SInt16 v = SInt16(20 + (i / 10) * 40);
      ItemRectMessage set{};
      set.header.target = item;
      set.header.code = kItemSetBounds;
      set.rect = Rect{v, h, SInt16(v + 30), SInt16(h + 50)};
      OMSendMessage(&set.header);
    }
  }
  ~ViewWorld() {
    if (OMValidObjectID(viewObject)) OMDisposeObject(&viewObject);
    OMDisposeObject(&document);
    if (resources > 0) CloseResFile(resources);
    ASI_SetResourceByteOrder(nullptr, nullptr);
    OMDisposeRegistry(&registry, false);
  }
  ViewWorld(const ViewWorld&) = delete;

  /* An item of the view's document attached to the view and added to its
     page. */
  void PutOnPage(ObjectID item) {
    ItemIdsMessage attach{};
    attach.header.target = item;
    attach.header.code = kItemAttach;
    attach.first = viewObject;
    attach.second = view->pageComposite;
    OMSendMessage(&attach.header);
    ComPartMessage add{};
    add.header.target = view->pageComposite;
    add.header.code = kComAddItem;
    add.part = item;
    OMSendMessage(&add.header);
  }
  ViewWorld& operator=(const ViewWorld&) = delete;

  OMRegistry* registry = nullptr;
  SInt16 resources = -1;
  ObjectID document = 0;
  ObjectID viewObject = 0;
  ViewRecord* view = nullptr;
};

}  // namespace nbbench

#endif
